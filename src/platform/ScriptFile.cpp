#include "platform/ScriptFile.h"

#include "platform/InputFile.h"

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
    const std::int64_t modified = file.stamp().modified;
    SnapshotSource source(file);
    source.readToEnd();
    ScriptSnapshot snapshot = source.snapshot();
    snapshot.modified = modified;
    return snapshot;
}

} // namespace tavrel
