/*
 * Maps the character-set part of an NLS_LANG value to one entry of a fixed table of single-byte
 * character sets. Each entry gives the Oracle name, the iconv code page and the Qt codec name.
 * singleByteCharsetOf() does the lookup, singleByteCharsetOfNlsLang() narrows its result to the
 * iconv name, and singleByteCharsets() hands out the whole table.
 */
#include "core/NlsLang.h"

#include "core/ScriptText.h"

#include <array>

namespace tavrel {

namespace {

// Searched by the oracle field alone, exactly against an upper-cased name, so each Oracle name
// here must be in capitals; of two equal names only the first could ever be found.
constexpr std::array<SingleByteCharset, 34> kCharsets{{
    {"WE8MSWIN1252", "CP1252", "windows-1252"},
    {"EE8MSWIN1250", "CP1250", "windows-1250"},
    {"CL8MSWIN1251", "CP1251", "windows-1251"},
    {"EL8MSWIN1253", "CP1253", "windows-1253"},
    {"TR8MSWIN1254", "CP1254", "windows-1254"},
    {"IW8MSWIN1255", "CP1255", "windows-1255"},
    {"AR8MSWIN1256", "CP1256", "windows-1256"},
    {"BLT8MSWIN1257", "CP1257", "windows-1257"},
    {"VN8MSWIN1258", "CP1258", "windows-1258"},
    {"WE8ISO8859P1", "ISO-8859-1", "ISO-8859-1"},
    {"EE8ISO8859P2", "ISO-8859-2", "ISO-8859-2"},
    {"SE8ISO8859P3", "ISO-8859-3", "ISO-8859-3"},
    {"NEE8ISO8859P4", "ISO-8859-4", "ISO-8859-4"},
    {"CL8ISO8859P5", "ISO-8859-5", "ISO-8859-5"},
    {"AR8ISO8859P6", "ISO-8859-6", "ISO-8859-6"},
    {"EL8ISO8859P7", "ISO-8859-7", "ISO-8859-7"},
    {"IW8ISO8859P8", "ISO-8859-8", "ISO-8859-8"},
    {"WE8ISO8859P9", "ISO-8859-9", "ISO-8859-9"},
    {"NE8ISO8859P10", "ISO-8859-10", "ISO-8859-10"},
    {"BLT8ISO8859P13", "ISO-8859-13", "ISO-8859-13"},
    {"CEL8ISO8859P14", "ISO-8859-14", "ISO-8859-14"},
    {"WE8ISO8859P15", "ISO-8859-15", "ISO-8859-15"},
    {"US7ASCII", "ASCII", "US-ASCII"},
    {"US8PC437", "CP437", "IBM437"},
    {"WE8PC850", "CP850", "IBM850"},
    {"WE8PC858", "CP858", "IBM00858"},
    {"EE8PC852", "CP852", "IBM852"},
    {"RU8PC866", "CP866", "IBM866"},
    {"CL8KOI8R", "KOI8-R", "KOI8-R"},
    {"CL8KOI8U", "KOI8-U", "KOI8-U"},
    {"TH8TISASCII", "TIS-620", "TIS-620"},
    {"WE8DEC", "DEC-MCS", ""},
    {"WE8ROMAN8", "HP-ROMAN8", "hp-roman8"},
    {"WE8MACROMAN8", "MACINTOSH", "macintosh"},
}};

} // namespace

std::span<const SingleByteCharset> singleByteCharsets()
{
    return kCharsets;
}

const SingleByteCharset* singleByteCharsetOf(std::string_view nlsLang)
{
    // The last '.' splits off the character set, so "AMERICAN_AMERICA.WE8MSWIN1252" gives
    // "WE8MSWIN1252"; a value with no dot names none.
    const std::size_t dot = nlsLang.rfind('.');
    if (dot == std::string_view::npos)
        return nullptr;
    // Blanks around the name and its letter case do not matter: " we8mswin1252 " finds the first
    // entry.
    const std::string charset = upperCased(trimmed(nlsLang.substr(dot + 1)));
    for (const SingleByteCharset& known : kCharsets) {
        // The pointer is into the static table, so it stays valid for the whole run.
        if (known.oracle == charset)
            return &known;
    }
    return nullptr;
}

std::string singleByteCharsetOfNlsLang(std::string_view nlsLang)
{
    const SingleByteCharset* known = singleByteCharsetOf(nlsLang);
    // An unknown, multi-byte or missing character set gives an empty string.
    return known ? std::string(known->codePage) : std::string();
}

} // namespace tavrel
