#pragma once

// The block loop of the annotation reader's scan (ScriptAnnotations.cpp): what it looks at one
// by one in each 64 bytes of a script, found a vector at a time. A build for each kind of
// vector, all giving the same; markBlocks() takes the fastest the processor has.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define TAVREL_SCAN_SSE2 1
#endif
// AVX2 beside the baseline, chosen at run time: GCC and Clang on x86-64 build a function for a
// processor feature the rest of the program does not assume.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVREL_SCAN_AVX2 1
#endif

namespace tavrel::scanning {

// Blocks of 64 bytes marked at a time: few enough that a byte lane's count of line ends (up to
// 4 a block) cannot overflow.
inline constexpr std::size_t kBatch = 32;

// Marks, one bit a byte, what the scan looks at one by one in each of the blocks (up to kBatch)
// of 64 bytes at text: every "&", and every "sp" and "/*" (in any case), which each key starts
// with. Reads the byte after the last block too. Gives the number of line ends in the blocks,
// a CR LF counted once (at its LF), a CR last in them as one.
std::size_t markBlocks(const char* text, std::size_t blocks, std::uint64_t* marks);

// The builds, for the tests that hold them to each other.
std::size_t markBlocksPlain(const char* text, std::size_t blocks, std::uint64_t* marks);
#ifdef TAVREL_SCAN_SSE2
std::size_t markBlocksSse2(const char* text, std::size_t blocks, std::uint64_t* marks);
#endif
#ifdef TAVREL_SCAN_AVX2
// Only where haveAvx2().
std::size_t markBlocksAvx2(const char* text, std::size_t blocks, std::uint64_t* marks);
#endif
bool haveAvx2();

} // namespace tavrel::scanning
