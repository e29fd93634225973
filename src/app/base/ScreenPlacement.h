#pragma once

// Where a window opens: at its designed place, moved only as far as it takes to be wholly on the
// available area of the screen (large fonts, scaling and small screens included).

#include <QPoint>

class QWidget;

namespace tavrel {

void placeOnScreen(QWidget* window, QPoint designed);

} // namespace tavrel
