#include "core/ScriptAnnotations.h"

#include "core/ScanBlocks.h"
#include "core/ScriptText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace tavrel {

namespace {

constexpr std::string_view kMap = annotationOpener(AnnotationKind::Map);
constexpr std::string_view kDef = annotationOpener(AnnotationKind::Def);
constexpr std::string_view kRem = annotationOpener(AnnotationKind::Rem);

[[noreturn]] void throwListIndex(long long index)
{
    throw ScriptError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void throwAboveLimit(std::string_view digits, std::size_t lineNumber)
{
    // As the number reads, however long its run of digits.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    throw ScriptError("Parameter &" + std::string(digits) + " in line " +
                      std::to_string(lineNumber) + " is above the limit of " +
                      std::to_string(kMaxParameters) + " parameters.");
}

// The number and text of a '/*#MAP &k text */' or '/*#DEF &k text */' line, opener removed.
// k stays -1 when the number does not convert.
struct NumberedEntry
{
    int k = -1;
    std::string_view text;
};

NumberedEntry splitNumbered(std::string_view rest)
{
    NumberedEntry entry;
    entry.text = trimmed(rest);
    const std::size_t space = entry.text.find(' ');
    if (space != std::string_view::npos) {
        if (const auto k = toInteger(entry.text.substr(1, space - 1)))
            entry.k = *k;
        entry.text = trimmed(entry.text.substr(space + 1));
    }
    return entry;
}

void store(std::vector<std::string>& list, int k, std::string_view value)
{
    const long long index = static_cast<long long>(k) - 1;
    if (index < 0 || index >= static_cast<long long>(list.size()))
        throwListIndex(index);
    list[static_cast<std::size_t>(index)] = std::string(value);
}

} // namespace

namespace {

// "SPOOL OUT" ends the spool as well (and prints it): OUT alone, with or without a ";".
bool isOut(std::string_view rest)
{
    while (!rest.empty() && (rest.back() == ';' || static_cast<unsigned char>(rest.back()) <= 32))
        rest.remove_suffix(1);
    return rest.size() == 3 && upperCased(rest) == "OUT";
}

} // namespace

bool continuesCommand(std::string_view line)
{
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
        line.remove_suffix(1);
    return !line.empty() && line.back() == '-' &&
           (line.size() == 1 || static_cast<unsigned char>(line[line.size() - 2]) <= 32);
}

SpoolLine spoolLineOf(std::string_view t)
{
    // "SPO" starts all three words; the character after each word tells them apart, so at most
    // one of them is followed by a space.
    if (!startsWithKey(t, kSpoolWords.back()))
        return {};
    for (std::string_view word : kSpoolWords) {
        if (t.size() <= word.size() || t[word.size()] != ' ' || !startsWithKey(t, word))
            continue;
        const std::string_view rest = t.substr(word.size() + 1);
        if (startsWithKey(rest, "OFF") || isOut(rest))
            return {SpoolLineKind::End, {}};
        return {SpoolLineKind::Start, rest};
    }
    return {};
}

