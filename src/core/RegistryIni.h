#pragma once

// registry.ini, which stands in for HKEY_LOCAL_MACHINE on POSIX, in a small format of Tavrel's
// own:
//
//     # the 19c client
//     [SOFTWARE\ORACLE]
//     ORACLE_HOME = /opt/oracle/product/19c/client_1
//
// - Lines end at LF; blanks (codes up to 32, so a CR too) around a line and its parts are
//   dropped. A UTF-8 byte order mark at the start is passed over.
// - Empty lines, and lines that start with '#' or ';', are comments.
// - "[name]" starts a section; lines before the first one are at the top.
// - "key = value" gives the value of the name that the section and the key make, joined by '\'
//   ('/' counts as '\'); so "[SOFTWARE]" with "ORACLE\ORACLE_HOME = ...", the way QSettings
//   writes the file, names the same value. Names compare without regard to the case of a-z, as
//   the registry's do, and the last line of a name counts.
// - The value is the rest of the line as written: one pair of double quotes around it is taken
//   off, which keeps blanks at its ends; nothing inside is an escape.
// - Any other line cannot be read: a section without its ']' or its name, a line with no '=' or
//   nothing before it, a value whose opening quote is not closed, bytes that are no UTF-8, a NUL.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrel {

// A registry value, or a registry.ini, that cannot be taken as the Oracle home.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct IniValue
{
    std::optional<std::string> value; // the value of the name; none when no line gives it
    std::size_t badLine = 0;          // the first line that cannot be read (1-based), 0: none
    std::string problem;              // what is wrong with it
};

// The value of name ("SOFTWARE\ORACLE\ORACLE_HOME") in the bytes of a registry.ini.
IniValue iniValue(std::string_view file, std::string_view name);

// The ORACLE_HOME of [SOFTWARE\ORACLE] in the bytes of the registry.ini at path; empty when it
// is missing or empty. A file with a line that cannot be read gives none: throws RegistryError
// "<path>, line <n>: <what is wrong>" for its first such line.
std::string registryIniHome(std::string_view file, std::string_view path);

} // namespace tavrel
