#pragma once

// The command line of a program of the platform layer, in UTF-8.

#include <string>
#include <vector>

namespace tavrel {

// The program's arguments, its own name first. POSIX: argv as it stands, the bytes of the names
// given. Windows: the UTF-16 command line split as the C runtime splits it, since argv there is
// in the ANSI code page and gives a look-alike or '?' for what that cannot write.
std::vector<std::string> programArguments(int argc, char** argv);

} // namespace tavrel
