#pragma once

// A script's path in the form an 8-bit child program (SQL*Plus) can be given on its command line.

#include <optional>
#include <string>

namespace tavrel {

// utf8Path as the child's bytes. POSIX: the path unchanged. Windows: the path in the ANSI code
// page when every character has an exact form there, else its short 8.3 name when the volume
// keeps one and that name has such a form; nothing when neither exists, so that the child is
// never handed a look-alike name (another file, or none).
std::optional<std::string> ansiPathForChild(const std::string& utf8Path);

} // namespace tavrel
