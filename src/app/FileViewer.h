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

// Closing the program: closes the file windows still open, each asking first about unsaved
// changes, one after the other. done(true) once all have closed (at once when none asks),
// done(false) when the user keeps one open. Notepad on Windows is a program of its own, which
// asks about its own changes: nothing is closed there.
void closeFileWindows(std::function<void(bool allClosed)> done);

} // namespace tavrel
