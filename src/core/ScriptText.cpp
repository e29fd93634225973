/*
 * Implements the byte-level text rules declared in the header: ASCII upper-casing, the integer
 * conversion for annotation numbers, UTF-8 checking of a whole text or of a text fed in pieces,
 * code point encoding, and byte-wise replacement of malformed input. Utf8Check::feed holds back
 * the trailing bytes that unfinishedTail finds may begin a cut sequence, completes them from the
 * next piece, and checks everything else with isValidUtf8. withReplacements goes byte by byte only
 * when the whole text fails isValidUtf8.
 */
#include "core/ScriptText.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

namespace {

// Bytes at the end of text that may begin a UTF-8 sequence the next read completes.
std::size_t unfinishedTail(const char* text, std::size_t size)
{
    // A sequence is at most four bytes, so only a lead within the last three bytes can still be
    // unfinished. Example: an end of E2 82 holds back 2 bytes, while E2 82 AC holds back none.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t length = utf8SequenceLength(byte);
        // An ASCII byte or a byte that leads no sequence has length 1, so it is never held back
        // and isValidUtf8 judges it at once.
        return length > back ? back : 0;
    }
    // Three trailing continuation bytes with no lead in reach are not held back, so the check
    // rejects them.
    return 0;
}

} // namespace

std::string upperCased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = upperCasedChar(c);
    return result;
}

std::optional<std::int32_t> toInteger(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos == text.size())
        return std::nullopt;

    bool hex = false;
    bool negative = false;
    // A sign rules out a hex prefix: "-0x1" reaches the decimal loop and fails at 'x'.
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    } else if (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X') {
        hex = true;
        ++pos;
    } else if (text[pos] == '0' && pos + 1 < text.size() &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    // A bare sign or prefix, such as "-" or "0x", gives no value.
    if (pos == text.size())
        return std::nullopt;

    if (hex) {
        std::uint64_t value = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = hexDigitValue(static_cast<unsigned char>(text[pos]));
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
            // Checking after each digit keeps value small enough not to overflow, while leading
            // zeros still pass: "0x000000001" is 1.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // The 32 bits are taken as signed, so "xFFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    // The negative limit is one larger because -2147483648 has no positive counterpart; the
    // negation is done in 64 bits and then narrowed.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

bool isValidUtf8(std::string_view text)
{
    const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = byte + text.size();
    while (byte < end) {
        // Runs of ASCII, the bulk of any script, eight bytes at a time.
        while (end - byte >= 8) {
            std::uint64_t word;
            std::memcpy(&word, byte, 8);
            if (word & 0x8080808080808080u)
                break;
            byte += 8;
        }
        if (byte == end)
            break;
        const unsigned lead = *byte;
        if (lead < 0x80) {
            ++byte;
            continue;
        }
        int length = 0;
        unsigned low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        // The length test comes first so that byte[1] is never read past the end; the second-byte
        // range rules out overlong forms, surrogates and code points past U+10FFFF.
        if (end - byte < length || byte[1] < low || byte[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((byte[i] & 0xC0) != 0x80)
                return false;
        }
        byte += length;
    }
    return true;
}

void Utf8Check::feed(const char* data, std::size_t size)
{
    // Once failed, the check stays failed whatever is fed later.
    if (!m_valid || size == 0)
        return;
    // First the sequence the last piece cut, completed from the front of this one.
    if (m_pendingSize > 0) {
        const auto lead = static_cast<unsigned char>(m_pending[0]);
        const std::size_t length = utf8SequenceLength(lead);
        // The bytes the cut sequence still lacks: a pending E2 82 needs one more, but takes fewer
        // if this piece is shorter.
        const std::size_t needed = std::min(length - m_pendingSize, size);
        std::memcpy(m_pending + m_pendingSize, data, needed);
        m_pendingSize += needed;
        data += needed;
        size -= needed;
        if (m_pendingSize < length)
            return; // still cut: the next piece goes on with it
        if (!isValidUtf8(std::string_view(m_pending, length))) {
            m_valid = false;
            return;
        }
        m_pendingSize = 0;
    }
    const std::size_t tail = unfinishedTail(data, size);
    // The held-back tail is left out of this check and is checked when the next piece completes
    // it.
    if (!isValidUtf8(std::string_view(data, size - tail))) {
        m_valid = false;
        return;
    }
    std::memcpy(m_pending, data + size - tail, tail);
    m_pendingSize = tail;
}

// Example: U+20AC takes the third branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string withReplacements(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8SequenceLength(lead);
        // A lead whose whole sequence is in bounds and valid copies that sequence; otherwise one
        // U+FFFD is written and only one byte is skipped. For a cut-off E2 82 before 'A', this
        // gives two replacements and then 'A'.
        if (lead < 0x80 ||
            (length > 1 && i + length <= text.size() && isValidUtf8(text.substr(i, length)))) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

} // namespace tavrel
