#include "platform/ScriptFile.h"

#include "platform/InputFile.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tavrel {

ScanResult ScanScript(const std::string& path)
{
    InputFile file(path);
    return ScanScript(file);
}

Annotations ReadDirectives(const std::string& path)
{
    // Both passes share one buffer: a long line grows it once.
    LineReader::Buffer buffer;
    ScanResult counts;
    {
        InputFile file(path);
        counts = ScanScript(file, buffer);
    }
    InputFile file(path);
    return ReadDirectives(file, counts, buffer);
}

ScriptSnapshot takeSnapshot(const std::string& path)
{
    InputFile file(path);
    const std::int64_t modified = file.openedStamp().modified;
    SnapshotSource source(file);
    source.readToEnd();
    ScriptSnapshot snapshot = source.snapshot();
    snapshot.modified = modified;
    return snapshot;
}

ScriptReader::ScriptReader() = default;
ScriptReader::~ScriptReader() = default;

ScriptRead ScriptReader::read(const std::string& path)
{
    // Every pass reads up to the size the open found and no further: a file that grows
    // meanwhile (a log written into the folder) still ends, its snapshot no longer matches it,
    // and a rewrite refuses it as changed; the folder watch reports the write for a new read.
    m_lastText.reset();
    std::optional<InputFile> file(std::in_place, path);
    const FileStamp stamp = file->openedStamp();
    if (stamp.size > kWholeScriptLimit) {
        // One read of the file for the snapshot and the scan: the snapshot takes each piece as
        // the scan's line splitter reads it, and the rest after a Ctrl-Z.
        ScriptRead read;
        // A buffer of its own, so that its longest line is not kept for the scripts after it.
        LineReader::Buffer lines;
        ScanResult counts;
        {
            LimitedSource bytes(*file, stamp.size);
            SnapshotSource source(bytes);
            counts = ScanScript(source, lines);
            source.readToEnd();
            read.snapshot = source.snapshot();
            read.snapshot.modified = stamp.modified;
        }
        file.reset();
        InputFile again(path);
        LimitedSource bytes(again, stamp.size);
        read.annotations = ReadDirectives(bytes, counts, lines);
        return read;
    }
    const auto wanted = static_cast<std::size_t>(stamp.size);
    if (m_capacity < wanted) {
        m_capacity = std::max(wanted, m_capacity * 2);
        m_bytes = std::make_unique_for_overwrite<char[]>(m_capacity);
    }
    // Read in pieces that the snapshot takes while they are still in the cache: a large read
    // comes out of the system's copy in memory, not in the cache.
    constexpr std::size_t kPiece = 64 * 1024;
    SnapshotSource source(*file);
    std::size_t size = 0;
    while (size < wanted) {
        const std::size_t got = source.read(m_bytes.get() + size, std::min(wanted - size, kPiece));
        if (got == 0)
            break; // shortened meanwhile
        size += got;
    }
    ScriptRead read;
    read.snapshot = source.snapshot();
    read.snapshot.modified = stamp.modified;
    file.reset();
    const std::string_view text(m_bytes.get(), size);

    const ScanResult counts = ScanScript(text);
    read.annotations = ReadDirectives(text, counts);
    m_lastText = text;
    return read;
}

} // namespace tavrel
