#include "core/ScriptSnapshot.h"

#include "core/ScriptText.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tavrel {

namespace {

std::uint64_t mix(std::uint64_t hash, const char* word)
{
    std::uint64_t value;
    std::memcpy(&value, word, sizeof value);
    hash = (hash ^ value) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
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
    {
        const char* bytes = data;
        std::size_t left = size;
        std::uint64_t hash = m_hash;
        if (m_wordSize > 0) {
            const std::size_t more = std::min(left, sizeof m_word - m_wordSize);
            addHighBits(bytes, more);
            std::memcpy(m_word + m_wordSize, bytes, more);
            m_wordSize += more;
            bytes += more;
            left -= more;
            if (m_wordSize == sizeof m_word) {
                hash = mix(hash, m_word);
                m_wordSize = 0;
            }
        }
        for (; left >= 8; bytes += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, sizeof word);
            highBits |= word;
            hash = mix(hash, bytes);
        }
        addHighBits(bytes, left);
        std::memcpy(m_word + m_wordSize, bytes, left);
        m_wordSize += left;
        m_hash = hash;
    }
    const bool ascii = (highBits & 0x8080808080808080u) == 0;
    m_ascii = m_ascii && ascii;
    // ASCII is valid UTF-8 after anything but a sequence that an earlier piece left open.
    if (!ascii || !m_utf8.validSoFar())
        m_utf8.feed(data, size);
}

ScriptSnapshot SnapshotSource::snapshot() const
{
    // The last bytes short of a word, padded, and the size, which tells the padding apart.
    char last[8] = {};
    std::memcpy(last, m_word, m_wordSize);
    std::uint64_t hash = mix(m_hash, last);
    std::memcpy(last, &m_size, sizeof m_size);
    hash = mix(hash, last);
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
