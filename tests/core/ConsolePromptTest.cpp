/*
 * Checks the console helpers through tables of input and expected result. asksHiddenLine and
 * readsShownLine classify a ConsoleInput pair. LogonPassword hands its password to the first
 * hidden-line read only. lastConsoleLines cuts console output down to a few latest lines and keeps
 * error lines among them. The tests share no state, so they can run in any order.
 */
#include "core/ConsolePrompt.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tavrel::ConsoleInput;

// One row holds the console's input mode, the text left of the cursor, and the two answers
// expected for them. From the rows, {false, true} is a hidden line, {true, true} is a shown line,
// and a false second field means keys are read one by one.
struct InputCase
{
    const char* name;
    ConsoleInput input;
    std::string beforeCursor;
    bool hidden;
    bool atCommandPrompt;
};

class ConsoleInputTest : public testing::TestWithParam<InputCase>
{
};

TEST_P(ConsoleInputTest, TellsWhatTheProgramAsksFor)
{
    const InputCase& c = GetParam();
    EXPECT_EQ(tavrel::asksHiddenLine(c.input), c.hidden);
    // Being at the command prompt is worked out here, not by the core. It needs a shown line and
    // exactly "SQL> " before the cursor. So "SQL> sel" with typed text, or an ACCEPT prompt, does
    // not count.
    EXPECT_EQ(tavrel::readsShownLine(c.input) && c.beforeCursor == "SQL> ", c.atCommandPrompt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleInputTest,
    testing::Values(InputCase{"password", {false, true}, "Enter password: ", true, false},
                    InputCase{"hidden_with_prompt_text", {false, true}, "SQL> ", true, false},
                    InputCase{"keys_one_by_one", {false, false}, "", false, false},
                    InputCase{"command_prompt", {true, true}, "SQL> ", false, true},
                    InputCase{"accept_prompt", {true, true}, "Enter value for 1: ", false, false},
                    InputCase{"prompt_with_typed_text", {true, true}, "SQL> sel", false, false},
                    InputCase{"prompt_but_keys", {true, false}, "SQL> ", false, false}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// takeIfAsked returns the password with "\r" added, and only for a hidden line. After that one
// answer, pending turns false and every later call gets "".
TEST(LogonPasswordTest, TypedOnceAtTheFirstHiddenPrompt)
{
    tavrel::LogonPassword password("tiger");
    EXPECT_TRUE(password.pending());
    EXPECT_EQ(password.takeIfAsked({true, true}), "");   // a command prompt gets nothing
    EXPECT_EQ(password.takeIfAsked({false, false}), ""); // nor a program reading keys
    EXPECT_EQ(password.takeIfAsked({false, true}), "tiger\r");
    EXPECT_FALSE(password.pending());
    // A later hidden prompt (ACCEPT ... HIDE) gets nothing.
    EXPECT_EQ(password.takeIfAsked({false, true}), "");
}

TEST(LogonPasswordTest, GivenUpIsNeverTyped)
{
    tavrel::LogonPassword password("tiger");
    // giveUp clears pending before any prompt, so even the first hidden line gets nothing.
    password.giveUp();
    EXPECT_FALSE(password.pending());
    EXPECT_EQ(password.takeIfAsked({false, true}), "");
}

TEST(LastConsoleLinesTest, KeepsTheErrorLinesAmongTheLatest)
{
    std::vector<std::string> lines{"SQL*Plus: Release 19.0.0.0.0", "",
                                   "ERROR:", "ORA-01017: invalid username/password; logon denied",
                                   "   "};
    for (int i = 1; i <= 30; ++i)
        lines.push_back("Line " + std::to_string(i) + "   ");
    lines.push_back("SP2-0157: unable to CONNECT to ORACLE after 3 attempts, exiting SQL*Plus");

    const std::vector<std::string> last = tavrel::lastConsoleLines(lines, 5);
    EXPECT_EQ(last, (std::vector<std::string>{
                        "ORA-01017: invalid username/password; logon denied", "Line 28", "Line 29",
                        "Line 30",
                        "SP2-0157: unable to CONNECT to ORACLE after 3 attempts, exiting "
                        "SQL*Plus"}));
}

TEST(LastConsoleLinesTest, FewLinesStayAsTheyAreWithoutBlankOnes)
{
    // With the default count all four lines fit. Even so, empty and all-blank lines are dropped
    // and trailing blanks are cut. Empty input gives an empty result.
    EXPECT_EQ(tavrel::lastConsoleLines({"", "Connected.  ", " ", "SQL> "}),
              (std::vector<std::string>{"Connected.", "SQL>"}));
    EXPECT_TRUE(tavrel::lastConsoleLines({}).empty());
}

TEST(LastConsoleLinesTest, ErrorLinesAreOraAndSp2Messages)
{
    EXPECT_TRUE(tavrel::isErrorLine("ORA-12154: TNS:could not resolve"));
    EXPECT_TRUE(tavrel::isErrorLine("  SP2-0310: unable to open file"));
    // The code must start the line, after any leading blanks. An "ORA-" in the middle of the text
    // does not count, and neither does a bare "ERROR:".
    EXPECT_FALSE(tavrel::isErrorLine("Connected to ORA-less host"));
    EXPECT_FALSE(tavrel::isErrorLine("ERROR:"));
}

} // namespace
