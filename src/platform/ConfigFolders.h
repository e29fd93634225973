#pragma once

// POSIX: the machine-wide configuration folders of the XDG base directories, and the
// registry.ini on them that stands in for HKEY_LOCAL_MACHINE (its format: core/RegistryIni.h).

#include <string>
#include <vector>

namespace tavrel {

// XDG_CONFIG_DIRS, its folders in their order, empty ones passed over; /etc/xdg when it names
// none.
std::vector<std::string> systemConfigFolders();

// The first tavrel/registry.ini on those folders that is a file; where none is, the one in the
// first folder, which a user would write first.
std::string registryIniFile();

struct RegistryIniHome
{
    std::string file;    // registryIniFile()
    std::string home;    // its ORACLE_HOME; empty when there is none
    std::string skipped; // why the file, which is there, was left unread (platform/ConfigFile.h)
};

// The file and the ORACLE_HOME it holds. A file that is missing or that this user may not read
// holds none, as a registry key the user may not open, and so does one left unread. Throws
// RegistryError, naming the file and the line, for a line of it that cannot be read.
RegistryIniHome readRegistryIni();

} // namespace tavrel
