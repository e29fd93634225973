#include "app/textwindow/TextLines.h"

#include "core/ScriptText.h"
#include "platform/InputFile.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <exception>

namespace tavrel {

namespace {

constexpr std::size_t kCursorBlock = 64 * 1024;
constexpr std::size_t kIndexChunk = 2 * 1024 * 1024;

std::size_t find(const char* data, std::size_t from, std::size_t to, char c)
{
    const void* hit = std::memchr(data + from, c, to - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : to;
}

} // namespace

LineCursor::LineCursor(const SharedFile& file, std::int64_t offset)
    : m_file(file), m_buffer(kCursorBlock), m_bufferOffset(offset)
{
}

bool LineCursor::refill()
{
    m_bufferOffset += static_cast<std::int64_t>(m_len);
    m_pos = 0;
    m_len = m_file.readAt(m_bufferOffset, m_buffer.data(), m_buffer.size());
    m_nextLf = find(m_buffer.data(), 0, m_len, '\n');
    m_nextCr = find(m_buffer.data(), 0, m_len, '\r');
    return m_len > 0;
}

bool LineCursor::next(QByteArray* line, qsizetype maxBytes, LineEnd* end)
{
    line->clear();
    if (end)
        *end = LineEnd::None;
    if (m_done)
        return false;
    const char* data = m_buffer.data();
    for (;;) {
        if (m_pos == m_len && !refill()) {
            m_done = true;
            return true;
        }
        data = m_buffer.data();
        if (m_nextLf < m_pos)
            m_nextLf = find(data, m_pos, m_len, '\n');
        if (m_nextCr < m_pos)
            m_nextCr = find(data, m_pos, m_len, '\r');
        const std::size_t stop = std::min(m_nextLf, m_nextCr);
        const qsizetype room = maxBytes - line->size();
        if (room > 0)
            line->append(data + m_pos, std::min<qsizetype>(room, stop - m_pos));
        if (stop == m_len) {
            m_pos = m_len;
            continue;
        }
        m_pos = stop + 1;
        if (data[stop] == '\n') {
            if (end)
                *end = LineEnd::LF;
            return true;
        }
        // A CR: one LF directly after it belongs to the same line end, maybe in the next block.
        if (m_pos == m_len && !refill()) {
            if (end)
                *end = LineEnd::CR;
            return true; // the empty last line follows
        }
        if (m_buffer[m_pos] == '\n') {
            ++m_pos;
            if (end)
                *end = LineEnd::CRLF;
        } else if (end) {
            *end = LineEnd::CR;
        }
        return true;
    }
}

namespace {

// Reads the whole file once and hands what it learnt to report() in steps.
template <typename Report>
void indexFile(const SharedFile& file, const QThread& thread, Report report)
{
    std::vector<char> buffer(kIndexChunk);
    LineIndexState step;
    step.checkpoints.clear();
    Utf8Check utf8;
    std::int64_t offset = 0;
    std::int64_t lineStart = 0;
    std::int64_t lineEnds = 0; // in the whole file so far; a step counts only its own
    QElapsedTimer sinceReport;
    sinceReport.start();
    bool firstReport = true;
    try {
        for (;;) {
            if (thread.isInterruptionRequested())
                return;
            const std::size_t got = file.readAt(offset, buffer.data(), buffer.size());
            const bool atEnd = got < buffer.size();
            std::size_t usable = got;
            // A CR at the end of a chunk waits for the next one, which tells whether an LF
            // follows it.
            if (!atEnd && usable > 0 && buffer[usable - 1] == '\r')
                --usable;
            const char* data = buffer.data();
            utf8.feed(data, usable);
            std::size_t lf = find(data, 0, usable, '\n');
            std::size_t cr = find(data, 0, usable, '\r');
            for (;;) {
                const std::size_t stop = std::min(lf, cr);
                if (stop == usable)
                    break;
                std::size_t next = stop + 1;
                LineEnd kind = LineEnd::LF;
                if (stop == lf) {
                    ++step.lf;
                } else if (next < usable && data[next] == '\n') {
                    ++next;
                    ++step.crlf;
                    kind = LineEnd::CRLF;
                } else {
                    ++step.cr;
                    kind = LineEnd::CR;
                }
                if (step.firstEnd == LineEnd::None)
                    step.firstEnd = kind;
                step.longestLine = std::max(step.longestLine,
                                            offset + static_cast<std::int64_t>(stop) - lineStart);
                lineStart = offset + static_cast<std::int64_t>(next);
                ++step.lineEnds;
                if (++lineEnds % kLinesPerCheckpoint == 0)
                    step.checkpoints.push_back(lineStart);
                if (lf < next)
                    lf = find(data, next, usable, '\n');
                if (cr < next)
                    cr = find(data, next, usable, '\r');
            }
            offset += static_cast<std::int64_t>(usable);
            step.bytesDone = offset;
            step.utf8SoFar = !utf8.failed();
            if (atEnd) {
                step.longestLine = std::max(step.longestLine, offset - lineStart);
                step.utf8SoFar = utf8.validSoFar();
                step.finished = true;
                report(std::move(step));
                return;
            }
            // The first screen needs only the first chunk; later steps come a few times a second.
            if (firstReport || sinceReport.elapsed() >= 50) {
                firstReport = false;
                sinceReport.restart();
                LineIndexState sent = step;
                step.checkpoints.clear();
                step.crlf = step.lf = step.cr = 0;
                step.lineEnds = 0;
                step.firstEnd = LineEnd::None;
                step.longestLine = 0;
                report(std::move(sent));
            }
        }
    } catch (const std::exception& error) {
        step.finished = true;
        step.error = QString::fromLocal8Bit(error.what());
        report(std::move(step));
    }
}

} // namespace

TextLines::TextLines(const std::string& nativePath, QObject* parent)
    : QObject(parent), m_file(std::make_shared<SharedFile>(nativePath))
{
}

TextLines::~TextLines()
{
    if (m_thread) {
        m_thread->requestInterruption();
        m_thread->wait();
        delete m_thread;
    }
}

void TextLines::startIndexing()
{
    if (m_thread)
        return;
    std::shared_ptr<SharedFile> file = m_file;
    m_thread = QThread::create([this, file] {
        indexFile(*file, *QThread::currentThread(), [this](LineIndexState step) {
            // Queued to this object: dropped with it, and it waits for the thread first.
            QMetaObject::invokeMethod(
                this, [this, step = std::move(step)]() mutable { merge(std::move(step)); },
                Qt::QueuedConnection);
        });
    });
    // At the process's own priority: a lower one starves the index on a busy machine, and the
    // event loop keeps its own core on any machine with two.
    m_thread->start();
}

void TextLines::merge(LineIndexState step)
{
    // Steps carry what is new since the last one; the line counts add up.
    m_state.checkpoints.insert(m_state.checkpoints.end(), step.checkpoints.begin(),
                               step.checkpoints.end());
    m_state.lineEnds += step.lineEnds;
    m_state.bytesDone = step.bytesDone;
    m_state.longestLine = std::max(m_state.longestLine, step.longestLine);
    m_state.crlf += step.crlf;
    m_state.lf += step.lf;
    m_state.cr += step.cr;
    if (m_state.firstEnd == LineEnd::None)
        m_state.firstEnd = step.firstEnd;
    m_state.utf8SoFar = step.utf8SoFar;
    m_state.error = step.error;
    m_state.finished = step.finished;
    emit progressed();
    if (m_state.finished)
        emit indexed();
}

std::int64_t TextLines::lineCount() const
{
    return m_state.finished ? m_state.lineEnds + 1 : m_state.lineEnds;
}

const TextCodec& TextLines::encoding() const
{
    if (!m_codec || m_codec->isUtf8() != m_state.utf8SoFar)
        m_codec = TextCodec::forFile(m_state.utf8SoFar);
    return *m_codec;
}

LineEnd TextLines::mainLineEnd() const
{
    const LineIndexState& s = m_state;
    const std::int64_t best = std::max({s.crlf, s.lf, s.cr});
    if (best == 0)
        return LineEnd::CRLF; // as Windows writes text
    const auto countOf = [&s](LineEnd end) {
        return end == LineEnd::CRLF ? s.crlf : end == LineEnd::LF ? s.lf : s.cr;
    };
    // A tie goes to the kind the file starts with.
    if (countOf(s.firstEnd) == best)
        return s.firstEnd;
    return s.crlf == best ? LineEnd::CRLF : s.lf == best ? LineEnd::LF : LineEnd::CR;
}

std::vector<QByteArray> TextLines::readLines(std::int64_t first, std::int64_t count,
                                             qsizetype maxBytes) const
{
    std::vector<QByteArray> lines;
    count = std::min(count, lineCount() - first);
    if (first < 0 || count <= 0)
        return lines;
    const auto checkpoint = static_cast<std::size_t>(first / kLinesPerCheckpoint);
    LineCursor cursor(*m_file, m_state.checkpoints.at(checkpoint));
    QByteArray line;
    std::int64_t number = static_cast<std::int64_t>(checkpoint) * kLinesPerCheckpoint;
    try {
        for (; number < first; ++number) {
            if (!cursor.next(&line, 0))
                return lines;
        }
        while (static_cast<std::int64_t>(lines.size()) < count && cursor.next(&line, maxBytes))
            lines.push_back(line);
    } catch (const std::exception&) {
        // Unreadable now (a file shortened or a disk gone): shown as far as it was read.
    }
    return lines;
}

} // namespace tavrel
