#pragma once

// Where a window opens: at its designed place, moved only as far as it takes to be wholly on the
// available area of the screen (large fonts, scaling and small screens included).

#include <QPoint>

class QApplication;
class QWidget;

namespace tavrel {

void placeOnScreen(QWidget* window, QPoint designed);

// For a window without a designed place, before it is shown: no larger than the available area
// of its screen, frame included. Where it opens stays the window system's choice, unless it has
// been moved already; then it is placed as placeOnScreen places it.
void fitOnScreen(QWidget* window);

// From now on, every window of the application that opens without a place of its own (first
// use, no saved geometry) opens wholly on the available area. Qt centres such a window on the
// window it belongs to, or on the screen, without looking at the screen's edges: a large window
// over a small one near the top would open with its title bar above the screen. Where the
// centred place is on the screen, it stays the window system's choice.
void keepNewWindowsOnScreen(QApplication& application);

} // namespace tavrel
