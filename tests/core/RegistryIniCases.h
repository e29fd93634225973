/*
 * Holds a constexpr table of registry.ini texts shared by the tests of the core's reader. Each row
 * gives a file, the value expected for the key, and the first line that cannot be read together
 * with its problem text. The kXxx strings are those problem texts, compared word for word. kNone
 * marks a file where no line gives the value. A row leaves badLine and problem at their defaults
 * when every line can be read.
 */
#pragma once

// registry.ini files and what the core's reader takes from them for the name
// SOFTWARE\ORACLE\ORACLE_HOME: the value, and the first line that cannot be read.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tavrel::test {

struct RegistryIniCase
{
    const char* name;
    std::string_view file;
    std::optional<std::string_view> home; // none: no line gives the value
    // Lines count from 1 and include comments and blank lines. In "# c\n\n[...]\n\nbad\n" the bad
    // line is 5.
    std::size_t badLine = 0;              // 0: every line can be read
    // This stays empty whenever badLine is 0.
    std::string_view problem = {};
};

using namespace std::string_view_literals;

// A line counts as a key line only if it has '='. So "bad line" fails, and so does a lone "]". A
// backslash at the end does not continue the value, so " b" on the next line fails too. The reader
// goes on after such a line, and a later key line can still give the value.
inline constexpr std::string_view kNoEquals =
    "no '=' in the line (a line is a [section], a key = value or a # comment)";
// An example is "[SOFTWARE\\ORACLE" with no ']'. That line then opens no section, so a key under
// it is not found.
inline constexpr std::string_view kOpenSection = "a section without its closing ']'";
// Any text after ']' makes the line unreadable, even "; c". The same holds for a lone CR, because
// only LF and CR LF end a line, so a CR-only file is one long line.
inline constexpr std::string_view kAfterSection = "text after the section's ']'";
// The rows with "[]" and "[ ]" still find the value, because the full name given as a key under
// them counts.
inline constexpr std::string_view kNoSectionName = "a section without a name";
// A line such as " = /x" has only blanks before '='.
inline constexpr std::string_view kNoKey = "no key before the '='";
// Quotes never span lines. A lone '"' fails, and so does an LF inside quotes, with the line
// holding the opening quote reported.
inline constexpr std::string_view kOpenQuote = "a value whose opening double quote is not closed";
// Once the closing quote is found, only blanks may follow it, so " b" or ",b" after it fails.
inline constexpr std::string_view kAfterQuote = "text after the value's closing double quote";
// Only key lines are checked, so bad bytes in a '#' comment are ignored.
inline constexpr std::string_view kNotUtf8 = "bytes that are no UTF-8";
// A NUL inside a value fails. A line that holds only a NUL counts as blank.
inline constexpr std::string_view kNul = "a NUL byte";
// kNone is a shorter spelling of nullopt for the home column.
constexpr std::nullopt_t kNone = std::nullopt;

