#pragma once

// File paths between the system's bytes and the windows' text. On POSIX a file's name is bytes
// that need not be valid UTF-8 (a name made on an 8-bit system: "M\xfcller.sql"); such a path is
// kept as text without losing a byte, each byte that is not UTF-8 as the lone surrogate
// U+DC80..U+DCFF, and given back byte for byte when the file is opened. On Windows names are
// UTF-16 and these are plain UTF-8 conversions.

#include <QString>
#include <string>
#include <string_view>

namespace tavrel {

// The path as text, every byte kept.
QString pathFromNative(std::string_view bytes);
// The bytes of a path made by pathFromNative (or typed): what the system is given to open.
std::string nativePath(const QString& path);
// A path as a window shows it: the bytes that are not UTF-8 decoded in the legacy code page
// (TextEncoding::legacy), the bidi and other invisible controls spelled out (visibleControls).
QString shownPath(const QString& path);

} // namespace tavrel
