#pragma once

// The SQL*Plus client as this platform installs and runs it.

#include "core/SqlPlusCommand.h"

#include <string>
#include <string_view>

namespace tavrel {

// The client program in an Oracle home: ORACLE_HOME + "\BIN\PLUS80" on Windows,
// ORACLE_HOME + "/bin/sqlplus" elsewhere.
std::string sqlPlusProgram(std::string_view oracleHome);

// Where the password goes on this platform: on Windows the command line, which is where the
// Windows client reads it; elsewhere the prompt, which the console window types it at
// (ConsoleWindow.h).
PasswordEntry platformPasswordEntry();

} // namespace tavrel
