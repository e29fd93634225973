/*
 * Checks childEnvironment, which turns a parent environment of NAME=value strings into the
 * child's, given an OracleClient's childOracleHome and childLibraryFolder. Each case spells out
 * the whole expected list, so the cases fix order as well as content. Existing ORACLE_HOME and
 * LD_LIBRARY_PATH entries are rewritten where they stand, absent ones are appended home first, and
 * every other entry passes through unchanged.
 */
#include "platform/OracleClients.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tavrel::childEnvironment;
using tavrel::OracleClient;

using Environment = std::vector<std::string>;

namespace {

struct EnvironmentCase
{
    const char* name;
    const char* oracleHome;
    const char* libraryFolder;
    Environment parent;
    Environment child;
    friend void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }
};

// What the user set that Oracle reads, and more, in an order of its own.
Environment user(Environment more)
{
    Environment environment{"TNS_ADMIN=/etc/oracle", "PATH=/usr/local/bin:/usr/bin",
                            "NLS_LANG=GERMAN_GERMANY.AL32UTF8", "HOME=/home/u", "EMPTY="};
    // The extra entries go at index 2, between PATH and NLS_LANG, so a replacement must keep a
    // middle position rather than move to the end; "EMPTY=" checks that an entry with an empty
    // value passes through.
    environment.insert(environment.begin() + 2, more.begin(), more.end());
    return environment;
}

std::vector<EnvironmentCase> environmentCases()
{
    // A non-empty home sets ORACLE_HOME; the library folder is put first in LD_LIBRARY_PATH unless
    // it already is the first element, compared whole, so "/opt/ic2" does not count and a later
    // "/opt/ic" stays as a duplicate.
    return {
        {"HomeAddsBoth", "/u01/19c", "/u01/19c/lib", user({}),
         [] {
             Environment e = user({});
             e.push_back("ORACLE_HOME=/u01/19c");
             e.push_back("LD_LIBRARY_PATH=/u01/19c/lib");
             return e;
         }()},
        {"HomeReplacesInTheirPlaces", "/u01/19c", "/u01/19c/lib",
         user({"ORACLE_HOME=/u01/other", "LD_LIBRARY_PATH=/opt/a:/opt/b"}),
         user({"ORACLE_HOME=/u01/19c", "LD_LIBRARY_PATH=/u01/19c/lib:/opt/a:/opt/b"})},
        {"AlreadyFirstStays", "/u01/19c", "/u01/19c/lib",
         user({"LD_LIBRARY_PATH=/u01/19c/lib:/opt/a", "ORACLE_HOME=/u01/19c"}),
         user({"LD_LIBRARY_PATH=/u01/19c/lib:/opt/a", "ORACLE_HOME=/u01/19c"})},
        {"OnlyEntryAlreadyFirst", "", "/opt/ic", user({"LD_LIBRARY_PATH=/opt/ic"}),
         user({"LD_LIBRARY_PATH=/opt/ic"})},
        {"LaterEntryKeptAfterTheNewFirst", "", "/opt/ic", user({"LD_LIBRARY_PATH=/opt/a:/opt/ic"}),
         user({"LD_LIBRARY_PATH=/opt/ic:/opt/a:/opt/ic"})},
        {"PrefixOfTheFirstIsNotIt", "", "/opt/ic", user({"LD_LIBRARY_PATH=/opt/ic2:/opt/a"}),
         user({"LD_LIBRARY_PATH=/opt/ic:/opt/ic2:/opt/a"})},
        {"EmptyLibraryPath", "", "/opt/ic", user({"LD_LIBRARY_PATH="}),
         user({"LD_LIBRARY_PATH=/opt/ic"})},
        {"InstantClientLeavesOracleHome", "", "/opt/ic", user({"ORACLE_HOME=/u01/mine"}),
         [] {
             // An empty home leaves the user's ORACLE_HOME as it was, while the library path is
             // still added.
             Environment e = user({"ORACLE_HOME=/u01/mine"});
             e.push_back("LD_LIBRARY_PATH=/opt/ic");
             return e;
         }()},
        {"NeitherChangesNothing", "", "", user({"ORACLE_HOME=/u01/mine", "LD_LIBRARY_PATH=/x"}),
         user({"ORACLE_HOME=/u01/mine", "LD_LIBRARY_PATH=/x"})},
        {"LookAlikeNamesUntouched", "/u01/19c", "/u01/19c/lib",
         user({"ORACLE_HOME_NAME=x", "MY_LD_LIBRARY_PATH=/y", "oracle_home=/z"}),
         [] {
             // Names match whole and by case, so ORACLE_HOME_NAME, MY_LD_LIBRARY_PATH and
             // oracle_home are kept and the real names are appended.
             Environment e =
                 user({"ORACLE_HOME_NAME=x", "MY_LD_LIBRARY_PATH=/y", "oracle_home=/z"});
             e.push_back("ORACLE_HOME=/u01/19c");
             e.push_back("LD_LIBRARY_PATH=/u01/19c/lib");
             return e;
         }()},
    };
}

class ChildEnvironment : public testing::TestWithParam<EnvironmentCase>
{
};

} // namespace

TEST_P(ChildEnvironment, OnlyOracleHomeAndTheLibraryPathChange)
{
    const EnvironmentCase& c = GetParam();
    OracleClient client;
    // Only these two fields of the client are set; the rest keep their defaults.
    client.childOracleHome = c.oracleHome;
    client.childLibraryFolder = c.libraryFolder;
    EXPECT_EQ(childEnvironment(client, c.parent), c.child);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildEnvironment, testing::ValuesIn(environmentCases()),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) {
                             return std::string(info.param.name);
                         });
