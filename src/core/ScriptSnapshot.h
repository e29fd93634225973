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
    // A multiply-and-shift hash over 8-byte words: each step is a bijection of the state, so
    // any one changed word changes the result. It detects a changed file, nobody's forgery,
    // runs at memory speed and keeps the core free of libraries.
    std::uint64_t m_hash = 0xcbf29ce484222325u;
    char m_word[8] = {}; // bytes of a word that the next read completes
    std::size_t m_wordSize = 0;
    Utf8Check m_utf8;
    bool m_ascii = true;
};

// The snapshot of text held in memory whole, as SnapshotSource takes it of the same bytes.
ScriptSnapshot snapshotOf(std::string_view text);

} // namespace tavrel
