#pragma once

// Text from outside (file names, a script's path) as a window shows it: a character that is
// invisible or changes how the text around it is shown is spelled out as "\u202E", so that a
// name with a right-to-left override reads as it is stored, not reversed.

#include <QString>

namespace tavrel {

// Control characters (C0, DEL, C1) and format characters (the bidi overrides, embeddings and
// isolates, zero-width spaces and joiners, the byte order mark, ...) as "\uXXXX" (or
// "\U0001XXXX" past U+FFFF); everything else as it is.
QString visibleControls(const QString& text);

} // namespace tavrel
