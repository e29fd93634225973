#include "app/shelf/ShelfScanner.h"

#include "app/base/NativePath.h"
#include "platform/FileError.h"
#include "platform/FolderEntries.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace tavrel {

namespace {

// The first scripts read go to the window at once; then a batch at most this often, so that
// the window lays out and paints its rows a few times a second, not for every few rows.
constexpr qint64 kBatchMilliseconds = 100;
constexpr int kBatchMaxScripts = 2000;
// Scripts read together on the pool's threads: few at first, for the first rows, then more.
constexpr int kFirstChunk = 32;
constexpr int kChunk = 256;
// Changes that come together (an editor's save, a checkout) are taken together.
constexpr int kSettleMilliseconds = 100;

struct Subfolder
{
    QString path;
    bool link; // a link to a folder (or a junction): its real path is asked for
};

struct Listing
{
    QSet<QString> scripts;
    QVector<Subfolder> subfolders;
    QString error; // why the folder cannot be listed; empty when it was
    bool missing = false;
};

// The entries' kinds come with the listing itself where the system gives them (a stat only for
// links); the scripts' sizes and times come with the reader's open. Names by their bytes: one
// that is not UTF-8 is listed too, and opened by the same bytes.
Listing listFolder(const QString& folder)
{
    Listing listing;
    const FolderEntries listed = listFolderEntries(nativePath(folder));
    listing.error = QString::fromLocal8Bit(listed.error);
    listing.missing = listed.missing;
    for (const FolderEntry& entry : listed.entries) {
        const QString name = pathFromNative(entry.name);
        if (entry.kind != FolderEntry::Kind::File) {
            if (!entry.hidden)
                listing.subfolders.append({folder + QLatin1Char('/') + name,
                                           entry.kind == FolderEntry::Kind::LinkToFolder});
        } else if (isShelfScriptName(name)) {
            // Named pipes, devices and dangling links are listed too: the reader says why it
            // refuses them.
            listing.scripts.insert(folder + QLatin1Char('/') + name);
        }
    }
    return listing;
}

bool isInside(const QString& path, const QString& folder)
{
    return path == folder ||
           path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

QString parentOf(const QString& path)
{
    return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))));
}

} // namespace

ShelfScanner::ShelfScanner(QObject* parent)
    : QObject(parent), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    qRegisterMetaType<tavrel::ShelfScript>();
    qRegisterMetaType<QVector<tavrel::ShelfScript>>();
    m_worker = new ShelfWorker(m_generation);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ShelfWorker::scriptsFound, this, &ShelfScanner::scriptsFound);
    connect(m_worker, &ShelfWorker::scriptsGone, this, &ShelfScanner::scriptsGone);
    connect(m_worker, &ShelfWorker::scanEnded, this, &ShelfScanner::scanEnded);
    connect(m_worker, &ShelfWorker::extraScriptsRead, this, &ShelfScanner::extraScriptsRead);
    m_thread.setObjectName(QStringLiteral("shelf scanner"));
    m_thread.start();
}

ShelfScanner::~ShelfScanner()
{
    ++*m_generation;
    m_thread.quit();
    m_thread.wait();
}

void ShelfScanner::scan(const QString& folder)
{
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    const quint64 generation = ++*m_generation;
    const QString root = m_folder;
    ShelfWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker,
                              [worker, root, generation] { worker->scan(root, generation); });
}

void ShelfScanner::readScripts(const QStringList& paths)
{
    ShelfWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, paths] { worker->readScripts(paths); });
}

