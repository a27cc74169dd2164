// The magnet strip under the optics plot: one symbol per lattice position in view, in the
// display colour of its element's kind. Elements with length are boxes over their extent;
// elements without length are vertical lines, except the correctors, which are short boxes
// (shorter for horizontal than for vertical ones) so that the two planes can be told apart.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"
#include "plot/base/colour.h"

namespace zan {

// Heights and widths of the strip symbols, in strip units: one screen pixel, f pixels in a
// picture drawn at f times the screen size. Symbols are centred on the strip's middle line.
inline constexpr int kStripBoxHeight = 10;
inline constexpr int kStripLineHeight = 20;
inline constexpr int kStripHCorrectorHeight = 5;
inline constexpr int kStripVCorrectorHeight = 15;
inline constexpr int kStripCorrectorWidth = 4;
// The band that holds the strip: the tallest symbol and a little room above and below.
inline constexpr int kStripBandHeight = 26;

enum class StripShape { kBox, kLine, kHCorrector, kVCorrector };

struct StripItem {
  int position = 0;  // lattice position 1 … N
  StripShape shape = StripShape::kBox;
  double sFrom = 0.0;  // extent along s [m], clipped to the view; sFrom == sTo for the
  double sTo = 0.0;    // symbols of elements without length
  Rgb colour;
  friend bool operator==(const StripItem&, const StripItem&) = default;
};

// The display colour of an element kind (grey for a kind out of range).
Rgb KindColour(int kind);

// The symbols of every lattice position that lies in [sMin, sMax], in lattice order.
// An element with length is in view when its extent overlaps the open interval; an element
// without length when its position lies in the closed one.
std::vector<StripItem> MagnetStripItems(const LatticeModel& model, double sMin, double sMax);

}  // namespace zan
