#pragma once

// Where the Oracle client is installed, as the machine's configuration names it.

#include <QString>
#include <stdexcept>

namespace tavrel {

// A value that is there but cannot be taken as the Oracle home.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Windows: HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE, value ORACLE_HOME, opened for reading only, in
// the 64-bit registry view and, where the key or value is not there, in the 32-bit view.
// Elsewhere: tavrel/registry.ini on the XDG system configuration path (XDG_CONFIG_DIRS, by
// default /etc/xdg), section [SOFTWARE\ORACLE], key ORACLE_HOME.
// Empty when the key or the value is missing. Throws RegistryError "Invalid data type for
// 'ORACLE_HOME'" when the value is not one string, "Failed to get data for 'ORACLE_HOME'" when it
// cannot be read (on POSIX: the INI file is malformed).
QString readOracleHome();

} // namespace tavrel
