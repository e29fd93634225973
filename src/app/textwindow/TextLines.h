#pragma once

// The lines of a file of any size, read where they are needed: a sparse index of line starts,
// built in a thread of its own, and reads of a few lines at any place in the file.

#include "app/textwindow/TextEncodingChoice.h"
#include "core/LineEnd.h"
#include "platform/SharedFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// Every kLinesPerCheckpoint-th line start is kept: a read of any line passes over at most that
// many lines, and the index of a 1 GB file fits in a megabyte.
inline constexpr std::int64_t kLinesPerCheckpoint = 128;

// Reads a file's lines one after another from a given offset: CR LF, LF and a CR alone each end
// a line; the text after the last line end is the last line, also when it is empty.
class LineCursor
{
public:
    LineCursor(const SharedFile& file, std::int64_t offset);

    // The next line's bytes, at most maxBytes of them (the rest is passed over); false after
    // the last line.
    bool next(QByteArray* line, qsizetype maxBytes, LineEnd* end = nullptr);
    // Where the next line starts.
    std::int64_t offset() const { return m_bufferOffset + static_cast<std::int64_t>(m_pos); }

private:
    bool refill();

    const SharedFile& m_file;
    std::vector<char> m_buffer;
    std::int64_t m_bufferOffset;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    std::size_t m_nextLf = 0; // positions of the next LF and CR at or after m_pos, or m_len
    std::size_t m_nextCr = 0;
    bool m_done = false;
};

// What the index knows of a file.
struct LineIndexState
{
    std::vector<std::int64_t> checkpoints{0};
    std::int64_t lineEnds = 0;
    std::int64_t bytesDone = 0;
    std::int64_t longestLine = 0; // bytes
    std::int64_t crlf = 0, lf = 0, cr = 0;
    LineEnd firstEnd = LineEnd::None;
    bool utf8SoFar = true;
    bool finished = false;
    QString error;
};

class TextLines : public QObject
{
    Q_OBJECT

public:
    // Opens the file that the bytes name for the system; throws FileError.
    explicit TextLines(const std::string& nativePath, QObject* parent = nullptr);
    ~TextLines() override;

    // Starts the index in its own thread; progressed() and indexed() report.
    void startIndexing();

    std::shared_ptr<const SharedFile> file() const { return m_file; }
    const FileFingerprint& fingerprint() const { return m_file->fingerprint(); }
    std::int64_t fileSize() const { return m_file->fingerprint().size; }
    const LineIndexState& state() const { return m_state; }
    bool isIndexed() const { return m_state.finished; }
    // The lines known so far: all lines once indexed, before that the complete ones.
    std::int64_t lineCount() const;
    // The encoding: decided for good once the whole file is indexed.
    const TextCodec& encoding() const;
    // The line end most lines have; CR LF for a file without any.
    LineEnd mainLineEnd() const;

    // Up to count lines from line first on, each cut at maxBytes.
    std::vector<QByteArray> readLines(std::int64_t first, std::int64_t count,
                                      qsizetype maxBytes) const;

signals:
    void progressed();
    void indexed();

private:
    void merge(LineIndexState step);

    std::shared_ptr<SharedFile> m_file;
    LineIndexState m_state;
    mutable std::optional<TextCodec> m_codec; // for m_state.utf8SoFar
    QThread* m_thread = nullptr;
};

} // namespace tavrel