// The rows lay down these rules. Section and key names compare without case. A section joins its
// key with a backslash. '/' counts as '\'. Blanks around the name's parts are trimmed. Percent
// escapes are not decoded. The last line giving the value wins. Values are trimmed unless quoted,
// and '#' or ';' after a value stays part of it. Backslash escapes, '$' and commas are kept as
// written. Every "@" form is returned as plain text, however it is written.
inline constexpr RegistryIniCase kRegistryIniCases[] = {
    // Sections, names and keys.
    {"plain", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x"},
    {"the example", "# the 19c client\n[SOFTWARE\\ORACLE]\nORACLE_HOME = /opt/oracle/19c\n",
     "/opt/oracle/19c"},
    {"empty file", "", kNone},
    {"blank lines", "\n\n", kNone},
    {"names compare without case", "[software\\oracle]\noracle_home=/x\n", "/x"},
    {"slash in the section", "[SOFTWARE/ORACLE]\nORACLE_HOME=/s\n", "/s"},
    {"name in the key, as QSettings writes it", "[SOFTWARE]\nORACLE\\ORACLE_HOME=/s\n", "/s"},
    {"percent escapes are none", "[S%4FFTWARE\\ORACLE]\nORACLE_%48OME=/x\n", kNone},
    {"long percent escape", "[S%4fFTWARE\\ORACLE]\nORACLE_%U0048OME=/x\n", kNone},
    {"percent escape with a blank", "[SOFTWARE\\ORACLE]\nORACLE_%U 048OME=/x\n", kNone},
    {"percent escape with 0x", "[SOFTWARE\\ORACLE]\nORACLE_%U0x48OME=/x\n", kNone},
    {"percent escape with +", "[SOFTWARE\\ORACLE]\nORACLE_%U+048OME=/x\n", kNone},
    {"short percent escape of another character", "[SOFTWARE\\ORACLE]\nORACLE_% 48OME=/x\n", kNone},
    {"blanks around section, key and value", "[ SOFTWARE\\ORACLE ]\n\tORACLE_HOME\t=\t/x\t\n",
     "/x"},
    {"blanks around the name's parts", "[ SOFTWARE \\ ORACLE ]\nORACLE_HOME=/x\n", "/x"},
    {"byte order mark", "\xEF\xBB\xBF[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x"},
    {"CR line ends are no line ends", "[SOFTWARE\\ORACLE]\rORACLE_HOME=/x\r", kNone, 1,
     kAfterSection},
    {"CR LF line ends", "[SOFTWARE\\ORACLE]\r\nORACLE_HOME=/x\r\n", "/x"},
    {"text after the section", "[SOFTWARE\\ORACLE]junk\nORACLE_HOME=/x\n", kNone, 1, kAfterSection},
    {"last of two lines", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/1\nORACLE_HOME=/2\n", "/2"},
    {"section given twice",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=/1\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/2\n", "/2"},
    {"another section after the key",
     "[SOFTWARE]\nORACLE\\ORACLE_HOME=/s\n[SOFTWARE\\ORACLE]\nX=1\n", "/s"},
    {"two spellings of the name, the last counts",
     "[SOFTWARE]\nORACLE\\ORACLE_HOME=/s\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x"},
    {"a section under it between", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n[SOFTWARE\\ORACLE\\A]\n",
     "/x"},
    {"a line that cannot be read in another section",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n[SOFTWARE\\ORACLE\\Z]\nbad\n", "/x", 4, kNoEquals},
    {"a section named as the key",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n[SOFTWARE\\ORACLE\\ORACLE]\n", "/x"},
    {"the whole name at the top", "SOFTWARE\\ORACLE\\ORACLE_HOME=/g\n", "/g"},
    {"General is a section like any", "[General]\nSOFTWARE\\ORACLE\\ORACLE_HOME=/g\n", kNone},
    {"%General section", "[%General]\nx\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x", 2, kNoEquals},
    {"empty section", "[]\nSOFTWARE\\ORACLE\\ORACLE_HOME=/x\n", "/x", 1, kNoSectionName},
    {"blank section", "[ ]\nSOFTWARE\\ORACLE\\ORACLE_HOME=/x\n", "/x", 1, kNoSectionName},
    {"trailing backslash in the section", "[SOFTWARE\\]\nORACLE\\ORACLE_HOME=/x\n", kNone},
    {"quoted key", "[SOFTWARE\\ORACLE]\n\"ORACLE_HOME\"=/x\n", kNone},
    {"no key", "[SOFTWARE\\ORACLE]\n = /x\n", kNone, 2, kNoKey},
    // Comments and lines that cannot be read.
    {"semicolon comment", "[SOFTWARE\\ORACLE]\n ;c\nORACLE_HOME=/x\n;c\n", "/x"},
    {"semicolon after the value", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x ; c\n", "/x ; c"},
    {"semicolon after the section", "[SOFTWARE\\ORACLE] ; c\nORACLE_HOME=/x\n", kNone, 1,
     kAfterSection},
    {"hash comment", "[SOFTWARE\\ORACLE]\n#c\nORACLE_HOME=/x\n", "/x"},
    {"hash line with equals", "[SOFTWARE\\ORACLE]\n# c=d\nORACLE_HOME=/x\n", "/x"},
    {"hash after the value", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x # c\n", "/x # c"},
    {"commented out", "[SOFTWARE\\ORACLE]\n# ORACLE_HOME=/old\nORACLE_HOME=/x\n", "/x"},
    {"line without equals", "[SOFTWARE\\ORACLE]\nbad line\nORACLE_HOME=/x\n", "/x", 2, kNoEquals},
    {"line without equals elsewhere", "[OTHER]\nbad line\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n",
     "/x", 2, kNoEquals},
    {"line without equals at the top", "bad\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x", 1,
     kNoEquals},
    {"the first of two", "bad\n[bad\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x", 1, kNoEquals},
    {"lines counted with comments and blank lines", "# c\n\n[SOFTWARE\\ORACLE]\n\nbad\n", kNone, 5,
     kNoEquals},
    {"nul line is blank", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n\0\n"sv, "/x"},
    {"section without bracket", "[SOFTWARE\\ORACLE\nORACLE_HOME=/x\n", kNone, 1, kOpenSection},
    {"section without bracket later", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n[bad\n", "/x", 3,
     kOpenSection},
    {"semicolon in the section", "[SOFTWARE\\ORACLE;x]\nORACLE_HOME=/x\n", kNone},
    {"closing bracket alone", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n]\n", "/x", 3, kNoEquals},
    {"escaped equals", "[SOFTWARE\\ORACLE]\nORACLE_HOME\\=/x\n", kNone},
    // Values: as written.
    {"empty value", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\n", ""},
    {"empty quoted value", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"\"\n", ""},
    {"blanks inside", "[SOFTWARE\\ORACLE]\nORACLE_HOME= a b  \n", "a b"},
    {"equals in the value", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a=b\n", "a=b"},
    {"quoted blanks", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\" a \"\n", " a "},
    {"quoted then more", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\" a \" b \n", kNone, 2, kAfterQuote},
    {"quotes inside", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a \"b\" c\n", "a \"b\" c"},
    {"quote inside quotes", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"a\"b\"\n", "a\"b"},
    {"quoted comma", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"/opt/a, b\"\n", "/opt/a, b"},
    {"quoted semicolon", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"/x;y\"\n", "/x;y"},
    {"quote alone", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"\n", kNone, 2, kOpenQuote},
    {"quote left open", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"/x\nY=2\n", kNone, 2, kOpenQuote},
    {"quoted line end", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"a\nb\"\n", kNone, 2, kOpenQuote},
    {"no escapes", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"a\\x41\\101\\n\\q\\t\\\\\\\"\"\n",
     "a\\x41\\101\\n\\q\\t\\\\\\\""},
    {"long hex escape", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a\\x4142c\n", "a\\x4142c"},
    {"hex escape past U+FFFF", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a\\x10041\n", "a\\x10041"},
    {"octal escape", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\\101\\1012\n", "\\101\\1012"},
    {"hex escape without digits", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a\\xg\n", "a\\xg"},
    {"hex escape at the end", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a \\x\n", "a \\x"},
    {"backslash at the end", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a \\\n", "a \\"},
    {"backslash before a blank", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a\\ b\n", "a\\ b"},
    {"no continued lines", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a\\\n b\n", "a\\", 3, kNoEquals},
    {"backslash and semicolon", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\\;y\n", "/x\\;y"},
    {"backslash and comma", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a\\,b\n", "a\\,b"},
    {"not expanded", "[SOFTWARE\\ORACLE]\nORACLE_HOME=$HOME/oracle\n", "$HOME/oracle"},
    {"UTF-8", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/\xC3\xA9t\xC3\xA9\n", "/\xC3\xA9t\xC3\xA9"},
    {"invalid UTF-8", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/\xC3\xA9\xFF\xC3\n", kNone, 2, kNotUtf8},
    {"invalid UTF-8 in a comment", "# \xFF\n[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\n", "/x"},
    {"nul in the value", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/x\0y\n"sv, kNone, 2, kNul},
    // Commas and QSettings' typed values are text like any other.
    {"list", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a, b\n", "a, b"},
    {"list of one", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a,\n", "a,"},
    {"quoted then list", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"a\",b\n", kNone, 2, kAfterQuote},
    {"list of variants", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a,@b\n", "a,@b"},
    {"String", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@String(x)\n", "@String(x)"},
    {"String with a comma", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@String(a, b)\n", "@String(a, b)"},
    {"String unclosed", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@String(x\n", "@String(x"},
    {"double at", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@@x\n", "@@x"},
    {"at alone", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@\n", "@"},
    {"unknown at", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Foo(x)\n", "@Foo(x)"},
    {"ByteArray", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@ByteArray(ab)\n", "@ByteArray(ab)"},
    {"Rect", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Rect(1 2 3 4)\n", "@Rect(1 2 3 4)"},
    {"Rect short", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Rect(1 2 3)\n", "@Rect(1 2 3)"},
    {"Size", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Size(1 2)\n", "@Size(1 2)"},
    {"Size with two blanks", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Size(1  2)\n", "@Size(1  2)"},
    {"Point", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Point(1 2)\n", "@Point(1 2)"},
    {"Invalid", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Invalid()\n", "@Invalid()"},
    {"number variant", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n",
     "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)"},
    {"character variant", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x7)\n",
     "@Variant(\\0\\0\\0\\x7)"},
    {"string variant",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0\\x61\\0\\x62)\n",
     "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0\\x61\\0\\x62)"},
    {"string variant beyond Latin-1",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\x1\\0)\n",
     "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\x1\\0)"},
    {"string variant cut short",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0\\x61)\n",
     "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0\\x61)"},
    {"string variant of odd length",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x3\\0\\x61\\0)\n",
     "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x3\\0\\x61\\0)"},
    {"null string variant",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xff)\n",
     "@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xff)"},
    {"user type QString",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x7QString)\n",
     "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x7QString)"},
    {"unknown user type",
     "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFoo)\n",
     "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFoo)"},
    {"variant of no type", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\0)\n",
     "@Variant(\\0\\0\\0\\0)"},
    {"variant cut short", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0)\n", "@Variant(\\0\\0)"},
    {"DateTime cut short", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@DateTime(x)\n", "@DateTime(x)"},
    {"colour variant", "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x43\\0\\0\\0\\x5)\n",
     "@Variant(\\0\\0\\0\\x43\\0\\0\\0\\x5)"},
};

} // namespace tavrel::test
