#include "core/ScanBlocks.h"

#include "core/ScriptText.h"

#ifdef TAVREL_SCAN_SSE2
#include <emmintrin.h>
#endif
#ifdef TAVREL_SCAN_AVX2
#include <immintrin.h>
#endif

namespace tavrel::scanning {

// markBlocks() a byte at a time: where no vectors are at hand, and the reference of the others.
std::size_t markBlocksPlain(const char* text, std::size_t blocks, std::uint64_t* marks)
{
    std::size_t lineEnds = 0;
    for (std::size_t block = 0; block < blocks; ++block, text += 64) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const char c = text[i];
            const char next = text[i + 1];
            // A CR counts only when no LF follows it, so CR LF counts once, at its LF. A CR last
            // in the blocks is judged by the byte just past them.
            if (c == '\n' || (c == '\r' && next != '\n'))
                ++lineEnds;
            // The second byte of a pair may lie in the next block or past the last one; the mark
            // always goes on the first byte.
            const bool sp = upperCasedChar(c) == 'S' && upperCasedChar(next) == 'P';
            if (c == '&' || sp || (c == '/' && next == '*'))
                bits |= std::uint64_t{1} << i;
        }
        marks[block] = bits;
    }
    return lineEnds;
}

#ifdef TAVREL_SCAN_SSE2
// markBlocks() 16 bytes at a time: what every x86-64 processor has.
std::size_t markBlocksSse2(const char* text, std::size_t blocks, std::uint64_t* marks)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // OR with 0x20 folds case: 'S' (0x53) and 's' (0x73) differ only in that bit, so only they
    // equal 's' afterwards, and likewise 'P' and 'p' for 'p'.
    const __m128i lowerCase = _mm_set1_epi8(0x20);
    // Line ends counted a byte lane each: at most 4 a lane per block, added up within a batch.
    __m128i laneCounts = _mm_setzero_si128();
    for (std::size_t block = 0; block < blocks; ++block, text += 64) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
            const __m128i next =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i + 1));
            const __m128i ends =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lf),
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr)));
            // A match is 0xFF, which is -1 in a byte, so subtracting adds one to that lane. Each
            // lane sees 4 bytes a block, so kBatch (32) blocks give at most 128, below the 256 at
            // which a byte wraps.
            laneCounts = _mm_sub_epi8(laneCounts, ends);
            const __m128i sp =
                _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, lowerCase), _mm_set1_epi8('s')),
                              _mm_cmpeq_epi8(_mm_or_si128(next, lowerCase), _mm_set1_epi8('p')));
            const __m128i comment = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
                                                  _mm_cmpeq_epi8(next, _mm_set1_epi8('*')));
            const __m128i hits =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')), _mm_or_si128(sp, comment));
            // movemask gives one bit per byte lane, 16 here, and they land at bits 16*i to 16*i+15
            // of the block's word.
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                    << (16 * i);
        }
        marks[block] = bits;
    }
    // Summing absolute differences against zero adds the 8 lane counts of each 64-bit half; the
    // two halves are then added.
    const __m128i sums = _mm_sad_epu8(laneCounts, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

#ifdef TAVREL_SCAN_AVX2
// markBlocks() 32 bytes at a time, on the processors that have AVX2 (asked once, at the first
// scan): the block loop is most of the scan's time on ordinary SQL.
__attribute__((target("avx2"))) std::size_t markBlocksAvx2(const char* text, std::size_t blocks,
                                                           std::uint64_t* marks)
{
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i lowerCase = _mm256_set1_epi8(0x20);
    __m256i laneCounts = _mm256_setzero_si256();
    for (std::size_t block = 0; block < blocks; ++block, text += 64) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 2; ++i) {
            const __m256i bytes =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * i));
            const __m256i next =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * i + 1));
            const __m256i ends = _mm256_or_si256(
                _mm256_cmpeq_epi8(bytes, lf),
                _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(bytes, cr)));
            laneCounts = _mm256_sub_epi8(laneCounts, ends);
            const __m256i sp = _mm256_and_si256(
                _mm256_cmpeq_epi8(_mm256_or_si256(bytes, lowerCase), _mm256_set1_epi8('s')),
                _mm256_cmpeq_epi8(_mm256_or_si256(next, lowerCase), _mm256_set1_epi8('p')));
            const __m256i comment =
                _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('/')),
                                 _mm256_cmpeq_epi8(next, _mm256_set1_epi8('*')));
            const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('&')),
                                                 _mm256_or_si256(sp, comment));
            // The mask goes through uint32_t first. As an int it is negative whenever byte 31 is
            // marked, and widening that directly would set the upper 32 bits.
            bits |=
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)))
                << (32 * i);
        }
        marks[block] = bits;
    }
    // Each lane here sees 2 bytes a block, at most 64 a batch. The four 64-bit sums, one per 8
    // lanes, are added.
    const __m256i sums = _mm256_sad_epu8(laneCounts, _mm256_setzero_si256());
    return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}
#endif

namespace {

using MarkBlocks = std::size_t (*)(const char*, std::size_t, std::uint64_t*);

// AVX2 is taken only when the running processor has it; otherwise SSE2 where it is compiled in,
// and the byte loop last.
MarkBlocks chooseMarkBlocks()
{
#ifdef TAVREL_SCAN_AVX2
    if (haveAvx2())
        return markBlocksAvx2;
#endif
#ifdef TAVREL_SCAN_SSE2
    return markBlocksSse2;
#else
    return markBlocksPlain;
#endif
}

} // namespace

std::size_t markBlocks(const char* text, std::size_t blocks, std::uint64_t* marks)
{
    // The local static is initialised once, by the first call, and C++ makes that initialisation
    // thread-safe.
    static const MarkBlocks chosen = chooseMarkBlocks();
    return chosen(text, blocks, marks);
}

bool haveAvx2()
{
#ifdef TAVREL_SCAN_AVX2
    // Made ready here too, in case the first scan runs before main (in a static's constructor).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace tavrel::scanning
