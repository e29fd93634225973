/*
 * Checks parseOraTab. It turns oratab text into SID and home pairs in file order and skips
 * comments, blank lines and malformed lines. Each home is named once, at its first place. The
 * count stops at kMaxOraTabHomes, and an out flag tells whether further homes were left out.
 */
#include "core/OraTab.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tavrel::OraTabHome;
using tavrel::parseOraTab;

namespace {

struct OraTabCase
{
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> homes; // SID, home
    friend void PrintTo(const OraTabCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<OraTabCase> oraTabCases()
{
    // A trailing slash does not make a new home. "/u01/home2/" repeats B, and "/u01/home3" repeats
    // E's "/u01/home3//", which is kept as first written. Blanks around fields are trimmed and
    // text after '#' is dropped. Lines without a colon, with an empty SID, or with an empty, blank
    // or relative home are skipped. A missing flag is allowed, and "*" counts as a SID.
    return {
        {"Empty", "", {}},
        {"AsTheInstallerWritesIt",
         "#\n"
         "# This file is used by ORACLE utilities.  It is created by root.sh\n"
         "# and updated by either Database Configuration Assistant while creating\n"
         "# a database or ASM Configuration Assistant while creating ASM instance.\n"
         "#   $ORACLE_SID:$ORACLE_HOME:<N|Y>:\n"
         "\n"
         "ORCL:/u01/app/oracle/product/19.0.0/dbhome_1:N\n"
         "CDB2:/u01/app/oracle/product/21.0.0/dbhome_1:Y:\n",
         {{"ORCL", "/u01/app/oracle/product/19.0.0/dbhome_1"},
          {"CDB2", "/u01/app/oracle/product/21.0.0/dbhome_1"}}},
        {"DuplicateHomesOnceAtTheirFirstPlace",
         "A:/u01/home1:N\n"
         "B:/u01/home2:N\n"
         "C:/u01/home1:Y\n"
         "D:/u01/home2/:N\n"
         "E:/u01/home3//:N\n"
         "F:/u01/home3:N\n",
         {{"A", "/u01/home1"}, {"B", "/u01/home2"}, {"E", "/u01/home3//"}}},
        {"CommentsAfterAnEntryAndBlanks",
         "  ORCL : /u01/orcl : N   # the test database\n"
         "\t\n"
         "   # XE:/u01/xe:N\n"
         "#XE:/u01/xe:N\n",
         {{"ORCL", "/u01/orcl"}}},
        {"MalformedLinesSkipped",
         "no colon at all\n"
         ":/u01/nosid:N\n"
         "NOHOME::N\n"
         "RELATIVE:u01/relative:N\n"
         "BLANKHOME:   :N\n"
         "NOFLAG:/u01/noflag\n"
         "STAR:/u01/star:N\n"
         "*:/u01/client:N\n",
         {{"NOFLAG", "/u01/noflag"}, {"STAR", "/u01/star"}, {"*", "/u01/client"}}},
        {"CrLfLineEnds", "A:/u01/a:N\r\nB:/u01/b\r\n", {{"A", "/u01/a"}, {"B", "/u01/b"}}},
    };
}

class OraTab : public testing::TestWithParam<OraTabCase>
{
};

} // namespace

TEST_P(OraTab, HomesInFileOrderEachOnce)
{
    std::vector<std::pair<std::string, std::string>> got;
    for (const OraTabHome& home : parseOraTab(GetParam().text))
        got.emplace_back(home.sid, home.home);
    EXPECT_EQ(got, GetParam().homes);
}

INSTANTIATE_TEST_SUITE_P(Cases, OraTab, testing::ValuesIn(oraTabCases()),
                         [](const testing::TestParamInfo<OraTabCase>& info) {
                             return std::string(info.param.name);
                         });

// A million lines, each a home of its own: the first homes up to the bound, and word of more.
TEST(OraTab, NamesAtMostTheBoundOfHomes)
{
    // Builds count lines, each giving its own home: DB0:/u01/home0, DB1:/u01/home1 and so on.
    const auto lines = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += "DB" + std::to_string(i) + ":/u01/home" + std::to_string(i) + ":N\n";
        return text;
    };
    for (const std::size_t count : {tavrel::kMaxOraTabHomes, std::size_t{1000000}}) {
        // more starts true, so the call has to write false itself. At exactly the bound it is
        // false; at a million it is true.
        bool more = true;
        const std::vector<OraTabHome> homes = parseOraTab(lines(count), &more);
        ASSERT_EQ(homes.size(), tavrel::kMaxOraTabHomes) << count;
        EXPECT_EQ(homes.back().home, "/u01/home" + std::to_string(tavrel::kMaxOraTabHomes - 1));
        EXPECT_EQ(more, count > tavrel::kMaxOraTabHomes) << count;
    }
    // Homes named again do not count.
    bool more = true;
    // The extra line names home0 again, which is dropped as a repeat, so it does not count as a
    // home beyond the bound.
    const std::string repeated = lines(tavrel::kMaxOraTabHomes) + "AGAIN:/u01/home0:N\n";
    EXPECT_EQ(parseOraTab(repeated, &more).size(), tavrel::kMaxOraTabHomes);
    EXPECT_FALSE(more);
}
