#include "app/SpoolShow.h"

#include "app/RunFilesWindow.h"
#include "app/base/MessageBoxes.h"
#include "app/base/NativePath.h"
#include "app/osutils/FileViewer.h"

#include <QDir>
#include <algorithm>

namespace tavrel {

std::vector<FolderFile> filesWrittenBy(const SpoolOfRun& run)
{
    if (!run.before)
        return {};
    std::vector<FolderFile> written = run.before->writtenSince(run.started - kFileClockSlack);
    const auto named = std::find_if(written.begin(), written.end(), [&](const FolderFile& file) {
        return !run.childPath.empty() && file.path == run.childPath;
    });
    if (named != written.end())
        std::rotate(written.begin(), named, named + 1);
    return written;
}

void showSpoolOfRun(const SpoolOfRun& run, QWidget* parent)
{
    // A script that spools nothing has no result to show, whatever else the run left behind.
    if (!run.spools)
        return;
    const std::vector<FolderFile> written = filesWrittenBy(run);
    if (written.empty()) {
        // A run ended by hand that wrote nothing has nothing to say.
        if (!run.end.endedByUser)
            showErrorBox(QStringLiteral("SQL*Plus wrote no file in this run (it ended with %1).")
                             .arg(describeEnd(run.end)));
        return;
    }
    // A run ended by hand leaves its files half written: they are no result unless asked for.
    if (run.end.endedByUser &&
        !confirmBox(QStringLiteral(
            "SQL*Plus was ended before the script finished. Show the files it wrote?")))
        return;
    if (written.size() > 1) {
        RunFilesWindow::showFiles(written, parent);
        return;
    }
    // The spool file the script names is shown by its name decoded in the script's encoding.
    const FolderFile& file = written.front();
    showProgramFile(file.path, file.path == run.childPath
                                   ? QDir(run.runFolder).absoluteFilePath(run.shownName)
                                   : pathFromNative(file.path));
}

} // namespace tavrel
