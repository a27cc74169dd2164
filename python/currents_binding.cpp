// Lattice.currents: the power-supply currents of the magnets from the lattice's calibration and
// allocation files as zan currents computes them, with its snapshot and device exports.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "core/settings/diag_file.h"
#include "python/bindings.h"
#include "studies/currents/currents_export.h"
#include "studies/currents/currents_table.h"

namespace py = pybind11;

namespace zan::python {
namespace {

py::dict SupplyDict(const PowerSupplySummary& s) {
  py::dict d;
  d["name"] = s.name;
  d["count"] = s.count;
  d["mean_current"] = s.meanCurrent;
  d["min_current"] = s.minCurrent;
  d["max_current"] = s.maxCurrent;
  d["mean_slope"] = s.meanSlope;
  return d;
}

py::dict MagnetDict(const SupplyMagnet& m) {
  py::dict d;
  d["element"] = m.element;
  d["device"] = m.device;
  d["calibration"] = m.calibration;
  d["polarity"] = m.polarity;
  d["strength"] = m.strength;
  d["current"] = m.current;
  return d;
}

// The supplies in the order of first appearance, each with its magnets; the conversion's error
// lines; with `directory` also the snapshot and device files written there (their paths).
py::dict Currents(const Lattice& lattice, const std::optional<std::string>& directory) {
  LatticeModel model = lattice.workspace->lattice;
  if (!model.flags.currentsAvailable) {
    throw CalculationError(
        "no currents without both side files: the lattice must name a calibration file and an allocation file "
        "that can be read");
  }
  // The conversion logs every strength it reads; only its errors are kept.
  MessageLog conversion;
  CollectingTraceSink trace;
  CurrentTable table;
  std::vector<std::vector<SupplyMagnet>> magnets;
  std::vector<std::string> messages, written;
  {
    py::gil_scoped_release release;
    table = BuildCurrentTable(model, trace, conversion);
    for (const PowerSupplySummary& s : table.supplies) magnets.push_back(MagnetsOfSupply(model, s.name, conversion));
    if (directory) {
      const CurrentsExportData data;
      written.push_back(WriteSnapshot(model, table, data, *directory, messages));
      written.push_back(WriteDeviceFile(model, data, *directory, messages, conversion));
    }
  }
  std::vector<std::string> errors;
  for (const std::string& line : conversion.HeldLines()) {
    if (line.find("ERROR") != std::string::npos) errors.push_back(line);
  }
  if (directory && (written[0].empty() || written[1].empty())) {
    std::string text;
    for (const std::string& line : messages) text += (text.empty() ? "" : "\n") + line;
    throw LatticeError(text);
  }
  py::list supplies;
  for (size_t i = 0; i < table.supplies.size(); ++i) {
    py::dict d = SupplyDict(table.supplies[i]);
    py::list list;
    for (const SupplyMagnet& m : magnets[i]) list.append(MagnetDict(m));
    d["magnets"] = list;
    supplies.append(d);
  }
  py::dict d;
  d["supplies"] = supplies;
  d["errors"] = errors;
  d["files"] = written;
  return d;
}

}  // namespace

void BindCurrents(py::module_& m) {
  m.def("currents", &Currents, py::arg("lattice"), py::arg("out") = py::none());
}

}  // namespace zan::python
