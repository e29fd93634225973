#pragma once

// The Oracle character sets that NLS_LANG may name for scripts and spool files written in an
// 8-bit code page: the one table the dialog and the text window both decode by.

#include <span>
#include <string>
#include <string_view>

namespace tavrel {

struct SingleByteCharset
{
    std::string_view oracle;   // as NLS_LANG names it after its "."
    std::string_view codePage; // the same code page for the system's converter (iconv)
    std::string_view qtName;   // and for Qt's (ICU); empty where Qt has none
};

// Every single-byte character set this program reads text in.
std::span<const SingleByteCharset> singleByteCharsets();

// The entry that an NLS_LANG value (LANGUAGE_TERRITORY.CHARSET, the character set in any letter
// case) names; nullptr when it names none, a multi-byte one or one of no entry.
const SingleByteCharset* singleByteCharsetOf(std::string_view nlsLang);

// The code page of that entry ("WE8MSWIN1252" gives "CP1252", "WE8ISO8859P15" gives
// "ISO-8859-15"); empty without one.
std::string singleByteCharsetOfNlsLang(std::string_view nlsLang);

} // namespace tavrel
