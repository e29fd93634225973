#include "app/base/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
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

} // namespace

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
