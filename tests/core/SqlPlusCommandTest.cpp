/*
 * Tests how SQL*Plus is called: quoting a command-line word, building the logon word and argument
 * list for each password entry mode, deciding whether the password is typed at the prompt, and how
 * the dialog shows the logon. It also tests naming the file a SPOOL line writes, both from
 * numbered values and from variables defined earlier in the script.
 */
#include "core/SqlPlusCommand.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tavrel::resolveSpoolName;
using tavrel::sqlPlusArguments;
using tavrel::sqlPlusWord;

using Words = std::vector<std::string>;

struct WordCase
{
    const char* text;
    const char* word;
};

class SqlPlusWord : public testing::TestWithParam<WordCase>
{
};

TEST_P(SqlPlusWord, QuotesOnlyWhatWouldSplit)
{
    EXPECT_EQ(sqlPlusWord(GetParam().text), GetParam().word) << '"' << GetParam().text << '"';
}

// Only blanks, tabs or an empty text bring double quotes; an apostrophe or an ampersand stays
// bare.
INSTANTIATE_TEST_SUITE_P(Cases, SqlPlusWord,
                         testing::Values(WordCase{"USERS", "USERS"}, WordCase{"a b", "\"a b\""},
                                         WordCase{" ", "\" \""}, WordCase{"   ", "\"   \""},
                                         WordCase{"", "\"\""}, WordCase{"a\tb", "\"a\tb\""},
                                         WordCase{" lead", "\" lead\""}, WordCase{"it's", "it's"},
                                         WordCase{"&1", "&1"}));

struct ArgumentsCase
{
    const char* name;
    const char* user;
    const char* password;
    const char* host;
    const char* script;
    Words values;
    Words expected;
};

class SqlPlusArguments : public testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(SqlPlusArguments, LogonScriptThenOneWordPerValue)
{
    const ArgumentsCase& c = GetParam();
    EXPECT_EQ(sqlPlusArguments(c.user, c.password, c.host, c.script, c.values), c.expected);
}

// The first word is user/password@host as typed, and the second is @ with the script, quoted when
// it has a blank. Each value follows as one word, quoted only if needed, and the slash and at sign
// stay even when their fields are empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlPlusArguments,
    testing::Values(
        ArgumentsCase{"plain",
                      "SYSTEM",
                      "manager",
                      "LOCAL",
                      "/s/x.sql",
                      {"USERS", "10"},
                      {"SYSTEM/manager@LOCAL", "@/s/x.sql", "USERS", "10"}},
        ArgumentsCase{
            "emptyHostKeepsTheAt", "scott", "tiger", "", "x.sql", {}, {"scott/tiger@", "@x.sql"}},
        ArgumentsCase{"emptyFields", "", "", "", "x.sql", {}, {"/@", "@x.sql"}},
        ArgumentsCase{"scriptWithBlank",
                      "u",
                      "p",
                      "h",
                      "/my scripts/x.sql",
                      {},
                      {"u/p@h", "@\"/my scripts/x.sql\""}},
        ArgumentsCase{"valuesWithBlanks",
                      "u",
                      "p",
                      "h",
                      "x.sql",
                      {"a b", " ", "c"},
                      {"u/p@h", "@x.sql", "\"a b\"", "\" \"", "c"}},
        // The logon is SQL*Plus's own syntax: taken as typed, never quoted.
        ArgumentsCase{"logonAsTyped",
                      "my user",
                      "pa ss",
                      "db 1",
                      "x.sql",
                      {},
                      {"my user/pa ss@db 1", "@x.sql"}}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

struct LogonCase
{
    const char* name;
    const char* user;
    const char* password;
    const char* host;
    const char* logon;
};

class PasswordAtPrompt : public testing::TestWithParam<LogonCase>
{
};

// The password typed at SQL*Plus's prompt stays off the command line; an empty one leaves the
// logon as it always was, and SQL*Plus asks the user.
TEST_P(PasswordAtPrompt, LogonWordHoldsNoPassword)
{
    const LogonCase& c = GetParam();
    // Each logon comes with the single value v, so the list must be exactly logon, script and
    // value.
    const Words words = sqlPlusArguments(c.user, c.password, c.host, "x.sql", {"v"},
                                         tavrel::PasswordEntry::AtPrompt);
    EXPECT_EQ(words, (Words{c.logon, "@x.sql", "v"}));
    for (const std::string& word : words)
        EXPECT_TRUE(!*c.password || word.find(c.password) == std::string::npos) << word;
}

// With AtPrompt a non-empty password leaves user@host, an empty one keeps user/@host, and no user
// gives /@.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordAtPrompt,
    testing::Values(LogonCase{"userAtHost", "SYSTEM", "manager", "LOCAL", "SYSTEM@LOCAL"},
                    LogonCase{"emptyHost", "scott", "tiger", "", "scott@"},
                    LogonCase{"emptyPasswordAsBefore", "SYSTEM", "", "LOCAL", "SYSTEM/@LOCAL"},
                    LogonCase{"allEmpty", "", "", "", "/@"}),
    [](const testing::TestParamInfo<LogonCase>& info) { return info.param.name; });

