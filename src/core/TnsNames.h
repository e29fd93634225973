#pragma once

// The net service names a tnsnames.ora defines, read the way Oracle Net reads its configuration
// files: a parameter starts in the first column of a line, a line that starts with a blank
// continues the one before, "#" starts a comment that runs to the end of the line, and a value
// in single or double quotes, or a reserved character or quote after a backslash, may hold the
// reserved characters ( ) = # , . Any other backslash is a character of the value, as in the
// Windows paths of IFILE lines.

#include "core/FileText.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct TnsNamesFile
{
    // The names of the entries "name = (...)" and "name1, name2 = (...)" whose parentheses
    // balance, in file order, as written. Oracle compares names without regard to case: a name
    // that differs from an earlier one in case only is the same name and is left out, the first
    // spelling stands. "sales.example.com" and "sales" are two names.
    std::vector<std::string> aliases;
    // The files the IFILE parameters name ("IFILE = path", the keyword in any case, the path
    // quoted or not), in file order, as written: not resolved against any folder.
    std::vector<std::string> includes;
};

// A parameter whose parentheses do not balance, that has no "=", or whose name holds other
// characters than letters, digits and "_.-$" defines nothing; reading goes on with the next
// parameter in the first column. Lines may end in LF or CR LF.
TnsNamesFile parseTnsNames(std::string_view text);

// The contents of a file by its path (UTF-8): nothing when it is missing or cannot be read, or
// the reason the reader left it unread.
using TnsNamesReader = std::function<FileText(const std::string& path)>;

struct TnsNamesSkipped
{
    std::string file;
    std::string reason;
    bool operator==(const TnsNamesSkipped&) const = default;
};

struct TnsNamesAliases
{
    // Of the file and the files it includes, each name once as in TnsNamesFile; an included
    // file's names stand at the place of its IFILE line.
    std::vector<std::string> aliases;
    // The files read, in the order they were read, and those named that could not be read.
    std::vector<std::string> filesRead;
    std::vector<std::string> filesMissing;
    // The files named that were left unread, in the order they were named, each with its reason:
    // the reader's, kAlreadyRead, or one of the bounds below.
    std::vector<TnsNamesSkipped> filesSkipped;
};

// How far a walk goes: includes nest at most this deep, and no more IFILE lines than this are
// followed in all, which no real configuration comes near.
inline constexpr int kMaxIncludeDepth = 32;
inline constexpr int kMaxIncludes = 1024;
inline const std::string kNestedTooDeep =
    "nested more than " + std::to_string(kMaxIncludeDepth) + " deep";
inline const std::string kTooManyIncludes =
    "more than " + std::to_string(kMaxIncludes) + " IFILE lines";

// The aliases of the file at path and of the files its IFILE lines name, and theirs in turn. A
// relative IFILE path is taken from the folder of the file that names it. A file already read
// (a cycle, or a file named twice) is not read again, and the bounds above end a cycle through
// links under other names as well; past the last IFILE line followed, the next one is noted
// with kTooManyIncludes and no more are.
TnsNamesAliases readTnsNames(const std::string& path, const TnsNamesReader& read);

} // namespace tavrel
