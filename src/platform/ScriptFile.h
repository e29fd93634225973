#pragma once

// The reads of a script named by its path: the core's readers on the script's file.

#include "core/LineReader.h"
#include "core/ScriptAnnotations.h"
#include "core/ScriptSnapshot.h"
#include "platform/FileError.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// The scan of the file at path. Throws FileError when the file cannot be read, ScriptError above
// kMaxParameters.
ScanResult ScanScript(const std::string& path);

// Both passes over the file at path. Throws FileError, or ScriptError for an annotation that
// points outside the form.
Annotations ReadDirectives(const std::string& path);

// The snapshot of the whole file at path, with its last write. Throws FileError.
ScriptSnapshot takeSnapshot(const std::string& path);

// What takeSnapshot and ReadDirectives give for one script, from the same bytes.
struct ScriptRead
{
    ScriptSnapshot snapshot;
    Annotations annotations;
};

// Reads script after script, each with one open and one pass over the file into a buffer kept
// from one script to the next; the snapshot (with the encoding check) and both passes of the
// reader run over that buffer. Over many small scripts the opens and the buffers, not the
// reading, would otherwise take most of the time. A script larger than kWholeScriptLimit is
// read in passes over the file as the functions above read it, its memory bounded by its
// longest line. Either way only a regular file is read (a named pipe is never waited for), and
// only as far as the size its first open found, so that a file that grows meanwhile still ends.
class ScriptReader
{
public:
    static constexpr std::size_t kWholeScriptLimit = 64 * 1024 * 1024;

    ScriptReader();
    ~ScriptReader();
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    // Throws as takeSnapshot and ReadDirectives do.
    ScriptRead read(const std::string& path);
    // The bytes of the script last read, valid until the next read; nothing for one read in
    // passes, or when the read failed.
    std::optional<std::string_view> lastText() const { return m_lastText; }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
    std::optional<std::string_view> m_lastText;
};

} // namespace tavrel
