/*
 * Turns the parameter values into a drawn floor plan and moves a view over it. Compute runs the
 * whole chain from start values through centering to polygons, while RebuildPolygons repeats just
 * the last stage on the stored plan. A plan must therefore have been computed before a size change
 * or centering can act on it. The view is separate state that neither stage touches, and stepS_
 * remembers the place on the path for stepping.
 */
#include "studies/geometry/geometry_study.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "studies/geometry/geometry_tables.h"

namespace zan {

void GeometryStudy::ReadSettings(const SettingsStore& settings) {
  for (int row = 0; row < kGeometryParameterCount; ++row) {
    values_[static_cast<size_t>(row)] = settings.GetSetting(kGeometryParameterRows[static_cast<size_t>(row)].key);
  }
}

void GeometryStudy::WriteSettings(SettingsStore& settings) const {
  for (int row = 0; row < kGeometryParameterCount; ++row) {
    settings.SetSetting(kGeometryParameterRows[static_cast<size_t>(row)].key, values_[static_cast<size_t>(row)]);
  }
}

bool GeometryStudy::SetParameter(const LatticeModel& model, int row, double value) {
  if (row < 0 || row >= kGeometryParameterCount || !std::isfinite(value)) return false;
  // With centering on, Compute writes rows 0 and 1 itself, so a value set here would be lost.
  if (centering_ && row < 2) return false;
  values_[static_cast<size_t>(row)] = value;
  if (row < 3) {
    Compute(model);
  } else {
    RebuildPolygons(model);
  }
  return true;
}

GeometrySizes GeometryStudy::Sizes() const {
  // The indices follow kGeometryParameterRows; a row moved or inserted there means renumbering
  // here.
  GeometrySizes z;
  z.bendingWidth = values_[3];
  z.quadrupoleWidth = values_[4];
  z.multipoleWidth = values_[5];
  z.multipoleLength = values_[6];
  z.undulatorWidth = values_[7];
  z.xrayStretch = values_[8];
  z.chamberWidth = values_[9];
  z.monitorSize = values_[10];
  z.correctorWidth = values_[11];
  z.correctorLength = values_[12];
  z.markerLength = values_[13];
  return z;
}

void GeometryStudy::Compute(const LatticeModel& model) {
  plan_ = ComputeFloorPlan(model, values_[0], values_[1], values_[2]);
  const std::optional<FloorPoint> centre = CenteringPoint(plan_);
  hasCentering_ = centre.has_value();
  if (!hasCentering_) centering_ = false;
  if (centering_) {
    ShiftFloorPlan(plan_, -centre->x, -centre->y);
    // Storing the shifted start makes a second run change nothing: start (0, 0) with centre (3, 1)
    // becomes (-3, -1), and the next centre is (0, 0).
    values_[0] = plan_.start.x;
    values_[1] = plan_.start.y;
  }
  RebuildPolygons(model);
}

void GeometryStudy::RebuildPolygons(const LatticeModel& model) {
  polygons_ = BuildFloorPolygons(model, plan_, Sizes());
  // Reference files are read again at each rebuild and come after the plan's own polygons; one
  // that cannot be read or parsed adds nothing but stays listed.
  for (const std::string& path : references_) {
    if (const std::optional<std::vector<FloorPolygon>> more = ReadPolygonTable(path)) {
      polygons_.insert(polygons_.end(), more->begin(), more->end());
    }
  }
}

void GeometryStudy::SetCentering(const LatticeModel& model, bool on) {
  centering_ = on && hasCentering_;
  Compute(model);
}

bool GeometryStudy::AddReference(const LatticeModel& model, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  for (const std::string& known : references_) {
    if (known == path) return false;
  }
  references_.push_back(path);
  Compute(model);
  return true;
}

void GeometryStudy::FullView() {
  const FloorBox r = BoundingBox(polygons_);
  view_ = {(r.xmin + r.xmax) / 2, (r.ymin + r.ymax) / 2, r.xmax - r.xmin, r.ymax - r.ymin};
}

void GeometryStudy::ZoomTo(double xmin, double ymin, double xmax, double ymax) {
  if (!(xmax > xmin) || !(ymax > ymin)) return;
  view_ = {(xmin + xmax) / 2, (ymin + ymax) / 2, xmax - xmin, ymax - ymin};
  // The step position becomes the middle of the element nearest to the new centre.
  double best = std::numeric_limits<double>::infinity();
  for (const GeometryElement& g : plan_.elements) {
    const double d = std::hypot(g.middle.x - view_.cx, g.middle.y - view_.cy);
    if (d < best) {
      best = d;
      stepS_ = g.middle.s;
    }
  }
}

void GeometryStudy::Pan(int dx, int dy) {
  view_.cx += dx * view_.width / 3.0;
  view_.cy += dy * view_.height / 3.0;
}

void GeometryStudy::Step(int direction) {
  const double total = plan_.end.s - plan_.start.s;
  if (plan_.elements.empty() || total <= 0.0) return;
  stepS_ += direction * std::hypot(view_.width, view_.height) / 2.0;
  // fmod keeps the sign of its first argument, hence the correction below: on a path of 100 m, 103
  // becomes 3, and -3 stays -3 until the total makes it 97.
  stepS_ = std::fmod(stepS_, total);
  if (stepS_ < 0.0) stepS_ += total;
  CentreOnStep();
}

void GeometryStudy::CentreOnStep() {
  // Needs a non-empty plan, which Step has checked. stepS_ is not snapped to the element found, so
  // steps shorter than an element still add up.
  const GeometryElement* nearest = &plan_.elements.front();
  for (const GeometryElement& g : plan_.elements) {
    if (std::abs(g.middle.s - stepS_) < std::abs(nearest->middle.s - stepS_)) nearest = &g;
  }
  view_.cx = nearest->middle.x;
  view_.cy = nearest->middle.y;
}

}  // namespace zan
