/*
 * Keeps a zoomed window on the lattice and converts it into a sampling range. The width follows
 * from zoom and length alone, and each button or length change ends by clamping the centre, so the
 * edges need no separate checks.
 */
#include "optics/view/optics_view.h"

#include <algorithm>
#include <cmath>

namespace zan {

double OpticsView::Width() const { return std::pow(kZoomStep, zoom) * length; }

namespace {

// The centre back inside [W/2, C - W/2], so that the view never leaves the lattice.
void ClampCentre(OpticsView& view) {
  const double half = 0.5 * view.Width();
  // For a length of 100 at zoom 1 the width is 70 and the centre may lie from 35 to 65. The inner
  // max keeps the upper bound from falling below the lower one through rounding at full width,
  // which std::clamp does not allow.
  view.centre = std::clamp(view.centre, half, std::max(half, view.length - half));
}

}  // namespace

OpticsView FullOpticsView(double length) {
  OpticsView view;
  view.length = length;
  view.centre = 0.5 * length;
  return view;
}

void ApplyViewButton(OpticsView& view, ViewButton button) {
  const double width = view.Width();
  switch (button) {
    case ViewButton::kLeftEdge: view.centre = 0.5 * width; break;
    case ViewButton::kShiftLeft: view.centre -= width / 3.0; break;
    case ViewButton::kZoomIn: view.zoom = std::min(view.zoom + 1, kMaxZoomLevel); break;
    case ViewButton::kZoomOut: view.zoom = std::max(view.zoom - 1, 0); break;
    // The centre needs no setting, as the clamp leaves only the middle at zoom 0.
    case ViewButton::kFullView: view.zoom = 0; break;
    case ViewButton::kShiftRight: view.centre += width / 3.0; break;
    case ViewButton::kRightEdge: view.centre = view.length - 0.5 * width; break;
  }
  ClampCentre(view);
}

void SetViewLength(OpticsView& view, double length) {
  view.length = length;
  ClampCentre(view);
}

FineSamplingOptions ViewSampling(const OpticsView& view, int pixels) {
  FineSamplingOptions options;
  options.sMin = view.Min();
  options.sMax = view.Max();
  options.ds = view.Width() / std::max(pixels, 1);
  return options;
}

int NearestPosition(const OpticsTable& table, double s) {
  const std::vector<OpticsRow>& rows = table.columns[0];
  if (rows.empty()) return -1;
  int best = 0;
  for (size_t j = 1; j < rows.size(); ++j) {
    // The strict comparison keeps the earliest position on a tie, for example before elements of
    // zero length.
    if (std::fabs(rows[j][kRowS] - s) < std::fabs(rows[static_cast<size_t>(best)][kRowS] - s)) best = static_cast<int>(j);
  }
  return best;
}

}  // namespace zan
