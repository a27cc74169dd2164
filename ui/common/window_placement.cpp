#include "ui/common/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace zan {

QRect PlaceInside(QRect wanted, const QRect& available, int frame) {
  // The title bar is about three frame widths high; the sides and bottom one each.
  const QRect room = available.adjusted(frame, 3 * frame, -frame, -frame);
  if (room.isEmpty()) return wanted;
  wanted.setWidth(std::min(wanted.width(), room.width()));
  wanted.setHeight(std::min(wanted.height(), room.height()));
  wanted.moveLeft(std::clamp(wanted.left(), room.left(), room.right() + 1 - wanted.width()));
  wanted.moveTop(std::clamp(wanted.top(), room.top(), room.bottom() + 1 - wanted.height()));
  return wanted;
}

QRect AvailableScreenArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
}

void PlaceAtFirstOpening(QWidget& window, QPoint topLeft) {
  // Qt marks a window placed by the program as moved; an unmoved one has not been placed yet.
  if (window.testAttribute(Qt::WA_Moved)) return;
  const QRect available = AvailableScreenArea(window);
  window.setGeometry(PlaceInside(QRect(available.topLeft() + topLeft, window.size()), available, kAssumedFrame));
}

}  // namespace zan
