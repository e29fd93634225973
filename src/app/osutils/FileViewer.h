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

// The same for a file that a child program named with these bytes (ChildFile.h), such as a
// spool file that SQL*Plus wrote; shownPath is its name as the windows and messages show it.
void showChildFile(const std::string& childName, const QString& shownPath);

// Tests install a shower that is called instead (with the path as shown); an empty function
// restores the real one.
void setFileShower(std::function<void(const QString&)> shower);

// Closing the program: closes the file windows still open, each asking first about unsaved
// changes, one after the other. done(true) once all have closed (at once when none asks),
// done(false) when the user keeps one open. Notepad on Windows is a program of its own, which
// asks about its own changes: nothing is closed there.
void closeFileWindows(std::function<void(bool allClosed)> done);

} // namespace tavrel
