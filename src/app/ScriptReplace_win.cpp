#include "InputFile.h"
#include "ScriptReplace.h"

#include <QDir>
#include <QSaveFile>
#include <windows.h>

// QSaveFile does the work here: a uniquely named file beside the script, renamed over it with
// MoveFileEx. Its buffer would hide a write failure until commit(), so the file is opened
// unbuffered and every write checked. NTFS reports a full disk when the data are written.

namespace tavrel::rewrite {

ScriptFacts inspectScript(const std::string& path)
{
    ScriptFacts facts;
    const std::wstring name =
        QDir::toNativeSeparators(QString::fromStdString(path)).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const HANDLE file =
        ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(file, &info))
            facts.hardLinks = info.nNumberOfLinks;
        ::CloseHandle(file);
    }
    // Whether the folder takes a new file shows when the file is made; ACLs have no cheap
    // answer beforehand. Rights live in ACLs, which the new file inherits from the folder like
    // any file saved there.
    return facts;
}

struct NewScriptFile::Private
{
    explicit Private(const std::string& script) : file(QString::fromStdString(script)) {}
    QSaveFile file;
};

NewScriptFile::NewScriptFile(const std::string& script, const ScriptFacts&)
    : d(std::make_unique<Private>(script))
{
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (d->file.error() == QFileDevice::PermissionsError)
            throw FileError(FileErrorKind::AccessDenied, ERROR_ACCESS_DENIED);
        throw RewriteError("Can't create a temporary file beside the script: " +
                           d->file.errorString().toLocal8Bit().toStdString());
    }
}

NewScriptFile::~NewScriptFile() = default; // an uncommitted QSaveFile removes its file

void NewScriptFile::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const qint64 written = d->file.write(data, static_cast<qint64>(size));
        if (written <= 0)
            throw RewriteError("Can't write the new script text: " +
                               d->file.errorString().toLocal8Bit().toStdString());
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void NewScriptFile::sync()
{
    // commit() flushes the file to disk before it renames it.
}

bool NewScriptFile::commit()
{
    return d->file.commit();
}

} // namespace tavrel::rewrite
