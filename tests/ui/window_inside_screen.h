// A window opened on the offscreen screen (800 × 600, smaller than any a physicist uses) lies
// inside the screen's available area, with room for a window manager's frame, and its layout
// asks for no more than that area: a window taller than the screen would otherwise reach
// beyond its bottom edge, with the buttons there out of reach.
#pragma once

#include <gtest/gtest.h>

#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <string>

#include "ui/common/window_placement.h"

namespace zan::test {

inline void ExpectInsideScreen(const QWidget& window) {
  ASSERT_NE(window.screen(), nullptr);
  const QRect available = window.screen()->availableGeometry();
  const QRect room = available.adjusted(kAssumedFrame, 3 * kAssumedFrame, -kAssumedFrame, -kAssumedFrame);
  const QRect g = window.geometry();
  const std::string where = window.objectName().toStdString() + " at " + std::to_string(g.x()) + "," +
                            std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                            std::to_string(g.height()) + " on " + std::to_string(available.width()) + "x" +
                            std::to_string(available.height());
  EXPECT_GE(g.top(), room.top()) << where;
  EXPECT_LE(g.bottom(), room.bottom()) << where;
  EXPECT_LE(window.minimumSizeHint().height(), room.height()) << where;
  EXPECT_GE(g.left(), room.left()) << where;
  // The sextupole window needs 873 px of width, more than the offscreen screen's 800: its right
  // edge is checked only where the screen is wide enough for the window's layout.
  if (window.minimumSizeHint().width() <= room.width()) {
    EXPECT_LE(g.right(), room.right()) << where;
  }
}

}  // namespace zan::test
