#pragma once

// The last scripts opened, whichever way (the file dialog, the shelf, the command line, a drop),
// newest first, kept in the user's settings.

#include <QObject>
#include <QStringList>

namespace tavrel {

inline constexpr int kRecentScriptCount = 10;

class RecentScripts : public QObject
{
    Q_OBJECT

public:
    // The one list of the process; its signal tells every window that shows it.
    static RecentScripts& instance();

    QStringList paths() const;
    // Puts the script first, drops it further down and the ones past the tenth.
    void noteOpened(const QString& path);

signals:
    void changed();

private:
    RecentScripts() = default;
};

} // namespace tavrel
