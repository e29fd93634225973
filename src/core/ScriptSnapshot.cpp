#include "core/ScriptSnapshot.h"

#include "core/ScriptText.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tavrel {

namespace {

std::uint64_t mixValue(std::uint64_t hash, std::uint64_t value)
{
    hash = (hash ^ value) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
}

std::uint64_t mix(std::uint64_t hash, const char* word)
{
    std::uint64_t value;
    std::memcpy(&value, word, sizeof value);
    return mixValue(hash, value);
}

} // namespace

std::size_t SnapshotSource::read(char* buffer, std::size_t size)
{
    const std::size_t got = m_source.read(buffer, size);
    take(buffer, got);
    return got;
}

void SnapshotSource::readToEnd()
{
    // Not zero-filled: only what is read into it is looked at.
    constexpr std::size_t kChunk = 64 * 1024;
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    while (read(chunk.get(), kChunk) > 0) {
    }
}

void SnapshotSource::take(const char* data, std::size_t size)
{
    m_size += size;
    // ASCII is told from the words the hash loads anyway, and the few bytes around them.
    std::uint64_t highBits = 0;
    auto addHighBits = [&highBits](const char* from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            highBits |= static_cast<unsigned char>(from[i]);
    };
    const char* bytes = data;
    std::size_t left = size;
    if (m_groupSize > 0) {
        const std::size_t more = std::min(left, kGroup - m_groupSize);
        addHighBits(bytes, more);
        std::memcpy(m_group + m_groupSize, bytes, more);
        m_groupSize += more;
        bytes += more;
        left -= more;
        if (m_groupSize == kGroup) {
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                m_lanes[lane] = mix(m_lanes[lane], m_group + 8 * lane);
            m_groupSize = 0;
        }
    }
    {
        // The lanes in locals, so that they stay in registers.
        std::uint64_t a = m_lanes[0], b = m_lanes[1], c = m_lanes[2], d = m_lanes[3];
        std::uint64_t high = 0;
        for (; left >= kGroup; bytes += kGroup, left -= kGroup) {
            std::uint64_t words[kLanes];
            std::memcpy(words, bytes, sizeof words);
            high |= words[0] | words[1] | words[2] | words[3];
            a = mix(a, bytes);
            b = mix(b, bytes + 8);
            c = mix(c, bytes + 16);
            d = mix(d, bytes + 24);
        }
        highBits |= high;
        m_lanes[0] = a;
        m_lanes[1] = b;
        m_lanes[2] = c;
        m_lanes[3] = d;
    }
    addHighBits(bytes, left);
    std::memcpy(m_group + m_groupSize, bytes, left);
    m_groupSize += left;
    const bool ascii = (highBits & 0x8080808080808080u) == 0;
    m_ascii = m_ascii && ascii;
    // ASCII is valid UTF-8 after anything but a sequence that an earlier piece left open.
    if (!ascii || !m_utf8.validSoFar())
        m_utf8.feed(data, size);
}

ScriptSnapshot SnapshotSource::snapshot() const
{
    // The last bytes short of a group, padded, then the lanes in turn and the size, which tells
    // the padding apart.
    char last[kGroup] = {};
    std::memcpy(last, m_group, m_groupSize);
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint64_t lane : m_lanes)
        hash = mixValue(hash, lane);
    for (std::size_t word = 0; word < kLanes; ++word)
        hash = mix(hash, last + 8 * word);
    hash = mixValue(hash, m_size);
    return {m_size, hash, m_utf8.validSoFar(), 0, m_ascii};
}

ScriptSnapshot snapshotOf(std::string_view text)
{
    TextSource nothing{std::string_view()};
    SnapshotSource taken(nothing);
    if (!text.empty())
        taken.take(text.data(), text.size());
    return taken.snapshot();
}

} // namespace tavrel
