// Colour helpers: stored blue-green-red values, hex colours, mixing and the colour scale.
#include "plot/base/colour.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace zan {
namespace {

TEST(Colour, StoredValueIsBlueGreenRed) {
  // 65536·blue + 256·green + red: the geometry tables' polygon colour.
  EXPECT_EQ(ToStoredBgr(Rgb{0x12, 0x34, 0x56}), 0x563412u);
  EXPECT_EQ(ToStoredBgr(colours::kRed), 255u);
  EXPECT_EQ(ToStoredBgr(colours::kBlue), 255u * 65536u);
  EXPECT_EQ(FromStoredBgr(0x563412u), (Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(FromStoredBgr(0xFF00FF00u), colours::kBrightGreen);  // high byte ignored
}

TEST(Colour, HexColours) {
  EXPECT_EQ(ParseHexColour("#FF9999"), (Rgb{255, 153, 153}));
  EXPECT_EQ(ParseHexColour("#99aaFF"), (Rgb{153, 170, 255}));
  for (const char* bad : {"FF9999", "#FF999", "#FF99990", "#GG0000", "", "#"}) {
    EXPECT_FALSE(ParseHexColour(bad).has_value()) << bad;
  }
}

TEST(Colour, MixingTakesTheFractionOfTheFirstColour) {
  struct Case {
    Rgb a, b;
    double fraction;
    Rgb expected;
  };
  const Case cases[] = {
      // Half and half with dark blue: (255 + 0)/2 = 127.5 → 128, (153 + 128)/2 = 140.5 → 141.
      {Rgb{255, 153, 153}, colours::kNavy, 0.5, Rgb{128, 77, 141}},
      // 30 % blue and 70 % white: 0.7 · 255 = 178.5 → 179.
      {colours::kBlue, colours::kWhite, 0.3, Rgb{179, 179, 255}},
      {colours::kMagenta, colours::kYellow, 1.0, colours::kMagenta},
      {colours::kMagenta, colours::kYellow, 0.0, colours::kYellow},
      // Out of range fractions are clamped.
      {colours::kRed, colours::kBlue, 2.0, colours::kRed},
      {colours::kRed, colours::kBlue, -1.0, colours::kBlue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MixColours(c.a, c.b, c.fraction), c.expected) << c.fraction;
  }
}

TEST(Colour, ScaleRunsFromRedToVioletWithDistinctOrders) {
  EXPECT_EQ(ColourScale(0.0), colours::kRed);
  EXPECT_EQ(ColourScale(-3.0), colours::kRed);
  EXPECT_EQ(ColourScale(1.0), (Rgb{160, 0, 200}));
  EXPECT_EQ(ColourScale(7.0), (Rgb{160, 0, 200}));
  // Resonance orders 3 … 12 take the scale at (m − 3)/12: ten colours that all differ and
  // none of which is (nearly) white.
  std::set<std::tuple<int, int, int>> seen;
  for (int m = 3; m <= 12; ++m) {
    const Rgb c = ColourScale((m - 3) / 12.0);
    seen.insert({c.r, c.g, c.b});
    EXPECT_LT(c.r + c.g + c.b, 3 * 200) << m;
  }
  EXPECT_EQ(seen.size(), 10u);
}

TEST(Colour, OpticsColourSetsDiffer) {
  EXPECT_EQ(OpticsColourSet(0).betaX, colours::kBlue);
  EXPECT_EQ(OpticsColourSet(0).betaY, colours::kRed);
  EXPECT_EQ(OpticsColourSet(0).dispersionY, colours::kMagenta);
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      EXPECT_NE(OpticsColourSet(a).betaX, OpticsColourSet(b).betaX);
      EXPECT_NE(OpticsColourSet(a).betaY, OpticsColourSet(b).betaY);
    }
  }
  EXPECT_EQ(LighterShade(colours::kBlue), (Rgb{128, 128, 255}));
  EXPECT_EQ(DarkerShade(colours::kRed), (Rgb{128, 0, 0}));
}

}  // namespace
}  // namespace zan