struct BoxesCase
{
    const char* name;
    const char* user;
    const char* password;
    const char* host;
    tavrel::PasswordEntry entry;
    const char* logon; // SQL*Plus's first word
    bool typed;        // the password box typed at SQL*Plus's prompt
    const char* shown; // the dialog's connection line
};

class LogonOfTheBoxes : public testing::TestWithParam<BoxesCase>
{
};

// SQL*Plus asks for the logon's password only for a user without one of its own: only then is
// the password typed, and the dialog shows the password the logon uses, masked.
TEST_P(LogonOfTheBoxes, WordTypingAndShownText)
{
    const BoxesCase& c = GetParam();
    // The logon word is checked alone and as the head of the argument list, so both paths must
    // build it the same way.
    EXPECT_EQ(tavrel::sqlPlusLogon(c.user, c.password, c.host, c.entry), c.logon);
    EXPECT_EQ(sqlPlusArguments(c.user, c.password, c.host, "x.sql", {}, c.entry),
              (Words{c.logon, "@x.sql"}));
    EXPECT_EQ(tavrel::typesPassword(c.user, c.password, c.entry), c.typed);
    EXPECT_EQ(tavrel::shownLogon(c.user, c.password, c.host, c.entry), c.shown);
}

// The short names keep each table row on one or two lines.
constexpr auto kPrompt = tavrel::PasswordEntry::AtPrompt;
constexpr auto kLine = tavrel::PasswordEntry::OnCommandLine;

