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
    std::optional<InputFile> file(std::in_place, path);
    const FileStamp stamp = file->openedStamp();
    if (stamp.size > kWholeScriptLimit) {
        file.reset();
        ScriptRead read;
        read.snapshot = takeSnapshot(path);
        read.annotations = ReadDirectives(path);
        return read;
    }
    // One more byte than the file has: a read that stops short of it at the size the open found
    // has met the end, without a further read to say so. A file that grows meanwhile grows the
    // buffer and is read to its new end.
    const std::size_t wanted = static_cast<std::size_t>(stamp.size) + 1;
    if (m_capacity < wanted) {
        m_capacity = std::max(wanted, m_capacity * 2);
        m_bytes = std::make_unique_for_overwrite<char[]>(m_capacity);
    }
    std::size_t size = 0;
    for (;;) {
        if (size == m_capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(m_capacity * 2);
            std::copy(m_bytes.get(), m_bytes.get() + size, larger.get());
            m_bytes = std::move(larger);
            m_capacity *= 2;
        }
        const std::size_t room = m_capacity - size;
        const std::size_t got = file->read(m_bytes.get() + size, room);
        size += got;
        if (got == 0 || (got < room && size == stamp.size))
            break;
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
    return read;
}

} // namespace tavrel
