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
        ScriptRead read;
        {
            LimitedSource bytes(*file, stamp.size);
            SnapshotSource source(bytes);
            source.readToEnd();
            read.snapshot = source.snapshot();
            read.snapshot.modified = stamp.modified;
        }
        file.reset();
        // A buffer of its own, so that its longest line is not kept for the scripts after it.
        LineReader::Buffer lines;
        ScanResult counts;
        {
            InputFile scanned(path);
            LimitedSource bytes(scanned, stamp.size);
            counts = ScanScript(bytes, lines);
        }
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
    std::size_t size = 0;
    while (size < wanted) {
        const std::size_t got = file->read(m_bytes.get() + size, wanted - size);
        if (got == 0)
            break; // shortened meanwhile
        size += got;
    }
    file.reset();
    const std::string_view text(m_bytes.get(), size);

    ScriptRead read;
    read.snapshot = snapshotOf(text);
    read.snapshot.modified = stamp.modified;
    TextSource first(text);
    const ScanResult counts = ScanScript(first, m_lines);
    TextSource second(text);
    read.annotations = ReadDirectives(second, counts, m_lines);
    m_lastText = text;
    return read;
}

} // namespace tavrel
