#pragma once

// The platform's own way of showing a file (FileViewer_*.cpp).

#include <QString>
#include <functional>
#include <string>

namespace tavrel {

void closeFileWindowsOnPlatform(std::function<void(bool allClosed)> done);

void showFileOnPlatform(const QString& path);
// The same for a file in the program's spelling (ChildFile.h), shown as shownPath; returns at
// once unless wait.
void showProgramFileOnPlatform(const std::string& programPath, const QString& shownPath, bool wait);

} // namespace tavrel
