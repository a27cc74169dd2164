// Where a top-level window opens and how its place is stored. Places are client rectangles
// (QWidget::geometry), never frame positions (QWidget::pos): setGeometry takes a client
// rectangle, so storing the frame would move the window by the height of its title bar at
// each close and reopen under a window manager.
#pragma once

#include <QRect>

class QWidget;

namespace zan {

// The wanted client rectangle moved, and shrunk where it must be, into the available area
// of the screen, with `frame` pixels left around it for the window manager's frame (title
// bar above). A rectangle that fits stays where it is.
QRect PlaceInside(QRect wanted, const QRect& available, int frame = 0);

// The available area of the screen a window is on (the primary screen when not yet shown).
QRect AvailableScreenArea(const QWidget& window);

}  // namespace zan
