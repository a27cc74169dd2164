// Lattice.dynamic_aperture: the dynamic-aperture run of zan da (DaStudy) on a copy of the
// lattice with its periodic solution at dp/p = 0, the GIL released while the cells are tracked.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/jobs/da_job.h"
#include "python/bindings.h"
#include "python/interruptible.h"
#include "python/number_array.h"
#include "tracking/aperture/da_study.h"

namespace py = pybind11;

namespace zan::python {
namespace {

using Pair = std::optional<std::pair<double, double>>;

// Matching is exact and case-sensitive, so "XY" raises ValueError just as an unknown name does.
DaPlane PlaneOf(const std::string& name) {
  if (name == "xy") return DaPlane::kXY;
  if (name == "xdp") return DaPlane::kXDpp;
  if (name == "ydp") return DaPlane::kDppY;
  throw py::value_error("plane must be \"xy\", \"xdp\" or \"ydp\", not \"" + name + "\"");
}

void NeedFinite(std::initializer_list<double> values, const char* what) {
  for (const double v : values) {
    if (!std::isfinite(v)) throw py::value_error(std::string(what) + " must be finite numbers");
  }
}

py::dict DynamicAperture(const Lattice& lattice, const std::string& planeName, int turns, double dpp,
                         double dppRange, std::optional<std::pair<int, int>> exponents, Pair aperture,
                         bool elementApertures, Pair xRange, Pair yRange, std::optional<std::pair<int, int>> cells,
                         int threads) {
  DaSettings s;
  s.plane = PlaneOf(planeName);
  if (turns < 1) throw py::value_error("turns must be at least 1");
  // Must come before the range tests: a NaN dpp would pass abs(dpp) >= 1.0, since comparisons with
  // NaN are false.
  NeedFinite({dpp, dppRange}, "dpp and dpp_range");
  if (std::abs(dpp) >= 1.0 || !(dppRange > 0.0 && dppRange < 1.0)) {
    throw py::value_error("dpp must lie within -1 .. 1 and dpp_range above 0 and below 1 (fractions)");
  }
  s.turns = turns;
  s.dppOffset = dpp;
  s.dppRange = dppRange;
  s.elementApertures = elementApertures;
  // The pair follows the axes of the plane, horizontal first, so where each number goes depends on
  // the plane. For example (5, 6) sets exponentX 5 and exponentY 6 in xy, exponentX 5 and
  // exponentP 6 in xdp, exponentP 5 and exponentY 6 in ydp.
  if (exponents) {
    (s.plane == DaPlane::kDppY ? s.exponentP : s.exponentX) = exponents->first;
    (s.plane == DaPlane::kXDpp ? s.exponentP : s.exponentY) = exponents->second;
  }
  if (aperture) {
    // The negated comparison also catches NaN; infinity passes > 0.0 and needs the isfinite tests.
    if (!(aperture->first > 0.0 && aperture->second > 0.0) || !std::isfinite(aperture->first) ||
        !std::isfinite(aperture->second)) {
      throw py::value_error("aperture needs two positive numbers (AX, AY) in mm");
    }
    s.aperxMm = aperture->first;
    s.aperyMm = aperture->second;
    s.elementApertures = false;  // global apertures replace the element apertures, as in track and adts
  }
  // The flags add up to 0 ... 3. Past this check either all three are given or none, which is why
  // testing xRange alone allows yRange and cells to be dereferenced below.
  const int explicitParts = xRange.has_value() + yRange.has_value() + cells.has_value();
  if (explicitParts != 0 && explicitParts != 3) throw py::value_error("x_range, y_range and cells go together");
  std::optional<DaGrid> grid;
  if (xRange) {
    NeedFinite({xRange->first, xRange->second, yRange->first, yRange->second}, "x_range and y_range");
    if (!(xRange->second > xRange->first) || !(yRange->second > yRange->first)) {
      throw py::value_error("x_range and y_range need (MIN, MAX) with MIN below MAX");
    }
    // The product is formed in long long because two large int counts would overflow: 100000 x
    // 100000 is 10^10. 4000 x 2500 is exactly the limit and passes.
    if (cells->first < 2 || cells->second < 2 ||
        static_cast<long long>(cells->first) * cells->second > 10000000LL) {
      throw py::value_error("cells needs (NH, NV) of at least 2 each and at most 10,000,000 in all");
    }
    grid = CentreGrid(s.plane, xRange->first, xRange->second, cells->first, yRange->first, yRange->second,
                      cells->second);
  }
  // Copied while the GIL is still held; during the run another Python thread may change the
  // lattice.
  LatticeModel model = lattice.workspace->lattice;
  bool valid = false;
  std::optional<DaStudy> study;
  DaGrid result;
  // The work runs on another thread without the GIL, so it touches no Python objects and hands its
  // results back through study, result and valid. RunInterruptible returns only after the work has
  // ended, so they can be read afterwards without a lock.
  RunInterruptible([&](const std::atomic<bool>& stop) {
    OpticsSession session;
    AllocateOpticsTable(session.table, model);
    SelectStart(session.options, model, kStartPeriodic);
    if (!OpticsRun(session, model, 0).AnyFailed()) {
      // Built only when the optics run succeeded; an empty study is how the failure reaches the
      // check after the run. The default grid comes from the study, so it cannot be chosen
      // earlier.
      study.emplace(model, s);
      result = grid ? *grid : study->DefaultGrid();
      DaRunOptions options;
      options.threads = threads;
      options.stop = &stop;
      valid = study->Run(result, options);
    }
  });
  if (!study) throw py::value_error("no periodic solution at dp/p = 0");
  py::dict d;
  d["plane"] = planeName;
  d["turns"] = turns;
  // Each axis goes out twice, under windowKey and, with the toSi factor, under siKey; the key
  // names depend on the plane.
  for (const bool horizontal : {true, false}) {
    const cli::DaAxisKeys keys = cli::AxisKeys(s.plane, horizontal);
    d[keys.windowKey] = NumberArray(cli::AxisCentres(result, horizontal));
    d[keys.siKey] = NumberArray(cli::AxisCentres(result, horizontal, keys.toSi));
  }
  d["survived"] = SurvivalRows(result);
  d["surviving_fraction"] = SurvivingFraction(result);
  d[cli::AreaKey(s.plane)] = SurvivingArea(result);
  d["valid"] = valid;
  py::dict acceptance;
  acceptance["ax"] = study->Setup().Acceptance().ax;
  acceptance["ay"] = study->Setup().Acceptance().ay;
  d["linear_acceptance"] = acceptance;
  return d;
}

}  // namespace

void BindDynamicAperture(py::module_& m) {
  // No argument has a default, so the caller passes all twelve, with None for an optional one. The
  // keyword grid fills the parameter exponents.
  m.def("dynamic_aperture", &DynamicAperture, py::arg("lattice"), py::arg("plane"), py::arg("turns"),
        py::arg("dpp"), py::arg("dpp_range"), py::arg("grid"), py::arg("aperture"), py::arg("element_apertures"),
        py::arg("x_range"), py::arg("y_range"), py::arg("cells"), py::arg("threads"));
}

}  // namespace zan::python
