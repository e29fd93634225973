/*
 * Hands script text out of memory in pieces of bounded size, and reads annotations a second time
 * by their plain rules so that the real reader can be checked against that reading.
 * reference::read splits the text into lines and makes two passes. The first finds the highest
 * parameter number, the remark count and the spool file; the second fills the name, default and
 * remark lists, which are sized from the first. Errors travel as a Stop exception that read
 * catches and turns into the Reading's outcome. checkReader runs the real scan and read on fresh
 * sources and asserts that each agrees with the reference, or fails where the reference fails.
 */
#include "FuzzSupport.h"

#include "core/ScriptAnnotations.h"

#include <algorithm>
#include <cstring>

namespace tavrel::fuzz {

std::size_t MemorySource::read(char* buffer, std::size_t size)
{
    // The smallest of the room asked for, the piece size and what is left; at the end it returns
    // 0. With 10 bytes, a piece of 4 and position 8, a read of 100 gives 2.
    const std::size_t count = std::min({size, m_piece, m_text.size() - m_position});
    if (count > 0)
        std::memcpy(buffer, m_text.data() + m_position, count);
    m_position += count;
    return count;
}

namespace reference {

namespace {

bool blank(char c)
{
    // Every control byte and the space count as blank; the unsigned cast keeps bytes from 0x80 up
    // from counting.
    return static_cast<unsigned char>(c) <= 32;
}

std::string trim(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool hasKey(std::string_view text, std::string_view key)
{
    if (text.size() < key.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != key[i])
            return false;
    }
    return true;
}

int hexValue(char c)
{
    const char* digits = "0123456789abcdef";
    const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c + 32) : c;
    // Without the check for 0, strchr would find the string's terminator and a NUL byte would
    // count as digit 16.
    const char* at = lower ? std::strchr(digits, lower) : nullptr;
    return at ? static_cast<int>(at - digits) : -1;
}

struct Stop
{
    Outcome outcome;
    long long index;
};

void note(long long v, int& n)
{
    if (v > n) {
        // The caller caps v at 1000000, so any long run of digits still reaches this limit without
        // overflow and ends the whole reading.
        if (v > kMaxParameters)
            throw Stop{Outcome::AboveLimit, 0};
        n = static_cast<int>(v);
    }
}

void put(std::vector<std::string>& list, long long k, const std::string& value)
{
    // k counts from 1, and the index reported is k - 1: a number of 0 fails as index -1.
    if (k - 1 < 0 || k - 1 >= static_cast<long long>(list.size()))
        throw Stop{Outcome::ListIndex, k - 1};
    list[static_cast<std::size_t>(k - 1)] = value;
}

// Step 4.1 or 4.2 of the second pass on W, opener included. False when the reading ends.
bool numbered(std::string& w, std::vector<std::string>& list, bool trimValue)
{
    w = trim(w.substr(7));
    long long k = -1;
    const std::size_t s = w.find(' ');
    if (s != std::string::npos) {
        if (const auto v = integer(std::string_view(w).substr(1, s - 1)))
            k = *v;
        w = trim(w.substr(s + 1));
    }
    if (k == -1)
        return false;
    const std::size_t t = w.find('*');
    if (t != std::string::npos) {
        const std::string value = w.substr(0, t);
        put(list, k, trimValue ? trim(value) : value);
    }
    return true;
}

} // namespace

std::vector<Line> splitLines(std::string_view script, std::string* afterText)
{
    const std::size_t ctrlZ = script.find('\x1a');
    if (afterText)
        *afterText =
            ctrlZ == std::string_view::npos ? std::string() : std::string(script.substr(ctrlZ));
    // Everything from the first Ctrl-Z on is left out of the lines.
    const std::string_view text = script.substr(0, ctrlZ);
    std::vector<Line> lines;
    Line current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            current.text += c;
            continue;
        }
        current.end = c;
        // Only CR directly followed by LF is one ending: "a\n\rb" gives "a", an empty line, and
        // "b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            current.end += '\n';
            ++i;
        }
        lines.push_back(current);
        current = Line();
    }
    // A text that ends with a line ending gets no extra empty line.
    if (!current.text.empty())
        lines.push_back(current);
    return lines;
}

