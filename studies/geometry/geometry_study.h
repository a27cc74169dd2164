// Everything the geometry window computes and shows, without the window: the parameters
// (settings "tgeom/..."), the floor plan, the polygons with the reference floor plans read
// back, automatic centering and the view (full view, pan, steps along the path).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/settings/settings.h"
#include "studies/geometry/geometry_floor.h"
#include "studies/geometry/geometry_polygons.h"

namespace zan {

struct GeometryParameterRow {
  std::string_view label;
  std::string_view key;
  int precision;
  int decimals;
};

inline constexpr int kGeometryParameterCount = 14;
inline constexpr std::array<GeometryParameterRow, kGeometryParameterCount> kGeometryParameterRows{{
    {"Initial X [m]", "tgeom/xini", 6, 2},
    {"Initial Y [m]", "tgeom/yini", 6, 2},
    {"Initial Angle [deg]", "tgeom/aini", 6, 2},
    {"Bending width [m]", "tgeom/beyw", 5, 2},
    {"Quadrupole width [m]", "tgeom/quyw", 5, 2},
    {"Multipole width [m]", "tgeom/mpyw", 5, 2},
    {"Multipole length [m]", "tgeom/mpyl", 5, 2},
    {"Undulator width [m]", "tgeom/unyw", 5, 2},
    {"X-ray beam stretch [x]", "tgeom/xrbl", 5, 1},
    {"Chamber width [m]", "tgeom/driw", 5, 3},
    {"Monitor size [m]", "tgeom/monw", 5, 2},
    {"Corrector width [m]", "tgeom/corw", 5, 2},
    {"Corrector length [m]", "tgeom/corl", 5, 2},
    {"Marker length [m]", "tgeom/marl", 5, 3},
}};

// The view: centre and size in metres.
struct GeometryView {
  double cx = 0.0, cy = 0.0, width = 2.0, height = 2.0;
  FloorBox Box() const { return {cx - width / 2, cx + width / 2, cy - height / 2, cy + height / 2}; }
};

class GeometryStudy {
 public:
  // Parameters from the settings; the start values and drawing sizes.
  void ReadSettings(const SettingsStore& settings);
  void WriteSettings(SettingsStore& settings) const;
  double Parameter(int row) const { return values_[static_cast<size_t>(row)]; }
  // Sets a parameter and recomputes what depends on it: everything for rows 0-2, the polygons
  // for the others. Rows 0 and 1 cannot be set while centering is on.
  bool SetParameter(const LatticeModel& model, int row, double value);

  // The floor plan, polygons and references from the start values (and centering).
  void Compute(const LatticeModel& model);
  void RebuildPolygons(const LatticeModel& model);

  bool HasCenteringMarkers() const { return hasCentering_; }
  bool Centering() const { return centering_; }
  void SetCentering(const LatticeModel& model, bool on);

  // Adds a reference polygon table that exists and is not yet listed; true when added.
  bool AddReference(const LatticeModel& model, const std::string& path);
  const std::vector<std::string>& References() const { return references_; }

  const FloorPlan& Plan() const { return plan_; }
  FloorPlan& Plan() { return plan_; }
  const std::vector<FloorPolygon>& Polygons() const { return polygons_; }

  const GeometryView& View() const { return view_; }
  void FullView();
  void ZoomTo(double xmin, double ymin, double xmax, double ymax);
  // Moves the centre by a third of the view's width (dx) or height (dy).
  void Pan(int dx, int dy);
  // Steps forward (+1) or backward (-1) along the path by half the view's diagonal.
  void Step(int direction);

 private:
  GeometrySizes Sizes() const;
  void CentreOnStep();

  std::array<double, kGeometryParameterCount> values_{0, 0, 0, 0.5, 0.7, 0.6, 0.2, 0.2, 1, 0.06, 0.15, 0.1, 0.1, 0.01};
  FloorPlan plan_;
  std::vector<FloorPolygon> polygons_;
  std::vector<std::string> references_;
  bool hasCentering_ = false;
  bool centering_ = false;
  GeometryView view_;
  double stepS_ = 0.0;
};

}  // namespace zan
