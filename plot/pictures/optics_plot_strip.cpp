/*
 * Turns the part of a lattice between two s values into coloured strip symbols. MagnetStripItems
 * walks the positions in order, works out each element's extent, drops what is out of view and
 * clips the rest, with colours from KindColour. Nothing is drawn here or kept between calls.
 */
#include "plot/pictures/optics_plot_strip.h"

#include <algorithm>
#include <cmath>

namespace zan {

Rgb KindColour(int kind) {
  if (!IsValidKind(kind)) return colours::kGrey;
  const std::uint32_t rgb = Kind(kind).rgb;
  return Rgb{static_cast<std::uint8_t>((rgb >> 16) & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
             static_cast<std::uint8_t>(rgb & 0xFF)};
}

std::vector<StripItem> MagnetStripItems(const LatticeModel& model, double sMin, double sMax) {
  std::vector<StripItem> items;
  // Positions count from 1, so lattice[0] is skipped and the vector needs LatticeCount() + 1
  // entries.
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) continue;
    const Element& element = model.latticeElements[static_cast<size_t>(entry.element)];
    // Lattice positions keep s at the element centre; a negative length (a drift that steps
    // back) still covers the interval between its two ends.
    const double half = 0.5 * element.length;
    const double from = std::min(entry.s - half, entry.s + half);
    const double to = std::max(entry.s - half, entry.s + half);
    StripItem item;
    item.position = j;
    item.colour = KindColour(element.kind);
    if (element.length != 0.0) {
      // Centre 5 and length 2 give 4 to 6: a view of 5 to 10 keeps a box from 5 to 6, one starting
      // at 6 drops it. The negated test also drops NaN extents.
      if (!(to > sMin && from < sMax)) continue;
      item.shape = StripShape::kBox;
      item.sFrom = std::max(from, sMin);
      item.sTo = std::min(to, sMax);
    } else {
      if (!(entry.s >= sMin && entry.s <= sMax)) continue;
      item.shape = element.kind == kHCorrector   ? StripShape::kHCorrector
                   : element.kind == kVCorrector ? StripShape::kVCorrector
                                                 : StripShape::kLine;
      item.sFrom = item.sTo = entry.s;
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace zan
