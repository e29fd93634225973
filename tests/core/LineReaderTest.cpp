/*
 * Checks LineReader. It pulls bytes from a source in chunks and gives back lines without their
 * ends. It tells which end closed each line (LF, CR, CR LF or none), counts lines and byte
 * offsets, and stops at a Ctrl-Z byte unless keepCtrlZ is called. It can also cut lines to a
 * limit, and nextLines gives runs of whole lines. StringSource feeds the text in pieces of a set
 * size, so line ends fall across reads. Most checks repeat over several piece and chunk sizes and
 * must come out the same every time.
 */
#include "core/LineReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using tavrel::LineEnd;
using tavrel::LineReader;
using tavrel::test::StringSource;

namespace {

// The defaulted == lets a whole vector of lines be compared in one EXPECT_EQ.
struct Line
{
    std::string text;
    LineEnd end;
    bool operator==(const Line&) const = default;
};

// Each view is copied into a string at once, because the reader and its buffer are locals that end
// when this function returns.
std::vector<Line> readLines(const std::string& text, std::size_t piece, std::size_t chunk)
{
    StringSource source(text, piece);
    LineReader reader(source, chunk);
    std::vector<Line> lines;
    std::string_view line;
    LineEnd end;
    while (reader.next(line, &end))
        lines.push_back({std::string(line), end});
    return lines;
}

struct LineCase
{
    const char* name;
    // This makes the test output print the case's name rather than its fields.
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::vector<Line> lines;
};

class LineRules : public testing::TestWithParam<LineCase>
{
};

} // namespace

// Each case is read whole, and again in pieces of 1 to 3 bytes into a tiny buffer, so that
// every line end and the CR LF pair also fall across reads.
TEST_P(LineRules, SplitsTheSameWhateverTheReadSizes)
{
    const LineCase& c = GetParam();
    // size_t(-1) is the largest size, so the source hands over the whole text in one read.
    EXPECT_EQ(readLines(c.text, static_cast<std::size_t>(-1), 256 * 1024), c.lines);
    for (std::size_t piece = 1; piece <= 3; ++piece)
        EXPECT_EQ(readLines(c.text, piece, 2), c.lines) << "pieces of " << piece;
}

