#pragma once

// The lines of a file of any size, read where they are needed: a sparse index of line starts,
// built in steps while the file is read (TextLoad), and reads of a few lines at any place in the
// file, or in its bytes while they are in memory.

#include "app/textwindow/TextEncodingChoice.h"
#include "core/ByteSource.h"
#include "core/LineEnd.h"
#include "platform/SharedFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// Every kLinesPerCheckpoint-th line start is kept: a read of any line passes over at most that
// many lines, and the index of a 1 GB file fits in a megabyte.
inline constexpr std::int64_t kLinesPerCheckpoint = 128;

// A file's bytes from an offset on, as a line reader takes them.
class FileBytes : public ByteSource
{
public:
    FileBytes(const SharedFile& file, std::int64_t offset) : m_file(file), m_offset(offset) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    const SharedFile& m_file;
    std::int64_t m_offset;
};

// The same for bytes in memory.
class MemoryBytes : public ByteSource
{
public:
    MemoryBytes(QByteArrayView bytes, std::int64_t offset);
    std::size_t read(char* buffer, std::size_t size) override;

private:
    QByteArrayView m_bytes;
    qsizetype m_position;
};

// The lines of a text as the text window sees them, through the system's line splitter: CR LF,
// LF and a CR alone each end a line, a Ctrl-Z is text, and the text after the last line end is
// the last line, also when it is empty. After skip lines, up to count lines onto lines, each cut
// at maxBytes (the rest is passed over, never held).
void readLinesFrom(ByteSource& bytes, std::int64_t skip, std::int64_t count, qsizetype maxBytes,
                   std::vector<QByteArray>& lines);

// How many lines end in each way, and the way of the first one.
struct LineEndCounts
{
    std::int64_t crlf = 0, lf = 0, cr = 0;
    LineEnd first = LineEnd::None;

    void add(LineEnd end);
    void add(const LineEndCounts& other);
    // The line end most lines have, a tie going to the one the file starts with; CR LF, as
    // Windows writes text, for a file without any.
    LineEnd main() const;
};

// What the index knows of a file.
struct LineIndexState
{
    std::vector<std::int64_t> checkpoints{0};
    std::int64_t lineEnds = 0;
    std::int64_t bytesDone = 0;
    std::int64_t longestLine = 0; // bytes
    LineEndCounts ends;
    bool utf8SoFar = true;
    bool finished = false;
    QString error;
};

// Builds the index from the lines of one pass over a file, in steps: each step holds what is
// new since the one before, so that the steps add up.
class LineIndexer
{
public:
    LineIndexer() { m_step.checkpoints.clear(); }
    // A line of length bytes and its end; the next line starts at nextStart.
    void add(std::int64_t length, LineEnd end, std::int64_t nextStart)
    {
        if (end == LineEnd::None)
            return; // the last line: counted once the index is finished
        m_step.ends.add(end);
        m_total.add(end);
        if (length > m_step.longestLine)
            m_step.longestLine = length;
        ++m_step.lineEnds;
        if (++m_lineEnds % kLinesPerCheckpoint == 0)
            m_step.checkpoints.push_back(nextStart);
        m_lineStart = nextStart;
    }
    // The step so far, the bytes before lineStart() done; finished with the length of the
    // whole text.
    LineIndexState takeStep(bool utf8SoFar);
    LineIndexState finish(std::int64_t textLength, bool utf8);
    std::int64_t lineStart() const { return m_lineStart; }
    // The line ends of the whole pass so far.
    const LineEndCounts& ends() const { return m_total; }

private:
    LineIndexState m_step;
    LineEndCounts m_total;
    std::int64_t m_lineEnds = 0;
    std::int64_t m_lineStart = 0;
};

class TextLines : public QObject
{
    Q_OBJECT

public:
    // Opens the file that the bytes name for the system; throws FileError.
    explicit TextLines(const std::string& nativePath, QObject* parent = nullptr);
    ~TextLines() override;

    std::shared_ptr<const SharedFile> file() const { return m_file; }
    const FileFingerprint& fingerprint() const { return m_file->fingerprint(); }
    std::int64_t fileSize() const { return m_file->fingerprint().size; }
    const LineIndexState& state() const { return m_state; }
    bool isIndexed() const { return m_state.finished; }
    // The lines known so far: all lines once indexed, before that the complete ones.
    std::int64_t lineCount() const;
    // The encoding: decided for good once the whole file is indexed.
    const TextCodec& encoding() const;

    // A step of the index (LineIndexer); progressed() and, for the last one, indexed() tell.
    void addStep(LineIndexState step);
    // The buffer the file is read whole into, as far as the index has got: lines are read from
    // there, not from the file, until releaseBytes().
    void useBytes(std::shared_ptr<const QByteArray> bytes) { m_bytes = std::move(bytes); }
    void releaseBytes() { m_bytes.reset(); }

    // Up to count lines from line first on, each cut at maxBytes.
    std::vector<QByteArray> readLines(std::int64_t first, std::int64_t count,
                                      qsizetype maxBytes) const;

signals:
    void progressed();
    void indexed();

private:
    std::shared_ptr<SharedFile> m_file;
    std::shared_ptr<const QByteArray> m_bytes;
    LineIndexState m_state;
    mutable std::optional<TextCodec> m_codec; // for m_state.utf8SoFar
};

} // namespace tavrel
