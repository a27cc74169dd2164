/*
 * Keeps the contents of a tune diagram: a working point, the points and curves around it, and the
 * resonance lines crossing the visible window. The window is the working point plus a shift, with
 * the range as its full width, and the line list is a cache computed from window, order and
 * periods. A method that changes one of these must end in UpdateLines, while adding or clearing
 * points leaves the lines valid.
 */
#include "optics/tune/tune_diagram.h"

#include <algorithm>
#include <cmath>

namespace zan {
namespace {

// Bounds of the window width setting: the smallest the layout allows, and at most a screen.
constexpr int kMinSize = 300;
constexpr int kMaxSize = 4000;

// A NaN would pass through std::clamp unchanged, so non-finite values are replaced first; infinity
// therefore gives 0.5, not the maximum.
double ClampRange(double r) { return std::isfinite(r) ? std::clamp(r, kMinTuneRange, kMaxTuneRange) : 0.5; }

}  // namespace

// Missing keys keep the default size, range and order, and out-of-range ones are clamped; a
// missing switch reads as off.
TuneDiagramSettings ReadTuneDiagramSettings(const SettingsStore& store) {
  TuneDiagramSettings s;
  s.size = std::clamp(store.GetSettingInt("tdiag/size").value_or(s.size), kMinSize, kMaxSize);
  s.range = ClampRange(store.FindSetting("tdiag/qrang").value_or(s.range));
  s.order = std::clamp(store.GetSettingInt("tdiag/order").value_or(s.order), 1, kMaxResonanceOrder);
  s.skew = store.FindSetting("tdiag/skew").value_or(0.0) != 0.0;
  s.nonSystematic = store.FindSetting("tdiag/nsys").value_or(0.0) != 0.0;
  return s;
}

void WriteTuneDiagramSettings(const TuneDiagramSettings& s, SettingsStore& store) {
  store.SetSetting("tdiag/size", s.size);
  store.SetSetting("tdiag/qrang", s.range);
  store.SetSetting("tdiag/order", s.order);
  store.SetSetting("tdiag/skew", s.skew ? 1 : 0);
  store.SetSetting("tdiag/nsys", s.nonSystematic ? 1 : 0);
}

TuneDiagram::TuneDiagram(const TuneDiagramSettings& settings) : settings_(settings) {
  // Range and order are limited again because the settings need not come from
  // ReadTuneDiagramSettings. This must precede the first line computation.
  settings_.range = ClampRange(settings_.range);
  settings_.order = std::clamp(settings_.order, 1, kMaxResonanceOrder);
  UpdateLines();
}

// Old points and curves belong to the previous working point, so they are dropped and the view is
// centred again.
void TuneDiagram::SetWorkingPoint(double qx, double qy) {
  working_ = {qx, qy};
  shift_ = {};
  ClearPoints();
  UpdateLines();
}

void TuneDiagram::ClearPoints() {
  points_.clear();
  hasCurve_ = false;
  curvePlus_.clear();
  curveMinus_.clear();
  for (std::vector<TunePoint>& series : scan_) series.clear();
}

// Takes qy before qx. The ratio b / a is limited to -1..1 and is 0 when a is not positive or the
// result is NaN: a = 2, b = -1 stores -0.5, and b = 5 stores 1.
void TuneDiagram::AddTunePoint(bool line, double a, double b, double qy, double qx) {
  const double c = a > 0.0 ? std::clamp(b / a, -1.0, 1.0) : 0.0;
  points_.push_back({{qx, qy}, line, std::isfinite(c) ? c : 0.0});
}

// Evaluates a cubic in the momentum deviation on both sides of the current working point, which
// must be set beforehand because changing it clears the curve.
void TuneDiagram::SetChromaticCurve(double d, double c1x, double c1y, double c2x, double c2y, double c3x,
                                    double c3y) {
  curvePlus_.clear();
  curveMinus_.clear();
  for (int i = 1; i <= kChromaticCurvePoints; ++i) {
    // Counting from 1 omits the working point itself, and the last step reaches d exactly.
    const double h = d * i / kChromaticCurvePoints;
    const double h2 = h * h;
    const double h3 = h2 * h;
    curvePlus_.push_back({working_.qx + c1x * h + c2x * h2 + c3x * h3, working_.qy + c1y * h + c2y * h2 + c3y * h3});
    // Only the odd powers change sign. With c1x = 2, c2x = 10, c3x = 0 and h = 0.01, qx moves by
    // +0.021 on the plus side and -0.019 here.
    curveMinus_.push_back({working_.qx - c1x * h + c2x * h2 - c3x * h3, working_.qy - c1y * h + c2y * h2 - c3y * h3});
  }
  hasCurve_ = true;
}

void TuneDiagram::AddScanPoint(int series, double qy, double qx) {
  if (series < 0 || series >= kScanSeries) return;
  scan_[static_cast<size_t>(series)].push_back({qx, qy});
}

void TuneDiagram::SetPeriods(int periods) {
  // Zero or negative period counts are treated as one period.
  periods_ = std::max(periods, 1);
  UpdateLines();
}

void TuneDiagram::RaiseOrder() {
  settings_.order = std::min(settings_.order + 1, kMaxResonanceOrder);
  UpdateLines();
}

void TuneDiagram::LowerOrder() {
  settings_.order = std::max(settings_.order - 1, 1);
  UpdateLines();
}

void TuneDiagram::ZoomIn() {
  // The factor is the inverse of the one in ZoomOut, so the two cancel unless a limit intervenes.
  settings_.range = ClampRange(settings_.range * 2.0 / 3.0);
  UpdateLines();
}

void TuneDiagram::ZoomOut() {
  settings_.range = ClampRange(settings_.range * 1.5);
  UpdateLines();
}

void TuneDiagram::ShiftLeft() {
  // A step is a third of the visible range, so it shrinks with zooming; the shift itself is in
  // tune units and keeps the centre fixed while zooming.
  shift_.qx -= settings_.range / 3.0;
  UpdateLines();
}

void TuneDiagram::ShiftRight() {
  shift_.qx += settings_.range / 3.0;
  UpdateLines();
}

void TuneDiagram::ShiftUp() {
  shift_.qy += settings_.range / 3.0;
  UpdateLines();
}

void TuneDiagram::ShiftDown() {
  shift_.qy -= settings_.range / 3.0;
  UpdateLines();
}

void TuneDiagram::Centre() {
  shift_ = {};
  UpdateLines();
}

// A working qx of 7.2 with range 0.5 and no shift spans 6.95 to 7.45.
TuneWindow TuneDiagram::Window() const {
  const double half = settings_.range / 2.0;
  const double cx = working_.qx + shift_.qx;
  const double cy = working_.qy + shift_.qy;
  return {cx - half, cx + half, cy - half, cy + half};
}

// A line that is both skew and non-systematic needs both switches on. The switches are not passed
// to ResonanceLines, so changing them needs no new line list.
bool TuneDiagram::Shown(const ResonanceLine& line) const {
  return (!line.skew || settings_.skew) && (!line.nonSystematic || settings_.nonSystematic);
}

void TuneDiagram::UpdateLines() { lines_ = ResonanceLines(Window(), settings_.order, periods_); }

}  // namespace zan
