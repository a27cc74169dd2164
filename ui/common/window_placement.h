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

// Width of the window manager's frame assumed around a window not yet shown (its real frame
// is unknown until then): the title bar is three times as high.
inline constexpr int kAssumedFrame = 8;

// At the first opening of a top-level window: its client rectangle put at `topLeft`
// (relative to the available screen area) with its present size, moved and shrunk into the
// available area with room for the frame. Later openings keep the place the user gave it.
void PlaceAtFirstOpening(QWidget& window, QPoint topLeft);

}  // namespace zan
