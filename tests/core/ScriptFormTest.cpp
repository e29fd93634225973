/*
 * Tests readScriptForm, which turns a script's text, its annotations, its path, a working folder
 * and a reader for called scripts into a form. The form has one box per numbered parameter, each
 * with a label, the source of that label, a start value and optional and hidden flags, plus a
 * header, notes, spools and the SQL prompt pieces. Files serves script texts from a map and
 * records every path that is asked for, so the tests can check which calls were followed. Labels
 * come from annotations first, then ARGUMENT, DEFINE, PROMPT and usage lines, and the caller's
 * labels come before those of called scripts.
 */
#include "core/ScriptForm.h"

#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using tavrel::Annotations;
using tavrel::FormBox;
using tavrel::LabelSource;
using tavrel::labelSourceName;
using tavrel::ReadDirectives;
using tavrel::ScanScript;
using tavrel::ScriptForm;
using tavrel::test::StringSource;
using Strings = std::vector<std::string>;

namespace {

// The same two passes the form is built from; the second pass reads from its own source.
Annotations annotationsOf(const std::string& text)
{
    StringSource first(text);
    const auto counts = ScanScript(first);
    StringSource second(text);
    return ReadDirectives(second, counts);
}

// Scripts in memory by path, found as a file system would find them ("a/../b" is "b");
// every path asked for is noted.
struct Files
{
    // Keyed by the normalized generic path, so "/s/./a.sql" and "/s/a.sql" find the same text.
    std::map<std::string, std::string> texts;
    // Mutable because reader() is const and the lambda adds to it; each path is kept as asked,
    // with no normalizing, so the tests see the spelling the form used.
    mutable Strings asked;

    // The lambda captures this, so the Files must outlive the reader. In formOf the default
    // Files() temporary lasts to the end of the full expression, which covers the readScriptForm
    // call.
    tavrel::ScriptTextReader reader() const
    {
        return [this](const std::string& path) -> std::optional<std::string> {
            // Noted before the lookup, so a path that is missing is recorded too.
            asked.push_back(std::filesystem::path(path).generic_string());
            const auto found =
                texts.find(std::filesystem::path(path).lexically_normal().generic_string());
            if (found == texts.end())
                return std::nullopt;
            return found->second;
        };
    }
};

// A path as the form joins it, with the system's separator.
std::string joined(const std::string& folder, const std::string& name)
{
    // Notes carry a called path as the form joined it, with the native separator, so expected
    // notes are built the same way.
    return (std::filesystem::path(folder) / name).string();
}

// The script sits in /s and the working folder is /w: "@@" calls resolve under /s, while "@" and
// START calls resolve under /w.
ScriptForm formOf(const std::string& text, const Files& files = {},
                  const std::string& path = "/s/main.sql", const std::string& working = "/w")
{
    return readScriptForm(text, annotationsOf(text), path, working, files.reader());
}

Strings labels(const ScriptForm& form)
{
    Strings result;
    for (const FormBox& box : form.boxes)
        result.push_back(box.label);
    return result;
}

// A ";" after every box, so a box with no label source shows as an empty field: ";ARGUMENT;" means
// box 1 has none.
std::string sources(const ScriptForm& form)
{
    std::string result;
    for (const FormBox& box : form.boxes)
        result += std::string(labelSourceName(box.source)) + ";";
    return result;
}

struct LabelCase
{
    const char* name;
    friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    Strings labels;
    std::string sources;
};

class Labels : public testing::TestWithParam<LabelCase>
{
};

} // namespace

TEST_P(Labels, ComeFromTheScriptsConventions)
{
    const LabelCase& c = GetParam();
    const ScriptForm form = formOf(c.text);
    EXPECT_EQ(labels(form), c.labels);
    EXPECT_EQ(sources(form), c.sources);
}

