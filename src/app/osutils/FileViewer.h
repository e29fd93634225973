#pragma once

#include <QString>
#include <functional>

namespace tavrel {

// Shows a file to the user and returns when it has been closed: Notepad on Windows; elsewhere
// the program's own text window, which can also edit and save the file.
void showFile(const QString& path);

// Tests install a shower that is called instead (the path as showFile got it); an empty function
// restores the real one.
void setFileShower(std::function<void(const QString&)> shower);

} // namespace tavrel
