// A window no larger than the screen area it opens on: a window made for a large screen
// opens on a small one (a 1366x768 laptop, a task bar taking its share) with its buttons
// inside the screen.
#pragma once

#include <QRect>

class QWidget;

namespace tez {

// Shrinks a window that has not been shown yet so that it, with its title bar and frame,
// fits `available` (the screen's area left by task bars); one the layout cannot shrink that
// far is maximised there. A window that fits is left as it is.
void fitToScreen(QWidget &window, const QRect &available);

// The same on the available area of the screen the window opens on.
void fitToScreen(QWidget &window);

} // namespace tez