// "arg" and "Argu" are accepted as ARGUMENT, "AR" and "ARGUMENTS" are not. A doubled quote stands
// for one quote, an unquoted word is a label, and an unclosed quote or a "--" comment gives no
// label.
INSTANTIATE_TEST_SUITE_P(
    Argument, Labels,
    testing::Values(
        LabelCase{"DoubleQuotes",
                  "ARGUMENT 1 PROMPT \"Owner name\"\nselect '&1' from dual;",
                  {"Owner name"},
                  "ARGUMENT;"},
        LabelCase{"SingleQuotesAbbreviated",
                  "arg 2 prompt 'Table' default 'T1'\n&1 &2",
                  {"", "Table"},
                  ";ARGUMENT;"},
        LabelCase{"DoubledQuoteInText",
                  "Argu 1 PROMPT 'Owner''s name'\n&1",
                  {"Owner's name"},
                  "ARGUMENT;"},
        LabelCase{"UnquotedWord", "ARGUMENT 1 PROMPT Owner\n&1", {"Owner"}, "ARGUMENT;"},
        LabelCase{"UnclosedQuoteNoLabel", "ARGUMENT 1 PROMPT 'Owner\n&1", {""}, ";"},
        LabelCase{"NotAKeyword", "AR 1 PROMPT 'x'\nARGUMENTS 1 PROMPT 'y'\n&1", {""}, ";"},
        LabelCase{"InACommentNoLabel", "-- ARGUMENT 1 PROMPT 'x'\n&1", {""}, ";"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// The label is the variable's name, and only when the value is exactly one reference: it may be
// quoted, written "&&" or end in ".", but it may have no other text. "de" is too short for DEFINE.
// If two variables take &1, the first one wins.
INSTANTIATE_TEST_SUITE_P(
    Define, Labels,
    testing::Values(
        LabelCase{"AllSpellings",
                  "define a = '&1'\nDEF b=\"&2\"\nDefi c = &3\ndefine d=&&4\nDEFINE e = '&5.'\n"
                  "def f=&&6.",
                  {"a", "b", "c", "d", "e", "f"},
                  "DEFINE;DEFINE;DEFINE;DEFINE;DEFINE;DEFINE;"},
        LabelCase{"NameCharacters", "DEF _lhp_sid$#1 = \"&1\"", {"_lhp_sid$#1"}, "DEFINE;"},
        LabelCase{"OnlyTheReference",
                  "define a = '&1 x'\ndefine b = &1_x\ndefine c = '&1\"\ndefine = &1\n"
                  "define d &1\nde e = &1",
                  {""},
                  ";"},
        LabelCase{"FirstOneWins", "define first = &1\ndefine second = &1", {"first"}, "DEFINE;"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// "PROMPT n. text" with the text trimmed; the number must come first and needs both a dot and text
// after it.
INSTANTIATE_TEST_SUITE_P(
    Prompt, Labels,
    testing::Values(LabelCase{"NumberAndDot",
                              "PROMPT 1. Owner of the table  \npro 2.Table\n&1 &2",
                              {"Owner of the table", "Table"},
                              "PROMPT;PROMPT;"},
                    LabelCase{"NoDotOrNoText",
                              "PROMPT 1 Owner\nprompt 2.\nPROMPT Enter 1. x\n&2",
                              {"", ""},
                              ";;"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// Only lines that call the script's own name ("@main", in any case, ".sql" optional) count, in
// "--", REM or block comments. Each <>, [] or () placeholder labels the next parameter, and
// brackets run together become one label ("[schema.]<object_name>" gives "schema.object_name"). An
// unclosed bracket ends the list. A later line fills only the parameters still empty: "<x>" stays
// unused while "<b>" gives box 2.
INSTANTIATE_TEST_SUITE_P(
    Usage, Labels,
    testing::Values(
        LabelCase{"AngleBrackets",
                  "-- Usage: @main <grouping_cols> <filters> <from time> <totime>\n&1 &2 &3 &4",
                  {"grouping_cols", "filters", "from time", "totime"},
                  "Usage;Usage;Usage;Usage;"},
        LabelCase{"AllBracketsAndSuffix",
                  "REM   @@MAIN.SQL [ owner ] (table) <[col]>\n&1 &2 &3",
                  {"owner", "table", "[col]"},
                  "Usage;Usage;Usage;"},
        LabelCase{"BracketsRunTogetherAreOne",
                  "-- @main [schema.]<object_name> [<owner>.]<table> <from time>\n&1 &2 &3",
                  {"schema.object_name", "owner.table", "from time"},
                  "Usage;Usage;Usage;"},
        LabelCase{"InsideABlockComment",
                  "/*\n  usage:\n    @main <sid>\n*/\nselect &1 from dual;",
                  {"sid"},
                  "Usage;"},
        LabelCase{"OtherScriptsName", "-- Usage: @other <sid>\n-- @mainx <sid>\n&1", {""}, ";"},
        LabelCase{"ExampleNotUsage", "-- Example: @main sql_id <x>\n&1", {""}, ";"},
        LabelCase{"AnAddressIsNoCall", "-- mail me@main <x>\n&1", {""}, ";"},
        LabelCase{"UnclosedEndsTheList", "-- @main <a> <b\n&1 &2", {"a", ""}, "Usage;;"},
        LabelCase{"NotInAStatement", "select '@main <a>' from dual;\n&1", {""}, ";"},
        LabelCase{"LaterLineFillsMore",
                  "-- @main <a>\n-- @main <x> <b>\n&1 &2",
                  {"a", "b"},
                  "Usage;Usage;"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// An annotation always wins; after it, the first convention in the order ARGUMENT, DEFINE,
// PROMPT, usage line, wherever each stands in the script.
INSTANTIATE_TEST_SUITE_P(
    Precedence, Labels,
    testing::Values(
        LabelCase{"Order",
                  "-- @main <u1> <u2> <u3> <u4> <u5>\n"
                  "PROMPT 1. p1\nPROMPT 2. p2\nPROMPT 3. p3\n"
                  "define d1 = &1\ndefine d2 = &2\n"
                  "ARGUMENT 1 PROMPT 'a1'\n"
                  "/*#MAP &5 Mapped */\n"
                  "&4 &5",
                  {"a1", "d2", "p3", "u4", "Mapped "},
                  "ARGUMENT;DEFINE;PROMPT;Usage;MAP;"},
        LabelCase{"EmptyNameIsNoName", "/*#MAP &1 */\ndefine owner = &1", {"owner"}, "DEFINE;"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// Box 1: DEFAULT gives the start value and makes it optional. Box 2: "[table]" makes it optional.
// Box 3: HIDE hides it, and with no default it is required. Box 4: an empty default still makes it
// optional. Box 5: the abbreviations DEF and PRO work, and the annotation's default replaces x.
// Boxes 6 and 7: COLUMN … NEW_VALUE makes them optional. Box 8 has nothing and is required.
TEST(ScriptForm, StartValuesOptionalAndHiddenBoxes)
{
    const ScriptForm form = formOf("-- Usage: @main <owner> [table] <x>\n"
                                   "ARGUMENT 1 PROMPT 'Owner' DEFAULT 'SCOTT'\n"
                                   "ARG 3 PROMPT \"Password\" HIDE\n"
                                   "argument 4 default \"\"\n"
                                   "ARGUMENT 5 DEF x PRO 'Five' HIDE\n"
                                   "/*#DEF &5 annotated */\n"
                                   "col 6 new_value 6\n"
                                   "COLUMN \"7\" NEW_V 7 noprint\n"
                                   "select null \"6\", null \"7\" from dual where 1 = 2;\n"
                                   "&1 &2 &3 &4 &5 &6 &7 &8");
    // ASSERT stops the test before the loop indexes past a short list of boxes.
    ASSERT_EQ(form.boxCount(), 8);
    const std::vector<bool> optional{true, true, false, true, true, true, true, false};
    const std::vector<bool> hidden{false, false, true, false, true, false, false, false};
    const Strings starts{"SCOTT", "", "", "", "annotated", "", "", ""};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(form.boxes[i].optional, optional[i]) << "box " << i + 1;
        EXPECT_EQ(form.boxes[i].hidden, hidden[i]) << "box " << i + 1;
        EXPECT_EQ(form.boxes[i].startValue, starts[i]) << "box " << i + 1;
    }
    EXPECT_EQ(labels(form), (Strings{"Owner", "table", "Password", "", "Five", "", "", ""}));
}

// "[b.]<c>" and "[e]x" give labels but are required: only a placeholder wholly in brackets is
// optional.
TEST(ScriptForm, OnlyAWholeBracketedPlaceholderIsOptional)
{
    const ScriptForm form = formOf("-- @main [a] [b.]<c> <d> [e]x\n&1 &2 &3 &4");
    ASSERT_EQ(form.boxCount(), 4);
    EXPECT_EQ(labels(form), (Strings{"a", "b.c", "d", "ex"}));
    EXPECT_TRUE(form.boxes[0].optional);
    EXPECT_FALSE(form.boxes[1].optional);
    EXPECT_FALSE(form.boxes[2].optional);
    EXPECT_FALSE(form.boxes[3].optional);
}

// Named variables and text make no boxes, but "&&002" and "&1." make two boxes.
TEST(ScriptForm, ReferencesAreAnAmpersandAndDigits)
{
    // Named variables and text are no boxes, whatever they would convert to as numbers.
    EXPECT_EQ(formOf("select &x1F, &xdb\nwhere a = '& 12' and b = &xBEEF and c = &$10 and d = &-1")
                  .boxCount(),
              0);
    EXPECT_EQ(formOf("select &&002, &1. from dual;").boxCount(), 2);
}

// The header is the run of comment and blank lines at the top, with CR LF changed to LF, leading
// blank lines kept and trailing ones dropped. It ends at the first statement ("set lines" here),
// and a script that starts with a statement has no header.
TEST(ScriptForm, HeaderIsTheOpeningCommentBlock)
{
    const std::string header = "-- ashtop: top activity\r\n"
                               "--\r\n"
                               "\r\n"
                               "/* Usage:\r\n"
                               "   @main <a> */\r\n"
                               "REM done";
    EXPECT_EQ(formOf(header + "\r\n\r\nset lines 200\r\n-- later\r\nselect &1;\r\n").header,
              "-- ashtop: top activity\n--\n\n/* Usage:\n   @main <a> */\nREM done\n");
    EXPECT_EQ(formOf("select 1 from dual;\n-- not the header\n").header, "");
    EXPECT_EQ(formOf("\n\n-- only comments\n\n").header, "\n\n-- only comments\n");
}

// "@@sub/beside" resolves under /s and gets ".sql" added. "@working.sql" and "start other.txt"
// resolve under /w, and an extension already given is kept. An absolute path is used as written.
// Calls with arguments, calls naming a variable and commented calls are never asked for, and they
// add no notes. The script itself counts one parameter, but the called files raise the box count
// to 6.
TEST(ScriptForm, CallsWithoutArgumentsShareTheParameters)
{
    Files files;
    files.texts["/s/sub/beside.sql"] = "-- @beside <from beside> <two>\n&2";
    files.texts["/w/working.sql"] = "define from_working = &3\n&3";
    files.texts["/w/other.txt"] = "PROMPT 4. four\n&4";
    files.texts["/s/args.sql"] = "&9";
    files.texts["/abs/path.sql"] = "&5 &6\nARGUMENT 6 PROMPT 'six' DEFAULT 'v' HIDE";
    const std::string script = "define own = &1\n"
                               "@@sub/beside\n"
                               "@working.sql\n"
                               "start other.txt\n"
                               "STA /abs/path\n"
                               "@@args one two\n"
                               "@@&1\n"
                               "-- @@commented\n";
    const ScriptForm form = formOf(script, files);
    EXPECT_EQ(annotationsOf(script).paramCount(), 1);
    ASSERT_EQ(form.boxCount(), 6);
    EXPECT_EQ(labels(form), (Strings{"own", "two", "from_working", "four", "", "six"}));
    EXPECT_EQ(sources(form), "DEFINE;Usage;DEFINE;PROMPT;;ARGUMENT;");
    EXPECT_EQ(form.boxes[5].startValue, "v");
    EXPECT_TRUE(form.boxes[5].optional);
    EXPECT_TRUE(form.boxes[5].hidden);
    EXPECT_EQ(files.asked,
              (Strings{"/s/sub/beside.sql", "/w/working.sql", "/w/other.txt", "/abs/path.sql"}));
    EXPECT_TRUE(form.notes.empty());
}

// Box 1 keeps main's usage label over a's ARGUMENT, and a's labels come before b's.
TEST(ScriptForm, TheCallersConventionsComeFirst)
{
    Files files;
    files.texts["/s/a.sql"] = "ARGUMENT 1 PROMPT 'from a'\nARGUMENT 2 PROMPT 'from a'\n&2\n@@b";
    files.texts["/s/b.sql"] = "ARGUMENT 3 PROMPT 'from b'\ndefine b3 = &3";
    const ScriptForm form = formOf("-- @main <usage>\n@@a\n&1", files);
    EXPECT_EQ(labels(form), (Strings{"usage", "from a", "from b"}));
}

// main calls a, and a calls main again, itself as "./a.sql", and b. b calls a and "main.sql". Only
// a and b are read, each once, so three boxes.
TEST(ScriptForm, EachFileOnceAndAtMostEightCallsDeep)
{
    Files files;
    // A cycle back to the script and to a file already read, under other spellings.
    files.texts["/s/a.sql"] = "@@main\n@@./a.sql\n@@../s/b\n&2";
    files.texts["/s/b.sql"] = "@@a\n@@main.sql\n&3";
    EXPECT_EQ(formOf("@@a\n&1", files).boxCount(), 3);
    // Read as written: the system, not the name's spelling, knows where ".." leads.
    EXPECT_EQ(files.asked, (Strings{"/s/a.sql", "/s/../s/b.sql"}));

    // A chain of ten calls: c1 to c8 are read, c9 is only noted, and the last box is &8.
    Files chain;
    for (int i = 1; i <= 10; ++i)
        chain.texts["/s/c" + std::to_string(i) + ".sql"] =
            "@@c" + std::to_string(i + 1) + "\n&" + std::to_string(i);
    const ScriptForm form = formOf("@@c1", chain);
    EXPECT_EQ(form.boxCount(), 8);
    EXPECT_EQ(chain.asked.size(), 8u);
    EXPECT_EQ(form.notes, (Strings{"c8.sql calls " + joined("/s", "c9.sql") +
                                   ", more than 8 calls deep: it is not read."}));
}

// The missing file and the refused one each leave a note. The refused file's scan error becomes
// part of its note, and its &1000 adds no box.
TEST(ScriptForm, MissingOrRefusedFilesAreNoted)
{
    Files files;
    files.texts["/s/huge.sql"] = "select &1000 from dual;";
    const ScriptForm form = formOf("@@gone\n@@huge\n&1", files);
    EXPECT_EQ(form.boxCount(), 1);
    EXPECT_EQ(form.notes,
              (Strings{"main.sql calls " + joined("/s", "gone.sql") +
                           ", which is missing or cannot be read.",
                       "main.sql calls " + joined("/s", "huge.sql") +
                           ", which is not read: Parameter &1000 in line 1 is above the limit of "
                           "999 parameters."}));
}

// Spool 0: both is "/tmp/o/ORCL", and in "&both..txt" the first "." ends the name and is dropped,
// which leaves ".txt". ACCEPT dir and COLUMN … NEW_VALUE sid come before SPO and make those names
// unknown until run time, so spool 1 stays as written even when a value is given for &1. "spool
// on" continues SET MARKUP and is no spool, and the commented line is none either. sub's spool is
// the third one.
TEST(ScriptForm, SpoolsWithTheVariablesDefinedBeforeThem)
{
    Files files;
    files.texts["/s/sub.sql"] = "def tail = 'b'\nspool &&sid._&tail..log\n";
    const ScriptForm form = formOf("define sid = 'ORCL'\n"
                                   "DEF dir=/tmp/o\n"
                                   "define both = \"&dir/&sid.\"\n"
                                   "define passed = &1\n"
                                   "spool &both..txt\n"
                                   "spool off\n"
                                   "accept dir prompt 'Folder: '\n"
                                   "column x new_value sid\n"
                                   "define words = two words\n"
                                   "SPO &dir/&passed\n"
                                   "set markup html on -\n"
                                   "spool on\n"
                                   "-- spool commented.txt\n"
                                   "@@sub\n",
                                   files);
    ASSERT_EQ(form.spools.size(), 3u);
    // Resolves the i-th spool with the given parameter values (none by default) and the variables
    // it recorded.
    const auto resolved = [&](std::size_t i, Strings values = {}) {
        return tavrel::resolveSpoolName(form.spools[i].name, values, form.spools[i].variables);
    };
    EXPECT_EQ(resolved(0), "/tmp/o/ORCL.txt");
    EXPECT_TRUE(form.spools[0].ownScript);
    // ACCEPT and COLUMN ... NEW_VALUE set their variables only at run time.
    EXPECT_EQ(resolved(1, {"v"}), "&dir/&passed");
    EXPECT_EQ(form.spools[1].variables.count("PASSED"), 1u);
    EXPECT_EQ(form.spools[1].variables.count("WORDS"), 0u);
    // A called script sees what its caller defined, and defines its own.
    EXPECT_FALSE(form.spools[2].ownScript);
    EXPECT_EQ(resolved(2), "&&sid._&tail..log"); // sid is the query's now
    EXPECT_EQ(form.spools[2].variables.at("TAIL"), "b");
    EXPECT_EQ(tavrel::ownSpool(form, "&both..txt"), &form.spools[0]);
    EXPECT_EQ(tavrel::ownSpool(form, "&&sid._&tail..log"), nullptr);
}

// The prompt is cut around what only the run knows: _USER, _CONNECT_IDENTIFIER and the undefined
// "&&db" become splits. A defined "&env." is substituted with its period dropped. "'@'" inside
// double quotes is a literal "@", and SQLP is accepted as SET SQLPROMPT.
TEST(ScriptForm, SqlPromptAsPiecesAroundWhatOnlyTheRunKnows)
{
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(formOf("select 1 from dual;").sqlPrompt, Pieces{});
    EXPECT_EQ(formOf("set sqlprompt 'REP> '\n").sqlPrompt, Pieces{"REP> "});
    EXPECT_EQ(formOf("SET SQLP \"_USER'@'_CONNECT_IDENTIFIER> \"").sqlPrompt,
              (Pieces{"", "@", "> "}));
    EXPECT_EQ(formOf("def env = PROD\nset sqlprompt \"&env.:&&db> \"").sqlPrompt,
              (Pieces{"PROD:", "> "}));
    EXPECT_EQ(formOf("set pagesize 0\nset sqlprompt OK>\n").sqlPrompt, Pieces{"OK>"});
}

// With empty text only the annotations shape the form: the MAP name keeps its blank, the DEF value
// is the start value, and box 2 has no label source.
TEST(ScriptForm, NoTextGivesTheAnnotationsForm)
{
    const Annotations annotations = annotationsOf("/*#MAP &1 Owner */\n/*#DEF &2 x */");
    const ScriptForm form = readScriptForm({}, annotations, "/s/main.sql", "/w", Files().reader());
    EXPECT_EQ(labels(form), (Strings{"Owner ", ""}));
    EXPECT_EQ(form.boxes[1].startValue, "x");
    EXPECT_EQ(sources(form), "MAP;;");
}
