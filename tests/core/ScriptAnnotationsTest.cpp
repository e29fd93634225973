/*
 * Tests the two passes that read a script. ScanScript makes the first pass over a source and
 * returns the highest parameter number, the remark count and the last spool file name.
 * ReadDirectives makes the second pass over a new source with the same text, and fills the name,
 * default and remark lists at the sizes those counts give. spoolLineOf sorts one trimmed line into
 * the start of spooling, the end of it, or neither. Each table of cases runs through a
 * parameterized test named after the case, and read errors are checked by the exact ScriptError
 * text.
 */
#include "core/ScriptAnnotations.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using tavrel::Annotations;
using tavrel::ReadDirectives;
using tavrel::ScanResult;
using tavrel::ScanScript;
using tavrel::ScriptError;
using tavrel::test::StringSource;
using Strings = std::vector<std::string>;

namespace {

// Runs the first pass alone; the scan tables check only what it counts.
ScanResult scan(const std::string& text)
{
    StringSource source(text);
    return ScanScript(source);
}

// Both passes in their required order: ReadDirectives takes the first pass's counts, so the lists
// keep those sizes even when the second pass stops early.
Annotations read(const std::string& text)
{
    const ScanResult counts = scan(text);
    StringSource source(text);
    return ReadDirectives(source, counts);
}

// One row of the first-pass table. paramCount is the highest reference number, not how many
// references there are: "&2 … '&10' … &3" gives 10.
struct ScanCase
{
    const char* name;
    // Makes gtest print the case's name rather than its bytes when a row fails.
    friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    int paramCount;
    int remarkCount;
    std::string spoolFile;
};

class Scan : public testing::TestWithParam<ScanCase>
{
};

} // namespace

TEST_P(Scan, FindsCountsAndSpoolName)
{
    const ScanCase& c = GetParam();
    const ScanResult result = scan(c.text);
    EXPECT_EQ(result.paramCount, c.paramCount);
    EXPECT_EQ(result.remarkCount, c.remarkCount);
    EXPECT_EQ(result.spoolFile, c.spoolFile);
}

