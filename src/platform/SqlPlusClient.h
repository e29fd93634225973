#pragma once

// The SQL*Plus client as this platform runs it. (A home's program: clientInHome() of
// platform/OracleClients.h.)

#include "core/SqlPlusCommand.h"

namespace tavrel {

// Where the password goes on this platform: on Windows the command line, which is where the
// Windows client reads it; elsewhere the prompt, which the console window types it at
// (ConsoleWindow.h).
PasswordEntry platformPasswordEntry();

} // namespace tavrel
