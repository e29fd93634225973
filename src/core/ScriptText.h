#pragma once

// Text rules of script lines. Scripts are 8-bit text in the local code page; every byte is one
// character and nothing here depends on the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// Without leading and trailing characters of codes up to 32 (blanks and control characters).
std::string_view trimmed(std::string_view text);

// Only the letters a to z changed to A to Z.
std::string upperCased(std::string_view text);

// Whether the first key.size() characters of line, upper-cased, equal key (given upper-case).
// A line shorter than the key never matches.
bool startsWithKey(std::string_view line, std::string_view key);

// The conversion of a whole string to a signed 32-bit integer that parameter numbers go through:
// leading spaces (code 32 only) are skipped; then an optional sign and decimal digits in range,
// or, without a sign, a prefix "$", "x", "X", "0x" or "0X" and hexadecimal digits worth at most
// 32 bits, taken as the signed value of those bits. Anything else, trailing blanks included,
// gives no value. Stops at the first character that rules the string out, so it costs no more
// than the valid prefix of its input.
std::optional<std::int32_t> toInteger(std::string_view text);

} // namespace tavrel
