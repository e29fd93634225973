/*
 * Checks tnsnames parsing and the include walk. parseTnsNames gets single texts and must return
 * their aliases and IFILE targets in file order. readTnsNames gets a TnsNamesReader lambda that
 * serves texts from memory, so the order of reads, missing and skipped files, and the depth and
 * count limits can be checked without a disk. The reader is the walk's only way to reach files,
 * and the tests record its calls to see which names it asks for. Paths come back joined the
 * platform's way, so expectations are compared after lexical normalising (generic) or after
 * turning backslashes into slashes (slashed).
 */
#include "core/TnsNames.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using tavrel::parseTnsNames;
using tavrel::readTnsNames;
using tavrel::TnsNamesAliases;
using tavrel::TnsNamesFile;

using Names = std::vector<std::string>;

namespace {

// One parse case: the text and the aliases and include paths it must yield, in the order they
// appear.
struct FileCase
{
    const char* name;
    const char* text;
    Names aliases;
    Names includes;
    // Makes gtest print a failing case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<FileCase> fileCases()
{
    // The expectations state the parser's rules. An entry starts only in the first column. A name
    // differing only in case counts once, and the first spelling is kept. An entry that never
    // balances its parentheses, has trailing junk, or has an empty or spaced name is dropped, and
    // reading resumes at the next entry. Quotes and backslashes hide reserved characters. IFILE is
    // matched in any case and is not an alias. An empty IFILE value gives no include.
    return {
        {"Empty", "", {}, {}},
        {"OnlyCommentsAndBlanks", "# tnsnames.ora\n\n   \n\t# indented comment\n", {}, {}},
        {"OneEntryOverLines",
         "ORCL =\n"
         "  (DESCRIPTION =\n"
         "    (ADDRESS = (PROTOCOL = TCP)(HOST = db1.example.com)(PORT = 1521))\n"
         "    (CONNECT_DATA =\n"
         "      (SERVER = DEDICATED)\n"
         "      (SERVICE_NAME = orcl)\n"
         "    )\n"
         "  )\n",
         {"ORCL"},
         {}},
        {"NestedLists",
         "SALES =\n"
         " (DESCRIPTION_LIST =\n"
         "  (LOAD_BALANCE = off)(FAILOVER = on)\n"
         "  (DESCRIPTION =\n"
         "   (ADDRESS_LIST =\n"
         "    (LOAD_BALANCE = on)\n"
         "    (ADDRESS = (PROTOCOL = TCP)(HOST = s1)(PORT = 1521))\n"
         "    (ADDRESS = (PROTOCOL = TCP)(HOST = s2)(PORT = 1521)))\n"
         "   (CONNECT_DATA = (SERVICE_NAME = sales.example.com)))\n"
         "  (DESCRIPTION =\n"
         "   (ADDRESS = (PROTOCOL = TCP)(HOST = s3)(PORT = 1521))\n"
         "   (CONNECT_DATA = (SERVICE_NAME = sales.example.com))))\n"
         "HR = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521))\n"
         "       (CONNECT_DATA = (SID = hr)))\n",
         {"SALES", "HR"},
         {}},
        {"DescriptionsSideBySide",
         "M = (DESCRIPTION = (ADDRESS = (HOST = a)))\n"
         "    (DESCRIPTION = (ADDRESS = (HOST = b)))\n",
         {"M"},
         {}},
        {"CommentsOwnLineAndTrailing",
         "# The shop's databases\n"
         "A = # the first\n"
         "  (DESCRIPTION = # its descriptor\n"
         "# a comment in the first column inside the entry\n"
         "    # B = (DESCRIPTION = (ADDRESS = (HOST = b)))\n"
         "    (ADDRESS = (HOST = a)) # (unbalanced ( in a comment\n"
         "  )\n"
         "#C = (DESCRIPTION = (ADDRESS = (HOST = c)))\n"
         "D = (DESCRIPTION = (ADDRESS = (HOST = d))) # last\n",
         {"A", "D"},
         {}},
        {"AliasLists",
         "sales, sales.example.com ,SALES-2,sales_3=(DESCRIPTION=(ADDRESS=(HOST=s)))\n"
         "hr,\n"
         "  hr.example.com = (DESCRIPTION = (ADDRESS = (HOST = h)))\n",
         {"sales", "sales.example.com", "SALES-2", "sales_3", "hr", "hr.example.com"},
         {}},
        {"OddSpacingAndCase",
         "orcl=(description=(address=(protocol=tcp)(host=h)(port=1))(connect_data=(sid=o)))\n"
         "Mixed.Case\t =\t(  DESCRIPTION  =  ( ADDRESS=(HOST=h) )  )\n"
         "ifile=/etc/oracle/a.ora\n"
         "IFILE = \"/etc/oracle/with space.ora\"\n"
         "IfIlE\t=\t'relative/b.ora'\n"
         "IFILE =\n",
         {"orcl", "Mixed.Case"},
         {"/etc/oracle/a.ora", "/etc/oracle/with space.ora", "relative/b.ora"}},
        {"SameNameInOtherCaseIsOneName",
         "Orcl = (DESCRIPTION = (ADDRESS = (HOST = a)))\n"
         "ORCL = (DESCRIPTION = (ADDRESS = (HOST = b)))\n"
         "orcl.world = (DESCRIPTION = (ADDRESS = (HOST = c)))\n"
         "x, X = (DESCRIPTION = (ADDRESS = (HOST = d)))\n",
         {"Orcl", "orcl.world", "x"},
         {}},
        {"UnbalancedSkipsToTheNextEntry",
         "OPEN = (DESCRIPTION = (ADDRESS = (HOST = h)\n"
         "  (CONNECT_DATA = (SID = x)\n"
         "AFTER = (DESCRIPTION = (ADDRESS = (HOST = a)))\n"
         "EXTRA = (DESCRIPTION = (ADDRESS = (HOST = e))))\n"
         "  (ADDRESS = (HOST = e2))\n"
         "NEXT = (DESCRIPTION = (ADDRESS = (HOST = n)))\n"
         "CLOSE = (DESCRIPTION = (ADDRESS = (HOST = c))\n"
         ")\n"
         "LAST = (DESCRIPTION = (ADDRESS = (HOST = l)))\n",
         {"AFTER", "NEXT", "LAST"},
         {}},
        {"IndentedEntryContinuesThePreviousOne",
         "A = (DESCRIPTION = (ADDRESS = (HOST = a)))\n"
         " B = (DESCRIPTION = (ADDRESS = (HOST = b)))\n"
         "C = (DESCRIPTION = (ADDRESS = (HOST = c)))\n",
         {"C"},
         {}},
        {"DescriptorStartingInTheFirstColumn",
         "A =\n"
         "(DESCRIPTION = (ADDRESS = (HOST = a)))\n"
         "B = (DESCRIPTION = (ADDRESS = (HOST = b)))\n",
         {"B"},
         {}},
        {"EasyConnectLooking",
         "dbhost.example.com:1521/orclpdb\n"
         "ez = dbhost.example.com:1521/orclpdb\n"
         "db:1521/svc = (DESCRIPTION = (ADDRESS = (HOST = d)))\n"
         "user@db = (DESCRIPTION = (ADDRESS = (HOST = d)))\n"
         "REAL = (DESCRIPTION = (ADDRESS = (HOST = r)))\n",
         {"REAL"},
         {}},
        {"NoValueOrNoName",
         "JUSTANAME\n"
         "EMPTY =\n"
         "= (DESCRIPTION = (ADDRESS = (HOST = x)))\n"
         "a,,b = (DESCRIPTION = (ADDRESS = (HOST = x)))\n"
         "WORDS AFTER = (DESCRIPTION = (ADDRESS = (HOST = x)))\n"
         "TRAILING = (DESCRIPTION = (ADDRESS = (HOST = x))) junk\n"
         "OK = (DESCRIPTION = (ADDRESS = (HOST = x)))\n",
         {"OK"},
         {}},
        {"QuotedAndEscapedReservedCharacters",
         "Q = (DESCRIPTION = (ADDRESS = (HOST = \"a(b)#c\"))\n"
         "      (CONNECT_DATA = (SERVICE_NAME = 'x)y=z')))\n"
         "E = (DESCRIPTION = (ADDRESS = (HOST = a\\)b)))\n"
         "U = (DESCRIPTION = (ADDRESS = (HOST = \"open\n"
         "  )))\n"
         "V = (DESCRIPTION = (ADDRESS = (HOST = v)))\n",
         {"Q", "E", "V"},
         {}},
        // A backslash escapes a reserved character or a quote only: paths keep theirs.
        {"WindowsAndPosixIncludePaths",
         "IFILE = C:\\oracle\\shared\\extra.ora\n"
         "IFILE = \"C:\\Program Files\\Oracle\\net.ora\"\n"
         "IFILE = \\\\server\\share\\tns.ora\n"
         "IFILE = /u01/app/oracle/network/admin/extra.ora\n"
         "IFILE = a\\(b\\).ora\n"
         "IFILE = 'it\\'s.ora'\n",
         {},
         {"C:\\oracle\\shared\\extra.ora", "C:\\Program Files\\Oracle\\net.ora",
          "\\\\server\\share\\tns.ora", "/u01/app/oracle/network/admin/extra.ora", "a(b).ora",
          "it's.ora"}},
        {"CrLfLineEnds",
         "A =\r\n"
         "  (DESCRIPTION =\r\n"
         "    (ADDRESS = (HOST = h))\r\n"
         "  )\r\n"
         "# comment\r\n"
         "IFILE = /etc/oracle/x.ora\r\n"
         "B = (DESCRIPTION = (ADDRESS = (HOST = b)))",
         {"A", "B"},
         {"/etc/oracle/x.ora"}},
    };
}

class TnsNamesFiles : public testing::TestWithParam<FileCase>
{
};

} // namespace

TEST_P(TnsNamesFiles, AliasesAndIncludesInFileOrder)
{
    const FileCase& c = GetParam();
    // parseTnsNames only lists IFILE targets as written; following them is readTnsNames' job.
    const TnsNamesFile file = parseTnsNames(c.text);
    EXPECT_EQ(file.aliases, c.aliases);
    EXPECT_EQ(file.includes, c.includes);
}

// The case name becomes the test name, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TnsNamesFiles, testing::ValuesIn(fileCases()),
                         [](const testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// Files in memory by their path in generic form ("/net/admin/tnsnames.ora" on every platform).
class Files
{
public:
    // Keys are expected in generic form already; only the paths asked for are normalised.
    explicit Files(std::map<std::string, std::string> files) : m_files(std::move(files)) {}
    tavrel::TnsNamesReader reader() const
    {
        // The lambda captures this, so the reader must not be called after its Files object is
        // gone.
        return [this](const std::string& path) -> std::optional<std::string> {
            // Normalising lets "/net/admin/sub/../x.ora" or a backslash-joined path find the key
            // "/net/x.ora".
            const auto found = m_files.find(generic(path));
            if (found == m_files.end())
                return std::nullopt;
            return found->second;
        };
    }
    static std::string generic(const std::string& path)
    {
        // lexically_normal folds "." and ".." and repeated separators without touching the disk,
        // and generic_string writes "/" as the separator.
        return std::filesystem::path(path).lexically_normal().generic_string();
    }

private:
    std::map<std::string, std::string> m_files;
};

// Brings the walk's reported paths into the same form as the expectations, whatever separator they
// were joined with.
Names generic(const Names& paths)
{
    Names out;
    for (const std::string& path : paths)
        out.push_back(Files::generic(path));
    return out;
}

// A one-line entry whose alias and host are both name, e.g. entry("A") gives "A = (DESCRIPTION =
// ... (HOST = A)(PORT = 1521)))\n".
std::string entry(const std::string& name)
{
    return name + " = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = " + name +
           ")(PORT = 1521)))\n";
}

} // namespace

TEST(TnsNamesIncludes, ChainAtTheirPlaceRelativeToTheIncludingFile)
{
    // Trace: MAIN, then sub/more.ora resolved against /net/admin gives MORE, then the absolute
    // /abs/deep.ora gives DEEP. There, "main" is dropped as MAIN in another case. Back in the root
    // come LAST, then ../shared/common.ora resolved to /net/shared/common.ora, which gives COMMON.
    const Files files({
        {"/net/admin/tnsnames.ora",
         entry("MAIN") + "IFILE = sub/more.ora\n" + entry("LAST") + "IFILE=../shared/common.ora\n"},
        {"/net/admin/sub/more.ora", entry("MORE") + "ifile = \"/abs/deep.ora\"\n"},
        {"/abs/deep.ora", entry("DEEP") + entry("main")},
        {"/net/shared/common.ora", entry("COMMON")},
    });
    const TnsNamesAliases got = readTnsNames("/net/admin/tnsnames.ora", files.reader());
    EXPECT_EQ(got.aliases, (Names{"MAIN", "MORE", "DEEP", "LAST", "COMMON"}));
    EXPECT_EQ(generic(got.filesRead), (Names{"/net/admin/tnsnames.ora", "/net/admin/sub/more.ora",
                                             "/abs/deep.ora", "/net/shared/common.ora"}));
    EXPECT_TRUE(got.filesMissing.empty());
}

TEST(TnsNamesIncludes, CycleAndRepeatedFileReadOnce)
{
    // Trace: a gives A, then b gives B. In b, /net/a.ora and ./b.ora are already read, so c gives
    // C. In c, ../net/a.ora and b.ora are already read. Back in a, a.ora is already read, then A2.
    const Files files({
        {"/net/a.ora", entry("A") + "IFILE = b.ora\nIFILE = a.ora\n" + entry("A2")},
        {"/net/b.ora", entry("B") + "IFILE = /net/a.ora\nIFILE = ./b.ora\nIFILE = c.ora\n"},
        {"/net/c.ora", entry("C") + "IFILE = ../net/a.ora\nIFILE=b.ora\n"},
    });
    const TnsNamesAliases got = readTnsNames("/net/a.ora", files.reader());
    EXPECT_EQ(got.aliases, (Names{"A", "B", "C", "A2"}));
    EXPECT_EQ(generic(got.filesRead), (Names{"/net/a.ora", "/net/b.ora", "/net/c.ora"}));
    EXPECT_TRUE(got.filesMissing.empty());
}

TEST(TnsNamesIncludes, MissingIncludeIsNotedAndReadingGoesOn)
{
    // A relative missing include is reported resolved against its including file: gone.ora becomes
    // /net/gone.ora.
    const Files files({
        {"/net/tnsnames.ora",
         entry("FIRST") + "IFILE = gone.ora\n" + "IFILE = /elsewhere/x.ora\n" + entry("SECOND")},
    });
    const TnsNamesAliases got = readTnsNames("/net/tnsnames.ora", files.reader());
    EXPECT_EQ(got.aliases, (Names{"FIRST", "SECOND"}));
    EXPECT_EQ(generic(got.filesMissing), (Names{"/net/gone.ora", "/elsewhere/x.ora"}));
}

TEST(TnsNamesIncludes, MissingFileItselfGivesNothing)
{
    // An empty map makes every lookup return nullopt, so even the root is missing.
    const Files files({});
    const TnsNamesAliases got = readTnsNames("/net/tnsnames.ora", files.reader());
    EXPECT_TRUE(got.aliases.empty());
    EXPECT_TRUE(got.filesRead.empty());
    EXPECT_EQ(generic(got.filesMissing), (Names{"/net/tnsnames.ora"}));
}

TEST(TnsNamesIncludes, EndlessChainUnderNewNamesStops)
{
    // Every file names one more folder down, as a link back to its own folder would.
    int reads = 0;
    // Each nested path is new (again/again/...), so no repeat check stops the chain; only the
    // depth limit does. Every file gives the same LOOP alias, which is kept once.
    const tavrel::TnsNamesReader reader = [&reads](const std::string&) {
        ++reads;
        return std::optional<std::string>(entry("LOOP") + "IFILE = again/tnsnames.ora\n");
    };
    const TnsNamesAliases got = readTnsNames("/net/tnsnames.ora", reader);
    EXPECT_EQ(got.aliases, (Names{"LOOP"}));
    // 33 reads: the root plus 32 levels of nested includes.
    EXPECT_EQ(reads, 33);
}

namespace {

// text is a std::string, unlike FileCase, because these inputs are built at run time.
struct DeepCase
{
    const char* name;
    std::string text;
    Names aliases;
    friend void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }
};

// A million levels of parentheses, on one line and over a million lines: counted, not recursed
// into, so that neither the stack nor the time grows with the depth.
std::vector<DeepCase> deepCases()
{
    const std::size_t n = 1'000'000;
    const std::string open(n, '('), close(n, ')');
    std::string overLines;
    for (std::size_t i = 0; i < n; ++i)
        overLines += " (\n";
    // NeverClosed and ClosedTooOften lose DEEP but must still find NEXT. In OverAMillionLines each
    // " (" line is indented, so it continues the DEEP entry until the closing line balances it.
    return {
        {"Balanced", "DEEP = " + open + close + "\n" + entry("NEXT"), {"DEEP", "NEXT"}},
        {"NeverClosed", "DEEP = " + open + "\n" + entry("NEXT"), {"NEXT"}},
        {"ClosedTooOften", "DEEP = " + open + close + ")\n" + entry("NEXT"), {"NEXT"}},
        {"OverAMillionLines",
         "DEEP =\n" + overLines + " " + close + "\n" + entry("NEXT"),
         {"DEEP", "NEXT"}},
        {"AMillionNames",
         [&] {
             std::string names;
             for (std::size_t i = 0; i < n; ++i)
                 names += "n" + std::to_string(i % 1000) + ",";
             return names + "LAST = (DESCRIPTION = (ADDRESS = (HOST = h)))\n";
         }(),
         [] {
             Names names;
             for (int i = 0; i < 1000; ++i)
                 names.push_back("n" + std::to_string(i));
             names.push_back("LAST");
             return names;
         }()},
    };
}

class TnsNamesDeep : public testing::TestWithParam<DeepCase>
{
};

} // namespace

