#include "EventWait.h"
#include "FileViewerPlatform.h"
#include "MessageBoxes.h"
#include "TextWindow.h"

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
    EventWait wait;
    QObject::connect(&window, &TextWindow::closed, &window, [&wait] { wait.finish(); });
    window.show();
    window.raise();
    window.activateWindow();
    wait.wait();
}

} // namespace tavrel
