/*
 * Tests WriteDirectives, which copies a script from a source to a ByteSink with one annotation
 * kind's lines gathered into a new block at the top. Reading is tested with ScanScript and
 * ReadDirectives, and entries are screened with checkEntry. The table cases fix the exact output
 * bytes, and each is checked once in a single read and once in one-byte pieces. The round trips
 * check that storing what was read back leaves the bytes unchanged after the first store.
 */
#include "core/ScriptWriter.h"

#include "TestSupport.h"
#include "core/ScriptAnnotations.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using tavrel::AnnotationKind;
using tavrel::Annotations;
using tavrel::ByteSink;
using tavrel::ReadDirectives;
using tavrel::ScanScript;
using tavrel::WriteDirectives;
using tavrel::test::StringSource;
using Strings = std::vector<std::string>;

namespace {

// Gathers every write in order, so a whole rewrite can be compared as one string.
class StringSink : public ByteSink
{
public:
    void write(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

// A piece of the largest size_t lets StringSource hand over the whole script in one read.
std::string rewrite(const std::string& script, const Strings& entries, AnnotationKind kind,
                    std::size_t piece = static_cast<std::size_t>(-1))
{
    StringSource source(script, piece);
    StringSink sink;
    WriteDirectives(source, sink, entries, kind);
    return sink.text;
}

// Reading takes two passes, ScanScript and then ReadDirectives given its result, and each pass
// starts from a fresh source over the same text.
Annotations read(const std::string& text)
{
    StringSource first(text);
    const auto scan = ScanScript(first);
    StringSource second(text);
    return ReadDirectives(second, scan);
}

// PrintTo names a failing case by its name field alone.
struct WriteCase
{
    const char* name;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
    std::string script;
    Strings entries;
    AnnotationKind kind;
    std::string expected;
};

class Write : public testing::TestWithParam<WriteCase>
{
};

} // namespace

TEST_P(Write, ProducesBlockThenScript)
{
    const WriteCase& c = GetParam();
    EXPECT_EQ(rewrite(c.script, c.entries, c.kind), c.expected);
    // Pieces of one byte make every line and every CR LF cross a read.
    EXPECT_EQ(rewrite(c.script, c.entries, c.kind, 1), c.expected);
}

// The new block comes first, in list order, numbered from &1 upward for MAP and DEF and with no
// number for REM. Every old line of the written kind goes, in any case and after blanks or tabs,
// while other kinds stay where they are. The opener needs its blank, and an empty list only
// removes. Line breaks and Ctrl-Z in an entry become blanks, and from a Ctrl-Z on, bytes are
// copied untouched. The block takes the first line's end, or CR LF when there is none.
INSTANTIATE_TEST_SUITE_P(
    ScriptWriter, Write,
    testing::Values(
        WriteCase{"BlockAtTopInListOrder",
                  "select &1, &2, &3 from dual;\r\n",
                  {"Owner", "Table", "Column"},
                  AnnotationKind::Map,
                  "/*#MAP &1 Owner */\r\n/*#MAP &2 Table */\r\n/*#MAP &3 Column */\r\n"
                  "select &1, &2, &3 from dual;\r\n"},
        WriteCase{"PlainRemarks",
                  "select 1 from dual;\r\n",
                  {"Run as DBA", "Takes a minute"},
                  AnnotationKind::Rem,
                  "/*#REM Run as DBA */\r\n/*#REM Takes a minute */\r\nselect 1 from dual;\r\n"},
        WriteCase{"OldLinesDroppedWhereverAnyCaseAfterBlanksAndTabs",
                  "select &1 from dual;\r\n/*#MAP &1 old */\r\n  /*#map &1 x */\r\n"
                  "\t/*#Map &2 y */\r\nspool out.lst\r\n /*#MAP &7 z*/ \r\n",
                  {"New"},
                  AnnotationKind::Map,
                  "/*#MAP &1 New */\r\nselect &1 from dual;\r\nspool out.lst\r\n"},
        WriteCase{"OtherKindsKeepTheirPlaces",
                  "/*#DEF &1 SCOTT */\r\n/*#MAP &1 Owner */\r\nSPOOL x.lst\r\n"
                  "/*#REM note */\r\nselect &1 from dual;\r\nSPOOL OFF\r\n",
                  {"SYS"},
                  AnnotationKind::Def,
                  "/*#DEF &1 SYS */\r\n/*#MAP &1 Owner */\r\nSPOOL x.lst\r\n"
                  "/*#REM note */\r\nselect &1 from dual;\r\nSPOOL OFF\r\n"},
        WriteCase{"OpenerWithoutSpaceIsNoAnnotation",
                  "/*#MAPPING */\r\n/*#MAP&1 x */\r\n/*#MAP &1 x */\r\n",
                  {"y"},
                  AnnotationKind::Map,
                  "/*#MAP &1 y */\r\n/*#MAPPING */\r\n/*#MAP&1 x */\r\n"},
        WriteCase{"EmptyListRemovesTheKind",
                  "/*#REM one */\r\nselect 1 from dual;\r\n/*#REM two */\r\n",
                  {},
                  AnnotationKind::Rem,
                  "select 1 from dual;\r\n"},
        WriteCase{"EmptyEntryHasTwoSpaces",
                  "&1 &2 &3\r\n",
                  {"a", "b", ""},
                  AnnotationKind::Def,
                  "/*#DEF &1 a */\r\n/*#DEF &2 b */\r\n/*#DEF &3  */\r\n&1 &2 &3\r\n"},
        WriteCase{"CtrlZAndAllAfterItKeptAsTheyStand",
                  "select &1 from dual;\r\nexit\r\n\x1A/*#MAP &1 unseen */\r\nmore\n\x1A\xFF",
                  {"x"},
                  AnnotationKind::Map,
                  "/*#MAP &1 x */\r\nselect &1 from dual;\r\nexit\r\n"
                  "\x1A/*#MAP &1 unseen */\r\nmore\n\x1A\xFF"},
        WriteCase{"CtrlZInsideALine",
                  "/*#REM old */\r\nexit\x1Atail",
                  {},
                  AnnotationKind::Rem,
                  "exit\x1Atail"},
        WriteCase{"LineBreakOrCtrlZInEntryBecomesBlank",
                  "x\r\n",
                  {"a\r\nb\x1A"},
                  AnnotationKind::Rem,
                  "/*#REM a  b  */\r\nx\r\n"},
        WriteCase{"UnixScriptStaysUnix",
                  "/*#MAP &1 old */\nselect &1\nfrom dual;",
                  {"New"},
                  AnnotationKind::Map,
                  "/*#MAP &1 New */\nselect &1\nfrom dual;"},
        WriteCase{"CrOnlyScriptStaysCr",
                  "select &1\rfrom dual;\r",
                  {"New"},
                  AnnotationKind::Map,
                  "/*#MAP &1 New */\rselect &1\rfrom dual;\r"},
        WriteCase{"MixedEndsEachKept",
                  "a\nb\r\n/*#MAP &1 x */\rc\rd",
                  {"n"},
                  AnnotationKind::Map,
                  "/*#MAP &1 n */\na\nb\r\nc\rd"},
        WriteCase{"FirstLineDroppedStillSetsTheEnd",
                  "/*#REM old */\nselect 1 from dual;\r\n",
                  {"new"},
                  AnnotationKind::Rem,
                  "/*#REM new */\nselect 1 from dual;\r\n"},
        WriteCase{
            "EmptyScriptGetsCrLf", "", {"Owner"}, AnnotationKind::Map, "/*#MAP &1 Owner */\r\n"},
        WriteCase{"SingleLineWithoutEndGetsCrLf",
                  "select &1 from dual;",
                  {"Owner"},
                  AnnotationKind::Map,
                  "/*#MAP &1 Owner */\r\nselect &1 from dual;"},
        WriteCase{"EmptyLinesKept", "\n\nx\n\n", {}, AnnotationKind::Rem, "\n\nx\n\n"},
        // A dropped line between a lone CR and an empty LF line must not join them into one
        // CR LF: the empty line would be gone at the next read.
        WriteCase{"EmptyLineAfterLoneCrStaysALine",
                  "a\r/*#MAP &1 x */\n\nb\n",
                  {"n"},
                  AnnotationKind::Map,
                  "/*#MAP &1 n */\ra\r\r\nb\n"},
        WriteCase{"EmptyLineAfterTheBlockStaysALine",
                  "/*#MAP &1 x */\r/*#MAP &1 y */\n\nb\n",
                  {"n"},
                  AnnotationKind::Map,
                  "/*#MAP &1 n */\r\r\nb\n"}));

namespace {

// storedAgain turns what reading the script gives back into the entries the next store writes.
struct RoundTripCase
{
    const char* name;
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
    AnnotationKind kind;
    Strings entries;
    Strings (*storedAgain)(const Annotations&);
};

class RoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

} // namespace

// What the dialog stores again: its edit boxes show the defaults and its remarks box the
// remarks as read; names are stored from the same edit boxes, so they come back as typed.
TEST_P(RoundTrip, SecondStoreLeavesBytesAlone)
{
    const RoundTripCase& c = GetParam();
    // The script mixes LF and CR LF ends and has a line of every kind, some below the code, so the
    // first store has a line of the written kind to move up.
    const std::string script = "/*#REM keep me */\nselect &1, &2, &3 from dual;\n"
                               "/*#MAP &2 in the middle */\n/*#DEF &3 old */\r\n";
    // The first store may still change the text: it moves the block to the top, and a default
    // with outer blanks reads back without them. From then on the bytes stay.
    const std::string typed = rewrite(script, c.entries, c.kind);
    // The first store writes the typed entries and the second writes what reading gives back. Each
    // of the three later stores, fed by a fresh read, must then reproduce the text byte for byte.
    std::string text = rewrite(typed, c.storedAgain(read(typed)), c.kind);
    for (int store = 0; store < 3; ++store) {
        const Strings again = c.storedAgain(read(text));
        const std::string next = rewrite(text, again, c.kind);
        // ASSERT stops at the first store that changes the bytes and names its count.
        ASSERT_EQ(next, text) << "store " << store + 2;
        text = next;
    }
}

// Names are stored as typed every time, including a leading blank and an empty entry. Defaults
// with outer blanks, and remarks with leading, trailing and empty entries, come back through the
// read.
INSTANTIATE_TEST_SUITE_P(
    ScriptWriter, RoundTrip,
    testing::Values(RoundTripCase{"Names",
                                  AnnotationKind::Map,
                                  {"Owner", " Table", ""},
                                  [](const Annotations&) {
                                      return Strings{"Owner", " Table", ""};
                                  }},
                    RoundTripCase{"Defaults",
                                  AnnotationKind::Def,
                                  {" SCOTT ", "", "a b"},
                                  [](const Annotations& d) { return d.paramDefaults; }},
                    RoundTripCase{"Remarks",
                                  AnnotationKind::Rem,
                                  {"Run as DBA", "  indented", "", "trailing  "},
                                  [](const Annotations& d) { return d.remarks; }}));

// Remarks keep leading and trailing blanks, and an empty remark keeps its place, so reading
// returns the list exactly as stored.
TEST(ScriptWriter, RemarksReadBackAsStored)
{
    const Strings remarks{"Run as DBA", "  indented", "", "trailing  "};
    EXPECT_EQ(read(rewrite("select 1 from dual;\r\n", remarks, AnnotationKind::Rem)).remarks,
              remarks);
}

TEST(ScriptWriter, LongLinesStream)
{
    // Lines far longer than the writer's and the reader's buffers pass through whole.
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    // The long line sits between the dropped line and the &1 line, so both the drop and the plain
    // copy must cope with it.
    const std::string script = "/*#MAP &1 old */\n" + longLine + "\n&1\n";
    EXPECT_EQ(rewrite(script, {"n"}, AnnotationKind::Map),
              "/*#MAP &1 n */\n" + longLine + "\n&1\n");
}

TEST(ScriptWriter, SinkFailureTravelsOn)
{
    // This sink throws on every write, and the test only needs WriteDirectives to let the
    // exception out rather than catch it.
    struct FullSink : ByteSink
    {
        void write(const char*, std::size_t) override { throw std::runtime_error("disk full"); }
    } sink;
    StringSource source("select 1 from dual;\r\n");
    EXPECT_THROW(WriteDirectives(source, sink, {"x"}, AnnotationKind::Rem), std::runtime_error);
}

TEST(ScriptWriter, EntriesThatWouldNotReadBackAreFound)
{
    using tavrel::checkEntry;
    using tavrel::EntryProblem;
    struct Case
    {
        AnnotationKind kind;
        const char* entry;
        int paramCount;
        EntryProblem problem;
        std::int64_t reference;
    };
    // checkEntry flags a star in a MAP or DEF entry, a comment end in a REM, and a numbered
    // reference above paramCount, including &&12. form. A reference past the largest allowed
    // number is its own problem. The reference field holds that number, or 0 when there is no
    // problem. An ampersand before no digits, or before x1F, is no reference.
    const Case cases[] = {
        {AnnotationKind::Map, "Owner", 3, EntryProblem::None, 0},
        {AnnotationKind::Map, "2*3", 3, EntryProblem::Star, 0},
        {AnnotationKind::Def, "*", 3, EntryProblem::Star, 0},
        {AnnotationKind::Rem, "a * b", 3, EntryProblem::None, 0},
        {AnnotationKind::Rem, "see */ here", 3, EntryProblem::CommentEnd, 0},
        {AnnotationKind::Map, "like &3", 3, EntryProblem::None, 0},
        {AnnotationKind::Def, "&4", 3, EntryProblem::ReferenceAbove, 4},
        {AnnotationKind::Rem, "uses &&12.", 3, EntryProblem::ReferenceAbove, 12},
        {AnnotationKind::Rem, "R&D", 0, EntryProblem::None, 0},
        {AnnotationKind::Map, "&1000", 999, EntryProblem::ReferenceAboveMax, 1000},
        {AnnotationKind::Map, "&99999999999", 3, EntryProblem::ReferenceAboveMax, 99999999999},
        {AnnotationKind::Def, "&x1F", 3, EntryProblem::None, 0}, // a named variable
    };
    for (const Case& c : cases) {
        const auto check = checkEntry(c.kind, c.entry, c.paramCount);
        // annotationOpener is found by argument-dependent lookup through AnnotationKind and
        // prefixes the entry in failure messages.
        EXPECT_EQ(check.problem, c.problem) << annotationOpener(c.kind) << c.entry;
        EXPECT_EQ(check.reference, c.reference) << annotationOpener(c.kind) << c.entry;
    }
    // What passes the check reads back as stored (names with one blank added).
    const std::string script = "select &1, &2, &3 from dual;\n";
    const Strings names{"like &3", "R&D", "a/b"};
    for (const std::string& name : names)
        ASSERT_EQ(checkEntry(AnnotationKind::Map, name, 3).problem, EntryProblem::None);
    const Annotations back = read(rewrite(script, names, AnnotationKind::Map));
    EXPECT_EQ(back.paramCount(), 3);
    EXPECT_EQ(back.paramNames, (Strings{"like &3 ", "R&D ", "a/b "}));
}
