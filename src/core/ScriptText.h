#pragma once

// Text rules of script lines. The rules work on bytes: the keys, blanks and digits they look at
// are ASCII, which both encodings of a script (UTF-8 or an 8-bit code page) write alike, so
// nothing here depends on the encoding or the locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// Without leading and trailing characters of codes up to 32 (blanks and control characters).
inline std::string_view trimmed(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    std::size_t last = text.size();
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

// What trimming takes off: a space or a control character, a code up to 32.
inline bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The ASCII digits 0-9 and letters a-z, A-Z: the characters of the names and numbers the
// readers look for, whatever the encoding.
inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char upperCasedChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a hexadecimal digit (0-9, a-f, A-F), -1 for any other character.
inline int hexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Only the letters a to z changed to A to Z.
std::string upperCased(std::string_view text);

// Whether the first key.size() characters of line, upper-cased, equal key (given upper-case).
// A line shorter than the key never matches.
inline bool startsWithKey(std::string_view line, std::string_view key)
{
    if (line.size() < key.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (upperCasedChar(line[i]) != key[i])
            return false;
    }
    return true;
}

// A parameter reference: an "&" followed directly by decimal digits, its number their value
// ("&&1" holds one, at its second "&"; "&007" is parameter 7). SQL*Plus takes "& 12", "&x1F" or
// "&-3" as text or as named variables, so they are none.
struct ParameterReference
{
    std::size_t digits = 0;  // how many digits follow the "&"; 0 when it starts no reference
    std::int64_t number = 0; // their value, held at kHugeReference past it
};
inline constexpr std::int64_t kHugeReference = 999'999'999'999'999'999;

// The reference whose "&" is text[ampersand].
inline ParameterReference referenceAt(std::string_view text, std::size_t ampersand)
{
    ParameterReference reference;
    for (std::size_t i = ampersand + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++reference.digits;
        reference.number = reference.number <= kHugeReference / 10
                               ? reference.number * 10 + (text[i] - '0')
                               : kHugeReference;
    }
    return reference;
}

// The conversion of a whole string to a signed 32-bit integer that annotation numbers go through:
// leading spaces (code 32 only) are skipped; then an optional sign and decimal digits in range,
// or, without a sign, a prefix "$", "x", "X", "0x" or "0X" and hexadecimal digits worth at most
// 32 bits, taken as the signed value of those bits. Anything else, trailing blanks included,
// gives no value. Stops at the first character that rules the string out, so it costs no more
// than the valid prefix of its input.
std::optional<std::int32_t> toInteger(std::string_view text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF). Plain ASCII is.
bool isValidUtf8(std::string_view text);

// The length of the UTF-8 sequence that a byte leads: 1 for ASCII and for a byte that leads
// none (a continuation byte, C0, C1, F5 and above), else 2, 3 or 4.
inline std::size_t utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Appends a code point (up to U+10FFFF) in UTF-8.
void appendUtf8(std::string& out, char32_t c);

// The text with each byte that starts no well-formed sequence replaced by U+FFFD, one for each
// such byte, as Qt decodes UTF-8 (a cut-off sequence of three bytes gives three).
std::string withReplacements(std::string_view text);

// The same check over text read in pieces: a sequence cut at the end of one piece is finished
// by the next.
class Utf8Check
{
public:
    void feed(const char* data, std::size_t size);
    // Everything fed so far, taken as the whole text, is valid UTF-8.
    bool validSoFar() const { return m_valid && m_pendingSize == 0; }
    // Some byte fed so far is invalid whatever follows.
    bool failed() const { return !m_valid; }

private:
    bool m_valid = true;
    char m_pending[4] = {};
    std::size_t m_pendingSize = 0;
};

} // namespace tavrel
