#include "app/textwindow/TextLoad.h"

#include "app/textwindow/TextLines.h"
#include "core/LineReader.h"
#include "core/ScriptText.h"
#include "platform/SharedFile.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

namespace tavrel {

namespace {

// A file is read in chunks of this size; the index holds a line of a file it only shows up to
// kIndexedLineLimit, as it needs the line's length, not its bytes.
constexpr std::size_t kFileChunk = 2 * 1024 * 1024;
constexpr std::size_t kIndexedLineLimit = 64 * 1024;

// A file read whole into one buffer as a splitter reads it: each read takes the next piece of
// the file into the buffer and hands it on. The buffer never moves, and what has been read of it
// is never written again, so other threads may read that part.
class WholeFile : public ByteSource
{
public:
    explicit WholeFile(const SharedFile& file)
        : m_file(file), m_bytes(std::make_shared<QByteArray>(
                            static_cast<qsizetype>(file.fingerprint().size), Qt::Uninitialized)),
          m_data(m_bytes->data())
    {
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const auto room = static_cast<std::size_t>(m_bytes->size()) - m_filled;
        const std::size_t got = m_file.readAt(static_cast<std::int64_t>(m_filled),
                                              m_data + m_filled, std::min(size, room));
        std::memcpy(buffer, m_data + m_filled, got);
        m_filled += got;
        return got;
    }
    std::shared_ptr<const QByteArray> bytes() const { return m_bytes; }

private:
    const SharedFile& m_file;
    std::shared_ptr<QByteArray> m_bytes;
    char* m_data;
    std::size_t m_filled = 0;
};

// The bytes of a pass, looked at on their way to the splitter: checked as UTF-8, and before
// each read a moment for the pass to report or to stop (beforeRead returning false).
class PassBytes : public ByteSource
{
public:
    PassBytes(ByteSource& bytes, std::function<bool()> beforeRead = {})
        : m_bytes(bytes), m_beforeRead(std::move(beforeRead))
    {
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        if (m_beforeRead && !m_beforeRead())
            return 0;
        const std::size_t got = m_bytes.read(buffer, size);
        m_utf8.feed(buffer, got);
        m_total += static_cast<std::int64_t>(got);
        return got;
    }
    std::int64_t total() const { return m_total; }
    bool utf8SoFar() const { return !m_utf8.failed(); }
    bool utf8() const { return m_utf8.validSoFar(); }

private:
    ByteSource& m_bytes;
    std::function<bool()> m_beforeRead;
    Utf8Check m_utf8;
    std::int64_t m_total = 0;
};

// The editor's text as the pass hands over the lines: each line end as one "\n", the ends noted,
// so that saving gives them back.
class EditorLines
{
public:
    explicit EditorLines(qsizetype size) { m_bytes.reserve(size); }

    void add(std::string_view line, LineEnd end)
    {
        m_bytes.append(line.data(), static_cast<qsizetype>(line.size()));
        if (end != LineEnd::None) {
            m_bytes.append('\n');
            m_ends.push_back(end);
        }
    }

