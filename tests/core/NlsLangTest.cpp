/*
 * Checks that singleByteCharsetOfNlsLang maps the character set after the dot, in either case, to
 * a charset name. It gives "" for multi-byte sets, unknown sets, or a missing set.
 */
#include "core/NlsLang.h"

#include <gtest/gtest.h>
#include <utility>

using tavrel::singleByteCharsetOfNlsLang;

TEST(NlsLang, NlsLangCharsets)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AMERICAN_AMERICA.WE8MSWIN1252", "CP1252"},
        {"GERMAN_GERMANY.we8iso8859p15", "ISO-8859-15"},
        {"POLISH_POLAND.EE8MSWIN1250", "CP1250"},
        {"RUSSIAN_RUSSIA.CL8KOI8R", "KOI8-R"},
        {".WE8PC850", "CP850"},
        {"AMERICAN_AMERICA.AL32UTF8", ""}, // multi-byte
        {"JAPANESE_JAPAN.JA16SJIS", ""},
        {"AMERICAN_AMERICA", ""}, // no character set
        {"AMERICAN_AMERICA.", ""},
        {"X.WE8MSWIN99999", ""},
    };
    for (const auto& [nlsLang, charset] : cases)
        EXPECT_EQ(singleByteCharsetOfNlsLang(nlsLang), charset) << nlsLang;
}