// With a user of /, the box's password is dropped, and an empty host leaves / alone. A user box
// holding its own /password keeps it, and only the shown text masks it. The mask has one star per
// character of the password in use: nine bytes but five characters gives five stars. A trailing as
// sysdba, sysoper or sysbackup moves behind the host in its typed case, keeping its inner blank.
// Outer blanks go, and as before any other word stays in the user part.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogonOfTheBoxes,
    testing::Values(
        BoxesCase{"asked", "scott", "tiger", "LOCAL", kPrompt, "scott@LOCAL", true,
                  "scott/*****@LOCAL"},
        BoxesCase{"onTheLine", "scott", "tiger", "LOCAL", kLine, "scott/tiger@LOCAL", false,
                  "scott/*****@LOCAL"},
        BoxesCase{"emptyPasswordNotTyped", "scott", "", "LOCAL", kPrompt, "scott/@LOCAL", false,
                  "scott/@LOCAL"},
        // OS or wallet logon: SQL*Plus asks for nothing; the box's password goes nowhere.
        BoxesCase{"osLogonAtPrompt", "/", "secret", "LOCAL", kPrompt, "/@LOCAL", false, "/@LOCAL"},
        BoxesCase{"osLogonOnTheLine", "/", "secret", "LOCAL", kLine, "/@LOCAL", false, "/@LOCAL"},
        BoxesCase{"osLogonEmptyPasswordAtPrompt", "/", "", "LOCAL", kPrompt, "/@LOCAL", false,
                  "/@LOCAL"},
        BoxesCase{"osLogonEmptyPasswordOnTheLine", "/", "", "LOCAL", kLine, "/@LOCAL", false,
                  "/@LOCAL"},
        BoxesCase{"osLogonNoHostAtPrompt", "/", "secret", "", kPrompt, "/", false, "/"},
        BoxesCase{"osLogonNoHostOnTheLine", "/", "secret", "", kLine, "/", false, "/"},
        // The user box's own password: the logon's, masked when shown.
        BoxesCase{"ownPasswordAtPrompt", "scott/tiger", "secret", "LOCAL", kPrompt,
                  "scott/tiger@LOCAL", false, "scott/*****@LOCAL"},
        BoxesCase{"ownPasswordOnTheLine", "scott/tiger", "secret", "LOCAL", kLine,
                  "scott/tiger@LOCAL", false, "scott/*****@LOCAL"},
        BoxesCase{"ownPasswordNoHost", "scott/tiger", "", "", kPrompt, "scott/tiger@", false,
                  "scott/*****@"},
        // No user: SQL*Plus would ask for one, which nothing types.
        BoxesCase{"emptyUserAtPrompt", "", "secret", "LOCAL", kPrompt, "/@LOCAL", false, "/@LOCAL"},
        BoxesCase{"emptyUserOnTheLine", "", "secret", "LOCAL", kLine, "/secret@LOCAL", false,
                  "/******@LOCAL"},
        BoxesCase{"maskCountsCharacters", "scott", "p\xc3\xa4ss\xe2\x82\xac", "LOCAL", kPrompt,
                  "scott@LOCAL", true, "scott/*****@LOCAL"},
        // A privilege at the end of the user box goes after the connect identifier.
        BoxesCase{"sysdbaAtPrompt", "sys as sysdba", "pw", "ORCL", kPrompt, "sys@ORCL as sysdba",
                  true, "sys/**@ORCL as sysdba"},
        BoxesCase{"sysdbaOnTheLine", "sys as sysdba", "pw", "ORCL", kLine, "sys/pw@ORCL as sysdba",
                  false, "sys/**@ORCL as sysdba"},
        BoxesCase{"osSysdbaNoHost", "/ as sysdba", "", "", kPrompt, "/ as sysdba", false,
                  "/ as sysdba"},
        BoxesCase{"osSysdbaWithHost", "  / AS SYSDBA ", "secret", "ORCL", kPrompt,
                  "/@ORCL AS SYSDBA", false, "/@ORCL AS SYSDBA"},
        BoxesCase{"ownPasswordSysoper", "sys/pw  as\tSysOper", "", "ORCL", kPrompt,
                  "sys/pw@ORCL as\tSysOper", false, "sys/**@ORCL as\tSysOper"},
        BoxesCase{"everyPrivilege", "c##backup as sysbackup", "pw", "CDB", kPrompt,
                  "c##backup@CDB as sysbackup", true, "c##backup/**@CDB as sysbackup"},
        BoxesCase{"notAPrivilege", "scott as tiger", "pw", "ORCL", kPrompt, "scott as tiger@ORCL",
                  true, "scott as tiger/**@ORCL"}),
    [](const testing::TestParamInfo<BoxesCase>& info) { return info.param.name; });

