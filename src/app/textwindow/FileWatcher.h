#pragma once

// Watching the text window's file on disk: tells when another program has written or replaced
// it, once a burst of changes has settled, and which version on disk is new. Shows nothing: the
// window decides what to ask.

#include "platform/SharedFile.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>

class QFileSystemWatcher;

namespace tavrel {

class FileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileWatcher(QObject* parent = nullptr);
    ~FileWatcher() override;

    // Watches the file that native names for the system; byPath tells whether Qt's file calls
    // reach it by path too (not so for a name only its bytes give).
    void watch(const QString& path, const std::string& native, bool byPath);
    void stop();

    // The version on disk the text shown came from, read or saved; it is dealt with too.
    void setTextVersion(const FileFingerprint& version);
    const FileFingerprint& textVersion() const { return m_textVersion; }
    // The version on disk when it is another than the text's and than any already dealt with.
    std::optional<FileFingerprint> newVersion() const;
    void dealtWith(const FileFingerprint& version) { m_dealtWith = version; }
    // Looks again once the burst has settled again (the window cannot ask now).
    void checkLater() { m_settle.start(); }

signals:
    // The file or its folder has changed, and the burst of changes has settled.
    void changed();

private:
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_settle;
    QString m_path;
    std::string m_native;
    bool m_byPath = true;
    FileFingerprint m_textVersion;
    FileFingerprint m_dealtWith; // the latest version on disk already dealt with
};

} // namespace tavrel