namespace {

// Whether line can start with one of the keys once trimmed: most lines cannot, and
// are not trimmed at all.
inline bool mayStartWithKey(std::string_view line)
{
    if (line.empty())
        return false;
    const char c = line[0];
    return static_cast<unsigned char>(c) <= 32 || c == '/' || c == 'S' || c == 's';
}

inline bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Whether the line of text whose content ends at end (its line end, or the end of the text)
// ends with " -", as continuesCommand() tells; the line starts at or after the text's start.
bool continuesBefore(std::string_view text, std::size_t end)
{
    while (end > 0 && isBlank(text[end - 1]) && !isLineEnd(text[end - 1]))
        --end;
    return end > 0 && text[end - 1] == '-' && (end == 1 || isBlank(text[end - 2]));
}

// The first pass, over pieces of whole lines, 64 bytes at a time: the line ends are counted
// (for the line numbers of messages), and only the "&" and the places where a key may start
// are looked at one by one.
class Scan
{
public:
    ScanResult run(LineReader& reader)
    {
        std::string_view piece;
        for (std::uint64_t offset = reader.offset(); reader.nextLines(piece);
             offset = reader.offset())
            scanPiece(piece, offset);
        return m_result;
    }

private:
    void scanPiece(std::string_view piece, std::uint64_t offset)
    {
        const char* const data = piece.data();
        std::size_t lineEnds = 0;
        std::uint64_t marks[scanning::kBatch];
        for (std::size_t base = 0; base < piece.size();) {
            // Whole blocks where the byte after them is in the piece; the last one padded with
            // NULs, which are nothing the scan looks for.
            std::size_t blocks = std::min(scanning::kBatch, (piece.size() - base - 1) / 64);
            if (blocks > 0) {
                lineEnds += scanning::markBlocks(data + base, blocks, marks);
            } else {
                char padded[64 + 64] = {};
                std::memcpy(padded, data + base, std::min<std::size_t>(64, piece.size() - base));
                lineEnds += scanning::markBlocks(padded, 1, marks);
                blocks = 1;
            }
            for (std::size_t block = 0; block < blocks; ++block, base += 64) {
                for (std::uint64_t bits = marks[block]; bits; bits &= bits - 1) {
                    const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(bits));
                    if (piece[p] == '&')
                        countReference(piece, p);
                    else if (startsItsLine(piece, p))
                        keyLine(piece, p, offset);
                }
            }
        }
        m_linesBefore += lineEnds;
        // The last line's end: the line after it, in the next piece, may go on with its command.
        std::size_t end = piece.size();
        if (end > 0 && piece[end - 1] == '\n')
            --end;
        if (end > 0 && piece[end - 1] == '\r')
            --end;
        m_previousContinues = end < piece.size() && continuesBefore(piece, end);
    }

    // Whether piece[p] is the first character past the blanks of its line.
    static bool startsItsLine(std::string_view piece, std::size_t p)
    {
        while (p > 0 && isBlank(piece[p - 1]) && !isLineEnd(piece[p - 1]))
            --p;
        return p == 0 || isLineEnd(piece[p - 1]);
    }

    // The line whose first character past the blanks is piece[first].
    void keyLine(std::string_view piece, std::size_t first, std::uint64_t offset)
    {
        // Every key starts with "/*#" or "SPO": most lines that start with "s" are no SPOOL line.
        const std::string_view opening = piece.substr(first, 3);
        if (opening != "/*#" && !startsWithKey(opening, kSpoolWords.back()))
            return;
        std::size_t start = first;
        while (start > 0 && !isLineEnd(piece[start - 1]))
            --start;
        const auto lineEnd = std::find_if(piece.begin() + static_cast<std::ptrdiff_t>(first),
                                          piece.end(), isLineEnd);
        const auto end = static_cast<std::size_t>(lineEnd - piece.begin());
        std::size_t after = end;
        if (end < piece.size()) {
            ++after;
            if (piece[end] == '\r' && after < piece.size() && piece[after] == '\n')
                ++after;
        }
        // The line before ended with " -": this one goes on with its SQL*Plus command.
        bool continuation = m_previousContinues;
        if (start > 0) {
            std::size_t previousEnd = start - 1;
            if (piece[previousEnd] == '\n' && previousEnd > 0 && piece[previousEnd - 1] == '\r')
                --previousEnd;
            continuation = continuesBefore(piece, previousEnd);
        }
        const std::string_view t = trimmed(piece.substr(start, end - start));
        const SpoolLine spool = continuation ? SpoolLine{} : spoolLineOf(t);
        if (spool.kind == SpoolLineKind::End) {
            // a spool end leaves the name as it is
        } else if (spool.kind == SpoolLineKind::Start) {
            m_result.spoolFile.assign(spool.name);
        } else if (startsWithKey(t, kRem)) {
            ++m_result.remarkCount;
            noteAnnotation(offset + start, offset + after);
        } else if (startsWithKey(t, kMap) || startsWithKey(t, kDef)) {
            noteAnnotation(offset + start, offset + after);
        }
    }

    void noteAnnotation(std::uint64_t lineStart, std::uint64_t lineEnd)
    {
        if (!m_annotated)
            m_result.annotationsStart = lineStart;
        m_annotated = true;
        m_result.annotationsEnd = lineEnd;
    }

    // Raises the count to the parameter number that the "&" at piece[p] refers to, if any.
    void countReference(std::string_view piece, std::size_t p)
    {
        const ParameterReference reference = referenceAt(piece, p);
        if (reference.number <= m_result.paramCount)
            return;
        if (reference.number > kMaxParameters)
            throwAboveLimit(piece.substr(p + 1, reference.digits), lineNumberAt(piece, p));
        m_result.paramCount = static_cast<int>(reference.number);
    }