struct SpoolCase
{
    const char* name;
    const char* spool;
    Words values;
    const char* file;
    friend void PrintTo(const SpoolCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveSpoolName : public testing::TestWithParam<SpoolCase>
{
};

// Variable names match in any case, and both &name and &&name take the value. A value that is
// itself &k then takes the k-th numbered value. Of a double dot, the first ends the reference and
// the second stays, a final semicolon goes, and a name without an extension gets .lst. One unknown
// name, or a &k with no value, leaves the whole text as written.
TEST(ResolveSpoolName, PutsInTheVariablesDefinedBeforeTheLine)
{
    // Values as the script's DEFINEs leave them: named references already put in, "&k" not.
    const tavrel::SubstitutionVariables variables{
        {"SQL_ID", "7h35uxf5uhmm1"}, {"PLAN_HASH_VALUE", "&2"}, {"DIR", "/tmp/out"}};
    const struct
    {
        const char* spool;
        Words values;
        const char* file;
    } cases[] = {
        {"coe_xfr_sql_profile_&&sql_id._&&plan_hash_value..sql;",
         {"x", "1234"},
         "coe_xfr_sql_profile_7h35uxf5uhmm1_1234.sql"},
        {"&dir/sql_&Sql_Id..txt", {}, "/tmp/out/sql_7h35uxf5uhmm1.txt"},
        {"&dir/report", {}, "/tmp/out/report.lst"},
        // A variable without a value here, or a value whose "&k" has none: as written.
        {"sql_activity_&sqlid..txt", {}, "sql_activity_&sqlid..txt"},
        {"p_&plan_hash_value", {"x"}, "p_&plan_hash_value"},
        {"&&dir.x &1", {"a"}, "/tmp/outx a.lst"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveSpoolName(c.spool, c.values, variables), c.file) << c.spool;
    // With no numbered values, only named variables are filled, leaving &1 and &&2. as they stand.
    // A named variable without a value gives nullopt.
    EXPECT_EQ(tavrel::substitutedText("&1_&dir..&&2.", nullptr, &variables), "&1_/tmp/out.&&2.");
    EXPECT_EQ(tavrel::substitutedText("&nope", nullptr, &variables), std::nullopt);

    // Where the run spools to, as far as the name tells before it.
    const struct
    {
        const char* spool;
        Words values;
        const char* known;
    } parts[] = {
        {"&dir/sql_&&sql_id..txt", {}, "/tmp/out/sql_7h35uxf5uhmm1.txt"},
        {"/var/spool/&&who._&1..txt app", {"a"}, "/var/spool/"},
        {"&dir/&who/x", {}, "/tmp/out/"},
        {"&who/x.lst", {}, ""},
        {"out/r_&3", {"a"}, "out/r_"},
        {"'report'", {}, "report.lst"},
    };
    // knownSpoolPart gives the whole resolved name, quotes removed and .lst added, when everything
    // resolves. Otherwise it gives the text up to the first reference that cannot be filled, so
    // /var/spool/ survives an unknown &&who, and &who at the start leaves nothing.
    for (const auto& c : parts)
        EXPECT_EQ(tavrel::knownSpoolPart(c.spool, c.values, variables), c.known) << c.spool;
}

// Without a variable table, every named reference leaves the text as written.
TEST_P(ResolveSpoolName, NamesTheFileSqlPlusWrites)
{
    const SpoolCase& c = GetParam();
    EXPECT_EQ(resolveSpoolName(c.spool, c.values), c.file) << '"' << c.spool << '"';
}

// Blanks before the name go. A trailing CREATE, REPLACE or APPEND, in any case or cut to three or
// more letters, is dropped; alone it is the name, and a longer word such as appendix stays with
// its blank. Single or double quotes are removed, a dot only in a folder is no extension, and
// /dev/null and /dev/stderr get no .lst. A single dot after a reference is eaten. &0, or a number
// past the values or too large, leaves the whole text, option included, as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveSpoolName,
    testing::Values(
        SpoolCase{"none", "", {}, ""},
        SpoolCase{"plainWithExtension", "report.txt", {}, "report.txt"},
        SpoolCase{"noExtensionGetsLst", "report", {}, "report.lst"},
        SpoolCase{"relativeFolder", "out/report", {}, "out/report.lst"},
        SpoolCase{"dotInFolderOnly", "my.dir/report", {}, "my.dir/report.lst"},
        SpoolCase{"windowsFolderDot", "C:\\my.dir\\report", {}, "C:\\my.dir\\report.lst"},
        SpoolCase{"leadingBlanks", "   report.txt", {}, "report.txt"},
        SpoolCase{"reference", "&1", {"users"}, "users.lst"},
        SpoolCase{"doubleAmpersand", "&&2..txt", {"a", "b"}, "b.txt"},
        SpoolCase{"dotEndsReference", "&1..lst", {"ts"}, "ts.lst"},
        SpoolCase{"dotEndsReferenceNoExtension", "rep_&1.", {"x"}, "rep_x.lst"},
        SpoolCase{"referenceMidName", "rep_&1._&2..txt", {"a", "b"}, "rep_a_b.txt"},
        SpoolCase{
            "twoDigits", "r&10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "rten.lst"},
        SpoolCase{"valueWithExtension", "&1", {"out.csv"}, "out.csv"},
        SpoolCase{"valueWithBlank", "&1..txt", {"my report"}, "my report.txt"},
        SpoolCase{"singleDotIsEaten", "&1.txt", {"a"}, "atxt.lst"},
        SpoolCase{"optionCreate", "report create", {}, "report.lst"},
        SpoolCase{"optionAnyCase", "report.txt ApPeNd", {}, "report.txt"},
        SpoolCase{"optionReplaceWithReference", "&1 REPLACE", {"x"}, "x.lst"},
        SpoolCase{"optionAloneIsTheName", "append", {}, "append.lst"},
        SpoolCase{"notAnOption", "report appendix", {}, "report appendix.lst"},
        SpoolCase{"optionAbbreviated", "apptest_&1 app", {"v1"}, "apptest_v1.lst"},
        SpoolCase{"optionAbbreviatedCreate", "r.txt cre", {}, "r.txt"},
        SpoolCase{"optionAbbreviatedReplace", "r.txt REPL", {}, "r.txt"},
        SpoolCase{"twoLettersAreNoOption", "r ap", {}, "r ap.lst"},
        SpoolCase{"semicolonGoes", "report.txt;", {}, "report.txt"},
        SpoolCase{"semicolonAfterOption", "report app;", {}, "report.lst"},
        SpoolCase{"singleQuoted", "'my report.txt'", {}, "my report.txt"},
        SpoolCase{"devNullKeepsItsName", "/dev/null", {}, "/dev/null"},
        SpoolCase{"devStderrKeepsItsName", "/dev/stderr;", {}, "/dev/stderr"},
        SpoolCase{"quoted", "\"my report.txt\"", {}, "my report.txt"},
        SpoolCase{"quotedWithOption", "\"my report\" append", {}, "my report.lst"},
        SpoolCase{"quotedWithReference", "\"&1 x\"", {"a"}, "a x.lst"},
        SpoolCase{"ampersandWithoutReference", "a & b.txt", {}, "a & b.txt"},
        SpoolCase{"outOfRangeStaysAsWritten", "r_&3 append", {"a", "b"}, "r_&3 append"},
        SpoolCase{"zeroStaysAsWritten", "r_&0", {"a"}, "r_&0"},
        SpoolCase{"hugeNumberStaysAsWritten",
                  "r_&99999999999999999999",
                  {"a"},
                  "r_&99999999999999999999"},
        SpoolCase{"namedVariableStaysAsWritten", "&name..txt", {"a"}, "&name..txt"},
        SpoolCase{"noValuesStaysAsWritten", "&1", {}, "&1"}),
    [](const testing::TestParamInfo<SpoolCase>& info) { return info.param.name; });
