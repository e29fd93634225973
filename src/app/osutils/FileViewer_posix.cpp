#include "app/base/EventWait.h"
#include "app/base/MessageBoxes.h"
#include "app/osutils/FileViewerPlatform.h"
#include "app/textwindow/TextWindow.h"

#include <QApplication>
#include <QWindow>

namespace tavrel {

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

} // namespace tavrel
