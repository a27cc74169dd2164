// Lattice.orbit and Lattice.coupling: the orbit with misalignments and its correction as zan
// orbit runs it, and the Edwards-Teng coupling analysis as zan coupling prints it.
#include <pybind11/stl.h>

#include <cmath>
#include <string>

#include "python/bindings.h"
#include "studies/coupling/coupling_run.h"
#include "studies/orbit/orbit_job.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// Scales the factor 1000 from metres to millimetres, so an rms of 0.00012 is returned as 0.12;
// plane 0 is x and plane 1 is y.
py::dict StatisticsDict(const OrbitStatistics& s) {
  py::dict d;
  d["x_rms_mm"] = 1000.0 * s.plane[0].rms;
  d["y_rms_mm"] = 1000.0 * s.plane[1].rms;
  d["x_max_mm"] = 1000.0 * s.plane[0].max;
  d["y_max_mm"] = 1000.0 * s.plane[1].max;
  return d;
}

// errors: micrometres and microradians keyed as the options of zan orbit without "--"
// ("element-dx", "quad-dy", "girder-roll", ...).
MisalignmentInputs Errors(const py::dict& errors, std::int64_t seed, double cut) {
  MisalignmentInputs in;
  in.seed = seed;
  if (!std::isfinite(cut)) throw py::value_error("cut must be a finite number");
  // A cut below 1 is raised to 1 without an error, so 0.5 runs as 1.0. The finite check has to
  // come first, since std::max(1.0, NaN) would quietly give 1.0.
  in.cut = std::max(1.0, cut);
  const std::pair<const char*, double MisalignmentInputs::*> fields[] = {
      {"element-dx", &MisalignmentInputs::elementDx}, {"element-dy", &MisalignmentInputs::elementDy},
      {"element-roll", &MisalignmentInputs::elementRoll}, {"girder-dx", &MisalignmentInputs::girderDx},
      {"girder-dy", &MisalignmentInputs::girderDy}, {"girder-roll", &MisalignmentInputs::girderRoll},
      {"joint-dx", &MisalignmentInputs::jointDx}, {"joint-dy", &MisalignmentInputs::jointDy}};
  const std::pair<const char*, int> kinds[] = {{"quad", kQuadrupole}, {"bend", kBending}, {"sext", kSextupole}};
  for (const auto& [key, value] : errors) {
    const std::string name = py::str(key);
    const double v = value.cast<double>();
    if (!std::isfinite(v)) throw py::value_error("error " + name + " must be a finite number");
    bool known = false;
    for (const auto& [field, member] : fields) {
      if (name == field) {
        // Micrometres to metres, or microradians to radians: 100 becomes 1e-4.
        in.*member = v * 1e-6;
        known = true;
      }
    }
    // Keys per element kind are a prefix plus a suffix. The reference into byKind lets "quad-dx"
    // and "quad-dy" fill the same entry.
    for (const auto& [prefix, kind] : kinds) {
      for (const char* suffix : {"-dx", "-dy", "-roll"}) {
        if (name != std::string(prefix) + suffix) continue;
        // The suffix picks the member: its second character is 'r' only in "-roll", otherwise the
        // third tells x from y. "quad-dy" with 50 sets dy of kQuadrupole to 5e-5.
        ElementErrors& e = in.byKind[kind];
        (suffix[1] == 'r' ? e.roll : suffix[2] == 'x' ? e.dx : e.dy) = v * 1e-6;
        known = true;
      }
    }
    // A misspelt key raises here instead of being dropped, which would run the job without that
    // error.
    if (!known) throw py::value_error("unknown misalignment " + name);
  }
  return in;
}

// Reads the Python arguments into a job, runs it on a copy of the model without the GIL, then
// builds the result dict with the GIL held again.
py::dict RunOrbit(const Lattice& lattice, const py::dict& errors, std::int64_t seed, double cut, bool correct,
                  int iterations, int singularX, int singularY) {
  OrbitJob job;
  job.errors = Errors(errors, seed, cut);
  job.correct = correct;
  // Out-of-range counts are clamped, not refused: 0 iterations become 1, 5000 become 1000, and
  // negative singular value counts become 0.
  job.iterations = std::clamp(iterations, 1, 1000);
  job.singularValues = {std::max(0, singularX), std::max(0, singularY)};
  LatticeModel model = lattice.workspace->lattice;
  OrbitJobResult r;
  {
    // No Python object may be touched in this block; the error below is raised after it closes.
    py::gil_scoped_release release;
    r = RunOrbitJob(model, job);
  }
  if (!r.ok) throw CalculationError(r.error);
  py::dict d;
  d["before"] = StatisticsDict(r.before);
  // None when the job returned no statistics for after.
  d["after"] = r.after ? py::object(StatisticsDict(*r.after)) : py::none();
  d["correctors"] = py::dict(py::arg("x_rms_mrad") = 1000.0 * r.kicks.plane[0].rms,
                             py::arg("y_rms_mrad") = 1000.0 * r.kicks.plane[1].rms);
  d["singular_values"] = py::dict(py::arg("x") = r.singularValues[0], py::arg("y") = r.singularValues[1]);
  d["notes"] = r.notes;
  return d;
}

py::dict RunCoupling(const Lattice& lattice) {
  const LatticeModel model = lattice.workspace->lattice;  // copied while the GIL is held
  CouplingRun run;
  {
    py::gil_scoped_release release;
    run = RunCouplingAnalysis(model);
  }
  const CouplingAnalysis& a = run.analysis;
  py::dict d;
  // A failed decomposition raises nothing: the other keys are filled in either way, so callers
  // must look at this flag first.
  d["decomposed"] = a.decomposed;
  d["coupling_angle_deg"] = a.angleDeg;
  // Pairs are ordered by mode index.
  d["tunes"] = py::make_tuple(a.modes[0].tune, a.modes[1].tune);
  d["beta"] = py::make_tuple(a.modes[0].beta, a.modes[1].beta);
  d["alpha"] = py::make_tuple(a.modes[0].alpha, a.modes[1].alpha);
  d["text"] = CouplingText(a);
  return d;
}

}  // namespace

void BindOrbit(py::module_& m) {
  m.def("orbit", &RunOrbit, py::arg("lattice"), py::arg("errors"), py::arg("seed") = 0, py::arg("cut") = 2.0,
        py::arg("correct") = false, py::arg("iterations") = 1, py::arg("singular_x") = 0, py::arg("singular_y") = 0);
  m.def("coupling", &RunCoupling, py::arg("lattice"));
}

}  // namespace zan::python
