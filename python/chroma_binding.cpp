// Lattice.chroma: the two-family correction of the ring chromaticity as zan chroma does it,
// acting on the lattice's strengths as Lattice.set does.
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nonlinear/chroma_families.h"
#include "core/text/format.h"
#include "python/bindings.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// Corrects a copy of the model without the GIL; the lattice takes the corrected strengths only
// when the correction succeeded.
py::dict Chroma(Lattice& lattice, const std::string& first, const std::string& second, double targetX,
                double targetY) {
  if (first.empty() || second.empty()) throw py::value_error("families needs two sextupole families, as SF,SD");
  if (!std::isfinite(targetX) || !std::isfinite(targetY)) throw py::value_error("target needs two finite numbers");
  const std::pair<std::string, std::string> names{ToUpper(first), ToUpper(second)};
  const double target[2] = {targetX, targetY};
  LatticeModel model = lattice.workspace->lattice;
  std::optional<ChromaCorrected> result;
  std::string error;
  {
    py::gil_scoped_release release;
    MessageLog log;
    DiscardLogSink quiet;
    log.SetSink(&quiet);
    result = CorrectChromaticityWithFamilies(model, log, names, target, error);
  }
  if (!result) throw CalculationError(error.empty() ? "ChromInit found no periodic solution" : error);
  lattice.workspace->lattice = std::move(model);
  py::dict families;
  for (int i = 0; i < 2; ++i) families[py::str(result->names[i])] = result->strength[i];
  py::dict d;
  d["families"] = families;
  d["chromaticity"] = std::vector<double>{result->chromaticity.x, result->chromaticity.y};
  return d;
}

}  // namespace

void BindChroma(py::module_& m) {
  m.def("chroma", &Chroma, py::arg("lattice"), py::arg("first"), py::arg("second"), py::arg("target_x") = 0.0,
        py::arg("target_y") = 0.0);
}

}  // namespace zan::python