// "\n\r" is two line ends, not one. Nothing after Ctrl-Z is read, not even an LF right after a CR.
// A line cut short by Ctrl-Z gets the end None. A NUL byte is plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRules,
    testing::Values(
        LineCase{"Empty", "", {}},
        LineCase{"CrLf", "a\r\nbc\r\n", {{"a", LineEnd::CRLF}, {"bc", LineEnd::CRLF}}},
        LineCase{"Lf", "a\nbc\n", {{"a", LineEnd::LF}, {"bc", LineEnd::LF}}},
        LineCase{"Cr", "a\rbc\r", {{"a", LineEnd::CR}, {"bc", LineEnd::CR}}},
        LineCase{"LastLineWithoutEnd", "a\r\nb", {{"a", LineEnd::CRLF}, {"b", LineEnd::None}}},
        LineCase{
            "Mixed",
            "a\nb\r\nc\rd",
            {{"a", LineEnd::LF}, {"b", LineEnd::CRLF}, {"c", LineEnd::CR}, {"d", LineEnd::None}}},
        LineCase{"LfCrIsTwoEnds",
                 "a\n\rb",
                 {{"a", LineEnd::LF}, {"", LineEnd::CR}, {"b", LineEnd::None}}},
        LineCase{
            "EmptyLines", "\r\n\n\r", {{"", LineEnd::CRLF}, {"", LineEnd::LF}, {"", LineEnd::CR}}},
        LineCase{"CtrlZEndsTheText",
                 "a\r\nb\x1a\r\nc\r\n",
                 {{"a", LineEnd::CRLF}, {"b", LineEnd::None}}},
        LineCase{"CtrlZFirst",
                 "\x1a"
                 "a\r\n",
                 {}},
        LineCase{"CtrlZAfterLineEnd", "a\r\n\x1a", {{"a", LineEnd::CRLF}}},
        LineCase{"CrBeforeCtrlZ", "a\r\x1a\n", {{"a", LineEnd::CR}}},
        LineCase{"NulIsText", std::string("a\0b\n", 4), {{std::string("a\0b", 3), LineEnd::LF}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineReader, ReadsLinesLongerThanItsBuffer)
{
    const std::string longLine(1'000'000, 'x');
    // The 1,000,000-byte line arrives 4096 bytes at a time through a 16-byte chunk, yet it must
    // still come back whole.
    const auto lines = readLines(longLine + "\nend", 4096, 16);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, longLine);
    EXPECT_EQ(lines[1].text, "end");
}

TEST(LineReader, StopsReadingTheSourceAtCtrlZ)
{
    StringSource source("a\n\x1a" + std::string(100'000, 'y'), 10);
    LineReader reader(source, 8);
    std::string_view line;
    while (reader.next(line)) {
    }
    // Reading stops at the Ctrl-Z, so with 10-byte pieces fewer than 100 bytes are pulled, against
    // more than 100,000 in the source.
    EXPECT_LT(source.bytesRead(), 100u);
}

TEST(LineReader, CountsLines)
{
    StringSource source("a\nb\r\nc");
    LineReader reader(source);
    std::string_view line;
    std::size_t count = 0;
    while (reader.next(line))
        EXPECT_EQ(reader.lineNumber(), ++count);
    EXPECT_EQ(count, 3u);
}

TEST(LineReader, KeepsCtrlZAsTextWhenAsked)
{
    for (std::size_t piece : {static_cast<std::size_t>(-1), std::size_t{1}, std::size_t{2}}) {
        StringSource source("a\x1a"
                            "b\r\n\x1a\r\nc",
                            piece);
        LineReader reader(source, 2);
        // Called before any read, this makes every Ctrl-Z plain text, even one alone on a line.
        // endedAtCtrlZ then stays false.
        reader.keepCtrlZ();
        std::vector<Line> lines;
        std::string_view line;
        LineEnd end;
        while (reader.next(line, &end))
            lines.push_back({std::string(line), end});
        EXPECT_EQ(lines, (std::vector<Line>{{"a\x1a"
                                             "b",
                                             LineEnd::CRLF},
                                            {"\x1a", LineEnd::CRLF},
                                            {"c", LineEnd::None}}))
            << "pieces of " << piece;
        EXPECT_FALSE(reader.endedAtCtrlZ());
    }
}

// Each line is cut to the limit, each offset still counts the whole line, and the buffer stays
// near the limit plus a chunk however long a line is.
TEST(LineReader, CutsLinesPastItsLimit)
{
    struct Expected
    {
        std::string text;
        LineEnd end;
        // This is reader.offset() right after the line is given: the bytes consumed through the
        // line's end.
        std::uint64_t offsetAfter;
    };
    const std::string longLine(1'000'000, 'x');
    const std::string text = "short\r\n" + longLine + "\r" + longLine + "\r\n" +
                             std::string(100, 'y') + "\nlast" + longLine;
    // "short\r\n" is 7 bytes. b adds 1,000,000 x's plus a CR (1,000,001). c adds 1,000,000 x's
    // plus CR LF (1,000,002). d adds 100 y's plus an LF (101). The last line has no end, so its
    // offset is text.size().
    const std::uint64_t a = 7, b = a + 1'000'001, c = b + 1'000'002, d = c + 101;
    const std::vector<Expected> expected{
        {"short", LineEnd::CRLF, a},
        {std::string(64, 'x'), LineEnd::CR, b},
        {std::string(64, 'x'), LineEnd::CRLF, c},
        {std::string(64, 'y'), LineEnd::LF, d},
        {"last" + std::string(60, 'x'), LineEnd::None, text.size()}};
    for (std::size_t piece : {static_cast<std::size_t>(-1), std::size_t{1000}, std::size_t{3}}) {
        StringSource source(text, piece);
        // The buffer is made outside the reader so its capacity can be checked afterwards. It must
        // stay at or under 1024 with a 64-byte limit and 256-byte chunks, though lines are
        // 1,000,000 bytes long.
        LineReader::Buffer buffer;
        LineReader reader(source, buffer, 256);
        // With a limit of 64, "last" plus 60 x's comes to exactly 64 bytes.
        reader.setLineLimit(64);
        std::vector<Expected> lines;
        std::string_view line;
        LineEnd end;
        while (reader.next(line, &end)) {
            lines.push_back({std::string(line), end, reader.offset()});
            EXPECT_EQ(reader.lineNumber(), lines.size());
        }
        ASSERT_EQ(lines.size(), expected.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, expected[i].text) << "line " << i << ", pieces of " << piece;
            EXPECT_EQ(lines[i].end, expected[i].end) << "line " << i << ", pieces of " << piece;
            EXPECT_EQ(lines[i].offsetAfter, expected[i].offsetAfter)
                << "line " << i << ", pieces of " << piece;
        }
        EXPECT_LE(buffer.capacity, 1024u) << "pieces of " << piece;
    }
}

namespace {

// The pieces nextLines() gives, read in pieces of piece bytes into chunks of chunk bytes, or
// from the text in memory where chunk is 0.
std::vector<std::string> readPieces(const std::string& text, std::size_t piece, std::size_t chunk,
                                    std::uint64_t* offset)
{
    // source is declared before reader, so it outlives the reader that may read from it. When
    // chunk is 0 the source goes unused.
    StringSource source(text, piece);
    std::optional<LineReader> reader;
    if (chunk == 0)
        reader.emplace(std::string_view(text));
    else
        reader.emplace(source, chunk);
    std::vector<std::string> pieces;
    std::string_view lines;
    while (reader->nextLines(lines))
        pieces.emplace_back(lines);
    *offset = reader->offset();
    return pieces;
}

} // namespace

TEST(LineReader, NextLinesGivesWholeLinesThatMakeTheText)
{
    // The texts cover empty input, a line without an end, mixed ends, blank lines, a final CR, and
    // a CR LF pair after 300 bytes that small chunks may split.
    const std::string texts[] = {
        "",
        "one line without an end",
        "a\nb\r\nc\rd",
        "\r\n\r\n\r\r\n\n",
        "cr last\r",
        std::string(300, 'x') + "\r\n" + std::string(5, 'y') + "\r" + "\nz\n",
    };
    for (const std::string& text : texts) {
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, static_cast<std::size_t>(-1)}) {
            for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3},
                                            std::size_t{64}, std::size_t{256 * 1024}}) {
                std::uint64_t offset = 0;
                const std::vector<std::string> pieces = readPieces(text, piece, chunk, &offset);
                std::string joined;
                for (std::size_t i = 0; i < pieces.size(); ++i) {
                    const std::string& p = pieces[i];
                    EXPECT_FALSE(p.empty());
                    // Each piece but the last ends a line, and never between a CR and its LF.
                    if (i + 1 < pieces.size()) {
                        EXPECT_TRUE(p.back() == '\n' || p.back() == '\r') << text;
                        // A piece ending in CR must not be followed by one starting with LF, so a
                        // CR LF pair is never split between pieces.
                        EXPECT_FALSE(p.back() == '\r' && pieces[i + 1].front() == '\n') << text;
                    }
                    joined += p;
                }
                EXPECT_EQ(joined, text) << "pieces of " << piece << ", chunks of " << chunk;
                // Once nextLines is done, the offset counts every byte of the text.
                EXPECT_EQ(offset, text.size());
            }
        }
    }
}

TEST(LineReader, NextLinesStopsAtCtrlZ)
{
    std::uint64_t offset = 0;
    const std::vector<std::string> pieces = readPieces("a\nb\x1A"
                                                       "c\n",
                                                       1, 4, &offset);
    std::string joined;
    for (const std::string& p : pieces)
        joined += p;
    // The "b" before the Ctrl-Z comes back without a line end, and "c\n" after it is never given.
    EXPECT_EQ(joined, "a\nb");
}
