// The SQL*Plus words reach a child exactly: built by the program's own code (sqlPlusArguments,
// childCommandLine), started the program's way (runChild: CreateProcessW with its flags), split
// by the child's own C runtime.

#include "TestSupport.h"
#include "WinTestSupport.h"
#include "core/SqlPlusCommand.h"
#include "platform/ChildStart.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// One run of the child: logon parts, script path and START values, all UTF-8 and converted to the
// ANSI code page before use; name only labels the case in test output.
struct RunCase
{
    const char* name;
    std::string user, password, host, script; // UTF-8
    Strings values;
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class ChildCommandLine : public testing::TestWithParam<RunCase>
{
};

std::string ansi(const std::string& utf8)
{
    // Widening and then converting exactly means a character with no ANSI form throws instead of
    // becoming a substitute byte, so a case cannot pass by comparing lossy text.
    const auto bytes = tavrel::win::toAnsiExactly(tavrel::win::widen(utf8));
    if (!bytes)
        throw std::runtime_error("not in the ANSI code page: " + utf8);
    return *bytes;
}

// What SQL*Plus's START makes of one word: the double quotes around it go.
std::string startValue(const std::string& word)
{
    // The size check keeps a word made of one quote character from being treated as both opening
    // and closing quote.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

// Each word in the file ends in a NUL; bytes after the last NUL are dropped, and two NULs in a row
// give an empty word, which the EmptyValues case needs.
Strings splitAtNul(const std::string& bytes)
{
    Strings words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            words.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

} // namespace

TEST_P(ChildCommandLine, EachWordArrivesAsBuilt)
{
    const RunCase& c = GetParam();
    tavrel::test::TempDir dir;
    const fs::path out = dir.path() / "argv.bin";
    // Names the file from which the child's words are read back below.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TAVREL_ARGV_OUT", out.c_str()));

    Strings values;
    for (const std::string& value : c.values)
        values.push_back(ansi(value));
    const Strings words = tavrel::sqlPlusArguments(ansi(c.user), ansi(c.password), ansi(c.host),
                                                   ansi(c.script), values);
    const std::wstring program = (tavrel::test::programFolder() / "argv_echo.exe").wstring();
    const std::wstring line = tavrel::win::childCommandLine(program, words);
    ASSERT_EQ(tavrel::win::runChild(line), 0u);

    const Strings got = splitAtNul(tavrel::test::readFile(out));
    // The child's word 0 is its program name, so got[1] is the logon, got[2] the script word and
    // got[3] onward the values, matching words[0], words[1] and words[2] onward.
    ASSERT_EQ(got.size(), words.size() + 1);
    EXPECT_EQ(got[1], ansi(c.user + "/" + c.password + "@" + c.host)) << "the logon";
    // The script word's first byte is dropped before its quotes are stripped.
    EXPECT_EQ(startValue(got[2].substr(1)), ansi(c.script)) << "the script";
    for (std::size_t k = 0; k < c.values.size(); ++k) {
        // Each value must arrive byte for byte as built, and what START makes of it must equal the
        // original value.
        EXPECT_EQ(got[k + 3], words[k + 2]) << "parameter " << k + 1;
        EXPECT_EQ(startValue(got[k + 3]), ansi(c.values[k])) << "parameter " << k + 1;
    }
}

// The cases cover blanks, trailing backslashes before further words, embedded quotes, empty values
// and host, tabs, UNC paths and letters outside ASCII that the ANSI code page holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildCommandLine,
    testing::Values(
        RunCase{"Plain", "SYSTEM", "manager", "LOCAL", R"(C:\scripts\report.sql)", {"SCOTT", "10"}},
        RunCase{"BlanksInValuesAndPath",
                "SYSTEM",
                "manager",
                "LOCAL",
                R"(C:\My Scripts\report.sql)",
                {"two words", "  leading", "trailing  "}},
        RunCase{"TrailingBackslashThenMoreValues",
                "SYSTEM",
                "manager",
                "LOCAL",
                R"(C:\s.sql)",
                {R"(C:\My Dir\)", R"(C:\Out\)", "last"}},
        RunCase{"QuotesInValues",
                "SYSTEM",
                "manager",
                "LOCAL",
                R"(C:\s.sql)",
                {R"(say "hi")", R"(")", R"(a"b)", R"(x\"y)", "after"}},
        RunCase{"EmptyValues", "SYSTEM", "manager", "", R"(C:\s.sql)", {"", "x", ""}},
        RunCase{"PasswordWithBlank", "SYSTEM", "pass word", "DB", R"(C:\s.sql)", {"1"}},
        RunCase{"PasswordWithQuotes", "SYSTEM", R"(p"w" \"x)", "DB", R"(C:\s.sql)", {"1"}},
        RunCase{"PasswordEndingInBackslash", "SYSTEM", R"(pw\)", "", R"(C:\s.sql)", {"a b"}},
        RunCase{"TabsAndBackslashes",
                "SYSTEM",
                "manager",
                "LOCAL",
                R"(\\server\share\s.sql)",
                {"a\tb", R"(\\)", R"(\\ \\)"}},
        RunCase{
            "AnsiLetters", "SYSTEM", "pässwörd", "LOCAL", R"(C:\Café\s.sql)", {"Müller", "é è"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// notepadProgram must be the system folder's notepad.exe by full path, and that file must exist.
TEST(ChildStart, NotepadByFullPathInTheSystemFolder)
{
    const std::wstring notepad = tavrel::win::notepadProgram();
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(notepad, std::wstring(system, length) + L"\\notepad.exe");
    EXPECT_NE(::GetFileAttributesW(notepad.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The creation flags must be exactly these two, with no others.
TEST(ChildStart, OwnConsoleAndDefaultErrorMode)
{
    EXPECT_EQ(tavrel::win::childCreationFlags(),
              static_cast<unsigned long>(CREATE_NEW_CONSOLE | CREATE_DEFAULT_ERROR_MODE));
}
