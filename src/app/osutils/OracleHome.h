#pragma once

// Where the Oracle client is installed, as the machine's configuration names it, and where its
// SQL*Plus is.

#include "core/RegistryIni.h" // RegistryError

#include <QString>
#include <stdexcept>

namespace tavrel {

// Windows: HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE, value ORACLE_HOME, opened for reading only, in
// the 64-bit registry view and, where the key or value is not there, in the 32-bit view.
// Elsewhere: the ORACLE_HOME environment variable when it is set and not empty, as every Oracle
// tool on Unix reads it; otherwise tavrel/registry.ini on the XDG system configuration path
// (XDG_CONFIG_DIRS, by default /etc/xdg), section [SOFTWARE\ORACLE], key ORACLE_HOME, as
// platform/ConfigFolders.h reads it.
// Empty when the key or the value is missing. Throws RegistryError "Invalid data type for
// 'ORACLE_HOME'" when the value is not one string, "Failed to get data for 'ORACLE_HOME'" when it
// cannot be read (on POSIX: the INI file is malformed).
QString readOracleHome();

// No SQL*Plus where the Oracle home says it is; the message says what was looked for and where.
class SqlPlusNotFound : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The SQL*Plus program to start for an Oracle home. Windows: <home>\BIN\PLUS80, as it stands.
// Elsewhere: <home>/bin/sqlplus, or <home>/sqlplus in an Instant Client folder (no bin/sqlplus,
// a sqlplus at its top); with an empty home, sqlplus found on PATH. Throws SqlPlusNotFound,
// saying what was looked for and where the home is set, when none of these is there.
QString sqlPlusProgramPath(const QString& oracleHome);

} // namespace tavrel
