#include "app/SpoolShow.h"

#include "app/base/MessageBoxes.h"
#include "app/osutils/FileViewer.h"

#include <QDateTime>
#include <QDir>

namespace tavrel {

bool writtenInRun(const ChildFileStatus& status, SystemTime started)
{
    return status.exists && status.modified >= started - kFileClockSlack;
}

void showSpoolOfRun(const SpoolOfRun& spool)
{
    // A run ended by hand leaves its files half written: they are no result unless asked for.
    if (spool.end.endedByUser &&
        !confirmBox(QStringLiteral(
            "SQL*Plus was ended before the script finished. Show the files it wrote?")))
        return;
    const ChildFileStatus status = childFileStatus(spool.childName);
    if (writtenInRun(status, spool.started)) {
        showChildFile(spool.childName, spool.shownName);
        return;
    }
    // By full path: a relative name is the working folder's, which the message does not show.
    const QString where =
        QDir::toNativeSeparators(QDir::current().absoluteFilePath(spool.shownName));
    const QString notWritten =
        QStringLiteral("SQL*Plus did not write the spool file %1 in this run (it ended with %2).")
            .arg(where, describeEnd(spool.end));
    if (!status.exists) {
        showErrorBox(notWritten);
        return;
    }
    const QDateTime changed = QDateTime::fromMSecsSinceEpoch(status.modified / 1'000'000);
    const QString question =
        QStringLiteral("%1\n\nThe file there was last changed %2, before this run. Open it anyway?")
            .arg(notWritten, changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (questionBox(question, QStringLiteral("&Open"), QStringLiteral("&Don't open")))
        showChildFile(spool.childName, spool.shownName);
}

} // namespace tavrel
