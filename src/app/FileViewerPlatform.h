#pragma once

// The platform's own way of showing a file (FileViewer_*.cpp).

#include <QString>
#include <functional>

namespace tavrel {

void showFileOnPlatform(const QString& path);
void closeFileWindowsOnPlatform(std::function<void(bool allClosed)> done);

} // namespace tavrel
