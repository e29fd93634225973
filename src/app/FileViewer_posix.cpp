#include "EventWait.h"
#include "FileViewerPlatform.h"
#include "MessageBoxes.h"
#include "TextWindow.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <memory>

namespace tavrel {

namespace {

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

void showFileOnPlatform(const QString& path)
{
    // The program's own window stands in for Notepad, and the caller waits for it the same way.
    TextWindow window;
    QString error;
    if (!window.load(path, &error)) {
        showErrorBox(error);
        return;
    }
    // Opened from a modal dialog, the window would be blocked by it like every other window, and
    // could be neither used nor closed: it belongs to the dialog instead, which stays usable too.
    if (const QWidget* modal = QApplication::activeModalWidget()) {
        window.winId();
        window.windowHandle()->setTransientParent(modal->windowHandle());
    }
    EventWait wait;
    QObject::connect(&window, &TextWindow::closed, &window, [&wait] { wait.finish(); });
    window.show();
    window.raise();
    window.activateWindow();
    wait.wait();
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
