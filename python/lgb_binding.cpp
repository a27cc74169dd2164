// zan.lgb and Lattice.add_lgb: the field profile of a longitudinal-gradient bend optimised for
// the smallest I5 as zan lgb does it, keyed as its JSON object, and the bend added to a lattice
// as zan lgb --into adds it.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/text/format.h"
#include "python/bindings.h"
#include "python/number_array.h"
#include "studies/lgb/lgb_lattice.h"
#include "studies/lgb/lgb_study.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// The study of the arguments optimised; ValueError or CalculationError with the command's message.
LgbStudy Optimise(double angle, double length, int slices, const std::string& mode, std::optional<double> betaMin,
                  std::optional<double> bMax, double energy) {
  LgbStudy study;
  LgbParameters& p = study.parameters;
  p.angleDeg = angle;
  p.length = length;
  p.slices = std::clamp(slices, -1, 1000);
  p.energy = energy;
  if (mode != "half" && mode != "suppressor") {
    throw py::value_error("mode needs half or suppressor, not \"" + mode + "\"");
  }
  p.mode = mode == "half" ? LgbMode::kHalfSymmetric : LgbMode::kDispersionSuppressor;
  p.fixBeta = betaMin.has_value();
  if (p.fixBeta) p.betaFixed = *betaMin;
  p.limitField = bMax.has_value();
  if (p.limitField) p.fieldMax = *bMax;
  if (const std::string error = LgbParametersError(p); !error.empty()) throw py::value_error(error);
  LgbRunEnd end = LgbRunEnd::kConverged;
  {
    py::gil_scoped_release release;
    InitLgbReference(study);
    if (p.limitField) ClampMaxField(study, p.fieldMax);
    PowellControl control;
    end = OptimiseLgb(study, control);
  }
  if (end == LgbRunEnd::kRanAway) throw CalculationError("Optimizer ran away!");
  return study;
}

// The keys of zan lgb --json, the slices as columns s, ds, b.
py::dict Result(const LgbStudy& study) {
  const LgbProfile& p = study.profile;
  py::dict slices;
  // s at the start of every slice (the profile holds the end of the last one too).
  slices["s"] = NumberArray(std::vector<double>(p.s.begin(), p.s.begin() + static_cast<std::ptrdiff_t>(p.b.size())));
  slices["ds"] = NumberArray(p.ds);
  slices["b"] = NumberArray(p.b);
  py::dict d;
  d["slices"] = slices;
  d["I2"] = p.i2;
  d["I3"] = p.i3;
  d["I5"] = p.i5;
  d["I5_homogeneous"] = study.reference.i5;
  d["emittance_ratio"] = p.emittance / study.reference.emittance;
  d["beta0"] = p.start.beta0;
  d["alpha0"] = p.start.alpha0;
  d["D0"] = p.start.d0;
  d["Dp0"] = p.start.dp0;
  return d;
}

py::dict Lgb(double angle, double length, int slices, const std::string& mode, std::optional<double> betaMin,
             std::optional<double> bMax, double energy) {
  return Result(Optimise(angle, length, slices, mode, betaMin, bMax, energy));
}

// Optimised at the lattice's beam energy unless `energy` is given, then added to the lattice's
// definitions (marker NAME+OM, bends NAME00 ..., segment NAME first), as after zan lgb --into.
py::dict AddLgb(Lattice& lattice, const std::string& name, double angle, double length, int slices,
                const std::string& mode, std::optional<double> betaMin, std::optional<double> bMax,
                std::optional<double> energy) {
  const LgbStudy study = Optimise(angle, length, slices, mode, betaMin, bMax,
                                  energy.value_or(lattice.workspace->lattice.glob.energy));
  if (const std::string error = CreateLgb(lattice.workspace->lattice, ToUpper(name), study.profile); !error.empty()) {
    throw py::value_error(error);
  }
  return Result(study);
}

}  // namespace

void BindLgb(py::module_& m) {
  m.def("lgb", &Lgb, py::arg("angle"), py::arg("length"), py::arg("slices"), py::arg("mode"), py::arg("beta_min"),
        py::arg("b_max"), py::arg("energy"));
  m.def("add_lgb", &AddLgb, py::arg("lattice"), py::arg("name"), py::arg("angle"), py::arg("length"),
        py::arg("slices"), py::arg("mode"), py::arg("beta_min"), py::arg("b_max"), py::arg("energy"));
}

}  // namespace zan::python
