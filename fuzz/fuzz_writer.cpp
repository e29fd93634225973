// The writer on arbitrary script bytes and entries. Input: one control byte (kind, piece size),
// the script, then "\0\0" and the entries separated by "\0".
//
// Properties:
// - the output is the new block, then every line of the script that is not an old line of the
//   rewritten kind with its own line end, in order, then the Ctrl-Z and all after it, byte for
//   byte;
// - a second rewrite with the same entries gives the same bytes;
// - the real reader and the reference reader agree on the output;
// - each entry that checkEntry accepts reads back as stored, up to the normalisations of the
//   format (a default trimmed, a name without its leading blanks and with one blank added, line
//   breaks and Ctrl-Z as blanks);
// - the other two kinds read back unchanged.

#include "FuzzSupport.h"
#include "core/ScriptAnnotations.h"
#include "core/ScriptWriter.h"

#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

bool blank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool hasOpener(std::string_view line, std::string_view opener)
{
    // Tested on the trimmed line: '/*#MAP ' with nothing after it is no opener.
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    if (line.size() < opener.size())
        return false;
    for (std::size_t k = 0; k < opener.size(); ++k) {
        const char c = line[k] >= 'a' && line[k] <= 'z' ? static_cast<char>(line[k] - 32) : line[k];
        if (c != opener[k])
            return false;
    }
    return true;
}

// A name or default line whose text holds another opener: the reader takes that one too, so a
// line of one kind can set an entry of another.
bool holdsOtherOpener(std::string_view line)
{
    return (hasOpener(line, "/*#MAP ") || hasOpener(line, "/*#DEF ")) &&
           line.find("/*#", line.find("/*#") + 3) != std::string_view::npos;
}

std::string stored(std::string_view entry)
{
    std::string text(entry);
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\x1a')
            c = ' ';
    }
    return text;
}

std::string trim(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string rewrite(std::string_view script, std::size_t piece,
                    const std::vector<std::string>& entries, AnnotationKind kind)
{
    MemorySource source(script, piece);
    MemorySink sink;
    WriteDirectives(source, sink, entries, kind);
    return sink.text;
}

// Entries of other kinds equal, a longer list's extra entries empty (the parameter count can
// change when the rewritten lines held the highest reference).
bool sameUpToLength(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string& x = i < a.size() ? a[i] : std::string();
        const std::string& y = i < b.size() ? b[i] : std::string();
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned control = data[0];
    // The kind, and its word spelled here once more, for the expected bytes.
    const AnnotationKind kinds[] = {AnnotationKind::Map, AnnotationKind::Def, AnnotationKind::Rem};
    const char* const words[] = {"MAP", "DEF", "REM"};
    const int kindIndex = static_cast<int>(control % 6) % 3;
    const AnnotationKind kind = kinds[kindIndex];
    const std::string upperKind = words[kindIndex];
    const bool numbered = upperKind != "REM";
    const std::size_t piece = control & 0x80 ? static_cast<std::size_t>(-1) : 1 + (control >> 3);

    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = input.find(std::string_view("\0\0", 2));
    const std::string_view script = input.substr(0, split);
    std::vector<std::string> entries;
    if (split != std::string_view::npos) {
        std::string_view rest = input.substr(split + 2);
        for (;;) {
            const std::size_t nul = rest.find('\0');
            entries.emplace_back(rest.substr(0, nul));
            if (nul == std::string_view::npos)
                break;
            rest.remove_prefix(nul + 1);
        }
    }

    const std::string out = rewrite(script, piece, entries, kind);

    // Byte for byte: the block, the kept lines with their own ends, the tail from the Ctrl-Z.
    const std::string opener = "/*#" + upperKind + " ";
    std::string after;
    const std::vector<reference::Line> lines = reference::splitLines(script, &after);
    const std::string newLine = lines.empty() || lines[0].end.empty() ? "\r\n" : lines[0].end;
    std::string expected;
    bool entangled = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        expected += "/*#" + upperKind;
        if (numbered)
            expected += " &" + std::to_string(i + 1);
        expected += " " + stored(entries[i]) + " */" + newLine;
    }
    // An empty LF line right after a lone CR gets CR LF, so that the two stay two lines.
    bool loneCrLast = !entries.empty() && newLine == "\r";
    for (const reference::Line& line : lines) {
        entangled = entangled || holdsOtherOpener(line.text);
        if (hasOpener(line.text, opener))
            continue;
        const bool joined = loneCrLast && line.text.empty() && line.end == "\n";
        expected += line.text + (joined ? std::string("\r\n") : line.end);
        loneCrLast = line.end == "\r";
    }
    expected += after;
    FUZZ_CHECK(out == expected);

    FUZZ_CHECK(rewrite(out, piece, entries, kind) == out);

    const reference::Reading before = reference::read(script);
    const reference::Reading reading = checkReader(out, piece);
    if (before.outcome != reference::Outcome::Read || reading.outcome != reference::Outcome::Read)
        return 0;

    // An entry that checkEntry refuses can end the reading for the entries after it (a name
    // holding '/*#DEF &-1'), so the properties hold for lists that it accepts as a whole: the
    // only lists the dialog writes.
    bool accepted = !(numbered && entries.size() > static_cast<std::size_t>(kMaxParameters));
    for (const std::string& entry : entries)
        accepted =
            accepted && checkEntry(kind, entry, before.paramCount).problem == EntryProblem::None;
    if (!accepted || entangled)
        return 0;

    {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string text = stored(entries[i]);
            if (upperKind == "MAP") {
                std::string_view rest = text;
                while (!rest.empty() && blank(rest.front()))
                    rest.remove_prefix(1);
                const std::string name = rest.empty() ? std::string() : std::string(rest) + " ";
                FUZZ_CHECK(reading.names.at(i) == name);
            } else if (upperKind == "DEF") {
                FUZZ_CHECK(reading.defaults.at(i) == trim(text));
            } else {
                FUZZ_CHECK(reading.remarks.at(i) == text);
            }
        }
    }

    if (!before.stoppedEarly && !reading.stoppedEarly) {
        if (upperKind != "MAP")
            FUZZ_CHECK(sameUpToLength(reading.names, before.names));
        if (upperKind != "DEF")
            FUZZ_CHECK(sameUpToLength(reading.defaults, before.defaults));
        if (upperKind != "REM")
            FUZZ_CHECK(reading.remarks == before.remarks);
    }
    return 0;
}