TEST_P(TnsNamesDeep, ReadWithoutRecursion)
{
    const DeepCase& c = GetParam();
    EXPECT_EQ(parseTnsNames(c.text).aliases, c.aliases);
}

INSTANTIATE_TEST_SUITE_P(Cases, TnsNamesDeep, testing::ValuesIn(deepCases()),
                         [](const testing::TestParamInfo<DeepCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

using Skipped = std::vector<tavrel::TnsNamesSkipped>;

// A path as the walk joins it, with "/" where Windows joins with "\\": the cases below are
// written with "/".
std::string slashed(std::string path)
{
    // Backslashes are replaced blindly, so these helpers suit only paths that have no escaped
    // characters.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

Names slashed(Names paths)
{
    for (std::string& path : paths)
        path = slashed(path);
    return paths;
}

Skipped slashed(Skipped files)
{
    for (tavrel::TnsNamesSkipped& file : files)
        file.file = slashed(file.file);
    return files;
}

// "/d/0.ora" includes "/d/1.ora", and so on without end: a chain a million files long.
tavrel::TnsNamesReader endlessChain(int& reads)
{
    // The stem of "/d/7.ora" is "7", so that file includes 8.ora, resolved in /d. The path must
    // end in a decimal number or stoi throws.
    return [&reads](const std::string& path) {
        ++reads;
        const std::string number = std::filesystem::path(path).stem().string();
        return std::optional<std::string>(
            entry("F" + number) + "IFILE = " + std::to_string(std::stoi(number) + 1) + ".ora\n");
    };
}

} // namespace

TEST(TnsNamesIncludes, ChainEndsAtItsDepthWithTheReason)
{
    int reads = 0;
    const TnsNamesAliases got = readTnsNames("/d/0.ora", endlessChain(reads));
    // The reads are the root at depth 0 through depth kMaxIncludeDepth. The next file, number
    // kMaxIncludeDepth + 1, is never read and is reported skipped with kNestedTooDeep.
    EXPECT_EQ(reads, tavrel::kMaxIncludeDepth + 1);
    EXPECT_EQ(got.aliases.size(), static_cast<std::size_t>(tavrel::kMaxIncludeDepth + 1));
    EXPECT_EQ(got.aliases.back(), "F" + std::to_string(tavrel::kMaxIncludeDepth));
    EXPECT_TRUE(got.filesMissing.empty());
    EXPECT_EQ(slashed(got.filesSkipped),
              (Skipped{{"/d/" + std::to_string(tavrel::kMaxIncludeDepth + 1) + ".ora",
                        tavrel::kNestedTooDeep}}));
}

TEST(TnsNamesIncludes, FilesLeftUnreadAreNotedWithTheirReasons)
{
    // The reader's own reasons are passed on; a file named again is not asked for again.
    std::vector<std::string> asked;
    // The reader may return text, nullopt for a missing file, or FileText::skipped with a reason
    // of its own.
    const tavrel::TnsNamesReader reader = [&asked](const std::string& path) -> tavrel::FileText {
        asked.push_back(path);
        const std::string name = slashed(path);
        if (name == "/n/tnsnames.ora")
            return std::optional<std::string>(entry("MAIN") +
                                              "IFILE = pipe.ora\n"
                                              "IFILE = tnsnames.ora\n"
                                              "IFILE = ./sub/../tnsnames.ora\n"
                                              "IFILE = big.ora\n"
                                              "IFILE = gone.ora\n"
                                              "IFILE = hardlink.ora\n" +
                                              entry("LAST"));
        if (name == "/n/pipe.ora")
            return tavrel::FileText::skipped("not a regular file");
        if (name == "/n/big.ora")
            return tavrel::FileText::skipped("larger than 16 MiB");
        if (name == "/n/hardlink.ora")
            return tavrel::FileText::skipped(tavrel::kAlreadyRead);
        return std::nullopt;
    };
    // Trace: pipe.ora and big.ora carry the reader's reasons. tnsnames.ora and
    // ./sub/../tnsnames.ora both name the root, so they are skipped as kAlreadyRead without a call
    // and reported in their joined spelling. gone.ora is missing. For hardlink.ora the reader's
    // own kAlreadyRead is passed on. Only the root counts as read.
    const TnsNamesAliases got = readTnsNames("/n/tnsnames.ora", reader);
    EXPECT_EQ(got.aliases, (Names{"MAIN", "LAST"}));
    EXPECT_EQ(slashed(got.filesRead), (Names{"/n/tnsnames.ora"}));
    EXPECT_EQ(slashed(got.filesMissing), (Names{"/n/gone.ora"}));
    EXPECT_EQ(slashed(got.filesSkipped),
              (Skipped{{"/n/pipe.ora", "not a regular file"},
                       {"/n/tnsnames.ora", tavrel::kAlreadyRead},
                       {"/n/./sub/../tnsnames.ora", tavrel::kAlreadyRead},
                       {"/n/big.ora", "larger than 16 MiB"},
                       {"/n/hardlink.ora", tavrel::kAlreadyRead}}));
    EXPECT_EQ(slashed(asked), (Names{"/n/tnsnames.ora", "/n/pipe.ora", "/n/big.ora", "/n/gone.ora",
                                     "/n/hardlink.ora"}));
}

TEST(TnsNamesIncludes, IncludesBeyondTheirNumberAreNotFollowed)
{
    // A file that names a great many others, each named once: the walk asks for no more than
    // kMaxIncludes of them and notes the first one past them.
    std::string text = entry("FIRST");
    // 100,000 distinct missing includes. MAIN text before and after them must still be parsed in
    // full.
    for (int i = 0; i < 100'000; ++i)
        text += "IFILE = m" + std::to_string(i) + ".ora\n";
    text += entry("LAST");
    int reads = 0;
    const tavrel::TnsNamesReader reader = [&](const std::string& path) {
        ++reads;
        return slashed(path) == "/n/tnsnames.ora" ? std::optional<std::string>(text) : std::nullopt;
    };
    const TnsNamesAliases got = readTnsNames("/n/tnsnames.ora", reader);
    EXPECT_EQ(got.aliases, (Names{"FIRST", "LAST"}));
    // The root plus kMaxIncludes asks. Each answer is missing, and only the first include past the
    // limit is noted as skipped; the rest are not listed.
    EXPECT_EQ(reads, 1 + tavrel::kMaxIncludes);
    EXPECT_EQ(got.filesMissing.size(), static_cast<std::size_t>(tavrel::kMaxIncludes));
    EXPECT_EQ(slashed(got.filesSkipped),
              (Skipped{{"/n/m" + std::to_string(tavrel::kMaxIncludes) + ".ora",
                        tavrel::kTooManyIncludes}}));
}

TEST(TnsNamesIncludes, EverySpellingOfANameIsOneName)
{
    // The root in three spellings, a file in four: the reader is asked for each once.
    std::vector<std::string> asked;
    // Only the root has text; any other name is missing.
    const tavrel::TnsNamesReader reader = [&asked](const std::string& path) {
        asked.push_back(path);
        const std::string name = slashed(path);
        return name == "/n/tnsnames.ora"
                   ? std::optional<std::string>("IFILE = /\nIFILE = //\nIFILE = ///\n"
                                                "IFILE = x.ora\nIFILE = .//x.ora\n"
                                                "IFILE = sub/../x.ora\nIFILE = /n//x.ora\n")
                   : std::nullopt;
    };
    const TnsNamesAliases got = readTnsNames("/n/tnsnames.ora", reader);
    // "/" is asked once; "//" and "///" count as the same name. /n/x.ora was missing, yet its
    // later spellings are still not asked again, so a name counts as seen once asked, not only
    // once found.
    EXPECT_EQ(slashed(asked), (Names{"/n/tnsnames.ora", "/", "/n/x.ora"}));
    EXPECT_EQ(slashed(got.filesMissing), (Names{"/", "/n/x.ora"}));
    EXPECT_EQ(slashed(got.filesSkipped), (Skipped{{"//", tavrel::kAlreadyRead},
                                                  {"///", tavrel::kAlreadyRead},
                                                  {"/n/.//x.ora", tavrel::kAlreadyRead},
                                                  {"/n/sub/../x.ora", tavrel::kAlreadyRead},
                                                  {"/n//x.ora", tavrel::kAlreadyRead}}));
}
