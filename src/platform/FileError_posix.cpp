/*
 * Maps errno values to the program's file error kinds. A missing entry (ENOENT) is split further
 * by checking with stat whether the parent folder exists. notRegularFileError classifies an
 * st_mode that is not a regular file, and the two code functions give ENOENT and EACCES for errors
 * that no failed call produced.
 */
#include "platform/FileError.h"

#include <cerrno>
#include <sys/stat.h>

namespace tavrel {

namespace {

// The parent is the text before the last slash: "/a" checks "/", "dir/x" checks "dir". A parent
// that exists but is not a folder counts as missing.
bool parentFolderExists(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true; // relative to the current directory, which exists
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info
    {
    };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

FileError systemFileError(int code, const std::string& path)
{
    switch (code) {
    // For "a/b/c": NotFound when "a/b" is a folder, InvalidName when it is not. An empty path has
    // no slash, so it gives NotFound.
    case ENOENT:
        return FileError(
            parentFolderExists(path) ? FileErrorKind::NotFound : FileErrorKind::InvalidName, code);
    case ENOTDIR:
        return FileError(FileErrorKind::InvalidName, code);
    case ELOOP:
        return FileError(FileErrorKind::LinkLoop, code);
    case EMFILE:
    case ENFILE:
        return FileError(FileErrorKind::TooManyOpen, code);
    case EACCES:
    case EPERM:
    // Opening a folder for writing is reported as refused access.
    case EISDIR:
        return FileError(FileErrorKind::AccessDenied, code);
    default:
        return FileError(FileErrorKind::Other, code);
    }
}

FileError notRegularFileError(unsigned mode)
{
    // Tested in this order. Any mode that matches none of them, including a symbolic link, gives
    // Other.
    return FileError(S_ISDIR(mode)                    ? NotAFileKind::Folder
                     : S_ISFIFO(mode)                 ? NotAFileKind::NamedPipe
                     : S_ISCHR(mode) || S_ISBLK(mode) ? NotAFileKind::Device
                     : S_ISSOCK(mode)                 ? NotAFileKind::Socket
                                                      : NotAFileKind::Other);
}

int fileNotFoundCode()
{
    return ENOENT;
}

int accessDeniedCode()
{
    return EACCES;
}

} // namespace tavrel
