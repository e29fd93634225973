#pragma once

// Rewriting the annotations of one kind: a new block of lines at the top, then the script as it
// was, without its old lines of that kind. The text streams through; memory grows with the
// longest line, not with the script.

#include "ByteSink.h"
#include "ByteSource.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One annotation line without its line end: '/*#MAP &1 Owner */' (numbered) or
// '/*#REM Run as DBA */'. Line breaks and Ctrl-Z inside an entry become blanks: written as they
// are, they would split the line, or end the script at the next read and lose the rest of it.
std::string annotationLine(std::string_view kind, bool numbered, std::size_t number,
                           std::string_view entry);

// Writes the new text of script to out. kind is "MAP", "DEF" or "REM" (any letter case); the
// old lines of that kind are those whose trimmed, upper-cased text starts with "/*#", the kind
// and a space. Every line written ends as the script's first line does (CR LF when the script
// has no line end at all), so a Unix script stays a Unix script. Nothing after a Ctrl-Z is
// copied. Throws what the source or the sink throw.
void WriteDirectives(ByteSource& script, ByteSink& out, const std::vector<std::string>& entries,
                     std::string_view kind, bool numbered);

} // namespace tavrel
