// Lattice.geometry: the floor coordinates of the reference orbit as zan geometry computes them,
// as columns named as the keys of its JSON elements.
#include <pybind11/numpy.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "python/bindings.h"
#include "python/text_array.h"
#include "studies/geometry/geometry_floor.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// x0, y0 [mm] and angle0 [deg]: the start point and direction.
py::dict Geometry(const Lattice& lattice, double x0, double y0, double angle0) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(angle0)) {
    throw py::value_error("x0, y0 and angle0 need finite numbers");
  }
  const LatticeModel model = lattice.workspace->lattice;  // a copy: another thread may set the lattice
  FloorPlan plan;
  {
    py::gil_scoped_release release;
    plan = ComputeFloorPlan(model, x0 / 1000.0, y0 / 1000.0, angle0);
  }
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  const auto n = static_cast<py::ssize_t>(plan.elements.size());
  std::vector<std::string> names;
  py::array_t<double> columns[8];
  for (py::array_t<double>& c : columns) c = py::array_t<double>(n);
  double* out[8];
  for (int k = 0; k < 8; ++k) out[k] = columns[k].mutable_data();
  for (size_t i = 0; i < plan.elements.size(); ++i) {
    const GeometryElement& g = plan.elements[i];
    names.push_back(g.name);
    const FloorPoint* ends[2] = {&g.entry, &g.exit};
    for (int e = 0; e < 2; ++e) {
      out[4 * e][i] = 1000.0 * ends[e]->x;
      out[4 * e + 1][i] = 1000.0 * ends[e]->y;
      out[4 * e + 2][i] = 1000.0 * ends[e]->s;
      out[4 * e + 3][i] = ends[e]->angle * kDegrees;
    }
  }
  constexpr const char* kKeys[8] = {"x0_mm", "y0_mm", "s0_mm", "w0_deg", "x1_mm", "y1_mm", "s1_mm", "w1_deg"};
  py::dict elements;
  elements["name"] = TextArray(names);
  for (int k = 0; k < 8; ++k) elements[kKeys[k]] = columns[k];
  py::dict d;
  d["elements"] = elements;
  return d;
}

}  // namespace

void BindGeometry(py::module_& m) {
  m.def("geometry", &Geometry, py::arg("lattice"), py::arg("x0"), py::arg("y0"), py::arg("angle0"));
}

}  // namespace zan::python
