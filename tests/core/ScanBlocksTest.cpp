#include "core/ScanBlocks.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tavrel::scanning::kBatch;

// Text of the bytes the block loop looks at, at every place of a block and across block
// borders: line ends of each kind, "&", "sp" and "/*" in any case, and bytes above 0x7F.
std::string mixedText(std::size_t size, std::uint32_t seed)
{
    static constexpr char kBytes[] = "\r\n\r\n&&sSpP/*x 9\xC3\xA9\x80\xFF\t";
    std::string text(size, ' ');
    for (char& c : text) {
        seed = seed * 1664525u + 1013904223u;
        c = kBytes[(seed >> 24) % (sizeof kBytes - 1)];
    }
    return text;
}

struct Marked
{
    std::size_t lineEnds;
    std::vector<std::uint64_t> marks;
};

template <class Mark> Marked marked(Mark mark, const std::string& text, std::size_t blocks)
{
    Marked result{0, std::vector<std::uint64_t>(blocks)};
    result.lineEnds = mark(text.data(), blocks, result.marks.data());
    return result;
}

void expectSame(const Marked& got, const Marked& expected, std::uint32_t seed)
{
    EXPECT_EQ(got.lineEnds, expected.lineEnds) << "seed " << seed;
    EXPECT_EQ(got.marks, expected.marks) << "seed " << seed;
}

} // namespace

TEST(ScanBlocks, EveryBuildMarksAsTheBytewiseOne)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        const std::size_t blocks = 1 + seed % kBatch;
        const std::string text = mixedText(blocks * 64 + 1, seed);
        const Marked expected = marked(tavrel::scanning::markBlocksPlain, text, blocks);
#ifdef TAVREL_SCAN_SSE2
        expectSame(marked(tavrel::scanning::markBlocksSse2, text, blocks), expected, seed);
#endif
#ifdef TAVREL_SCAN_AVX2
        if (tavrel::scanning::haveAvx2())
            expectSame(marked(tavrel::scanning::markBlocksAvx2, text, blocks), expected, seed);
#endif
        expectSame(marked(tavrel::scanning::markBlocks, text, blocks), expected, seed);
    }
}

TEST(ScanBlocks, MarksAndCountsWhatItSays)
{
    std::string text = "a&b\r\nSPOOL x\rsp /* \n";
    text.resize(65, ' ');
    std::uint64_t marks = 0;
    // LF, lone CR, CR LF once: three line ends.
    EXPECT_EQ(tavrel::scanning::markBlocks(text.data(), 1, &marks), 3u);
    EXPECT_EQ(marks, (std::uint64_t{1} << 1) | (std::uint64_t{1} << 5) | (std::uint64_t{1} << 13) |
                         (std::uint64_t{1} << 16));
}

TEST(ScanBlocks, AFullBatchOfLineEndsIsCounted)
{
    // Every byte a line end: the most that the lanes' counts ever hold.
    const std::string text(kBatch * 64 + 1, '\n');
    std::vector<std::uint64_t> marks(kBatch);
    EXPECT_EQ(tavrel::scanning::markBlocks(text.data(), kBatch, marks.data()), kBatch * 64);
#ifdef TAVREL_SCAN_SSE2
    EXPECT_EQ(tavrel::scanning::markBlocksSse2(text.data(), kBatch, marks.data()), kBatch * 64);
#endif
}
