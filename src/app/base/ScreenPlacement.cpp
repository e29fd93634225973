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

} // namespace

void placeOnScreen(QWidget* window, QPoint designed)
{
    QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(designed);
        return;
    }
    const QRect available = screen->availableGeometry();
    QSize frame = window->frameGeometry().size();
    if (frame == window->size())
        frame += QSize(2 * kBorderGuess, kTitleGuess + kBorderGuess);

    // Right and bottom first, so that a window larger than the screen keeps its title bar and
    // its left edge on the screen.
    int x = std::min(designed.x(), available.x() + available.width() - frame.width());
    int y = std::min(designed.y(), available.y() + available.height() - frame.height());
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    window->move(x, y);
}

} // namespace tavrel
