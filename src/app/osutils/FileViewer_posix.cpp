#include "app/base/EventWait.h"
#include "app/base/MessageBoxes.h"
#include "app/base/NativePath.h"
#include "app/osutils/FileViewer.h"
#include "app/osutils/FileViewerPlatform.h"
#include "app/textwindow/TextWindow.h"
#include "platform/SharedFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QWindow>
#include <memory>

namespace tavrel {

namespace {

// The text windows that show a file now, each owned by the showFileOnPlatform call that waits
// for it.
QList<QPointer<TextWindow>>& openWindows()
{
    static QList<QPointer<TextWindow>> windows;
    return windows;
}

// The name by full path: the window keeps showing its file when the working folder changes.
std::string absoluteName(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    std::string folder = QFile::encodeName(QDir::currentPath()).toStdString();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + name;
}

// The same file: by name, or, where both exist, by identity (a link, another spelling).
bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const FileFingerprint first = fingerprintOf(a);
    const FileFingerprint second = fingerprintOf(b);
    return first.exists && second.exists && first.device == second.device &&
           first.inode == second.inode;
}

// Opened from a modal dialog, a window would be blocked by it like every other window, and could
// be neither used nor closed: it belongs to the dialog instead, which stays usable too.
void keepUsableBesideModal(TextWindow& window)
{
    if (const QWidget* modal = QApplication::activeModalWidget()) {
        window.winId();
        window.windowHandle()->setTransientParent(modal->windowHandle());
    }
}

void waitUntilClosed(TextWindow& window)
{
    EventWait wait;
    QObject::connect(&window, &TextWindow::closed, &window, [&wait] { wait.finish(); });
    window.show();
    window.raise();
    window.activateWindow();
    wait.wait();
}

using Windows = QList<QPointer<TextWindow>>;

void closeEach(std::shared_ptr<Windows> left, std::function<void(bool)> done)
{
    while (!left->isEmpty()) {
        const QPointer<TextWindow> window = left->takeFirst();
        if (!window || !window->isVisible())
            continue;
        window->closeAsking([left, done](bool closed) {
            if (closed)
                closeEach(left, done);
            else
                done(false);
        });
        return;
    }
    done(true);
}

} // namespace

void showProgramFileOnPlatform(const std::string& programPath, const QString& shownPath, bool wait)
{
    const std::string name = absoluteName(programPath);
    // Shown already: that window comes to the front, and the caller waits for it as for its own.
    for (const QPointer<TextWindow>& shown : std::as_const(openWindows())) {
        if (shown && shown->isVisible() && sameFile(shown->nativePath(), name)) {
            keepUsableBesideModal(*shown);
            if (wait) {
                waitUntilClosed(*shown);
            } else {
                shown->raise();
                shown->activateWindow();
            }
            return;
        }
    }

    // The program's own window stands in for Notepad, and the caller waits for it the same way.
    auto window = std::make_unique<TextWindow>();
    QString error;
    if (!window->loadNative(name, shownPath, &error)) {
        showErrorBox(error);
        return;
    }
    keepUsableBesideModal(*window);
    openWindows().append(window.get());
    if (wait) {
        waitUntilClosed(*window);
        openWindows().removeAll(window.get());
        return;
    }
    // Not waited for: it goes when it is closed.
    TextWindow* shown = window.release();
    QObject::connect(shown, &TextWindow::closed, shown, [shown] {
        openWindows().removeAll(shown);
        shown->deleteLater();
    });
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void showFileOnPlatform(const QString& path)
{
    const QString shownPath = QFileInfo(path).absoluteFilePath();
    showProgramFileOnPlatform(nativePath(shownPath), shownPath, true);
}

void closeFileWindowsOnPlatform(std::function<void(bool allClosed)> done)
{
    auto windows = std::make_shared<Windows>();
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* widget : all) {
        if (auto* window = qobject_cast<TextWindow*>(widget))
            windows->append(window);
    }
    closeEach(std::move(windows), std::move(done));
}

} // namespace tavrel
