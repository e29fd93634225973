#include "ScriptRewrite.h"

#include "InputFile.h"
#include "MessageBoxes.h"
#include "ScriptRewritePlatform.h"
#include "ScriptWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

// QSaveFile makes the temporary file (unnamed where the system allows, so that a crash leaves
// nothing behind), and renames it over the script. What it does not do is done here: it can
// report success after a write failed in its buffer (so the file is opened unbuffered and every
// write is checked), it ignores a failed flush to disk (so the file is synced and checked
// first), it lets an administrator replace a read-only file and gives the new file the
// process's rights instead of the script's bits, owner and group, and it would quietly split a
// script from its other hard links.

namespace tavrel {

namespace {

std::string toSystem(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

class SaveFileSink : public ByteSink
{
public:
    explicit SaveFileSink(QSaveFile& file) : m_file(file) {}

    void write(const char* data, std::size_t size) override
    {
        while (size > 0) {
            const qint64 written = m_file.write(data, static_cast<qint64>(size));
            if (written <= 0)
                throw RewriteError("Can't write the new script text: " +
                                   toSystem(m_file.errorString()));
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

private:
    QSaveFile& m_file;
};

} // namespace

bool rewriteScript(const QString& scriptFile, const std::vector<std::string>& entries,
                   std::string_view kind, bool numbered)
{
    std::optional<InputFile> script;
    script.emplace(QFile::encodeName(scriptFile).toStdString());

    // A symbolic link stays; the file it leads to gets the new text.
    const QString target = QFileInfo(scriptFile).canonicalFilePath();
    if (target.isEmpty())
        throw FileError(FileErrorKind::NotFound, 2);
    const rewrite::ScriptFacts facts = rewrite::inspectScript(target);
    if (facts.readOnly || !facts.replaceable) {
        showErrorBox(QStringLiteral("Can't delete old file!"));
        return false;
    }
    if (facts.hardLinks > 1) {
        // A rename would give this name a file of its own and leave the other names the old text.
        showErrorBox(QStringLiteral("Can't rewrite a script that has other hard links!"));
        return false;
    }
    if (!facts.folderWritable)
        throw FileError(FileErrorKind::AccessDenied, 5);

    // Until commit() the temporary file is removed again whenever this function is left.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw RewriteError("Can't create a temporary file beside the script: " +
                           toSystem(out.errorString()));
    rewrite::takeOverAttributes(out.handle(), facts);
    SaveFileSink sink(out);
    WriteDirectives(*script, sink, entries, kind, numbered);
    script.reset(); // Windows replaces no file that is open
    if (const std::error_code error = rewrite::syncToDisk(out.handle()))
        throw RewriteError("Can't write the new script text: " + error.message());
    if (!out.commit()) {
        showErrorBox(QStringLiteral("Can't rename temporary file!"));
        return false;
    }
    rewrite::syncFolder(QFileInfo(target).absolutePath());
    return true;
}

} // namespace tavrel
