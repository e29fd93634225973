#include "app/textwindow/FileWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

namespace tavrel {

FileWatcher::FileWatcher(QObject* parent) : QObject(parent)
{
    // Changes on disk come in bursts (a rewrite, a spool file being written): looked at once
    // the burst has settled.
    m_settle.setSingleShot(true);
    m_settle.setInterval(200);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // A replacement by rename ends the watch on the file; the folder's brings it back.
        if (m_watcher && m_byPath && !m_watcher->files().contains(m_path))
            m_watcher->addPath(m_path);
        emit changed();
    });
}

FileWatcher::~FileWatcher() = default;

void FileWatcher::watch(const QString& path, const std::string& native, bool byPath)
{
    delete m_watcher;
    m_path = path;
    m_native = native;
    m_byPath = byPath;
    m_watcher = new QFileSystemWatcher(this);
    // The folder too: a replacement by rename ends the watch on the old file. A file that Qt
    // cannot name is watched through its folder alone.
    if (byPath)
        m_watcher->addPath(path);
    m_watcher->addPath(QFileInfo(path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
}

void FileWatcher::stop()
{
    m_settle.stop();
    delete m_watcher;
    m_watcher = nullptr;
}

void FileWatcher::setTextVersion(const FileFingerprint& version)
{
    m_textVersion = version;
    m_dealtWith = version;
}

std::optional<FileFingerprint> FileWatcher::newVersion() const
{
    const FileFingerprint onDisk = fingerprintOf(m_native);
    if (!onDisk.exists || onDisk == m_textVersion || onDisk == m_dealtWith)
        return std::nullopt;
    return onDisk;
}

} // namespace tavrel
