/*
 * Sends each request to show a file either to a shower installed by setFileShower or, while none
 * is set, to the platform's viewer. The shower is a function-local static, so it exists on first
 * use and is shared by every call.
 */
#include "app/osutils/FileViewer.h"

#include "app/osutils/FileViewerPlatform.h"

namespace tavrel {

namespace {

std::function<void(const QString&)>& shower()
{
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

void showFile(const QString& path)
{
    if (shower())
        shower()(path);
    else
        showFileOnPlatform(path);
}

void showProgramFile(const std::string& programPath, const QString& shownPath)
{
    // An installed shower gets only the shown path; programPath reaches the platform alone.
    if (shower())
        shower()(shownPath);
    else
        showProgramFileOnPlatform(programPath, shownPath, true);
}

void openProgramFile(const std::string& programPath, const QString& shownPath)
{
    if (shower())
        shower()(shownPath);
    else
        showProgramFileOnPlatform(programPath, shownPath, false);
}

// Never goes to the shower: closing always runs on the platform.
void closeFileWindows(std::function<void(bool allClosed)> done)
{
    closeFileWindowsOnPlatform(std::move(done));
}

void setFileShower(std::function<void(const QString&)> newShower)
{
    shower() = std::move(newShower);
}

} // namespace tavrel