ShelfWorker::ShelfWorker(std::shared_ptr<std::atomic<quint64>> generation)
    : m_generation(std::move(generation)), m_pool(new QThreadPool(this))
{
    // Reading is bound by the processor once the files are cached: this thread reads too, with
    // one helper for every further core.
    m_pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

ShelfWorker::~ShelfWorker()
{
    // The watch stops, its thread ended, before the rest goes.
    m_watch.reset();
}

void ShelfWorker::scan(const QString& folder, quint64 generation)
{
    if (m_generation->load() != generation)
        return;
    // A new folder: what the last one followed goes with its watch.
    m_watch.reset();
    if (!m_settle) {
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        m_settle->setInterval(kSettleMilliseconds);
        connect(m_settle, &QTimer::timeout, this, &ShelfWorker::applyChanges);
    }
    m_settle->stop();
    m_current = generation;
    m_root = folder;
    m_scripts.clear();
    m_subfolders.clear();
    m_realFolders.clear();
    m_realOf.clear();
    m_unlisted.clear();
    m_rootReal = realFolder(folder);
    m_changedFolders.clear();
    m_changedScripts.clear();
    m_lostTrack = false;
    m_batch.clear();
    m_gone.clear();
    m_pending.clear();
    m_count = 0;
    m_batchStarted = QDateTime::currentMSecsSinceEpoch();
    // Watched before it is listed: nothing made meanwhile goes unseen. The changes come on the
    // watch's thread and are handed to this one.
    try {
        m_watch = std::make_unique<FolderWatch>(
            nativePath(folder), [this, generation](const std::vector<FolderChange>& changes) {
                QMetaObject::invokeMethod(this, [this, generation, changes] {
                    if (generation == m_current && !stale())
                        takeChanges(changes);
                });
            });
    } catch (const FileError&) {
        // No folder there (or none to watch): the walk finds nothing, or lists it unfollowed.
    }
    if (!walk(folder))
        return;
    flush();
    emit scanEnded(m_count);
}

void ShelfWorker::readScripts(const QStringList& paths)
{
    // A script under the folder shows its subfolder, as in "All scripts"; one elsewhere its
    // whole folder.
    QVector<ShelfScript> scripts;
    const QString top = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        const QString shown = m_root.isEmpty()   ? QDir::toNativeSeparators(folder)
                              : folder == m_root ? QString()
                              : (folder + QLatin1Char('/')).startsWith(top)
                                  ? subfolderOf(folder)
                                  : QDir::toNativeSeparators(folder);
        scripts.append(readShelfScript(QDir::cleanPath(info.absoluteFilePath()), shown));
    }
    emit extraScriptsRead(scripts);
}

QString ShelfWorker::subfolderOf(const QString& folder) const
{
    if (folder.size() <= m_root.size())
        return {};
    return folder.mid(m_root.size() + (m_root.endsWith(QLatin1Char('/')) ? 0 : 1));
}

QString ShelfWorker::realFolder(const QString& folder) const
{
    const std::optional<std::string> real = realFolderPath(nativePath(folder));
    return real ? pathFromNative(*real) : QString();
}

void ShelfWorker::notListed(const QString& folder, const QString& reason)
{
    m_unlisted.insert(folder);
    found(unlistedFolder(folder, folder == m_root ? QString() : subfolderOf(parentOf(folder)),
                         reason));
}

bool ShelfWorker::walk(const QString& top, const QString& topReal)
{
    // Breadth first: the scripts at the top of the tree come first. A folder that is no link
    // has its parent's real path and its own name; only links are asked where they lead.
    std::deque<std::pair<QString, QString>> folders{{top, topReal}};
    while (!folders.empty()) {
        if (stale())
            return false;
        const auto [folder, known] = folders.front();
        folders.pop_front();
        const QString real = known.isEmpty() ? realFolder(folder) : known;
        if (real.isEmpty() || m_realFolders.contains(real))
            continue;
        // A link out of the chosen folder is not followed: through one a folder such as /proc
        // leads to the whole machine.
        if (folder != m_root && !isInside(real, m_rootReal)) {
            m_scripts.insert(folder, {});
            notListed(folder, tr("Not followed: a link to %1, outside the folder")
                                  .arg(shownPath(QDir::toNativeSeparators(real))));
            continue;
        }
        // The kernel's own state, not files: as many entries as the machine has processes.
        if (const auto virtualOne = virtualFileSystemOf(nativePath(folder))) {
            m_scripts.insert(folder, {});
            notListed(folder, tr("Not listed: a virtual file system (%1)")
                                  .arg(QString::fromStdString(*virtualOne)));
            continue;
        }
        m_realFolders.insert(real);
        m_realOf.insert(folder, real);

        if (m_watch && folder != m_root)
            m_watch->add(nativePath(subfolderOf(folder)));
        Listing entries = listFolder(folder);
        if (!entries.error.isEmpty() && !entries.missing)
            notListed(folder, tr("Cannot be listed: %1").arg(entries.error));
        const QString subfolder = subfolderOf(folder);
        for (const QString& path : std::as_const(entries.scripts))
            m_pending.append(Pending{path, subfolder});
        QStringList subfolders;
        subfolders.reserve(entries.subfolders.size());
        for (const Subfolder& sub : std::as_const(entries.subfolders)) {
            subfolders.append(sub.path);
            folders.emplace_back(sub.path,
                                 sub.link ? QString() : real + sub.path.mid(folder.size()));
        }
        m_scripts.insert(folder, std::move(entries.scripts));
        m_subfolders.insert(folder, std::move(subfolders));
        if (m_pending.size() >= (m_count == 0 ? kFirstChunk : kChunk) && !readPending())
            return false;
    }
    return readPending();
}

