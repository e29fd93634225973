#include "app/shelf/ShelfScanner.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSemaphore>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace tavrel {

namespace {

// A batch goes to the window at least this often, so that the first rows show at once and the
// window's thread takes many rows in one go afterwards.
constexpr qint64 kBatchMilliseconds = 25;
constexpr int kBatchMaxScripts = 2000;
// Scripts read together on the pool's threads: few at first, for the first rows, then more.
constexpr int kFirstChunk = 32;
constexpr int kChunk = 256;
// Changes that come together (an editor's save, a checkout) are taken together.
constexpr int kSettleMilliseconds = 100;
// Scripts a watcher takes before the next is made. Each is an inotify instance, of which a user
// has few (128 by default): from kMaxScriptWatchers on, the watchers take more each instead.
constexpr int kScriptsPerWatcher = 512;
constexpr int kMaxScriptWatchers = 24;

bool skippedFolder(const QFileInfo& info)
{
    return info.fileName().startsWith(QLatin1Char('.')) || info.isHidden();
}

struct FolderEntries
{
    QHash<QString, ShelfStamp> scripts;
    QStringList subfolders;
};

FolderEntries listFolder(const QString& folder)
{
    FolderEntries entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = folder + QLatin1Char('/') + info.fileName();
        if (info.isDir()) {
            if (!skippedFolder(info))
                entries.subfolders.append(path);
        } else if (isShelfScriptName(info.fileName())) {
            // Named pipes, devices and dangling links are listed too: the reader says why it
            // refuses them.
            entries.scripts.insert(
                path, ShelfStamp{info.size(), info.lastModified().toMSecsSinceEpoch()});
        }
    }
    return entries;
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

void ShelfWorker::scan(const QString& folder, quint64 generation)
{
    if (m_generation->load() != generation)
        return;
    // A new folder: what the last one followed goes with its watcher.
    delete m_watcher;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& path) { onChanged(path, true); });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { onChanged(path, false); });
    if (!m_settle) {
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        m_settle->setInterval(kSettleMilliseconds);
        connect(m_settle, &QTimer::timeout, this, &ShelfWorker::applyChanges);
    }
    m_scriptWatchers.clear();
    m_watcherOf.clear();
    m_current = generation;
    m_root = folder;
    m_scripts.clear();
    m_subfolders.clear();
    m_realFolders.clear();
    m_realOf.clear();
    m_changedFolders.clear();
    m_changedScripts.clear();
    m_batch.clear();
    m_pending.clear();
    m_count = 0;
    m_batchStarted = QDateTime::currentMSecsSinceEpoch();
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

bool ShelfWorker::walk(const QString& top)
{
    // Breadth first: the scripts at the top of the tree come first.
    std::deque<QString> folders{top};
    while (!folders.empty()) {
        if (stale())
            return false;
        const QString folder = folders.front();
        folders.pop_front();
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || m_realFolders.contains(real))
            continue;
        m_realFolders.insert(real);
        m_realOf.insert(folder, real);

        FolderEntries entries = listFolder(folder);
        m_watcher->addPath(folder);
        if (!entries.scripts.isEmpty())
            watchScripts(entries.scripts.keys());
        const QString subfolder = subfolderOf(folder);
        for (auto it = entries.scripts.cbegin(); it != entries.scripts.cend(); ++it)
            m_pending.append(Pending{it.key(), subfolder, it.value()});
        for (const QString& sub : std::as_const(entries.subfolders))
            folders.push_back(sub);
        m_scripts.insert(folder, std::move(entries.scripts));
        m_subfolders.insert(folder, std::move(entries.subfolders));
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
            read[i] = readShelfScript(pending[i].path, pending[i].subfolder, pending[i].stamp);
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
    m_batch.append(std::move(script));
    ++m_count;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_batchStarted >= kBatchMilliseconds || m_batch.size() >= kBatchMaxScripts)
        flush();
}

void ShelfWorker::flush()
{
    m_batchStarted = QDateTime::currentMSecsSinceEpoch();
    if (m_batch.isEmpty())
        return;
    emit scriptsFound(m_batch);
    m_batch.clear();
}

void ShelfWorker::onChanged(const QString& path, bool isFolder)
{
    if (isFolder)
        m_changedFolders.insert(path);
    else
        m_changedScripts.insert(path);
    if (!m_settle->isActive())
        m_settle->start();
}

void ShelfWorker::applyChanges()
{
    const QSet<QString> folders = std::exchange(m_changedFolders, {});
    const QSet<QString> scripts = std::exchange(m_changedScripts, {});
    for (const QString& folder : folders)
        refreshFolder(folder);
    for (const QString& path : std::as_const(scripts))
        refreshScript(path);
    flush();
}

