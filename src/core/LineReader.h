#pragma once

// Splits text into lines: CR, CR LF and LF each end a line, a Ctrl-Z ends the text, a last line
// without an end is still read, and lines have no length limit. Memory grows with the longest
// line, not with the text. The one line splitter of the system: the scripts' readers use it as
// it is; the text window keeps a Ctrl-Z as text and caps what a line may hold.

#include "core/ByteSource.h"
#include "core/LineEnd.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tavrel {

class LineReader
{
public:
    // Storage for the text being split. A caller that reads the same text twice hands the same
    // buffer to both readers, so that the second one needs no growing for long lines.
    struct Buffer
    {
        struct Free
        {
            void operator()(char* data) const;
        };
        // malloc'ed, so that growing can use realloc, which moves large blocks by remapping
        // their pages instead of copying and faulting in new ones.
        std::unique_ptr<char, Free> data;
        std::size_t capacity = 0;
    };

    explicit LineReader(ByteSource& source, std::size_t chunkSize = 256 * 1024);
    LineReader(ByteSource& source, Buffer& buffer, std::size_t chunkSize = 256 * 1024);
    // Text held in memory whole, split where it lies: nothing is copied or allocated. The text
    // must outlive the reader.
    explicit LineReader(std::string_view text);

    // The next line without its end, valid until the next call; false after the last line.
    // Inline for the common case, a line that ends in the block of line ends at hand.
    bool next(std::string_view& line, LineEnd* end = nullptr)
    {
        if (m_begin < m_maskBase || m_begin >= m_maskBase + m_maskLength ||
            m_begin < m_noLineEndBefore)
            return nextFromBuffer(line, end);
        const std::uint64_t ahead = m_mask >> (m_begin - m_maskBase);
        if (!ahead)
            return nextFromBuffer(line, end);
        const char* const data = m_data;
        const std::size_t lineEnd = m_begin + static_cast<std::size_t>(std::countr_zero(ahead));
        if (lineEnd - m_begin > m_lineLimit)
            return nextFromBuffer(line, end);
        std::size_t after = lineEnd + 1;
        LineEnd kind = LineEnd::LF;
        if (data[lineEnd] == '\r') {
            if (after == m_end)
                return nextFromBuffer(line, end); // an LF may follow in the next chunk
            kind = LineEnd::CR;
            if (data[after] == '\n') {
                kind = LineEnd::CRLF;
                ++after;
            }
        }
        m_lineStart = m_begin;
        m_lineLength = lineEnd - m_begin;
        line = std::string_view(data + m_begin, m_lineLength);
        m_begin = after;
        if (end)
            *end = kind;
        ++m_lineNumber;
        return true;
    }

    // Number of the line last returned, from 1.
    std::size_t lineNumber() const { return m_lineNumber; }

    // Bytes of the text consumed so far, up to and including the last line's end.
    std::uint64_t offset() const { return m_discarded + m_begin; }

    // What has been read ahead: from the start of the last line returned to the end of the data
    // in the buffer. Valid, like the line, until the next call; refills change the generation.
    std::string_view readAhead() const;
    std::uint64_t generation() const { return m_generation; }

    // The lines at hand as one piece of text, whole: from the start of the next line to the end
    // of the last line end read so far (a last line without an end comes as a piece of its
    // own), reading more when no line is complete. False after the last line. For a reader
    // that goes over many lines at once and looks at few of them; offset() counts the pieces,
    // lineNumber() does not. Not mixed with next(), nor with a line limit.
    bool nextLines(std::string_view& lines);

    // A Ctrl-Z is a character of the text like any other, for text that is no script. Set before
    // the first next().
    void keepCtrlZ() { m_ctrlZEndsText = false; }
    // Lines longer than bytes come back cut to their first bytes; the rest of such a line is
    // passed over, never held, so memory stays near bytes plus a chunk whatever the text. offset()
    // still counts every byte. Set before the first next().
    void setLineLimit(std::size_t bytes) { m_lineLimit = bytes; }

    // Once next() has returned false: whether a Ctrl-Z ended the text, and that Ctrl-Z with the
    // bytes already read after it (the source holds the rest). Empty when the text just ended.
    bool endedAtCtrlZ() const { return m_ctrlZ != kNoCtrlZ; }
    std::string_view afterText() const;

private:
    bool nextFromBuffer(std::string_view& line, LineEnd* end);
    std::size_t findLineEnd();
    void dropPastLineLimit();
    void refill();

    TextSource m_noSource{std::string_view()}; // the source of a reader of text in memory
    ByteSource& m_source;
    Buffer m_ownBuffer;
    Buffer& m_buffer;
    // The bytes being split: the buffer's, or the text in memory (m_inMemory), which is never
    // refilled, moved or written.
    const char* m_data = nullptr;
    std::string_view m_memoryText;
    bool m_inMemory = false;
    std::size_t m_chunkSize;
    std::size_t m_lineStart = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    std::size_t m_lineNumber = 0;
    std::uint64_t m_discarded = 0;
    std::uint64_t m_generation = 0;
    std::size_t m_noLineEndBefore = 0;
    static constexpr std::size_t kNoCtrlZ = static_cast<std::size_t>(-1);
    std::size_t m_ctrlZ = kNoCtrlZ; // in the buffer, with m_afterEnd the end of what was read
    std::size_t m_afterEnd = 0;
    bool m_lastReadFull = false;
    bool m_ctrlZEndsText = true;
    static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
    std::size_t m_lineLimit = kNoLimit;
    static constexpr std::size_t kFirstRead = 4096;

    // Line-end bytes (CR and LF) of the block [m_maskBase, m_maskBase + m_maskLength), one bit
    // each: most lines are found with a shift, not with a search.
    std::size_t m_maskBase = 0;
    std::size_t m_maskLength = 0;
    std::uint64_t m_mask = 0;
    std::size_t m_lineLength = 0;
};

} // namespace tavrel
