#include "core/ScriptWriter.h"

#include "core/LineReader.h"
#include "core/ScriptAnnotations.h"
#include "core/ScriptText.h"

#include <cstring>

namespace tavrel {

namespace {

constexpr char kCtrlZ = 26;

// Gathers lines into large pieces, so the sink sees few big writes instead of one per line.
class BufferedSink
{
public:
    // The buffer grows with what is written, up to kSize: a small script takes little.
    explicit BufferedSink(ByteSink& out) : m_out(out) {}

    void append(std::string_view text)
    {
        if (m_buffer.size() + text.size() > kSize) {
            flush();
            if (text.size() >= kSize) {
                m_out.write(text.data(), text.size());
                return;
            }
        }
        m_buffer.append(text);
    }

    void flush()
    {
        if (!m_buffer.empty())
            m_out.write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kSize = 1024 * 1024;
    ByteSink& m_out;
    std::string m_buffer;
};

} // namespace

std::string annotationLine(AnnotationKind kind, std::size_t number, std::string_view entry)
{
    const std::string_view opener = annotationOpener(kind);
    std::string line(opener.substr(0, opener.size() - 1)); // "/*#MAP"
    if (isNumbered(kind))
        line += " &" + std::to_string(number);
    line += ' ';
    const std::size_t start = line.size();
    line += entry;
    for (std::size_t i = start; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n' || line[i] == kCtrlZ)
            line[i] = ' ';
    }
    line += " */";
    return line;
}

EntryCheck checkEntry(AnnotationKind kind, std::string_view entry, int paramCount)
{
    const bool remark = kind == AnnotationKind::Rem;
    if (remark ? entry.find("*/") != std::string_view::npos
               : entry.find('*') != std::string_view::npos)
        return {remark ? EntryProblem::CommentEnd : EntryProblem::Star, 0};

    // The reader counts every "&" with digits after it, by the same rule.
    for (std::size_t at = entry.find('&'); at != std::string_view::npos;
         at = entry.find('&', at + 1)) {
        const ParameterReference reference = referenceAt(entry, at);
        if (reference.number > kMaxParameters)
            return {EntryProblem::ReferenceAboveMax, reference.number};
        if (reference.number > paramCount)
            return {EntryProblem::ReferenceAbove, reference.number};
    }
    return {};
}

void WriteDirectives(ByteSource& script, ByteSink& out, const std::vector<std::string>& entries,
                     AnnotationKind kind)
{
    const std::string_view opener = annotationOpener(kind);
    LineReader reader(script);
    BufferedSink sink(out);

    // The block comes first, but its line end is that of the script's first line.
    std::string_view line;
    LineEnd firstEnd = LineEnd::None;
    const bool hasLines = reader.next(line, &firstEnd);
    const std::string_view newLine =
        firstEnd == LineEnd::None ? lineEndText(LineEnd::CRLF) : lineEndText(firstEnd);

    std::size_t number = 0;
    for (const std::string& entry : entries) {
        sink.append(annotationLine(kind, ++number, entry));
        sink.append(newLine);
    }
    // A lone CR written last would join an LF written next into one CR LF line end: an empty
    // LF line that came after a dropped line would vanish at the next read.
    bool loneCrLast = !entries.empty() && newLine == "\r";
    if (hasLines) {
        LineEnd end = firstEnd;
        do {
            if (startsWithKey(trimmed(line), opener))
                continue; // an old line of this kind, wherever it stands
            // Each line keeps its own end, and a last line without one stays without; only an
            // empty LF line right after a lone CR gets CR LF, to stay a line of its own.
            sink.append(line);
            if (end == LineEnd::LF && line.empty() && loneCrLast)
                sink.append("\r\n");
            else if (end != LineEnd::None)
                sink.append(lineEndText(end));
            loneCrLast = end == LineEnd::CR;
        } while (reader.next(line, &end));
    }

    // The Ctrl-Z and everything after it are no part of the text the reader shows, but they
    // are part of the file: copied as they stand.
    if (reader.endedAtCtrlZ()) {
        sink.append(reader.afterText());
        char chunk[64 * 1024];
        while (const std::size_t got = script.read(chunk, sizeof chunk))
            sink.append(std::string_view(chunk, got));
    }
    sink.flush();
}

} // namespace tavrel
