/*
 * Gives each kind of source its read and skip. The base skip reads and throws bytes away,
 * TextSource takes bytes off the front of its view, and LimitedSource passes reads and skips to
 * the source it wraps while counting down what it may still give.
 */
#include "core/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

void ByteSource::skip(std::uint64_t bytes)
{
    char discard[4096];
    while (bytes > 0) {
        const std::size_t got = read(discard, bytes < sizeof discard ? bytes : sizeof discard);
        // A read of 0 means the source has ended, so a skip past the end stops early instead of
        // looping.
        if (got == 0)
            return;
        bytes -= got;
    }
}

std::size_t TextSource::read(char* buffer, std::size_t size)
{
    const std::size_t got = std::min(size, m_text.size());
    if (got == 0)
        return 0;
    std::memcpy(buffer, m_text.data(), got);
    m_text.remove_prefix(got);
    return got;
}

void TextSource::skip(std::uint64_t bytes)
{
    m_text.remove_prefix(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, m_text.size())));
}

std::size_t LimitedSource::read(char* buffer, std::size_t size)
{
    // The remaining count caps each read: with 10 bytes left, a 4096-byte read asks for 10, and
    // every read after that returns 0.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_left));
    if (wanted == 0)
        return 0;
    const std::size_t got = m_source.read(buffer, wanted);
    m_left -= got;
    return got;
}

void LimitedSource::skip(std::uint64_t bytes)
{
    const std::uint64_t count = std::min(bytes, m_left);
    m_source.skip(count);
    m_left -= count;
}

} // namespace tavrel
