#pragma once

// Windows only: text between the program's UTF-8, the system's UTF-16 and the ANSI code page
// that 8-bit programs such as SQL*Plus read their command line in.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::win {

// Invalid UTF-8 becomes U+FFFD, which names no file, rather than a look-alike that might.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view text);

// Bytes in a code page (CP_ACP: the ANSI one) as UTF-16 text.
std::wstring fromCodePage(unsigned codePage, std::string_view bytes);
// Bytes in the ANSI code page as UTF-16 text.
std::wstring fromAnsi(std::string_view ansi);
// The text in the ANSI code page, or nothing when a character has no exact byte form there
// (the system would put a look-alike or "?" in its place).
std::optional<std::string> toAnsiExactly(std::wstring_view text);

// The system's text for an error code (GetLastError()), without its closing period; "system
// error N" when it has none.
std::string systemMessage(unsigned long error);

} // namespace tavrel::win