bool ShelfWorker::readPending()
{
    const QVector<Pending> pending = std::exchange(m_pending, {});
    const auto count = static_cast<int>(pending.size());
    QVector<ShelfScript> read(count);
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < count && !stale(); i = next++)
            read[i] = readShelfScript(pending[i].path, pending[i].subfolder);
    };
    const int helpers = std::min(m_pool->maxThreadCount(), count / 8);
    QSemaphore done;
    for (int helper = 0; helper < helpers; ++helper) {
        m_pool->start([&] {
            work();
            done.release();
        });
    }
    work();
    done.acquire(helpers);
    if (stale())
        return false;
    for (ShelfScript& script : read)
        found(std::move(script));
    return true;
}

void ShelfWorker::found(ShelfScript script)
{
    // In the order they happened: what went before comes first.
    if (!m_gone.isEmpty())
        flush();
    m_batch.append(std::move(script));
    ++m_count;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_count == kFirstChunk || now - m_batchStarted >= kBatchMilliseconds ||
        m_batch.size() >= kBatchMaxScripts)
        flush();
}

void ShelfWorker::lost(const QStringList& paths)
{
    if (!m_batch.isEmpty())
        flush();
    m_gone += paths;
}

void ShelfWorker::flush()
{
    m_batchStarted = QDateTime::currentMSecsSinceEpoch();
    if (!m_gone.isEmpty())
        emit scriptsGone(std::exchange(m_gone, {}));
    if (m_batch.isEmpty())
        return;
    emit scriptsFound(m_batch);
    m_batch.clear();
}

void ShelfWorker::takeChanges(const std::vector<FolderChange>& changes)
{
    for (const FolderChange& change : changes) {
        const QString relative = pathFromNative(change.path);
        const QString path = relative.isEmpty() ? m_root
                             : m_root.endsWith(QLatin1Char('/'))
                                 ? m_root + relative
                                 : m_root + QLatin1Char('/') + relative;
        switch (change.kind) {
        case FolderChangeKind::Created:
        case FolderChangeKind::RenamedTo:
            // A file put in the place of a script (as editors save) is that script's new state.
            if (isShelfScriptName(relative))
                m_changedScripts.insert(path);
            [[fallthrough]];
        case FolderChangeKind::Deleted:
        case FolderChangeKind::RenamedFrom:
            // The folder's entries tell what came and what went.
            m_changedFolders.insert(parentOf(path));
            break;
        case FolderChangeKind::Written:
        case FolderChangeKind::Attributes:
            if (isShelfScriptName(relative))
                m_changedScripts.insert(path);
            // A folder that could not be listed may be now.
            if (m_unlisted.contains(path))
                m_changedFolders.insert(path);
            break;
        case FolderChangeKind::FolderGone:
            m_changedFolders.insert(path);
            break;
        case FolderChangeKind::LostTrack:
            m_lostTrack = true;
            break;
        }
    }
    if (!m_settle->isActive())
        m_settle->start();
}

