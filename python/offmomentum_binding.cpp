// Lattice.offmomentum: the momentum scan of zan offmomentum (tunes, start optics, orbit and
// lattice parameters against dp/p with their polynomial fits), keyed as its JSON object; Ctrl-C
// ends the scan.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "optics/momentum/momentum_scan.h"
#include "python/bindings.h"
#include "python/interruptible.h"
#include "python/number_array.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// Under the quantity's SI name, and the ring tunes also as "Qx" and "Qy".
void Put(py::dict& d, int q, const py::object& value) {
  d[py::str(SiName(q))] = value;
  if (q == kMomQx) d["Qx"] = value;
  if (q == kMomQy) d["Qy"] = value;
}

// range a fraction (the scan runs from -range to +range); with the warning of a lattice without
// periodic solution (the scan then runs as a transfer line).
py::tuple Offmomentum(const Lattice& lattice, double range, int steps, int order, int threads, bool sextupoles) {
  if (!std::isfinite(range) || range <= 0.0 || range > 1.0) {
    throw py::value_error("range needs a number above 0 and at most 1 (dp/p as a fraction)");
  }
  if (steps < 0 || steps > 100000) throw py::value_error("steps needs a whole number from 0 to 100000");
  if (order < 0 || order > kMaxMomentumFitOrder) {
    throw py::value_error("fit needs a whole number from 0 to " + std::to_string(kMaxMomentumFitOrder));
  }
  if (threads < 0 || threads > 1024) throw py::value_error("threads needs a whole number from 0 to 1024");
  if (const std::string problem = MomentumFitOrderProblem(order, MomentumPointCount(steps)); !problem.empty()) {
    throw py::value_error("fit " + std::to_string(order) + " with steps " + std::to_string(steps) + ": " + problem);
  }
  MomentumScanOptions options;
  options.rangePercent = 100.0 * range;
  options.steps = steps;
  options.threads = threads;
  options.nonlinearKicks = sextupoles;
  LatticeModel model = lattice.workspace->lattice;
  MomentumScan scan;
  RunInterruptible([&](const std::atomic<bool>& stop) { scan = RunMomentumScan(model, options, &stop); });
  std::vector<double> dpp, failed;
  for (size_t i = 0; i < scan.dppPercent.size(); ++i) {
    dpp.push_back(scan.dppPercent[i] / 100.0);
    if (!scan.valid[i]) failed.push_back(scan.dppPercent[i] / 100.0);
  }
  py::dict quantities, fits;
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    Put(quantities, q, NumberArray(SiValues(scan, q)));
    const std::vector<double> fit = FitMomentumQuantity(scan, q, order);
    Put(fits, q, fit.empty() ? py::object(py::none()) : py::cast(FitToSi(fit, q)));
  }
  py::dict d;
  d["dpp"] = NumberArray(dpp);
  d["periodic"] = scan.reference.periodic;
  d["quantities"] = quantities;
  d["fits"] = fits;
  d["failed"] = NumberArray(failed);
  std::string warning =
      scan.reference.periodic ? "" : "no periodic solution on momentum; the scan ran as a transfer line";
  if (const std::string problem = MomentumFitProblem(scan, order); !problem.empty()) {
    warning += (warning.empty() ? "no fit: " : "\nno fit: ") + problem;
  }
  return py::make_tuple(d, warning);
}

}  // namespace

void BindOffmomentum(py::module_& m) {
  m.def("offmomentum", &Offmomentum, py::arg("lattice"), py::arg("range"), py::arg("steps"), py::arg("fit"),
        py::arg("threads"), py::arg("sextupoles"));
}

}  // namespace zan::python
