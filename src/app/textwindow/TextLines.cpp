/*
 * Reads lines anywhere in a file through a sparse index that is built in steps. LineIndexer turns
 * the line ends of one pass into per-step counts and checkpoints, and TextLines::addStep merges
 * those steps, in pass order, into m_state. readLines starts at the checkpoint at or before the
 * wanted line and skips forward with readLinesFrom. It reads from the in-memory buffer when one is
 * set and from the file otherwise.
 */
#include "app/textwindow/TextLines.h"

#include "core/LineReader.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace tavrel {

std::size_t FileBytes::read(char* buffer, std::size_t size)
{
    const std::size_t got = m_file.readAt(m_offset, buffer, size);
    m_offset += static_cast<std::int64_t>(got);
    return got;
}

MemoryBytes::MemoryBytes(QByteArrayView bytes, std::int64_t offset)
    : m_bytes(bytes), m_position(std::min(bytes.size(), static_cast<qsizetype>(offset)))
{
}

std::size_t MemoryBytes::read(char* buffer, std::size_t size)
{
    const auto got = std::min(static_cast<qsizetype>(size), m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, static_cast<std::size_t>(got));
    m_position += got;
    return static_cast<std::size_t>(got);
}

void readLinesFrom(ByteSource& bytes, std::int64_t skip, std::int64_t count, qsizetype maxBytes,
                   std::vector<QByteArray>& lines)
{
    // count becomes a target size for lines, so up to count lines are added after any that it
    // already holds.
    count += static_cast<std::int64_t>(lines.size());
    LineReader reader(bytes, 64 * 1024);
    reader.keepCtrlZ();
    reader.setLineLimit(static_cast<std::size_t>(std::max<qsizetype>(0, maxBytes)));
    std::string_view line;
    // LF here stands for being at the start of a line, which is what the check after the loop
    // looks at.
    LineEnd end = LineEnd::LF; // at the start of a line
    for (; skip > 0; --skip) {
        if (!reader.next(line, &end))
            return;
    }
    while (static_cast<std::int64_t>(lines.size()) < count && reader.next(line, &end))
        lines.emplace_back(line.data(), static_cast<qsizetype>(line.size()));
    // Here the last line read had a line end, so one more empty line follows it. For example,
    // "a\n" gives "a" with LF, the reader then has no more, and an empty second line is added;
    // lineCount() also counts 2 once finished.
    if (static_cast<std::int64_t>(lines.size()) < count && end != LineEnd::None)
        lines.emplace_back();
}

void LineEndCounts::add(LineEnd end)
{
    // None, the end of a last line that has no line end, is counted nowhere and leaves first
    // unset.
    switch (end) {
    case LineEnd::CRLF:
        ++crlf;
        break;
    case LineEnd::LF:
        ++lf;
        break;
    case LineEnd::CR:
        ++cr;
        break;
    case LineEnd::None:
        return;
    }
    if (first == LineEnd::None)
        first = end;
}

void LineEndCounts::add(const LineEndCounts& other)
{
    crlf += other.crlf;
    lf += other.lf;
    cr += other.cr;
    if (first == LineEnd::None)
        first = other.first;
}

LineEnd LineEndCounts::main() const
{
    // Example: with crlf 2, lf 5, cr 5 and first CR, the result is CR. With first CRLF, the LF/CR
    // tie goes to LF by the order below.
    const std::int64_t best = std::max({crlf, lf, cr});
    if (best == 0)
        return LineEnd::CRLF;
    const auto countOf = [this](LineEnd end) {
        return end == LineEnd::CRLF ? crlf : end == LineEnd::LF ? lf : cr;
    };
    if (countOf(first) == best)
        return first;
    return crlf == best ? LineEnd::CRLF : lf == best ? LineEnd::LF : LineEnd::CR;
}

LineIndexState LineIndexer::takeStep(bool utf8SoFar)
{
    LineIndexState step = std::move(m_step);
    step.bytesDone = m_lineStart;
    step.utf8SoFar = utf8SoFar;
    m_step = LineIndexState{};
    // A default LineIndexState starts with checkpoint 0. It is cleared here so that each step adds
    // only new checkpoints, and TextLines' own state supplies the 0 once.
    m_step.checkpoints.clear();
    return step;
}

LineIndexState LineIndexer::finish(std::int64_t textLength, bool utf8)
{
    // The unended last line runs from the last line start to the end of the text. Its length
    // counts toward longestLine, and bytesDone becomes the whole length.
    m_step.longestLine = std::max(m_step.longestLine, textLength - m_lineStart);
    m_lineStart = textLength;
    LineIndexState step = takeStep(utf8);
    step.finished = true;
    return step;
}

TextLines::TextLines(const std::string& nativePath, QObject* parent)
    : QObject(parent), m_file(std::make_shared<SharedFile>(nativePath))
{
}

TextLines::~TextLines() = default;

void TextLines::addStep(LineIndexState step)
{
    m_state.checkpoints.insert(m_state.checkpoints.end(), step.checkpoints.begin(),
                               step.checkpoints.end());
    m_state.lineEnds += step.lineEnds;
    m_state.bytesDone = step.bytesDone;
    m_state.longestLine = std::max(m_state.longestLine, step.longestLine);
    m_state.ends.add(step.ends);
    m_state.utf8SoFar = step.utf8SoFar;
    m_state.error = step.error;
    m_state.finished = step.finished;
    emit progressed();
    if (m_state.finished)
        emit indexed();
}

std::int64_t TextLines::lineCount() const
{
    // Once finished, the text after the last line end is a line too, even when it is empty. Before
    // that, only lines with an end are known.
    return m_state.finished ? m_state.lineEnds + 1 : m_state.lineEnds;
}

const TextCodec& TextLines::encoding() const
{
    if (!m_codec || m_codec->isUtf8() != m_state.utf8SoFar)
        m_codec = TextCodec::forFile(m_state.utf8SoFar);
    return *m_codec;
}

std::vector<QByteArray> TextLines::readLines(std::int64_t first, std::int64_t count,
                                             qsizetype maxBytes) const
{
    std::vector<QByteArray> lines;
    count = std::min(count, lineCount() - first);
    if (first < 0 || count <= 0)
        return lines;
    const auto checkpoint = static_cast<std::size_t>(first / kLinesPerCheckpoint);
    const std::int64_t offset = m_state.checkpoints.at(checkpoint);
    const std::int64_t skip = first - static_cast<std::int64_t>(checkpoint) * kLinesPerCheckpoint;
    try {
        if (m_bytes) {
            // Only the part read so far, whose lines the index knows.
            MemoryBytes bytes(QByteArrayView(*m_bytes).first(std::min(
                                  m_bytes->size(), static_cast<qsizetype>(m_state.bytesDone))),
                              offset);
            readLinesFrom(bytes, skip, count, maxBytes, lines);
        } else {
            FileBytes bytes(*m_file, offset);
            readLinesFrom(bytes, skip, count, maxBytes, lines);
        }
    } catch (const std::exception&) {
        // Unreadable now (a file shortened or a disk gone): shown as far as it was read.
    }
    return lines;
}

} // namespace tavrel
