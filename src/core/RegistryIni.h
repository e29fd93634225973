#pragma once

// registry.ini, which stands in for HKEY_LOCAL_MACHINE on POSIX: an INI file read the way Qt's
// QSettings reads its INI format, so that a file written for the one means the same to the
// other. The rules, each as QSettings has them:
// - "[SOFTWARE\ORACLE]" opens the group SOFTWARE/ORACLE ('\' and '/' both part groups; %XX and
//   %UXXXX stand for the character of that number); "[General]" is the top, as are the lines
//   before the first section; a section may come back, its lines adding to the first ones.
// - "key=value" lines; blanks around both are dropped; a key is case-sensitive.
// - ';' starts a comment at the start of a line and ends the line outside quotes elsewhere;
//   '#' is an ordinary character, and a "#..." line without '=' is malformed like any other.
// - A value in double quotes keeps its blanks; \a \b \f \n \r \t \v \" \? \' \\, \xHH... and
//   octal \NNN are escapes, '\' before a line end continues the line, before anything else it is
//   dropped. An unquoted comma makes the value a list.
// - "@String(x)" is the string x, "@@x" the string "@x"; "@ByteArray(...)", "@Rect(a b c d)",
//   "@Size(a b)", "@Point(a b)", "@Variant(...)" and "@DateTime(...)" are values of other types,
//   "@Invalid()" none at all. "@Variant(...)" holding a string is that string; one that holds no
//   type, or a user type other than QString, is none.
// - A section line without ']' and a line without '=' in the section looked at make the file
//   malformed. Only the section the key sits in is read: the section whose group is the last
//   one, in the order of groups, not after the key, when it begins the key; a key under any
//   other section, the top included, is not found.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrel {

// A value that is there but cannot be taken as the Oracle home.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct IniValue
{
    enum class Kind { Missing, String, Other };
    Kind kind = Kind::Missing;
    // The string in UTF-8 (bytes of the file that are no UTF-8 as U+FFFD), for Kind::String.
    std::string text;
    // The file or the section read is malformed; the value is what could be read anyway.
    bool malformed = false;
};

// The value of key, its groups and name joined by '/' ("SOFTWARE/ORACLE/ORACLE_HOME"), in the
// bytes of an INI file.
IniValue iniValue(std::string_view file, std::string_view key);

// The ORACLE_HOME of section [SOFTWARE\ORACLE]; empty when it is missing or empty. Throws
// RegistryError "Failed to get data for 'ORACLE_HOME'" for a malformed file, "Invalid data type
// for 'ORACLE_HOME'" for a value that is not one string.
std::string registryIniHome(std::string_view file);

} // namespace tavrel
