// Lattice.optics: the linear optics as zan optics computes them, with the lattice parameters
// keyed by the labels of the parameter table and the optics table as numpy arrays named as
// the columns of the TFS table.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "cli/optics_job.h"
#include "optics/optics_table_export.h"
#include "optics/parameter_table.h"
#include "python/bindings.h"
#include "python/text_array.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// One run: the model as the run left it (a copy of the lattice's) and the session.
struct Optics {
  std::shared_ptr<const Workspace> run;
  std::shared_ptr<const OpticsSession> session;
  bool failed = false;   // the periodic or symmetric solution failed
  std::string messages;  // why, as zan optics says it
};

// The radiation integrals of the whole ring beside the table's parameters.
std::vector<ParameterValue> RadiationIntegrals(const LatticeSummary& s) {
  return {{"I1", "[m]", s.i1}, {"I2", "[1/m]", s.i2}, {"I3", "[1/m2]", s.i3}, {"I4", "[1/m]", s.i4},
          {"I5", "[1/m]", s.i5}};
}

std::vector<ParameterValue> SummaryValues(const Optics& o) {
  const LatticeSummary& s = o.session->table.summaries[0];
  std::vector<ParameterValue> values = ParameterValues(s, o.run->lattice);
  for (const ParameterValue& v : RadiationIntegrals(s)) values.push_back(v);
  return values;
}

// Runs the optics as zan optics does (cli::RunOpticsJob), on a copy of the lattice's model.
// dpp is a fraction, as the DELTAP column of the table.
Optics RunOptics(const Lattice& lattice, const std::string& start, double dpp, bool nonlinear) {
  if (!std::isfinite(dpp)) throw py::value_error("dpp must be a finite number");
  auto run = std::make_shared<Workspace>();
  run->lattice = lattice.workspace->lattice;
  auto session = std::make_shared<OpticsSession>();
  cli::OpticsJob job;
  job.latticeFile = run->lattice.latticeFileName;
  job.start = start;
  job.dppPercent = 100.0 * dpp;
  job.nonlinear = nonlinear;
  std::ostringstream out, err;
  OpticsRunReport report;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = cli::RunOpticsJob(*run, *session, job, report, {out, err});
  }
  std::string messages = err.str();
  while (!messages.empty() && messages.back() == '\n') messages.pop_back();
  if (!ok) throw py::value_error(messages);
  return {std::move(run), std::move(session), report.AnyFailed(), messages};
}

py::dict Summary(const Optics& o) {
  py::dict d;
  for (const ParameterValue& v : SummaryValues(o)) d[v.label] = v.value;
  return d;
}

py::dict SummaryUnits(const Optics& o) {
  py::dict d;
  for (const ParameterValue& v : SummaryValues(o)) d[v.label] = v.unit;
  return d;
}

// NAME, KEYWORD and the 18 value columns of rows 0 (the start) ... N, as the TFS table has them.
py::dict Columns(const Optics& o) {
  const LatticeModel& model = o.run->lattice;
  const std::vector<OpticsRow>& rows = o.session->table.columns[0];
  const auto n = static_cast<size_t>(model.LatticeCount()) + 1;
  py::dict d;
  d["NAME"] = TextArray(n, [&](size_t j) { return OpticsTableRowLabel(model, static_cast<int>(j)).name; });
  d["KEYWORD"] = TextArray(n, [&](size_t j) { return OpticsTableRowLabel(model, static_cast<int>(j)).keyword; });
  for (const OpticsTableColumn& c : OpticsTableColumns()) {
    py::array_t<double> values(n);
    double* out = values.mutable_data();
    for (size_t j = 0; j < n; ++j) out[j] = j < rows.size() ? rows[j][c.index] : 0.0;
    d[c.name] = values;
  }
  return d;
}

py::dict ColumnUnits() {
  py::dict d;
  for (const OpticsTableColumn& c : OpticsTableColumns()) d[c.name] = c.unit;
  return d;
}

}  // namespace

void BindOptics(py::module_& m) {
  py::class_<Optics>(m, "Optics", "The linear optics of a lattice (use Lattice.optics)")
      .def_property_readonly("solved", [](const Optics& o) { return o.session->table.summaries[0].solved; })
      .def_property_readonly("failed", [](const Optics& o) { return o.failed; })
      .def_property_readonly("messages", [](const Optics& o) { return o.messages; })
      .def("summary", &Summary)
      .def("summary_units", &SummaryUnits)
      .def("columns", &Columns)
      .def_static("column_units", &ColumnUnits);
  m.def("optics", &RunOptics, py::arg("lattice"), py::arg("start") = "periodic", py::arg("dpp") = 0.0,
        py::arg("nonlinear") = false);
}

}  // namespace zan::python
