/*
 * Keeps the recently opened script paths in the user's settings as one string list, newest first
 * and at most kRecentScriptCount long; noteOpened rewrites the whole list and emits changed.
 */
#include "app/shelf/RecentScripts.h"

#include "app/base/UserSettings.h"

#include <QDir>
#include <QFileInfo>

namespace tavrel {

namespace {

const QLatin1String kRecentKey("Shelf/recent");

QString keptSpelling(const QString& path)
{
    // Made absolute against the current folder, with "." and ".." folded, so "x/../a.sql" and
    // "a.sql" become one entry.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RecentScripts& RecentScripts::instance()
{
    static RecentScripts recent;
    return recent;
}

QStringList RecentScripts::paths() const
{
    QStringList paths = userSettings().value(kRecentKey).toStringList();
    paths.removeAll(QString());
    if (paths.size() > kRecentScriptCount)
        paths.resize(kRecentScriptCount);
    return paths;
}

void RecentScripts::noteOpened(const QString& path)
{
    const QString kept = keptSpelling(path);
    QStringList paths = this->paths();
    paths.removeAll(kept);
    paths.prepend(kept);
    if (paths.size() > kRecentScriptCount)
        paths.resize(kRecentScriptCount);
    userSettings().setValue(kRecentKey, paths);
    emit changed();
}

} // namespace tavrel
