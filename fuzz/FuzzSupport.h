#pragma once

// Pieces shared by the fuzz targets: script text in memory, and a reader of the annotation
// format written a second time, straight from its rules and without the fast paths, that the
// real reader is checked against.

#include "core/ByteSink.h"
#include "core/ByteSource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::fuzz {

// Text in memory, handed out in pieces of a chosen size so that lines cross chunk borders.
class MemorySource : public ByteSource
{
public:
    explicit MemorySource(std::string_view text, std::size_t piece = static_cast<std::size_t>(-1))
        : m_text(text), m_piece(piece == 0 ? 1 : piece)
    {
    }
    std::size_t read(char* buffer, std::size_t size) override;
    std::string_view rest() const { return m_text.substr(m_position); }

private:
    std::string_view m_text;
    std::size_t m_piece;
    std::size_t m_position = 0;
};

class MemorySink : public ByteSink
{
public:
    void write(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

// A property the target asserts; a violation aborts, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__,             \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace reference {

// One line of a script as the reader sees it, with the bytes that ended it.
struct Line
{
    std::string text;
    std::string end;
};

// The lines before the first Ctrl-Z: CR, CR LF and LF end a line; a last line without an end
// still counts. afterText gets the Ctrl-Z and everything after it.
std::vector<Line> splitLines(std::string_view script, std::string* afterText = nullptr);

std::optional<std::int32_t> integer(std::string_view text);

enum class Outcome { Read, AboveLimit, ListIndex };

struct Reading
{
    Outcome outcome = Outcome::Read;
    long long listIndex = 0;   // with Outcome::ListIndex
    bool stoppedEarly = false; // a name or default line without a number ended the reading
    int paramCount = 0;
    int remarkCount = 0;
    std::string spoolFile;
    std::vector<std::string> names;
    std::vector<std::string> defaults;
    std::vector<std::string> remarks;
};

// Both passes over script, as the annotation rules describe them, over every line.
Reading read(std::string_view script);

} // namespace reference

// Both passes of the real reader on text (handed out in pieces of piece bytes) against the
// reference reader; returns the reference's reading.
reference::Reading checkReader(std::string_view text, std::size_t piece);

} // namespace tavrel::fuzz
