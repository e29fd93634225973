#pragma once

// Rewriting the annotations of one kind: a new block of lines at the top, then the script as it
// was, without its old lines of that kind. The text streams through; memory grows with the
// longest line, not with the script.

#include "core/ByteSink.h"
#include "core/ByteSource.h"
#include "core/ScriptAnnotations.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One annotation line without its line end: '/*#MAP &1 Owner */' (a numbered kind, here
// number 1) or '/*#REM Run as DBA */'. Line breaks and Ctrl-Z inside an entry become blanks:
// written as they are, they would split the line, or end the script at the next read and lose
// the rest of it.
std::string annotationLine(AnnotationKind kind, std::size_t number, std::string_view entry);

// Why an entry would not read back as it was stored.
enum class EntryProblem {
    None,
    Star,              // a name or default with "*": the reader cuts it there
    CommentEnd,        // a remark with "*/": the comment would end early, the rest run as SQL
    ReferenceAbove,    // an "&k" above the script's parameter count: it would add rows
    ReferenceAboveMax, // an "&k" above kMaxParameters: the script could no longer be opened
};

struct EntryCheck
{
    EntryProblem problem = EntryProblem::None;
    std::int64_t reference = 0; // the "&k" at fault
};

// Checks one entry of a kind for a script with paramCount parameters.
EntryCheck checkEntry(AnnotationKind kind, std::string_view entry, int paramCount);

// Writes the new text of script to out, with a new block of the kind's lines (numbered for MAP
// and DEF); the old lines of that kind are those whose trimmed, upper-cased text starts with
// the kind's opener ("/*#", the kind and a space). The new block's lines end as the script's first
// line does (CR LF when the script has none); every line copied keeps its own line end, or none for
// a last line without one. A Ctrl-Z ends the text the reader sees, but it and every byte after it
// are copied unchanged. Throws what the source or the sink throw.
void WriteDirectives(ByteSource& script, ByteSink& out, const std::vector<std::string>& entries,
                     AnnotationKind kind);

} // namespace tavrel
