/*
 * Finds the next occurrence of a needle in a text file of any size, on a worker thread. It walks
 * the checkpoints in groups of kLinesPerCheckpoint lines, starting from the start line's group, in
 * either direction, and wraps round to the start line's other side. A Prefilter rejects whole
 * groups and single lines from their raw bytes, so only lines that may match are decoded and
 * searched as text. TextSearch runs one search at a time: start() cancels the previous one, and a
 * generation number drops progress and results queued by a cancelled search.
 */
#include "app/textwindow/TextSearch.h"

#include "app/textwindow/TextLines.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

namespace tavrel {

namespace {

// Lines longer than this are searched in their first part only.
constexpr qsizetype kLongestSearchedLine = 16 * 1024 * 1024;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Tells cheaply whether a line can hold a match, before it is decoded. Exact bytes when the
// needle has an exact form in the file's encoding; for a case-blind ASCII needle, its letters
// in either case; otherwise every line is decoded.
class Prefilter
{
public:
    Prefilter(const SearchRequest& request)
    {
        const bool ascii = std::all_of(request.needle.begin(), request.needle.end(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        // When the encoding cannot store a case-sensitive needle, the mode becomes Nothing and
        // every line is rejected.
        if (request.caseSensitivity == Qt::CaseSensitive) {
            const std::optional<QByteArray> bytes = request.encoding.encode(request.needle);
            m_bytes = bytes.value_or(QByteArray());
            m_mode = bytes ? Mode::Exact : Mode::Nothing;
        } else if (ascii) {
            m_bytes = request.needle.toLatin1();
            for (char& c : m_bytes)
                c = lowerAscii(c);
            m_mode = Mode::AsciiNoCase;
        }
    }

    // Whether a stretch of the file (many lines at once) can hold a match.
    bool mayMatchBlock(QByteArray block) const
    {
        switch (m_mode) {
        case Mode::Everything:
            return true;
        case Mode::Nothing:
            return false;
        case Mode::Exact:
            return block.contains(m_bytes);
        case Mode::AsciiNoCase:
            break;
        }
        for (char& c : block)
            c = lowerAscii(c);
        return block.contains(m_bytes);
    }

    bool mayMatch(const QByteArray& line) const
    {
        switch (m_mode) {
        case Mode::Everything:
            return true;
        case Mode::Nothing:
            return false;
        case Mode::Exact:
            return line.contains(m_bytes);
        case Mode::AsciiNoCase:
            break;
        }
        // m_bytes is never empty here: search() returns before making a Prefilter for an empty
        // needle, and an all-ASCII needle gives one byte per character.
        const char first = m_bytes.at(0);
        const char upper =
            first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
        const char* data = line.constData();
        const qsizetype n = m_bytes.size();
        // Each position whose byte equals the first needle byte in either case is checked onward
        // against the lowered needle. For example, "Ab" is kept as "ab"; in "xAB", i = 1 matches
        // 'A', then 'B' lowers to 'b' and k reaches 2. The bound i + n <= size keeps every
        // compared byte inside the line.
        for (qsizetype i = 0; i + n <= line.size(); ++i) {
            if (data[i] != first && data[i] != upper)
                continue;
            qsizetype k = 1;
            while (k < n && lowerAscii(data[i + k]) == m_bytes.at(k))
                ++k;
            if (k == n)
                return true;
        }
        return false;
    }

private:
    enum class Mode { Everything, Nothing, Exact, AsciiNoCase };
    Mode m_mode = Mode::Everything;
    QByteArray m_bytes;
};

std::vector<QByteArray> readGroup(const SharedFile& file, const std::vector<std::int64_t>& marks,
                                  std::size_t group, std::int64_t lineCount)
{
    std::vector<QByteArray> lines;
    const std::int64_t first = static_cast<std::int64_t>(group) * kLinesPerCheckpoint;
    const std::int64_t count = std::min(kLinesPerCheckpoint, lineCount - first);
    FileBytes bytes(file, marks.at(group));
    readLinesFrom(bytes, 0, count, kLongestSearchedLine, lines);
    return lines;
}

SearchResult search(const SharedFile& file, const std::vector<std::int64_t>& marks,
                    std::int64_t lineCount, const SearchRequest& request, const QThread& thread,
                    const std::function<void(int)>& progress)
{
    SearchResult result;
    if (request.needle.isEmpty() || lineCount <= 0)
        return result;
    const Prefilter prefilter(request);
    // The group count is ceil(lineCount / 128), limited to the number of checkpoints: 300 lines
    // give 3.
    const auto groups = static_cast<std::int64_t>(std::min<std::size_t>(
        marks.size(),
        static_cast<std::size_t>((lineCount + kLinesPerCheckpoint - 1) / kLinesPerCheckpoint)));
    const std::int64_t startLine = std::clamp<std::int64_t>(request.line, 0, lineCount - 1);
    const std::int64_t startGroup = startLine / kLinesPerCheckpoint;

    // Every group once from the start on in the direction of the search, then the start group
    // again for what lies on the other side of the start.
    for (std::int64_t step = 0; step <= groups; ++step) {
        if (thread.isInterruptionRequested())
            return result;
        // wrapped turns true once the walk passes the end of the text (forward) or its beginning
        // (backward). Example: going forward with 5 groups from group 3, steps 0 and 1 visit
        // groups 3 and 4, and step 2 reaches group 0 because 2 >= 5 - 3.
        const bool wrapped = request.backward ? step > startGroup : step >= groups - startGroup;
        // The double modulo keeps the index within 0..groups-1 when startGroup - step is negative,
        // since C++ % keeps the dividend's sign. Step groups lands on startGroup again.
        const std::int64_t group = request.backward
                                       ? ((startGroup - step) % groups + groups) % groups
                                       : (startGroup + step) % groups;
        if (step % 256 == 0)
            progress(static_cast<int>(step * 100 / (groups + 1)));
        // Most groups hold no match: their bytes are looked at in one piece first.
        if (static_cast<std::size_t>(group) + 1 < marks.size()) {
            // Only a group with a following checkpoint has a known byte span. The last group, and
            // any span over 1 MiB, goes straight to reading lines.
            const std::int64_t from = marks[static_cast<std::size_t>(group)];
            const std::int64_t to = marks[static_cast<std::size_t>(group) + 1];
            if (to - from <= 1024 * 1024) {
                QByteArray raw(static_cast<qsizetype>(to - from), Qt::Uninitialized);
                raw.resize(static_cast<qsizetype>(
                    file.readAt(from, raw.data(), static_cast<std::size_t>(raw.size()))));
                if (!prefilter.mayMatchBlock(std::move(raw)))
                    continue;
            }
        }
        const std::vector<QByteArray> lines =
            readGroup(file, marks, static_cast<std::size_t>(group), lineCount);
        const auto n = static_cast<std::int64_t>(lines.size());
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t index = request.backward ? n - 1 - k : k;
            const std::int64_t number = group * kLinesPerCheckpoint + index;
            const QByteArray& bytes = lines[static_cast<std::size_t>(index)];
            // Only one side of the start line is searched on each pass.
            const bool before = request.backward ? number > startLine : number < startLine;
            const bool isStart = number == startLine;
            // The first visit of the start group skips the lines on the far side of the start
            // line. The last visit (step == groups) takes only those lines plus the start line.
            if (step == 0 && before)
                continue;
            if (step == groups && !before && !isStart)
                continue;
            if (!prefilter.mayMatch(bytes))
                continue;
            const QString text = request.encoding.decode(bytes);
            qsizetype at = -1;
            if (request.backward) {
                // On the first pass backward, only matches starting before the column count, and
                // there are none when the column is 0.
                if (isStart && step == 0) {
                    if (request.column > 0)
                        at = text.lastIndexOf(request.needle, request.column - 1,
                                              request.caseSensitivity);
                } else if (!isStart || step == groups) {
                    at = text.lastIndexOf(request.needle, text.size(), request.caseSensitivity);
                    if (isStart && at < request.column)
                        at = -1;
                }
            } else {
                if (isStart && step == 0) {
                    // Going forward, a match starting exactly at the column is found on the first
                    // pass. The final pass keeps only matches that start before the column.
                    at = text.indexOf(request.needle, request.column, request.caseSensitivity);
                } else {
                    at = text.indexOf(request.needle, 0, request.caseSensitivity);
                    if (isStart && at >= request.column)
                        at = -1;
                }
            }
            if (at >= 0) {
                result.found = true;
                result.wrapped = wrapped || (step == groups);
                result.line = number;
                result.column = at;
                result.length = request.needle.size();
                return result;
            }
        }
    }
    return result;
}

} // namespace

TextSearch::TextSearch(QObject* parent) : QObject(parent) {}

TextSearch::~TextSearch()
{
    cancel();
}

void TextSearch::cancel()
{
    // The generation is bumped first, so progress and results already queued by a running search
    // are dropped when they arrive.
    ++m_generation;
    if (!m_thread)
        return;
    m_thread->requestInterruption();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void TextSearch::start(std::shared_ptr<const SharedFile> file,
                       std::vector<std::int64_t> checkpoints, std::int64_t lineCount,
                       SearchRequest request)
{
    cancel();
    const int generation = m_generation;
    m_thread = QThread::create([this, file, checkpoints = std::move(checkpoints), lineCount,
                                request = std::move(request), generation] {
        QThread& self = *QThread::currentThread();
        SearchResult result;
        try {
            result = search(*file, checkpoints, lineCount, request, self, [&](int percent) {
                QMetaObject::invokeMethod(
                    this,
                    [this, percent, generation] {
                        if (generation == m_generation)
                            emit progressed(percent);
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception& error) {
            result.error = QString::fromLocal8Bit(error.what());
        }
        // A cancelled search posts nothing, because cancel() waits for the thread and deletes it
        // itself.
        if (self.isInterruptionRequested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, result, generation] {
                if (generation != m_generation)
                    return;
                // Posting this is the thread's last act, so wait() returns as soon as the lambda
                // returns.
                m_thread->wait();
                delete m_thread;
                m_thread = nullptr;
                m_result = result;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    m_thread->start(QThread::LowPriority);
}

} // namespace tavrel
