#pragma once

// What a script's text was when it was read: enough to tell, before a rewrite, that nobody has
// changed it since, and whether it is UTF-8.

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

struct ScriptSnapshot
{
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool utf8 = true; // every byte of it is valid UTF-8
    bool operator==(const ScriptSnapshot&) const = default;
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
    void take(const char* data, std::size_t size);

    ByteSource& m_source;
    std::uint64_t m_size = 0;
    // FNV-1a, 64 bits: this detects a changed file, nobody's forgery, and keeps the core free of
    // libraries.
    std::uint64_t m_hash = 0xcbf29ce484222325u;
    bool m_utf8 = true;
    // A UTF-8 sequence cut by the end of a read, completed by the next one.
    char m_pending[4] = {};
    std::size_t m_pendingSize = 0;
};

// The snapshot of the whole file at path. Throws FileError.
ScriptSnapshot takeSnapshot(const std::string& path);

} // namespace tavrel
