#pragma once

// Configuration files from outside, read whole: tnsnames.ora and the files it includes, the
// oratab, registry.ini. Only a regular file is read: a named pipe would block the read, a
// device such as /dev/zero never end it, a folder means nothing. No real one comes near the
// limit, so a file above it is left unread rather than held in memory. A file is read up to
// the size its open found, so that one that grows meanwhile still ends.

#include "core/FileText.h"
#include "core/TnsNames.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace tavrel {

inline constexpr std::uint64_t kConfigFileLimit = 16 * 1024 * 1024;
// Why a file that is there is left unread.
inline constexpr const char* kNotARegularFile = "not a regular file";
inline const std::string kLargerThanLimit =
    "larger than " + std::to_string(kConfigFileLimit / (1024 * 1024)) + " MiB";

// The file at path (UTF-8): its bytes; nothing for a missing file or one this user may not
// read; or the reason it was left unread.
FileText readConfigFile(const std::string& path);

// Reads as readConfigFile does, each file once: a file read before, under the same name or
// another that leads to it (a hard link, a link back to a folder on the way), is left unread,
// kAlreadyRead, before its bytes are read. A file is known by its device and inode, on Windows
// by its volume and file index.
// A file by its device and inode, on Windows by its volume and file index.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

class ConfigFiles
{
public:
    FileText read(const std::string& path);

private:
    std::set<FileIdentity> m_read;
};

// The platform's read behind both (ConfigFile_posix.cpp, ConfigFile_win.cpp): with once, a file
// whose identity it holds is left unread, and one read is added.
FileText readConfigFileOnce(const std::string& path, std::set<FileIdentity>* once);

// The net service names of the tnsnames.ora at path (UTF-8) and of the files it includes, each
// file read as ConfigFiles reads it.
TnsNamesAliases readTnsNamesFiles(const std::string& path);

} // namespace tavrel
