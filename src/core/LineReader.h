#pragma once

// Splits script text into lines: CR, CR LF and LF each end a line, a Ctrl-Z ends the text, a
// last line without an end is still read, and lines have no length limit. Memory grows with the
// longest line, not with the text.

#include "ByteSource.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavrel {

enum class LineEnd { None, CR, LF, CRLF };

class LineReader
{
public:
    explicit LineReader(ByteSource& source, std::size_t chunkSize = 256 * 1024);

    // The next line without its end, valid until the next call; false after the last line.
    bool next(std::string_view& line, LineEnd* end = nullptr);

    // Number of the line last returned, from 1.
    std::size_t lineNumber() const { return m_lineNumber; }

private:
    struct NextByte
    {
        std::size_t position = 0; // valid when found
        std::size_t searchedTo = 0;
        bool found = false;
    };
    std::size_t locate(char byte, NextByte& cache);
    void refill();

    ByteSource& m_source;
    std::vector<char> m_buffer;
    std::size_t m_chunkSize;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    std::size_t m_lineNumber = 0;
    NextByte m_nextCR;
    NextByte m_nextLF;
};

} // namespace tavrel
