#pragma once

// The platform's own way of showing a file (FileViewer_*.cpp).

#include <QString>

namespace tavrel {

void showFileOnPlatform(const QString& path);

} // namespace tavrel
