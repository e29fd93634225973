#include "platform/InputFile.h"
#include "platform/ScriptReplace.h"
#include "platform/WideText.h"

#include <optional>
#include <random>
#include <string>
#include <windows.h>

// Written on Win32 rather than on QSaveFile, whose rename (MoveFileExW) gives the script the
// folder's default permissions and drops its attributes, named streams and creation time, and
// whose flush to disk does nothing. ReplaceFileW puts the new file in the script's place and
// keeps all of these. The temporary file is held open without delete sharing while it is
// written: a name of its pattern that can be deleted belongs to no living rewrite, so the next
// rewrite of the script removes what a killed one left.

namespace tavrel::rewrite {

namespace {

[[noreturn]] void throwWriteError(DWORD error, const std::wstring& script)
{
    throw RewriteError(
        cannotStore(win::narrow(script), "the new text could not be written beside it (" +
                                             win::systemMessage(error) + ")"));
}

std::wstring randomSuffix()
{
    static constexpr wchar_t kLetters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters / sizeof kLetters[0] - 2);
    std::wstring suffix(8, L' ');
    for (wchar_t& c : suffix)
        c = kLetters[pick(random)];
    return suffix;
}

// The script's folder (with its separator) and its file name; "/" counts as "\" as it does for
// the system.
struct SplitPath
{
    std::wstring folder;
    std::wstring name;
};

SplitPath splitPath(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/:");
    if (separator == std::wstring::npos)
        return {std::wstring(), path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

// The temporary names of one script: ".<name>.tavrel-<8 letters>.tmp" beside it.
struct TempNames
{
    std::wstring prefix;
    std::wstring suffix = L".tmp";
    static constexpr std::size_t kRandom = 8;

    explicit TempNames(const std::wstring& scriptName) : prefix(L"." + scriptName + L".tavrel-") {}
    std::wstring make() const { return prefix + randomSuffix() + suffix; }
    std::wstring pattern() const { return prefix + L"*" + suffix; }
    bool matches(const std::wstring& name) const
    {
        return name.size() == prefix.size() + kRandom + suffix.size() &&
               name.compare(0, prefix.size(), prefix) == 0 &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
};

// Removes what killed rewrites left: a living rewrite's file cannot be deleted while it is open.
void removeLeftovers(const std::wstring& folder, const TempNames& names)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder + names.pattern()).c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // The pattern also matches short names and longer names: the exact form decides.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            names.matches(found.cFileName))
            ::DeleteFileW((folder + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

std::string linkTarget(const std::string& path)
{
    // The final path of the file opened through every link, without the "\\?\" the system
    // puts before it.
    const HANDLE file = ::CreateFileW(win::widen(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.resize(length);
        length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    ::CloseHandle(file);
    if (length == 0 || length >= name.size())
        return {};
    name.resize(length);
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    return win::narrow(name);
}

std::string folderPart(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/:");
    if (separator == std::string::npos)
        return ".";
    return path.substr(0, separator);
}

namespace {

// A file by its volume and index, with its size and last write: what tells another file, or a
// change, under the same name.
struct FileState
{
    DWORD volume = 0;
    std::uint64_t index = 0;
    FileStamp stamp;
    bool operator==(const FileState&) const = default;
};

std::optional<FileState> stateOf(HANDLE file, DWORD* links = nullptr)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return std::nullopt;
    if (links)
        *links = info.nNumberOfLinks;
    FileState state;
    state.volume = info.dwVolumeSerialNumber;
    state.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.stamp = {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                   static_cast<std::int64_t>(
                       (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                       info.ftLastWriteTime.dwLowDateTime)};
    return state;
}

} // namespace

struct ScriptInPlace::Private
{
    std::string target;
    std::wstring name;
    HANDLE file = INVALID_HANDLE_VALUE;
    FileState opened;
    ScriptFacts facts;

    ~Private()
    {
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
    }
};

ScriptInPlace::ScriptInPlace(const std::string& path) : d(std::make_unique<Private>())
{
    if (path.empty())
        throw FileError(FileErrorKind::NotFound, ERROR_FILE_NOT_FOUND);
    // The links resolved once; their failure is the one an open of the name reports.
    d->target = linkTarget(path);
    if (d->target.empty()) {
        InputFile probe(path);
        throw FileError(FileErrorKind::NotFound, ERROR_FILE_NOT_FOUND);
    }
    d->name = win::widen(d->target);
    reachStorePoint(StorePoint::Opening);
    // Shared for reading only, as every script read: nobody writes, renames or deletes it while
    // it is open. A link put at the name since the resolving is opened as the link, not
    // followed, and is not the script.
    d->file = ::CreateFileW(
        d->name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (d->file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(d->name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw FileError(NotAFileKind::Folder);
        throw systemFileError(static_cast<int>(error));
    }
    if (::GetFileType(d->file) != FILE_TYPE_DISK) {
        const DWORD type = ::GetFileType(d->file);
        throw FileError(type == FILE_TYPE_PIPE ? NotAFileKind::NamedPipe : NotAFileKind::Device);
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(d->file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw ScriptMoved();
    DWORD links = 1;
    const std::optional<FileState> state = stateOf(d->file, &links);
    if (!state)
        throw systemFileError(static_cast<int>(::GetLastError()));
    d->opened = *state;
    d->facts.hardLinks = links;
    d->facts.readOnly = (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Rights live in ACLs, which ReplaceFileW hands on to the new file as they are; whether
    // the folder takes a new file shows when it is made.
}

ScriptInPlace::~ScriptInPlace() = default;

std::size_t ScriptInPlace::read(char* buffer, std::size_t size)
{
    DWORD got = 0;
    const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!::ReadFile(d->file, buffer, wanted, &got, nullptr))
        throw systemFileError(static_cast<int>(::GetLastError()));
    return got;
}

void ScriptInPlace::skip(std::uint64_t bytes)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(bytes);
    if (!::SetFilePointerEx(d->file, distance, nullptr, FILE_CURRENT))
        throw systemFileError(static_cast<int>(::GetLastError()));
}

const std::string& ScriptInPlace::target() const
{
    return d->target;
}

FileStamp ScriptInPlace::stamp() const
{
    return d->opened.stamp;
}

const ScriptFacts& ScriptInPlace::facts() const
{
    return d->facts;
}

void ScriptInPlace::close()
{
    if (d->file != INVALID_HANDLE_VALUE)
        ::CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
}

bool ScriptInPlace::stillInPlace() const
{
    // No access asked and every sharing allowed: a look that disturbs nobody.
    const HANDLE file = ::CreateFileW(
        d->name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::optional<FileState> now = stateOf(file);
    ::CloseHandle(file);
    return now && *now == d->opened;
}

struct NewScriptFile::Private
{
    std::wstring script;
    std::wstring tempPath; // empty once renamed or removed
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string notKept; // ReplaceFileW keeps everything, or fails

    void closeFile()
    {
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    void removeTemp()
    {
        closeFile();
        if (!tempPath.empty())
            ::DeleteFileW(tempPath.c_str());
        tempPath.clear();
    }
};

NewScriptFile::NewScriptFile(const ScriptInPlace& script) : d(std::make_unique<Private>())
{
    d->script = script.d->name;
    const SplitPath parts = splitPath(d->script);
    const TempNames names(parts.name);
    removeLeftovers(parts.folder, names);

    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && d->file == INVALID_HANDLE_VALUE; ++attempt) {
        const std::wstring candidate = parts.folder + names.make();
        // No sharing: nobody else writes it, and no later rewrite takes it for a leftover.
        d->file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (d->file != INVALID_HANDLE_VALUE) {
            d->tempPath = candidate;
            break;
        }
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (d->file == INVALID_HANDLE_VALUE) {
        const std::string path = win::narrow(d->script);
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
            throw FileError(FileError(FileErrorKind::AccessDenied, static_cast<int>(error)),
                            cannotStore(path, "this user may not make new files in its folder " +
                                                  folderPart(path)));
        throw RewriteError(cannotStore(path, "no temporary file can be made beside it (" +
                                                 win::systemMessage(error) + ")"));
    }
}

const std::string& NewScriptFile::notKept() const
{
    return d->notKept;
}

NewScriptFile::~NewScriptFile()
{
    if (d)
        d->removeTemp();
}

void NewScriptFile::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(d->file, data, chunk, &written, nullptr))
            throwWriteError(::GetLastError(), d->script);
        if (written == 0)
            throwWriteError(ERROR_DISK_FULL, d->script);
        data += written;
        size -= written;
    }
}

void NewScriptFile::sync()
{
    if (!::FlushFileBuffers(d->file))
        throwWriteError(::GetLastError(), d->script);
}

bool NewScriptFile::commit()
{
    // ReplaceFileW opens the new file itself, and a failed close may hide unwritten data.
    if (!::CloseHandle(d->file)) {
        d->file = INVALID_HANDLE_VALUE;
        d->removeTemp();
        return false;
    }
    d->file = INVALID_HANDLE_VALUE;
    // Merge errors are not ignored, so that a script never silently loses its ACL or
    // attributes.
    if (::ReplaceFileW(d->script.c_str(), d->tempPath.c_str(), nullptr, 0, nullptr, nullptr)) {
        d->tempPath.clear();
        return true;
    }
    // Mostly the script keeps its name and its old text: the new file goes. Without a backup
    // name, ERROR_UNABLE_TO_MOVE_REPLACEMENT means the script is gone and the new text only in
    // the temporary file: it takes the script's name by a plain rename, or stays where it is.
    if (::GetFileAttributesW(d->script.c_str()) != INVALID_FILE_ATTRIBUTES) {
        d->removeTemp();
        return false;
    }
    if (::MoveFileExW(d->tempPath.c_str(), d->script.c_str(), MOVEFILE_WRITE_THROUGH)) {
        d->tempPath.clear();
        return true;
    }
    d->tempPath.clear(); // kept: it holds the only copy of the text
    return false;
}

} // namespace tavrel::rewrite
