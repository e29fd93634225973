#pragma once

// A script's path in the form an 8-bit child program (SQL*Plus) can be given on its command line,
// and the script's folder in a form the child can be started in.

#include <optional>
#include <string>

namespace tavrel {

// utf8Path as the child's bytes. POSIX: the path unchanged. Windows: the path in the ANSI code
// page when every character has an exact form there and it is shorter than MAX_PATH (260),
// which a program that is not long-path aware can open; else its short 8.3 name when the volume
// keeps one and that name has such a form and length; nothing when neither exists, so that the
// child is never handed a look-alike name (another file, or none).
std::optional<std::string> ansiPathForChild(const std::string& utf8Path);

// The folder (UTF-8, the platform's separators) as the child's working folder. POSIX: unchanged.
// Windows: unchanged when it fits the limit of a working folder (MAX_PATH - 2 characters with its
// closing backslash), else its 8.3 short name when the volume keeps one that fits; nothing
// otherwise, as process start would put the child in another folder.
std::optional<std::string> workingFolderForChild(const std::string& utf8Folder);

} // namespace tavrel
