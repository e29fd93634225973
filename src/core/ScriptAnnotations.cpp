#include "core/ScriptAnnotations.h"

#include "core/ScriptText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tavrel {

namespace {

constexpr std::string_view kMap = "/*#MAP ";
constexpr std::string_view kDef = "/*#DEF ";
constexpr std::string_view kRem = "/*#REM ";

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

// Raises n to the parameter number that the "&" at p of line refers to, if any.
inline void countReference(std::string_view line, std::size_t p, std::size_t lineNumber, int& n)
{
    const ParameterReference reference = referenceAt(line, p);
    if (reference.number > n) {
        if (reference.number > kMaxParameters)
            throwAboveLimit(line.substr(p + 1, reference.digits), lineNumber);
        n = static_cast<int>(reference.number);
    }
}

// Raises n to every parameter number referenced in line.
void countReferences(std::string_view line, std::size_t lineNumber, int& n)
{
    const char* const data = line.data();
    for (std::size_t p = 0; p < line.size(); ++p) {
        const void* hit = std::memchr(data + p, '&', line.size() - p);
        if (!hit)
            break;
        p = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        countReference(line, p, lineNumber, n);
    }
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

ScanResult scan(LineReader& reader)
{
    ScanResult result;
    // The line ends and the "&" are found in one pass over the text.
    reader.setMark('&');
    std::string_view line;
    bool annotated = false;
    std::uint64_t lineStart = 0;
    auto noteAnnotation = [&] {
        if (!annotated)
            result.annotationsStart = lineStart;
        annotated = true;
        result.annotationsEnd = reader.offset();
    };
    // The line before ended with " -": this one goes on with its SQL*Plus command.
    bool continued = false;
    for (; reader.next(line); lineStart = reader.offset()) {
        const bool continuation = std::exchange(continued, continuesCommand(line));
        if (mayStartWithKey(line)) {
            const std::string_view t = trimmed(line);
            if (!t.empty() && (t[0] == '/' || upperCasedChar(t[0]) == 'S')) {
                const SpoolLine spool = continuation ? SpoolLine{} : spoolLineOf(t);
                if (spool.kind == SpoolLineKind::End) {
                    // a spool end leaves the name as it is
                } else if (spool.kind == SpoolLineKind::Start) {
                    result.spoolFile.assign(spool.name);
                } else if (startsWithKey(t, kRem)) {
                    ++result.remarkCount;
                    noteAnnotation();
                } else if (startsWithKey(t, kMap) || startsWithKey(t, kDef)) {
                    noteAnnotation();
                }
            }
        }

        const bool visited = reader.visitMarks([&](std::size_t p) {
            countReference(line, p, reader.lineNumber(), result.paramCount);
        });
        if (!visited)
            countReferences(line, reader.lineNumber(), result.paramCount);
    }
    return result;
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
