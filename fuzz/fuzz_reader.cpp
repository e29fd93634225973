// The reader on arbitrary bytes: the line splitter against the line rules, and both passes of
// the annotation reader against the reference reader, with the text handed out in pieces of
// every size so that lines, line ends and Ctrl-Z fall on chunk borders.

#include "FuzzSupport.h"
#include "core/LineReader.h"
#include "core/ScriptAnnotations.h"

#include <cstring>

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

void checkLines(std::string_view text, std::size_t piece, std::size_t chunk)
{
    std::string after;
    const std::vector<reference::Line> expected = reference::splitLines(text, &after);
    MemorySource source(text, piece);
    LineReader reader(source, chunk);
    std::string_view line;
    LineEnd end = LineEnd::None;
    std::size_t count = 0;
    std::uint64_t offset = 0;
    while (reader.next(line, &end)) {
        FUZZ_CHECK(count < expected.size());
        FUZZ_CHECK(line == expected[count].text);
        FUZZ_CHECK(lineEndText(end) == expected[count].end);
        ++count;
        offset += line.size() + lineEndText(end).size();
        FUZZ_CHECK(reader.lineNumber() == count);
        FUZZ_CHECK(reader.offset() == offset);
        FUZZ_CHECK(reader.readAhead().substr(0, line.size()) == line);
    }
    FUZZ_CHECK(count == expected.size());
    FUZZ_CHECK(reader.endedAtCtrlZ() == !after.empty());
    FUZZ_CHECK(std::string(reader.afterText()) + std::string(source.rest()) == after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece and chunk sizes: small ones put every border everywhere.
    const unsigned control = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece = control & 0x80 ? static_cast<std::size_t>(-1) : 1 + (control & 0x1f);
    const std::size_t chunk = control & 0x40 ? 256 * 1024 : 1 + ((control >> 2) & 0x0f);
    checkLines(text, piece, chunk);
    checkReader(text, piece);
    return 0;
}
