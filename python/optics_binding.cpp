// Lattice.optics: the linear optics as zan optics computes them, with the lattice parameters
// keyed by the labels of the parameter table and the optics table as numpy arrays named as
// the columns of the TFS table.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/jobs/optics_job.h"
#include "optics/output/optics_table_export.h"
#include "optics/parameters/parameter_table.h"
#include "python/bindings.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// One run: the optics after every position, the lattice parameters and how the solution went.
struct Optics {
  std::vector<OpticsRow> rows;               // rows 0 (the start) ... N
  std::vector<ParameterValue> summary;
  bool solved = false;
  bool failed = false;   // the periodic or symmetric solution failed
  std::string messages;  // why, as zan optics says it
};

// The parameters of the table and the radiation integrals of the whole ring.
std::vector<ParameterValue> SummaryValues(const LatticeSummary& s, const LatticeModel& model) {
  std::vector<ParameterValue> values = ParameterValues(s, model);
  values.insert(values.end(), {{"I1", "[m]", s.i1}, {"I2", "[1/m]", s.i2}, {"I3", "[1/m2]", s.i3},
                               {"I4", "[1/m]", s.i4}, {"I5", "[1/m]", s.i5}});
  return values;
}

// Runs the job as zan optics does (cli::RunOpticsJob) on a copy of the lattice's model in
// `scratch`, with a fresh session that reuses the memory of the last one's table.
Optics RunOn(OpticsScratch& scratch, const Lattice& lattice, const cli::OpticsJob& job) {
  scratch.run.lattice = lattice.workspace->lattice;
  auto columns = std::move(scratch.session.table.columns);
  scratch.session = OpticsSession{};
  scratch.session.table.columns = std::move(columns);
  std::ostringstream out, err;
  OpticsRunReport report;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = cli::RunOpticsJob(scratch.run, scratch.session, job, report, {out, err});
  }
  std::string messages = err.str();
  while (!messages.empty() && messages.back() == '\n') messages.pop_back();
  if (!ok) throw py::value_error(messages);
  const LatticeSummary& summary = scratch.session.table.summaries[0];
  return {std::move(scratch.session.table.columns[0]),
          SummaryValues(summary, scratch.run.lattice), summary.solved, report.AnyFailed(), messages};
}

// dpp is a fraction, as the DELTAP column of the table.
Optics RunOptics(const Lattice& lattice, const std::string& start, double dpp, bool nonlinear) {
  if (!std::isfinite(dpp)) throw py::value_error("dpp must be a finite number");
  cli::OpticsJob job;
  job.latticeFile = lattice.workspace->lattice.latticeFileName;
  job.start = start;
  job.dppPercent = 100.0 * dpp;
  job.nonlinear = nonlinear;
  std::unique_lock lock(lattice.scratch->inUse, std::try_to_lock);
  if (lock.owns_lock()) return RunOn(*lattice.scratch, lattice, job);
  // Another thread runs this lattice's optics: a scratch of this run's own.
  const auto own = std::make_unique<OpticsScratch>();
  return RunOn(*own, lattice, job);
}

py::dict Summary(const Optics& o) {
  py::dict d;
  for (const ParameterValue& v : o.summary) d[v.label] = v.value;
  return d;
}

py::dict SummaryUnits(const Optics& o) {
  py::dict d;
  for (const ParameterValue& v : o.summary) d[v.label] = v.unit;
  return d;
}

// The 18 value columns of rows 0 (the start) ... N, as the TFS table has them: views into the
// rows the result holds (`self`), so that no memory is allocated, filled and faulted in for
// them (the package makes them read-only). NAME and KEYWORD are the lattice's row_labels.
py::dict Columns(const py::object& self) {
  const Optics& o = self.cast<const Optics&>();
  const auto n = static_cast<py::ssize_t>(o.rows.size());
  const auto stride = static_cast<py::ssize_t>(sizeof(OpticsRow));
  static_assert(sizeof(OpticsRow) == kOpticsRowSize * sizeof(double), "rows are plain arrays of doubles");
  py::dict d;
  for (const OpticsTableColumn& c : OpticsTableColumns()) {
    const double* first = o.rows.empty() ? nullptr : o.rows.front().v.data() + c.index;
    py::array_t<double> view({n}, {stride}, first, self);
    d[c.name] = view;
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
      .def_property_readonly("solved", [](const Optics& o) { return o.solved; })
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