std::optional<std::int32_t> integer(std::string_view text)
{
    // Only spaces are skipped before the number; a trailing blank or any other stray character
    // makes it fail.
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(i);
    int base = 10;
    int sign = 1;
    // A sign is taken only for decimal numbers; after it a hex prefix is not a digit, so "-0x10"
    // fails.
    if (text.starts_with('+') || text.starts_with('-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        const int digit = base == 16 ? hexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Stops once the value passes 32 bits, before long long could overflow.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (base == 16)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    value *= sign;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Reading read(std::string_view script)
{
    Reading r;
    const std::vector<Line> lines = splitLines(script);
    try {
        int n = 0;
        bool continued = false;
        for (const Line& line : lines) {
            const std::string& l = line.text;
            const std::string t = trim(l);
            // A line after one that ends with a blank and "-" goes on with that command.
            const bool continuation = continued;
            std::string right = l;
            while (!right.empty() && static_cast<unsigned char>(right.back()) <= 32)
                right.pop_back();
            // The line counts as continued when its last non-blank byte is a "-" standing alone or
            // after a blank.
            continued =
                !right.empty() && right.back() == '-' &&
                (right.size() == 1 || static_cast<unsigned char>(right[right.size() - 2]) <= 32);
            // Each spelling of the spool command, from the reader's own table of them.
            bool spoolLine = false;
            for (std::string_view word : kSpoolWords) {
                if (continuation)
                    break;
                const std::string key(word);
                // "OUT" alone after the word, a ";" allowed: a spool end too.
                std::string rest = t.size() > key.size() ? t.substr(key.size() + 1) : "";
                while (!rest.empty() &&
                       (rest.back() == ';' || static_cast<unsigned char>(rest.back()) <= 32))
                    rest.pop_back();
                for (char& c : rest)
                    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                if (hasKey(t, key + " OFF") || (hasKey(t, key + " ") && rest == "OUT")) {
                    spoolLine = true;
                } else if (hasKey(t, key + " ")) {
                    // Any other spool line sets the file, so the last one in the script wins.
                    r.spoolFile = t.substr(key.size() + 1);
                    spoolLine = true;
                }
                if (spoolLine)
                    break;
            }
            if (spoolLine) {
            } else if (hasKey(t, "/*#REM ")) {
                ++r.remarkCount;
            }
            // Parameters are found on every line, continuation and comment lines included; an "&"
            // without digits gives 0, which never raises n.
            for (std::size_t p = 0; p < l.size(); ++p) {
                if (l[p] != '&')
                    continue;
                // The digits right after the "&", their value however many there are.
                long long v = 0;
                for (std::size_t q = p + 1; q < l.size() && l[q] >= '0' && l[q] <= '9'; ++q)
                    v = std::min(v * 10 + (l[q] - '0'), 1000000LL);
                note(v, n);
            }
        }
        r.paramCount = n;
        // The lists take their sizes from the first pass, so the second pass can only store inside
        // them, through put.
        r.names.assign(static_cast<std::size_t>(n), "");
        r.defaults.assign(static_cast<std::size_t>(n), "");
        r.remarks.assign(static_cast<std::size_t>(r.remarkCount), "");
        std::size_t remark = 0;
        for (const Line& line : lines) {
            std::string w = trim(line.text);
            // A name or default line without a usable number ends the second pass quietly, leaving
            // the later entries empty; stoppedEarly tells this apart from a full reading.
            if (hasKey(w, "/*#MAP ") && !numbered(w, r.names, false)) {
                r.stoppedEarly = true;
                break;
            }
            if (hasKey(w, "/*#DEF ") && !numbered(w, r.defaults, true)) {
                r.stoppedEarly = true;
                break;
            }
            if (hasKey(w, "/*#REM ")) {
                // Without its opener and its last two characters (the "*/"), and without the
                // one blank the writer puts before them.
                std::string text = w.size() > 9 ? w.substr(7, w.size() - 9) : std::string();
                if (!text.empty() && text.back() == ' ')
                    text.pop_back();
                // Remarks fill their list in order; more REM lines here than the first pass
                // counted throw through put.
                put(r.remarks, static_cast<long long>(remark) + 1, text);
                ++remark;
            }
        }
    } catch (const Stop& stop) {
        // Whatever was filled in before the throw stays in the reading.
        r.outcome = stop.outcome;
        r.listIndex = stop.index;
    }
    return r;
}

} // namespace reference

reference::Reading checkReader(std::string_view text, std::size_t piece)
{
    const reference::Reading expected = reference::read(text);

    // Each pass reads from the start, so each gets a fresh source with the same piece size.
    MemorySource first(text, piece);
    ScanResult scan;
    try {
        scan = ScanScript(first);
    } catch (const ScriptError&) {
        // A failing scan must mean the reference went over the parameter limit; the other fields
        // are then not compared.
        FUZZ_CHECK(expected.outcome == reference::Outcome::AboveLimit);
        return expected;
    }
    FUZZ_CHECK(expected.outcome != reference::Outcome::AboveLimit);
    FUZZ_CHECK(scan.paramCount == expected.paramCount);
    FUZZ_CHECK(scan.remarkCount == expected.remarkCount);
    FUZZ_CHECK(scan.spoolFile == expected.spoolFile);
    // The annotation range is checked only for order and bounds, since the reference does not
    // compute it.
    FUZZ_CHECK(scan.annotationsStart <= scan.annotationsEnd);
    FUZZ_CHECK(scan.annotationsEnd <= text.size());

    MemorySource second(text, piece);
    Annotations read;
    try {
        // The second pass depends on the scan result from the first.
        read = ReadDirectives(second, scan);
    } catch (const ScriptError& error) {
        FUZZ_CHECK(expected.outcome == reference::Outcome::ListIndex);
        // The message must match in full, index included.
        FUZZ_CHECK(std::string(error.what()) ==
                   "List index out of bounds (" + std::to_string(expected.listIndex) + ")");
        return expected;
    }
    // A reading that stopped early still counts as Read here, and its lists must match as they
    // stand.
    FUZZ_CHECK(expected.outcome == reference::Outcome::Read);
    FUZZ_CHECK(read.spoolFile == expected.spoolFile);
    FUZZ_CHECK(read.paramNames == expected.names);
    FUZZ_CHECK(read.paramDefaults == expected.defaults);
    FUZZ_CHECK(read.remarks == expected.remarks);
    return expected;
}

} // namespace tavrel::fuzz
