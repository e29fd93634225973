#pragma once

// How a line of text ends: CR, LF or CR LF, or not at all (the last line of a text may not).
// One type for every reader and writer of lines, the scripts' and the text window's alike.

#include <cstdint>
#include <string_view>

namespace tavrel {

enum class LineEnd : std::uint8_t { None, CR, LF, CRLF };

// The bytes of a line end; empty for None.
constexpr std::string_view lineEndText(LineEnd end)
{
    switch (end) {
    case LineEnd::CR:
        return "\r";
    case LineEnd::LF:
        return "\n";
    case LineEnd::CRLF:
        return "\r\n";
    case LineEnd::None:
        break;
    }
    return {};
}

} // namespace tavrel
