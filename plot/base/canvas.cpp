#include "plot/base/canvas.h"

#include <algorithm>
#include <cmath>

namespace zan {

int FontPixelHeight(int pointSize, int pixelsPerInch) {
  const double pixels = std::round(static_cast<double>(pointSize) * pixelsPerInch / 72.0);
  return std::max(1, static_cast<int>(std::clamp(pixels, 1.0, 1e6)));
}

TextExtent FixedPitchTextExtent(const Font& font, std::string_view utf8Text, int pixelsPerInch) {
  // Count characters, not bytes: continuation bytes of UTF-8 (10xxxxxx) do not start one.
  const auto characters = std::count_if(utf8Text.begin(), utf8Text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  const int height = FontPixelHeight(font.pointSize, pixelsPerInch);
  // Courier New: advance width 1229 and ascent + descent 2320 in its 2048 units per em.
  return TextExtent{static_cast<int>(std::lround(0.6 * height * static_cast<double>(characters))),
                    static_cast<int>(std::lround(1.133 * height))};
}

}  // namespace zan
