// Colours of ZAN's plots and windows.
//
// Colours are held as RGB. Files and tables that store a platform colour value keep it as
// one integer in blue-green-red order (65536·blue + 256·green + red), e.g. the polygon
// colours of the geometry tables; ToStoredBgr/FromStoredBgr convert.
//
// Header only and constexpr, so that every layer (element tables, sextupole families,
// windows) can use the same colours without linking the plot library.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zan {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

namespace colours {
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBrightGreen{0, 255, 0};
inline constexpr Rgb kDarkGreen{0, 128, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kMagenta{255, 0, 255};
inline constexpr Rgb kCyan{0, 255, 255};
inline constexpr Rgb kNavy{0, 0, 128};
inline constexpr Rgb kMaroon{128, 0, 0};
inline constexpr Rgb kPurple{128, 0, 128};
inline constexpr Rgb kTeal{0, 128, 128};
inline constexpr Rgb kOlive{128, 128, 0};
inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kBrown{136, 85, 0};
inline constexpr Rgb kOrange{255, 204, 0};
}  // namespace colours

// Integer value of a colour in blue-green-red order: 65536·blue + 256·green + red.
constexpr std::uint32_t ToStoredBgr(Rgb c) {
  return (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.r};
}

// The colour of a stored blue-green-red value; bits above the 24 colour bits are ignored.
constexpr Rgb FromStoredBgr(std::uint32_t bgr) {
  return Rgb{static_cast<std::uint8_t>(bgr & 0xFF), static_cast<std::uint8_t>((bgr >> 8) & 0xFF),
             static_cast<std::uint8_t>((bgr >> 16) & 0xFF)};
}

// "#RRGGBB" (red, green, blue in hexadecimal); nothing for any other text.
constexpr std::optional<Rgb> ParseHexColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<int, 6> digits{};
  for (std::size_t i = 0; i < 6; ++i) {
    const char ch = text[i + 1];
    if (ch >= '0' && ch <= '9') {
      digits[i] = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      digits[i] = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
      digits[i] = ch - 'a' + 10;
    } else {
      return std::nullopt;
    }
  }
  return Rgb{static_cast<std::uint8_t>(16 * digits[0] + digits[1]),
             static_cast<std::uint8_t>(16 * digits[2] + digits[3]),
             static_cast<std::uint8_t>(16 * digits[4] + digits[5])};
}

// Colour mixing: `fraction` parts of `a` and (1 − fraction) parts of `b`, channel by channel,
// rounded to the nearest level. The fraction is clamped to [0, 1] (a NaN counts as 0).
constexpr Rgb MixColours(Rgb a, Rgb b, double fraction) {
  const double f = fraction >= 1.0 ? 1.0 : (fraction > 0.0 ? fraction : 0.0);
  auto channel = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(f * x + (1.0 - f) * y + 0.5);
  };
  return Rgb{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// Shades of a curve colour: the orbit drawn beside a beta function uses the lighter shade,
// reference curves the darker one.
constexpr Rgb LighterShade(Rgb c) { return MixColours(c, colours::kWhite, 0.5); }
constexpr Rgb DarkerShade(Rgb c) { return MixColours(c, colours::kBlack, 0.5); }

// The colour scale: a rainbow from red (t = 0) over orange, olive, green, teal and blue to
// violet (t = 1), interpolated linearly between these seven anchors; t is clamped to [0, 1].
// All anchors are dark enough to read on white. Resonance orders m ≥ 3 of the tune diagram
// take the scale at (m − 3)/12.
constexpr Rgb ColourScale(double t) {
  constexpr std::array<Rgb, 7> kAnchors{Rgb{255, 0, 0},   Rgb{255, 128, 0}, Rgb{176, 176, 0},
                                        Rgb{0, 176, 0},   Rgb{0, 160, 160}, Rgb{0, 0, 255},
                                        Rgb{160, 0, 200}};
  const double u = (t >= 1.0 ? 1.0 : (t > 0.0 ? t : 0.0)) * (kAnchors.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(u), kAnchors.size() - 2);
  return MixColours(kAnchors[i + 1], kAnchors[i], u - static_cast<double>(i));
}

// Curve colours of one optics column: column 0 is the design optics (beta x blue, beta y red,
// dispersion x green, dispersion y magenta); columns 1 and 2, the optics at a momentum offset,
// use sets of their own so that all three can be told apart on one plot.
struct CurveColours {
  Rgb betaX;
  Rgb betaY;
  Rgb dispersionX;
  Rgb dispersionY;
};

constexpr CurveColours OpticsColourSet(int column) {
  switch (column) {
    case 1:
      return {colours::kTeal, colours::kMaroon, colours::kOlive, colours::kPurple};
    case 2:
      return {Rgb{0, 128, 255}, Rgb{255, 128, 0}, Rgb{0, 192, 96}, Rgb{255, 0, 160}};
    default:
      return {colours::kBlue, colours::kRed, colours::kDarkGreen, colours::kMagenta};
  }
}

}  // namespace zan
