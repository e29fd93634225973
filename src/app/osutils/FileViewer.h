#pragma once

#include <QString>
#include <functional>
#include <string>

namespace tavrel {

// Shows a file to the user and returns when it has been closed: Notepad on Windows; elsewhere
// the program's own text window, which can also edit and save the file. A file that such a
// window shows already comes to the front in it instead of opening a second one; on Windows
// every Notepad is a process of its own, and a second one opens, as Notepad does.
void showFile(const QString& path);

// showFile for a file named in the program's spelling of file names (ChildFile.h, NativePath.h).
void showProgramFile(const std::string& programPath, const QString& shownPath);
// The same, but returns at once, the file shown in a window of its own (on Windows a Notepad
// started for it), while the caller goes on: for opening several files at a time.
void openProgramFile(const std::string& programPath, const QString& shownPath);

// Tests install a shower that is called instead (with the path as shown); an empty function
// restores the real one.
void setFileShower(std::function<void(const QString&)> shower);

// Closing the program: closes the file windows still open, each asking first about unsaved
// changes, one after the other. done(true) once all have closed (at once when none asks),
// done(false) when the user keeps one open. Notepad on Windows is a program of its own, which
// asks about its own changes: nothing is closed there.
void closeFileWindows(std::function<void(bool allClosed)> done);

} // namespace tavrel
