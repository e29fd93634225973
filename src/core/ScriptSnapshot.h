#pragma once

// What a script's text was when it was read: enough to tell, before a rewrite, that nobody has
// changed it since, and whether it is ASCII or UTF-8.

#include "core/ByteSource.h"
#include "core/ScriptText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

struct ScriptSnapshot
{
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool utf8 = true;          // every byte of it is valid UTF-8
    std::int64_t modified = 0; // the file's last write when it was opened (0: not a file's)
    bool ascii = true;         // every byte of it is below 0x80
    bool operator==(const ScriptSnapshot&) const = default;
    bool sameBytes(const ScriptSnapshot& other) const
    {
        return size == other.size && hash == other.hash;
    }
};

// Passes a source's bytes on and takes their snapshot meanwhile.
class SnapshotSource : public ByteSource
{
public:
    explicit SnapshotSource(ByteSource& source) : m_source(source) {}
    std::size_t read(char* buffer, std::size_t size) override;
    // Reads what the consumer left unread, so that the snapshot covers the whole text.
    void readToEnd();
    ScriptSnapshot snapshot() const;

private:
    friend ScriptSnapshot snapshotOf(std::string_view text);
    void take(const char* data, std::size_t size);

    ByteSource& m_source;
    std::uint64_t m_size = 0;
    // A multiply-and-shift hash over 8-byte words, in four lanes that take the words of each
    // 32-byte group in turn, so that the processor works on the four chains at once: each step
    // is a bijection of its lane, and the lanes are mixed into one at the end, so any one
    // changed word changes the result. It detects a changed file, nobody's forgery, runs at
    // memory speed and keeps the core free of libraries.
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kGroup = kLanes * 8;
    std::uint64_t m_lanes[kLanes] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u, 0x9ce484222325cbf2u,
                                     0x2325cbf29ce48422u};
    char m_group[kGroup] = {}; // bytes of a group that the next read completes
    std::size_t m_groupSize = 0;
    Utf8Check m_utf8;
    bool m_ascii = true;
};

// The snapshot of text held in memory whole, as SnapshotSource takes it of the same bytes.
ScriptSnapshot snapshotOf(std::string_view text);

} // namespace tavrel