void ShelfWorker::applyChanges()
{
    if (std::exchange(m_lostTrack, false)) {
        // What changed is not known: every folder is listed and every script read again.
        m_changedFolders.clear();
        m_changedScripts.clear();
        const QStringList folders = m_scripts.keys();
        for (const QString& folder : folders)
            refreshFolder(folder, true);
        flush();
        return;
    }
    // Known scripts first: a folder's listing then reads only the new ones, and no script is
    // read twice for one change.
    const QSet<QString> folders = std::exchange(m_changedFolders, {});
    const QSet<QString> scripts = std::exchange(m_changedScripts, {});
    for (const QString& path : scripts)
        refreshScript(path);
    for (const QString& folder : folders)
        refreshFolder(folder);
    flush();
}

void ShelfWorker::refreshFolder(const QString& folder, bool readAll)
{
    const auto known = m_scripts.find(folder);
    if (known == m_scripts.end())
        return;
    Listing now = listFolder(folder);
    if (now.missing) {
        forgetFolder(folder);
        return;
    }
    // A link out of the folder and a virtual file system stay as they were shown.
    if (!m_realOf.contains(folder))
        return;
    // Listed now, or no longer: its greyed row goes or comes.
    if (m_unlisted.contains(folder) && now.error.isEmpty()) {
        m_unlisted.remove(folder);
        lost({folder});
        if (m_watch && folder != m_root)
            m_watch->add(nativePath(subfolderOf(folder)));
    } else if (!m_unlisted.contains(folder) && !now.error.isEmpty()) {
        notListed(folder, tr("Cannot be listed: %1").arg(now.error));
    }
    const QString subfolder = subfolderOf(folder);
    QStringList gone;
    QSet<QString>& before = known.value();
    for (const QString& path : std::as_const(before)) {
        if (!now.scripts.contains(path))
            gone.append(path);
    }
    for (const QString& path : std::as_const(now.scripts)) {
        if (readAll || !before.contains(path))
            found(readShelfScript(path, subfolder));
    }
    before = std::move(now.scripts);
    if (!gone.isEmpty())
        lost(gone);

    const QStringList subfoldersBefore = m_subfolders.value(folder);
    QStringList subfolders;
    for (const Subfolder& sub : std::as_const(now.subfolders))
        subfolders.append(sub.path);
    for (const QString& sub : subfoldersBefore) {
        if (!subfolders.contains(sub))
            forgetFolder(sub);
    }
    m_subfolders.insert(folder, subfolders);
    const QString real = m_realOf.value(folder);
    for (const Subfolder& sub : std::as_const(now.subfolders)) {
        if (!subfoldersBefore.contains(sub.path))
            walk(sub.path,
                 sub.link || real.isEmpty() ? QString() : real + sub.path.mid(folder.size()));
    }
}

void ShelfWorker::refreshScript(const QString& path)
{
    const QString folder = parentOf(path);
    const auto known = m_scripts.find(folder);
    if (known == m_scripts.end() || !known->contains(path))
        return;
    if (!entryExists(nativePath(path))) {
        // Deleted or renamed away: the folder's entries tell which.
        refreshFolder(folder);
        return;
    }
    // Rewritten in place, possibly within the same moment and size: read again whatever the
    // stamp says.
    found(readShelfScript(path, subfolderOf(folder)));
}

void ShelfWorker::forgetFolder(const QString& folder)
{
    const auto known = m_scripts.find(folder);
    if (known == m_scripts.end())
        return;
    QStringList gone(known->cbegin(), known->cend());
    m_scripts.erase(known);
    if (m_unlisted.remove(folder))
        gone.append(folder);
    if (!gone.isEmpty())
        lost(gone);
    if (m_watch && folder != m_root)
        m_watch->remove(nativePath(subfolderOf(folder)));
    m_realFolders.remove(m_realOf.take(folder));
    const QStringList subfolders = m_subfolders.take(folder);
    for (const QString& sub : subfolders)
        forgetFolder(sub);
}

} // namespace tavrel
