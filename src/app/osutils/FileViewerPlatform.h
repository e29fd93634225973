#pragma once

// The platform's own way of showing a file (FileViewer_*.cpp).

#include <QString>
#include <functional>
#include <string>

namespace tavrel {

void closeFileWindowsOnPlatform(std::function<void(bool allClosed)> done);

// childName, when given, names the file for the system (ChildFile.h); path is then only how it
// is shown.
void showFileOnPlatform(const QString& path, const std::string* childName);

} // namespace tavrel
