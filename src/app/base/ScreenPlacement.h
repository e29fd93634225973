#pragma once

// Where a window opens: at its designed place, moved only as far as it takes to be wholly on the
// available area of the screen (large fonts, scaling and small screens included).

#include <QPoint>

class QWidget;

namespace tavrel {

void placeOnScreen(QWidget* window, QPoint designed);

// For a window without a designed place, before it is shown: no larger than the available area
// of its screen, frame included. Where it opens stays the window system's choice, unless it has
// been moved already; then it is placed as placeOnScreen places it.
void fitOnScreen(QWidget* window);

} // namespace tavrel