    // The number of the line that holds piece[p], from 1.
    std::size_t lineNumberAt(std::string_view piece, std::size_t p) const
    {
        std::size_t ends = 0;
        for (std::size_t i = 0; i < p; ++i) {
            if (piece[i] == '\n' || (piece[i] == '\r' && piece[i + 1] != '\n'))
                ++ends;
        }
        return m_linesBefore + ends + 1;
    }

    ScanResult m_result;
    bool m_annotated = false;
    bool m_previousContinues = false; // the last line of the pieces before ends with " -"
    std::size_t m_linesBefore = 0;    // the lines of the pieces before
};

ScanResult scan(LineReader& reader)
{
    return Scan().run(reader);
}

Annotations formOf(const ScanResult& counts)
{
    Annotations result;
    result.spoolFile = counts.spoolFile;
    result.paramNames.assign(static_cast<std::size_t>(counts.paramCount), std::string());
    result.paramDefaults.assign(static_cast<std::size_t>(counts.paramCount), std::string());
    result.remarks.assign(static_cast<std::size_t>(counts.remarkCount), std::string());
    return result;
}

// Only name, default and remark lines matter here, and the first pass knows where they are:
// reader starts at the first of them.
Annotations readAnnotations(LineReader& reader, const ScanResult& counts)
{
    Annotations result = formOf(counts);
    const std::uint64_t annotatedBytes = counts.annotationsEnd - counts.annotationsStart;
    std::size_t remarkIndex = 0;
    std::string_view line;
    while (reader.offset() < annotatedBytes && reader.next(line)) {
        if (!mayStartWithKey(line))
            continue;
        std::string_view w = trimmed(line);
        // A matched name or default line has already shortened w for the later tests.
        if (startsWithKey(w, kMap)) {
            const NumberedEntry entry = splitNumbered(w.substr(kMap.size()));
            if (entry.k == -1)
                break;
            w = entry.text;
            const std::size_t star = w.find('*');
            if (star != std::string_view::npos)
                store(result.paramNames, entry.k, w.substr(0, star));
        }
        if (startsWithKey(w, kDef)) {
            const NumberedEntry entry = splitNumbered(w.substr(kDef.size()));
            if (entry.k == -1)
                break;
            w = entry.text;
            const std::size_t star = w.find('*');
            if (star != std::string_view::npos)
                store(result.paramDefaults, entry.k, trimmed(w.substr(0, star)));
        }
        if (startsWithKey(w, kRem)) {
            // The text between the opener and the closing "*/", without the one space the
            // writer puts before "*/", so that remarks read back exactly as they were stored.
            std::string_view remark;
            if (w.size() > kRem.size() + 2)
                remark = w.substr(kRem.size(), w.size() - kRem.size() - 2);
            if (!remark.empty() && remark.back() == ' ')
                remark.remove_suffix(1);
            if (remarkIndex >= result.remarks.size())
                throwListIndex(static_cast<long long>(remarkIndex));
            result.remarks[remarkIndex++] = std::string(remark);
        }
    }
    return result;
}

} // namespace

ScanResult ScanScript(ByteSource& text)
{
    LineReader::Buffer buffer;
    return ScanScript(text, buffer);
}

ScanResult ScanScript(ByteSource& text, LineReader::Buffer& buffer)
{
    LineReader reader(text, buffer);
    return scan(reader);
}

ScanResult ScanScript(std::string_view text)
{
    LineReader reader(text);
    return scan(reader);
}

Annotations ReadDirectives(ByteSource& text, const ScanResult& counts)
{
    LineReader::Buffer buffer;
    return ReadDirectives(text, counts, buffer);
}

Annotations ReadDirectives(ByteSource& text, const ScanResult& counts, LineReader::Buffer& buffer)
{
    if (counts.annotationsEnd == 0)
        return formOf(counts);
    text.skip(counts.annotationsStart);
    LineReader reader(text, buffer);
    return readAnnotations(reader, counts);
}

Annotations ReadDirectives(std::string_view text, const ScanResult& counts)
{
    if (counts.annotationsEnd == 0)
        return formOf(counts);
    LineReader reader(text.substr(
        static_cast<std::size_t>(std::min<std::uint64_t>(counts.annotationsStart, text.size()))));
    return readAnnotations(reader, counts);
}

} // namespace tavrel
