#pragma once

#include <QString>

namespace tavrel {

// Shows a file to the user and returns when it has been closed: Notepad on Windows; elsewhere
// the program's own text window, which can also edit and save the file.
void showFile(const QString& path);

} // namespace tavrel
