/*
 * Checks how single arguments are quoted so that the C runtime splits them back into the same
 * words, and how a whole command line is built: the program in quotes, then each word quoted by
 * the same rules.
 */
#include "platform/WindowsCommandLine.h"

#include <gtest/gtest.h>

using tavrel::windowsCommandLine;
using tavrel::windowsCommandLineWord;

namespace {

struct WordCase
{
    const char* name;
    std::string word;
    std::string expected;
    friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
};

class Word : public testing::TestWithParam<WordCase>
{
};

} // namespace

TEST_P(Word, IsQuotedByTheCRuntimeRules)
{
    EXPECT_EQ(windowsCommandLineWord(GetParam().word), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Word,
    testing::Values(WordCase{"Plain", "SCOTT", "SCOTT"},
                    WordCase{"BackslashesWithoutQuote", R"(C:\Oracle\BIN)", R"(C:\Oracle\BIN)"},
                    WordCase{"Empty", "", R"("")"}, WordCase{"Blank", "a b", R"("a b")"},
                    WordCase{"Tab", "a\tb", "\"a\tb\""},
                    WordCase{"Quote", R"(say "hi")", R"("say \"hi\"")"},
                    WordCase{"OnlyAQuote", R"(")", R"("\"")"},
                    WordCase{"TrailingBackslashInQuotes", R"(C:\My Dir\)", R"("C:\My Dir\\")"},
                    WordCase{"BackslashesBeforeQuote", R"(a\\"b)", R"("a\\\\\"b")"},
                    WordCase{"SqlPlusQuotedValue", R"("C:\My Dir\")", R"("\"C:\My Dir\\\"")"},
                    WordCase{"LogonWithBlankPassword", "system/pass word@db",
                             R"("system/pass word@db")"},
                    WordCase{"BackslashInsideQuotedWord", R"(a\b c)", R"("a\b c")"}),
    [](const testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

TEST(WindowsCommandLine, ProgramInQuotesThenTheWords)
{
    EXPECT_EQ(windowsCommandLine(L"C:\\Program Files\\x.exe", {L"a", L"b c", L""}),
              L"\"C:\\Program Files\\x.exe\" a \"b c\" \"\"");
    EXPECT_EQ(windowsCommandLine(L"C:\\x.exe", {}), L"\"C:\\x.exe\"");
}

TEST(WindowsCommandLine, WideWordsFollowTheSameRules)
{
    EXPECT_EQ(windowsCommandLineWord(std::wstring_view(L"C:\\Ωmega dir\\")),
              L"\"C:\\Ωmega dir\\\\\"");
}
