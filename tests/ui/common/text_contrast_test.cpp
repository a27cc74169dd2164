// Contrast ratios of WCAG 2.x worked out by hand from the relative-luminance formula, and text
// colours that reach 4.5:1 while keeping their hue.
#include "ui/common/text_contrast.h"

#include <gtest/gtest.h>

namespace zan {
namespace {

TEST(TextContrast, RatiosOfKnownPairs) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-12);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-12);
  EXPECT_NEAR(ContrastRatio(QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80)), 1.0, 1e-12);
  // #777777: channel 0.4667 → linear 0.1845; (1.05) / (0.2345) = 4.48, just below AA.
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  // Pure green: luminance 0.7152 → 1.05 / 0.7652 = 1.37 on white.
  EXPECT_NEAR(ContrastRatio(Qt::green, Qt::white), 1.37, 0.01);
}

struct TextCase {
  const char* name;
  QColor colour;
  QColor background;
};

class ReadableText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadableText, ReachesAaAndKeepsTheHue) {
  const TextCase& c = GetParam();
  const QColor text = ReadableTextColour(c.colour, c.background);
  EXPECT_GE(ContrastRatio(text, c.background), kReadableContrast);
  // Just enough: not pushed all the way to black or white.
  EXPECT_LT(ContrastRatio(text, c.background), kReadableContrast + 0.5);
  if (c.colour.hsvSaturation() > 0) {
    EXPECT_NEAR(text.hsvHue(), c.colour.hsvHue(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ReadableText,
    ::testing::Values(TextCase{"GreenSextupoleOnWhite", Qt::green, Qt::white},
                      TextCase{"YellowOnGrey", Qt::yellow, QColor(0xc0, 0xc0, 0xc0)},
                      TextCase{"GreyOnTooltipYellow", Qt::gray, QColor(0xff, 0xff, 0xdc)},
                      TextCase{"BlueOnBlack", QColor(0, 0, 0xa0), Qt::black}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextContrast, ReadableColoursStayAsTheyAre) {
  EXPECT_EQ(ReadableTextColour(Qt::black, Qt::white), QColor(Qt::black));
  EXPECT_EQ(ReadableTextColour(QColor(0, 0, 0xc0), Qt::white), QColor(0, 0, 0xc0));
  EXPECT_EQ(TextColourOn(Qt::yellow), QColor(Qt::black));
  EXPECT_EQ(TextColourOn(QColor(0, 0, 0x80)), QColor(Qt::white));
}

}  // namespace
}  // namespace zan
