#include "app/base/ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tavrel {

namespace {

// Title bar and borders of a window not shown yet, whose frame the window system has not told.
constexpr int kTitleGuess = 32;
constexpr int kBorderGuess = 8;

QScreen* screenOf(QWidget* window, QPoint at)
{
    if (QScreen* screen = QGuiApplication::screenAt(at))
        return screen;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// What the frame adds to the window's own size.
QSize frameExtent(const QWidget* window)
{
    const QSize extent = window->frameGeometry().size() - window->size();
    if (extent.isEmpty())
        return {2 * kBorderGuess, kTitleGuess + kBorderGuess};
    return extent;
}

// Places each window that opens unplaced where Qt would centre it, as far on the screen as it
// takes; a window placed by the program, or by a dialog's own centring, is left alone.
class NewWindowPlacer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // At Show the native window exists but is not mapped yet: a move now is where it opens.
        if (event->type() == QEvent::Show && watched->isWidgetType())
            placeUnplaced(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void placeUnplaced(QWidget* window)
    {
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || window->testAttribute(Qt::WA_Moved) ||
            (type != Qt::Window && type != Qt::Dialog))
            return;
        // The window it belongs to: the transient parent Qt centres it on.
        const QWindow* handle = window->windowHandle();
        const QWindow* owner = handle ? handle->transientParent() : nullptr;
        if (!owner && window->parentWidget())
            owner = window->parentWidget()->window()->windowHandle();
        const QSize frame = window->size() + frameExtent(window);
        QScreen* screen = owner ? owner->screen() : screenOf(window, window->pos());
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QPoint centre = owner ? owner->frameGeometry().center() : available.center();
        const QRect centred(centre - QPoint(frame.width() / 2, frame.height() / 2), frame);
        if (!available.contains(centred))
            placeOnScreen(window, centred.topLeft());
    }
};

} // namespace

void keepNewWindowsOnScreen(QApplication& application)
{
    application.installEventFilter(new NewWindowPlacer(&application));
}

void placeOnScreen(QWidget* window, QPoint designed)
{
    QScreen* screen = screenOf(window, designed);
    if (!screen) {
        window->move(designed);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize frame = window->size() + frameExtent(window);

    // Right and bottom first, so that a window larger than the screen keeps its title bar and
    // its left edge on the screen.
    int x = std::min(designed.x(), available.x() + available.width() - frame.width());
    int y = std::min(designed.y(), available.y() + available.height() - frame.height());
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    window->move(x, y);
}

void fitOnScreen(QWidget* window)
{
    QScreen* screen = screenOf(window, window->pos());
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size() - frameExtent(window);
    window->resize(window->size().boundedTo(room.expandedTo(window->minimumSize())));
    if (window->testAttribute(Qt::WA_Moved))
        placeOnScreen(window, window->pos());
}

} // namespace tavrel
