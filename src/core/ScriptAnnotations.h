#pragma once

// The annotations a SQL*Plus script carries for its parameter form, and the reader for them.
//
// Lines (tested on the trimmed line, upper-cased, over the key's length):
//   SPOOL name              the spool file (the last one counts; SPOOL OFF and SPOOL OUT change
//                           nothing); SPO and SPOO are the same command, as SQL*Plus takes
//                           them; a line after one that ends with " -" continues that line's
//                           SQL*Plus command and is none of its own
//   /*#MAP &k name */       the label of parameter k
//   /*#DEF &k value */      the default value of parameter k
//   /*#REM text */          one remark line
// Every "&" followed by digits, anywhere, is a reference to a parameter, its number those
// digits' value (referenceAt); the highest one is the parameter count.

#include "core/ByteSource.h"
#include "core/LineReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The three kinds of annotation line.
enum class AnnotationKind { Map, Def, Rem };

// A kind's opener, as the reader matches it and the writer writes it: "/*#MAP ", "/*#DEF ",
// "/*#REM ".
constexpr std::string_view annotationOpener(AnnotationKind kind)
{
    return kind == AnnotationKind::Map   ? "/*#MAP "
           : kind == AnnotationKind::Def ? "/*#DEF "
                                         : "/*#REM ";
}

// Whether the kind's lines carry a parameter number ("&k"): MAP and DEF do, REM does not.
constexpr bool isNumbered(AnnotationKind kind)
{
    return kind != AnnotationKind::Rem;
}

// More rows than this would make an unusable form; a stray '&100000' is a typo, not a form.
inline constexpr int kMaxParameters = 999;

// A script whose annotations cannot be taken as they stand.
class ScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The spellings SQL*Plus takes for its spool command, any letter case. Each gives two keys,
// tested on the trimmed line, upper-cased, over the key's length: the word and " OFF" is a spool
// end ("SPOOL OFF", 9 characters; "SPO OFFLINE.LST" too), the word and one space a spool start
// ("SPOOL ", 6 characters), whose name is the rest of the line.
inline constexpr std::array<std::string_view, 3> kSpoolWords{"SPOOL", "SPOO", "SPO"};

enum class SpoolLineKind { None, Start, End };

struct SpoolLine
{
    SpoolLineKind kind = SpoolLineKind::None;
    std::string_view name; // of a spool start: the line after the word and its one space
};

// What a trimmed line is to the spool command.
SpoolLine spoolLineOf(std::string_view trimmedLine);
// Whether the line ends with a hyphen after a blank (or is one): SQL*Plus's command goes on in
// the next line.
bool continuesCommand(std::string_view line);

struct ScanResult
{
    int paramCount = 0;
    int remarkCount = 0;
    std::string spoolFile;
    // Where the second pass has to read: from the start of the first name, default or remark
    // line to the end of the last one (byte offsets).
    std::uint64_t annotationsStart = 0;
    std::uint64_t annotationsEnd = 0;
};

struct Annotations
{
    int paramCount() const { return static_cast<int>(paramNames.size()); }

    std::string spoolFile;
    std::vector<std::string> paramNames;    // entry k-1 belongs to parameter k
    std::vector<std::string> paramDefaults; // entry k-1 belongs to parameter k
    std::vector<std::string> remarks;       // in file order
};

// First pass: the parameter count, the remark count and the spool name.
// Throws what the source throws, ScriptError above kMaxParameters.
ScanResult ScanScript(ByteSource& text);
// The same, growing buffer for long lines: a reader that reads the same text again hands the
// same buffer on.
ScanResult ScanScript(ByteSource& text, LineReader::Buffer& buffer);
// The same over text held in memory whole, read where it lies.
ScanResult ScanScript(std::string_view text);

// Second pass: names, defaults and remarks, where the scan found them. A name or default line
// whose number does not convert ends the reading; what was read before it stays. Throws what
// the source throws, or ScriptError for an annotation that points outside the form ("List
// index out of bounds (%d)").
Annotations ReadDirectives(ByteSource& text, const ScanResult& scan);
Annotations ReadDirectives(ByteSource& text, const ScanResult& scan, LineReader::Buffer& buffer);
Annotations ReadDirectives(std::string_view text, const ScanResult& scan);

} // namespace tavrel