    LoadedText finish(bool utf8, LineEnd mainEnd)
    {
        LoadedText loaded;
        loaded.encoding = TextCodec::forFile(utf8);
        loaded.text = loaded.encoding.decode(m_bytes);
        // Kept only when the bytes come back the same; one byte, one character always does. A
        // line end is the same byte in each of the encodings.
        if (loaded.encoding.encode(loaded.text) != m_bytes) {
            loaded.encoding = TextCodec::latin1();
            loaded.text = QString::fromLatin1(m_bytes);
        }
        m_bytes = QByteArray();
        loaded.mainEnd = mainEnd;
        for (std::size_t line = 0; line < m_ends.size(); ++line) {
            if (m_ends[line] != mainEnd)
                loaded.otherEnds.emplace_back(static_cast<int>(line), m_ends[line]);
        }
        return loaded;
    }

private:
    QByteArray m_bytes;
    std::vector<LineEnd> m_ends;
};

// The one split of the text into lines: each line goes to the index and, with editor, into the
// editor's text.
void splitOnce(PassBytes& bytes, std::size_t chunk, LineIndexer& index, EditorLines* editor)
{
    LineReader reader(bytes, chunk);
    reader.keepCtrlZ();
    if (!editor)
        reader.setLineLimit(kIndexedLineLimit);
    std::string_view line;
    LineEnd end;
    std::int64_t start = 0;
    while (reader.next(line, &end)) {
        const auto next = static_cast<std::int64_t>(reader.offset());
        index.add(next - start - static_cast<std::int64_t>(lineEndText(end).size()), end, next);
        if (editor)
            editor->add(line, end);
        start = next;
    }
}

} // namespace

LoadedText TextLoad::readNow(const SharedFile& file)
{
    WholeFile whole(file);
    PassBytes bytes(whole);
    LineIndexer index;
    EditorLines editor(whole.bytes()->size());
    splitOnce(bytes, kFileChunk, index, &editor);
    return editor.finish(bytes.utf8(), index.ends().main());
}

TextLoad::TextLoad(TextLines* lines, QObject* parent) : QObject(parent), m_lines(lines) {}

TextLoad::~TextLoad()
{
    if (m_thread) {
        m_thread->requestInterruption();
        m_thread->wait();
        delete m_thread;
    }
}

void TextLoad::start(bool forEditing)
{
    if (m_thread)
        return;
    m_preparing = forEditing;
    std::shared_ptr<const SharedFile> file = m_lines->file();
    m_thread = QThread::create([this, file, forEditing] { run(*file, forEditing); });
    // At the process's own priority: a lower one starves the index on a busy machine, and the
    // event loop keeps its own core on any machine with two.
    m_thread->start();
}

void TextLoad::run(const SharedFile& file, bool forEditing)
{
    // What the thread hands over goes through the event loop, queued to this object: dropped
    // with it, and it waits for the thread first.
    const auto post = [this](auto&& work) {
        QMetaObject::invokeMethod(this, std::forward<decltype(work)>(work), Qt::QueuedConnection);
    };
    const QThread& self = *QThread::currentThread();
    // A file to edit is read whole into one buffer, a piece at a time as the splitter asks for
    // it: the view reads the lines the index already knows from there.
    std::shared_ptr<WholeFile> whole;
    QString failure;
    if (forEditing) {
        try {
            whole = std::make_shared<WholeFile>(file);
            post([this, bytes = whole->bytes()] { m_lines->useBytes(bytes); });
        } catch (const std::exception& error) {
            // Shown all the same, from the file.
            failure = QString::fromLocal8Bit(error.what());
        }
    }

    LineIndexer index;
    std::optional<FileBytes> disk;
    ByteSource& source = whole ? static_cast<ByteSource&>(*whole) : disk.emplace(file, 0);
    // The first screen needs only the first read; later steps come a few times a second.
    QElapsedTimer sinceStep;
    sinceStep.start();
    bool firstStep = true;
    const PassBytes* pass = nullptr;
    PassBytes bytes(source, [&] {
        if (self.isInterruptionRequested())
            return false;
        if (pass && pass->total() > 0 && (firstStep || sinceStep.elapsed() >= 50)) {
            firstStep = false;
            sinceStep.restart();
            post([this, step = index.takeStep(pass->utf8SoFar())]() mutable {
                m_lines->addStep(std::move(step));
            });
        }
        return true;
    });
    pass = &bytes;

    EditorLines editor(whole ? whole->bytes()->size() : 0);
    LineIndexState last;
    try {
        splitOnce(bytes, kFileChunk, index, whole ? &editor : nullptr);
        last = index.finish(bytes.total(), bytes.utf8());
    } catch (const std::exception& error) {
        last = index.takeStep(bytes.utf8SoFar());
        last.finished = true;
        last.error = QString::fromLocal8Bit(error.what());
    }
    if (self.isInterruptionRequested())
        return;
    const bool indexed = last.error.isEmpty();
    post([this, last = std::move(last)]() mutable { m_lines->addStep(std::move(last)); });

    std::shared_ptr<LoadedText> text;
    if (whole && indexed) {
        try {
            text = std::make_shared<LoadedText>(editor.finish(bytes.utf8(), index.ends().main()));
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }
    post([this, text, failure] {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        if (!m_preparing)
            return;
        m_preparing = false;
        if (text) {
            m_text = std::make_unique<LoadedText>(std::move(*text));
            emit textReady();
        } else {
            emit textFailed(failure);
        }
    });
}

} // namespace tavrel
