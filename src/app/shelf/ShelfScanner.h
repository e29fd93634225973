#pragma once

// Reads the scripts of a folder tree on a thread of its own and follows the disk: the rows come
// to the window in batches, and a script added, changed, renamed or deleted later comes again on
// its own, without the rest being read again.

#include "app/shelf/ShelfScript.h"
#include "platform/FolderWatch.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

class QTimer;

namespace tavrel {

class ShelfWorker;

// Owns the thread. Signals arrive on the thread that made the scanner.
class ShelfScanner : public QObject
{
    Q_OBJECT

public:
    explicit ShelfScanner(QObject* parent = nullptr);
    ~ShelfScanner() override;

    // Reads every script under folder, then follows the folder's changes; what an earlier call
    // still reads or follows is dropped. Hidden folders are skipped. A link to a folder is
    // followed when it leads to a folder inside this one not read yet; one that leads outside,
    // a folder of a virtual file system (/proc, /sys) and one that cannot be listed come as a
    // greyed row that says why (ShelfScript::unlisted).
    void scan(const QString& folder);
    // Reads these scripts once, wherever they are (the scripts opened last).
    void readScripts(const QStringList& paths);
    // The folder of the last scan, absolute with "/" separators.
    QString folder() const { return m_folder; }

signals:
    // Scripts read, in batches: new ones and new states of ones sent before (same path).
    void scriptsFound(const QVector<tavrel::ShelfScript>& scripts);
    // Scripts of the folder that are gone (deleted, renamed away, or no longer a script).
    void scriptsGone(const QStringList& paths);
    // The first reading of the folder has ended.
    void scanEnded(int scriptCount);
    // The scripts asked for with readScripts.
    void extraScriptsRead(const QVector<tavrel::ShelfScript>& scripts);

private:
    QThread m_thread;
    ShelfWorker* m_worker;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QString m_folder;
};

// The part that lives on the scanner's thread.
class ShelfWorker : public QObject
{
    Q_OBJECT

public:
    explicit ShelfWorker(std::shared_ptr<std::atomic<quint64>> generation);
    ~ShelfWorker() override;

    void scan(const QString& folder, quint64 generation);
    void readScripts(const QStringList& paths);

signals:
    void scriptsFound(const QVector<tavrel::ShelfScript>& scripts);
    void scriptsGone(const QStringList& paths);
    void scanEnded(int scriptCount);
    void extraScriptsRead(const QVector<tavrel::ShelfScript>& scripts);

private:
    bool stale() const { return m_generation->load() != m_current; }
    // Reads the folder and every folder below it not read yet; false when a newer scan began.
    // real is the folder's own path with links resolved, when its parent's tells it.
    bool walk(const QString& folder, const QString& real = {});
    // Takes one folder's entries as they are now: new scripts are read (all of them with
    // readAll), missing ones and vanished subfolders reported gone, new subfolders walked.
    void refreshFolder(const QString& folder, bool readAll = false);
    void refreshScript(const QString& path);
    void forgetFolder(const QString& folder);
    void found(ShelfScript script);
    // Scripts gone, sent with the next batch: a deleted tree of thousands of folders is one
    // removal, not one for each folder.
    void lost(const QStringList& paths);
    // Reads what the walk has listed, on the pool's threads and this one; false when a newer
    // scan began meanwhile.
    bool readPending();
    void flush();
    // What the folder watch reported, on this thread.
    void takeChanges(const std::vector<FolderChange>& changes);
    void applyChanges();
    QString subfolderOf(const QString& path) const;
    QString realFolder(const QString& folder) const;
    // The greyed row of a folder that is not listed, and why.
    void notListed(const QString& folder, const QString& reason);

    std::shared_ptr<std::atomic<quint64>> m_generation;
    quint64 m_current = 0;
    QString m_root;
    QString m_rootReal; // links resolved: no link is followed out of it
    std::unique_ptr<FolderWatch> m_watch;
    QTimer* m_settle = nullptr;
    // Per folder read (as reached from the root): its scripts and its subfolders.
    QHash<QString, QSet<QString>> m_scripts;
    QHash<QString, QStringList> m_subfolders;
    // The real folders read, so that a link to one of them, or up the tree, is not read again.
    QSet<QString> m_realFolders;
    QHash<QString, QString> m_realOf;
    // The folders shown as greyed rows.
    QSet<QString> m_unlisted;
    struct Pending
    {
        QString path;
        QString subfolder;
    };
    QVector<Pending> m_pending;
    QThreadPool* m_pool;
    QVector<ShelfScript> m_batch;
    QStringList m_gone;
    qint64 m_batchStarted = 0;
    int m_count = 0;
    QSet<QString> m_changedFolders;
    QSet<QString> m_changedScripts;
    bool m_lostTrack = false;
};

} // namespace tavrel