// A reference is "&" or "&&" followed by decimal digits, and any character that is not a digit
// ends the number. "&x1F", "&$…", "&+7", "&-7" and "& 12" count nothing. "&0x10" counts nothing
// because its number is zero. "&007" counts as 7, references inside annotations count, a Ctrl-Z
// byte ends the text so the "&9" after it is ignored, and 999 is still allowed.
INSTANTIATE_TEST_SUITE_P(
    References, Scan,
    testing::Values(ScanCase{"NoReference", "select * from dual;\r\n", 0, 0, ""},
                    ScanCase{"Highest", "where a = &2 and b = '&10'\r\nand c = &3\r\n", 10, 0, ""},
                    ScanCase{"DoubleAmpersand", "where a = &&1;\r\n", 1, 0, ""},
                    ScanCase{"PeriodAndComma", "x &1. y\r\n&2,\r\n", 2, 0, ""},
                    ScanCase{"DigitsToLineEnd", "where a = &12\r\nb", 12, 0, ""},
                    ScanCase{"AmpersandAtLineEnd", "a &\r\n", 0, 0, ""},
                    ScanCase{"BlankAfterAmpersand", "x & 12", 0, 0, ""},
                    ScanCase{"HexAtLineEnd", "x &x1F", 0, 0, ""},
                    ScanCase{"HexFollowedByText", "x &x1F,", 0, 0, ""},
                    ScanCase{"NamedVariableAtLineEnd", "where a = &xdb", 0, 0, ""},
                    ScanCase{"LargeHexIsAName", "x &xBEEF\r\n&2", 2, 0, ""},
                    ScanCase{"DollarHexIsAName", "x &$7FFFFFFF", 0, 0, ""},
                    ScanCase{"Signed", "x &+7", 0, 0, ""}, ScanCase{"Negative", "x &-7", 0, 0, ""},
                    ScanCase{"ZeroCountsNothing", "x &0x10", 0, 0, ""},
                    ScanCase{"LeadingZeros", "x &007 y", 7, 0, ""},
                    ScanCase{"DigitsBeforeLetters", "x &3rd", 3, 0, ""},
                    ScanCase{"InsideAnnotation", "/*#DEF &5 x */\r\n", 5, 0, ""},
                    ScanCase{"AfterCtrlZ", "&1\r\n\x1a&9\r\n", 1, 0, ""},
                    ScanCase{"AtTheLimit", "&999", 999, 0, ""}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SpoolAndRemarks, Scan,
    testing::Values(ScanCase{"SpoolAsWritten", "SPOOL &1.lst\r\n", 1, 0, "&1.lst"},
                    ScanCase{"SpoolOffKeepsName", "SPOOL out.lst\r\nselect 1;\r\nSPOOL OFF\r\n", 0,
                             0, "out.lst"},
                    ScanCase{"SpoolOffline", "SPOOL a.lst\r\nSPOOL OFFLINE.LST\r\n", 0, 0, "a.lst"},
                    ScanCase{"LowerCase", "  spool Report.txt  \r\n", 0, 0, "Report.txt"},
                    ScanCase{"LastWins", "spool a\nspool b\n", 0, 0, "b"},
                    ScanCase{"SecondBlankStays", "SPOOL  x.lst\n", 0, 0, " x.lst"},
                    ScanCase{"TabAfterKeyword", "SPOOL\tx.lst\n", 0, 0, ""},
                    ScanCase{"BareSpool", "SPOOL\n", 0, 0, ""},
                    ScanCase{"Remarks", "/*#REM a */\n\t/*#rem b */\n/*#REMARK */\n", 0, 2, ""},
                    ScanCase{"LfLinesAreLines", "/*#REM a */\nSPOOL x\n/*#REM b */", 0, 2, "x"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// SQL*Plus's short spellings of its spool command name the file the same way.
INSTANTIATE_TEST_SUITE_P(
    SpoolSpellings, Scan,
    testing::Values(
        ScanCase{"SpoNamesTheFile", "SPO objects_&1..lst\r\n", 1, 0, "objects_&1..lst"},
        ScanCase{"SpooNamesTheFile", "spoo report.txt\r\n", 0, 0, "report.txt"},
        ScanCase{"SpoOffKeepsName", "spo a.lst\r\nselect 1;\r\nSPO OFF\r\n", 0, 0, "a.lst"},
        ScanCase{"SpooOffKeepsName", "Spoo a.lst\r\nsPoO oFf\r\n", 0, 0, "a.lst"},
        ScanCase{"MixedSpellingsLastWins", "SPOOL a\nSPO b\nSPOOL OFF\nspoo c\n", 0, 0, "c"},
        ScanCase{"NearMissesNameNothing", "SPOOLX a\nSP b\nSPOOF c\nSPOOLS d\n", 0, 0, ""},
        ScanCase{"SpoolOutKeepsName", "spool a.lst\nspool out;\n", 0, 0, "a.lst"},
        // A line that continues a SQL*Plus command (the one before ends with " -") is none of
        // its own, as in SET MARKUP's options.
        ScanCase{"ContinuationIsNoSpool",
                 "spool r.html\nSET MARKUP HTML ON -\nSPOOL ON ENTMAP ON -\n  SPOOL x\nselect 1;\n",
                 0, 0, "r.html"},
        ScanCase{"SeparatorLineContinuesNothing", "--------\nspool b.lst\n", 0, 0, "b.lst"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

namespace {

// Expected kind and name for one line; the name is empty unless the kind is Start.
struct SpoolLineCase
{
    const char* name;
    friend void PrintTo(const SpoolLineCase& c, std::ostream* os) { *os << c.name; }
    std::string line; // trimmed
    tavrel::SpoolLineKind kind;
    std::string spoolName;
};

class SpoolLineTable : public testing::TestWithParam<SpoolLineCase>
{
};

} // namespace

TEST_P(SpoolLineTable, TellsStartEndAndName)
{
    const SpoolLineCase& c = GetParam();
    const tavrel::SpoolLine line = tavrel::spoolLineOf(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(std::string(line.name), c.spoolName);
}

// Short names so that each row of the table fits on one line.
constexpr auto kStart = tavrel::SpoolLineKind::Start;
constexpr auto kEnd = tavrel::SpoolLineKind::End;
constexpr auto kNone = tavrel::SpoolLineKind::None;

// SPOOL, SPOO and SPO in any case are the keyword; SP, SPOOF, SPOOLS and SPOOLX are not. After one
// blank, OFF as a prefix ends spooling ("OFFLINE.LST"), OUT only as a word does ("out ;" ends it,
// "output.txt" starts a file), and "OF" is a file name. With two blanks, " OFF" becomes the name.
// A bare keyword or a tab gives None.
INSTANTIATE_TEST_SUITE_P(
    Spellings, SpoolLineTable,
    testing::Values(
        SpoolLineCase{"Spool", "SPOOL a.lst", kStart, "a.lst"},
        SpoolLineCase{"Spoo", "SPOO a.lst", kStart, "a.lst"},
        SpoolLineCase{"Spo", "SPO a.lst", kStart, "a.lst"},
        SpoolLineCase{"LowerSpool", "spool a.lst", kStart, "a.lst"},
        SpoolLineCase{"LowerSpoo", "spoo a.lst", kStart, "a.lst"},
        SpoolLineCase{"LowerSpo", "spo a.lst", kStart, "a.lst"},
        SpoolLineCase{"MixedCase", "sPoO A.lst", kStart, "A.lst"},
        SpoolLineCase{"NameKeepsItsCase", "spo Report.TXT", kStart, "Report.TXT"},
        SpoolLineCase{"SecondBlankStays", "SPO  x", kStart, " x"},
        SpoolLineCase{"SpoolOff", "SPOOL OFF", kEnd, ""},
        SpoolLineCase{"SpooOff", "SPOO OFF", kEnd, ""},
        SpoolLineCase{"SpoOff", "SPO OFF", kEnd, ""},
        SpoolLineCase{"LowerSpoOff", "spo off", kEnd, ""},
        SpoolLineCase{"SpoolOffline", "SPOOL OFFLINE.LST", kEnd, ""},
        SpoolLineCase{"SpoOffline", "SPO OFFLINE.LST", kEnd, ""},
        SpoolLineCase{"SpooOffline", "spoo offline.lst", kEnd, ""},
        SpoolLineCase{"TwoBlanksBeforeOff", "SPO  OFF", kStart, " OFF"},
        SpoolLineCase{"SpoolOut", "SPOOL OUT", kEnd, ""},
        SpoolLineCase{"LowerSpoOutSemicolon", "spo out ;", kEnd, ""},
        SpoolLineCase{"OutputIsAFile", "SPOOL output.txt", kStart, "output.txt"},
        SpoolLineCase{"ShortOfOff", "SPO OF", kStart, "OF"},
        SpoolLineCase{"SpoolX", "SPOOLX a", kNone, ""}, SpoolLineCase{"Sp", "SP a", kNone, ""},
        SpoolLineCase{"Spoof", "SPOOF a", kNone, ""},
        SpoolLineCase{"Spools", "SPOOLS a", kNone, ""}, SpoolLineCase{"BareSpo", "SPO", kNone, ""},
        SpoolLineCase{"BareSpool", "SPOOL", kNone, ""},
        SpoolLineCase{"TabAfterSpo", "SPO\ta", kNone, ""}, SpoolLineCase{"Empty", "", kNone, ""}),
    [](const testing::TestParamInfo<SpoolLineCase>& info) { return std::string(info.param.name); });

namespace {

struct ReadCase
{
    const char* name;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    Strings names;
    Strings defaults;
    Strings remarks;
};

class Read : public testing::TestWithParam<ReadCase>
{
};

} // namespace

TEST_P(Read, FillsNamesDefaultsAndRemarks)
{
    const ReadCase& c = GetParam();
    const Annotations result = read(c.text);
    EXPECT_EQ(result.paramNames, c.names);
    EXPECT_EQ(result.paramDefaults, c.defaults);
    EXPECT_EQ(result.remarks, c.remarks);
}

INSTANTIATE_TEST_SUITE_P(
    Annotations, Read,
    testing::Values(
        ReadCase{"None", "select 1 from dual;\r\n", {}, {}, {}},
        ReadCase{"UnannotatedParameters", "/*#DEF &3 x */", {"", "", ""}, {"", "", "x"}, {}},
        ReadCase{"NameKeepsTrailingBlank", "/*#MAP &2 Owner */", {"", "Owner "}, {"", ""}, {}},
        ReadCase{"DefaultTrimmed", "/*#DEF &2  SCOTT */", {"", ""}, {"", "SCOTT"}, {}},
        ReadCase{"EmptyName", "/*#MAP &1 */", {""}, {""}, {}},
        ReadCase{"EmptyDefault", "/*#DEF &1  */", {""}, {""}, {}},
        ReadCase{"NameCutAtStar", "/*#MAP &1 a*b */", {"a"}, {""}, {}},
        ReadCase{"NoStarKeepsEntry", "/*#MAP &1 a */\n/*#MAP &1 b\n", {"a "}, {""}, {}},
        ReadCase{"AnyCaseAndIndent", " \t/*#map &1 x */\n\t/*#Def &1 y */", {"x "}, {"y"}, {}},
        ReadCase{"LaterLineWins", "/*#MAP &1 a */\n/*#MAP &1 b */", {"b "}, {""}, {}},
        ReadCase{"Remark", "/*#REM Run as DBA */", {}, {}, {"Run as DBA"}},
        ReadCase{"RemarkKeepsInnerBlanks", "/*#REM  two  */", {}, {}, {" two "}},
        ReadCase{"RemarkWithoutBlankBeforeEnd", "/*#REM x*/", {}, {}, {"x"}},
        ReadCase{"EmptyRemarks", "/*#REM */\n/*#REM  */\n/*#REM a*/", {}, {}, {"", "", "a"}},
        ReadCase{"RemarksInFileOrder", "/*#REM 1 */\nselect;\n/*#REM 2 */", {}, {}, {"1", "2"}},
        ReadCase{"MappingIsNoName", "/*#MAPPING &1 */", {""}, {""}, {}},
        ReadCase{"HexNumber", "&2\n/*#MAP &x2 b */", {"", "b "}, {"", ""}, {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A name or default line whose number does not convert ends the reading; the counts of the
// first pass still size the lists.
INSTANTIATE_TEST_SUITE_P(
    EarlyStop, Read,
    testing::Values(
        ReadCase{"NoNumber",
                 "/*#MAP &1 a */\n/*#MAP Owner */\n/*#MAP &2 b */\n/*#DEF &2 v */\n/*#REM r */",
                 {"a ", ""},
                 {"", ""},
                 {""}},
        ReadCase{"NoBlankAfterNumber", "/*#REM r */\n/*#DEF &1\n/*#MAP &1 a */", {""}, {""}, {"r"}},
        ReadCase{"MinusOne", "&1\n/*#DEF &-1 x */\n/*#DEF &1 y */", {""}, {""}, {}},
        ReadCase{"BadDigits", "&1\n/*#MAP &1x y */\n/*#MAP &1 z */", {""}, {""}, {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// One row whose reading must throw; message is the exact what() text.
struct ErrorCase
{
    const char* name;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::string message;
};

class ReadError : public testing::TestWithParam<ErrorCase>
{
};

// FAIL() runs only if read returns, so a script that raises nothing fails the test.
TEST_P(ReadError, RaisesTheMessage)
{
    const ErrorCase& c = GetParam();
    try {
        read(c.text);
        FAIL() << "no error";
    } catch (const ScriptError& error) {
        EXPECT_EQ(error.what(), c.message);
    }
}

// The index in the message is the number minus one: &0 gives -1, &-2 gives -3, and &+7 with a
// count of 1 gives 6. The character before the number need not be "&" ("#7"). A reference above
// 999 stops the first pass, and its message gives the line and the number with leading zeros
// dropped: "&0001000" gives 1000. A run of digits too long for any integer is still reported in
// full.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadError,
    testing::Values(
        ErrorCase{"NumberZero", "&1\n/*#MAP &0 x */", "List index out of bounds (-1)"},
        ErrorCase{"BelowMinusOne", "&1\n/*#MAP &-2 x */", "List index out of bounds (-3)"},
        ErrorCase{"SignedAboveCount", "&1\n/*#DEF &+7 x */", "List index out of bounds (6)"},
        ErrorCase{"BehindOtherCharacter", "&1\n/*#MAP #7 x */", "List index out of bounds (6)"},
        ErrorCase{"RemarkNotCounted", "/*#MAP &1 /*#REM r */", "List index out of bounds (0)"},
        ErrorCase{"AboveTheLimit", "select\n&1 &1000\n",
                  "Parameter &1000 in line 2 is above the limit of 999 parameters."},
        ErrorCase{"OversizedRun", "x &99999999999 y &2",
                  "Parameter &99999999999 in line 1 is above the limit of 999 parameters."},
        ErrorCase{"RunPastAnyInteger", "&1\n&000123456789012345678901234567890",
                  "Parameter &123456789012345678901234567890 in line 2 is above the limit of 999 "
                  "parameters."},
        ErrorCase{"LeadingZerosAboveTheLimit", "&0001000",
                  "Parameter &1000 in line 1 is above the limit of 999 parameters."}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });
