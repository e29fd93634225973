/*
 * Tests the byte-level text helpers on fixed inputs with expected results: trimming, ASCII
 * upper-casing, case-blind key matching, integer conversion and UTF-8 validation.
 */
#include "core/ScriptText.h"

#include <gtest/gtest.h>
#include <optional>

using tavrel::isValidUtf8;
using tavrel::startsWithKey;
using tavrel::toInteger;
using tavrel::trimmed;
using tavrel::upperCased;

TEST(ScriptText, TrimmedDropsEveryCodeUpTo32AndNothingElse)
{
    // Control codes and blanks go from both ends, in any mix, while the blank inside stays.
    EXPECT_EQ(trimmed(" \t\x01 SPOOL x \r\x1f"), "SPOOL x");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed(""), "");
    // Bytes of the upper half of the code page are text, not blanks.
    EXPECT_EQ(trimmed("\xa0x\xa0"), "\xa0x\xa0");
    EXPECT_EQ(trimmed("a b"), "a b");
}

TEST(ScriptText, UpperCasedChangesOnlyAsciiLetters)
{
    // Only a to z become A to Z, and the upper-half byte passes unchanged.
    EXPECT_EQ(upperCased("spool Report_\xe4.txt"), "SPOOL REPORT_\xe4.TXT");
}

TEST(ScriptText, KeysMatchOverTheirLengthInAnyCase)
{
    EXPECT_TRUE(startsWithKey("/*#map &1 x */", "/*#MAP "));
    EXPECT_TRUE(startsWithKey("SPOOL OFFLINE.LST", "SPOOL OFF"));
    EXPECT_FALSE(startsWithKey("/*#MAP", "/*#MAP ")); // shorter than the key
    // The key's trailing blank is part of the match, so a longer word after the opener does not
    // count.
    EXPECT_FALSE(startsWithKey("/*#MAPPING */", "/*#MAP "));
}

struct IntegerCase
{
    const char* text;
    std::optional<std::int32_t> value;
    // PrintTo lets gtest show a failing case as its quoted text rather than as raw bytes.
    friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ToInteger : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(ToInteger, ConvertsLikeTheWindowsClient)
{
    const IntegerCase& c = GetParam();
    EXPECT_EQ(toInteger(c.text), c.value) << '"' << c.text << '"';
}

// Leading blanks are skipped, but a tab or any trailing character fails. A sign is allowed only
// before decimal digits. x, X, $ and 0x start hex, whose digits may fill 32 bits and wrap, so
// $FFFFFFFF gives -1, and leading zeros do not count toward that limit. A decimal value outside
// int32 gives no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToInteger,
    testing::Values(
        IntegerCase{"12", 12}, IntegerCase{"007", 7}, IntegerCase{"  12", 12}, IntegerCase{"+7", 7},
        IntegerCase{"-5", -5}, IntegerCase{"2147483647", 2147483647},
        IntegerCase{"-2147483648", -2147483647 - 1}, IntegerCase{"2147483648", std::nullopt},
        IntegerCase{"-2147483649", std::nullopt}, IntegerCase{"99999999999999999999", std::nullopt},
        IntegerCase{"x1F", 31}, IntegerCase{"X1f", 31}, IntegerCase{"$FF", 255},
        IntegerCase{"0x10", 16}, IntegerCase{"0X10", 16}, IntegerCase{"$FFFFFFFF", -1},
        IntegerCase{"$80000000", -2147483647 - 1}, IntegerCase{"$000000000000001", 1},
        IntegerCase{"$100000000", std::nullopt}, IntegerCase{"0", 0}, IntegerCase{"", std::nullopt},
        IntegerCase{"   ", std::nullopt}, IntegerCase{"+", std::nullopt},
        IntegerCase{"-", std::nullopt}, IntegerCase{"$", std::nullopt},
        IntegerCase{"0x", std::nullopt}, IntegerCase{"-x1F", std::nullopt},
        IntegerCase{"+$1", std::nullopt}, IntegerCase{"12 ", std::nullopt},
        IntegerCase{"\t12", std::nullopt}, IntegerCase{"1,", std::nullopt},
        IntegerCase{"x1F,", std::nullopt}, IntegerCase{"1 2", std::nullopt},
        IntegerCase{"0x1G", std::nullopt}));

namespace {

struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool valid;
};

} // namespace

TEST(ScriptText, Utf8Validity)
{
    // The invalid cases cover a lone Latin-1 or code-page byte, overlong forms, a surrogate, a
    // code point past the maximum, a sequence cut at the end and a stray continuation byte.
    const Utf8Case cases[] = {
        {"Empty", "", true},
        {"Ascii", "select &1 from dual;\r\n", true},
        {"TwoThreeFourBytes", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"Latin1Umlaut", "M\xFCller", false},
        {"Cp1252Euro", "\x80", false},
        {"Overlong", "\xC0\xAF", false},
        {"OverlongThree", "\xE0\x80\xAF", false},
        {"Surrogate", "\xED\xA0\x80", false},
        {"PastMax", "\xF4\x90\x80\x80", false},
        {"CutShort", "abcdefgh\xE2\x82", false},
        {"LoneContinuation", "abcdefghij\x80", false},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
}
