// Windows open inside the available screen area: a rectangle that fits stays, one that reaches
// beyond an edge is moved in, one larger than the screen is shrunk to it.
#include "ui/common/window_placement.h"

#include <gtest/gtest.h>

namespace zan {
namespace {

struct PlaceCase {
  const char* name;
  QRect wanted;
  QRect expected;
};

class PlaceInsideTest : public ::testing::TestWithParam<PlaceCase> {};

// A 1600 × 1000 screen with a 40 px panel at the top; frames of 4 px (title bar 12 px).
TEST_P(PlaceInsideTest, OnAScreenOf1600By1000) {
  const QRect available(0, 40, 1600, 960);
  EXPECT_EQ(PlaceInside(GetParam().wanted, available, 4), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, PlaceInsideTest,
    ::testing::Values(PlaceCase{"FitsAndStays", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
                      PlaceCase{"BelowTheBottomMovesUp", QRect(100, 700, 800, 600), QRect(100, 396, 800, 600)},
                      PlaceCase{"UnderThePanelMovesDown", QRect(100, 0, 800, 600), QRect(100, 52, 800, 600)},
                      PlaceCase{"BeyondTheRightMovesLeft", QRect(1200, 100, 800, 600), QRect(796, 100, 800, 600)},
                      PlaceCase{"TallerThanTheScreenShrinks", QRect(0, 0, 800, 1400), QRect(4, 52, 800, 944)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zan
