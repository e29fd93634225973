#pragma once

// The SQL*Plus client as this platform runs it. (A home's program: clientInHome() of
// platform/OracleClients.h.)

#include "core/SqlPlusCommand.h"

namespace tavrel {

// Where the password goes on this platform: the prompt, never the command line that other
// programs can read. The console window types it there on POSIX (ConsoleWindow.h), the console
// relay on Windows (ConsoleRelay.h).
PasswordEntry platformPasswordEntry();

} // namespace tavrel