void ShelfWorker::refreshFolder(const QString& folder)
{
    const auto known = m_scripts.find(folder);
    if (known == m_scripts.end())
        return;
    if (!QFileInfo(folder).isDir()) {
        forgetFolder(folder);
        return;
    }
    FolderEntries now = listFolder(folder);
    const QString subfolder = subfolderOf(folder);
    QStringList gone;
    QHash<QString, ShelfStamp>& before = known.value();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.scripts.contains(it.key())) {
            gone.append(it.key());
        }
    }
    for (auto it = now.scripts.cbegin(); it != now.scripts.cend(); ++it) {
        const auto was = before.constFind(it.key());
        if (was != before.cend() && was.value() == it.value())
            continue;
        if (was == before.cend())
            watchScripts({it.key()});
        found(readShelfScript(it.key(), subfolder, it.value()));
    }
    before = std::move(now.scripts);
    if (!gone.isEmpty()) {
        unwatchScripts(gone);
        emit scriptsGone(gone);
    }

    const QStringList subfoldersBefore = m_subfolders.value(folder);
    for (const QString& sub : subfoldersBefore) {
        if (!now.subfolders.contains(sub))
            forgetFolder(sub);
    }
    m_subfolders.insert(folder, now.subfolders);
    for (const QString& sub : std::as_const(now.subfolders)) {
        if (!subfoldersBefore.contains(sub))
            walk(sub);
    }
}

void ShelfWorker::refreshScript(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    const auto known = m_scripts.find(folder);
    if (known == m_scripts.end() || !known->contains(path))
        return;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        // Deleted or renamed away: the folder's entries tell which.
        refreshFolder(folder);
        return;
    }
    // Rewritten in place, possibly within the same millisecond and size: read again whatever
    // the stamp says. A file replaced by a rename is a new file to watch.
    unwatchScripts({path});
    watchScripts({path});
    ShelfScript script = readShelfScript(path, subfolderOf(folder));
    known->insert(path, script.stamp);
    found(std::move(script));
}

void ShelfWorker::watchScripts(const QStringList& paths)
{
    qsizetype done = 0;
    while (done < paths.size()) {
        QFileSystemWatcher* watcher = nullptr;
        qsizetype room = 0;
        if (!m_scriptWatchers.isEmpty())
            room = kScriptsPerWatcher - m_scriptWatchers.back()->files().size();
        if (room > 0) {
            watcher = m_scriptWatchers.back();
        } else if (m_scriptWatchers.size() < kMaxScriptWatchers) {
            watcher = new QFileSystemWatcher(m_watcher);
            connect(watcher, &QFileSystemWatcher::fileChanged, this,
                    [this](const QString& path) { onChanged(path, false); });
            m_scriptWatchers.append(watcher);
            room = kScriptsPerWatcher;
        } else {
            // All made: the one holding fewest takes this folder's scripts.
            watcher = *std::min_element(
                m_scriptWatchers.cbegin(), m_scriptWatchers.cend(),
                [](const auto* a, const auto* b) { return a->files().size() < b->files().size(); });
            room = paths.size() - done;
        }
        const QStringList some = paths.mid(done, std::min(room, paths.size() - done));
        done += some.size();
        const QStringList failed = watcher->addPaths(some);
        for (const QString& path : some)
            m_watcherOf.insert(path, watcher);
        for (const QString& path : failed)
            m_watcherOf.remove(path);
    }
}

void ShelfWorker::unwatchScripts(const QStringList& paths)
{
    QHash<QFileSystemWatcher*, QStringList> byWatcher;
    for (const QString& path : paths) {
        if (QFileSystemWatcher* watcher = m_watcherOf.take(path))
            byWatcher[watcher].append(path);
    }
    for (auto it = byWatcher.cbegin(); it != byWatcher.cend(); ++it)
        it.key()->removePaths(it.value());
}

void ShelfWorker::forgetFolder(const QString& folder)
{
    const auto known = m_scripts.find(folder);
    if (known == m_scripts.end())
        return;
    const QStringList gone = known->keys();
    m_scripts.erase(known);
    if (!gone.isEmpty()) {
        unwatchScripts(gone);
        emit scriptsGone(gone);
    }
    m_watcher->removePath(folder);
    m_realFolders.remove(m_realOf.take(folder));
    const QStringList subfolders = m_subfolders.take(folder);
    for (const QString& sub : subfolders)
        forgetFolder(sub);
}

} // namespace tavrel
