// Lattice.track and Lattice.adts: one particle with its tunes and spectrum lines, a batch of
// particles, and the tune shifts with amplitude, as zan track and zan adts compute them on the
// tracking set-up of the lattice (periodic solution at dp/p = 0, then the chosen momentum).
// Ctrl-C ends a batch or a tune-shift scan.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/jobs/tracking_job.h"
#include "core/text/format.h"
#include "python/bindings.h"
#include "python/interruptible.h"
#include "python/number_array.h"
#include "tracking/spectrum/adts_scan.h"
#include "tracking/core/batch_tracking.h"
#include "tracking/spectrum/phase_space.h"
#include "tracking/spectrum/tune_spectrum.h"

namespace py = pybind11;

namespace zan::python {
namespace {

using Aperture = std::optional<std::pair<double, double>>;

// The set-up at the momentum of the job, and the warning of a failed closed orbit (empty when
// there was none).
struct Opened {
  std::unique_ptr<TrackingSetup> setup;
  std::string warning;
};

// dpp a fraction, track point [m], apertures [mm] (none: those of the elements).
cli::TrackingJob MakeJob(double dpp, double trackPoint, const Aperture& aperture, int threads) {
  if (!std::isfinite(dpp) || std::abs(dpp) >= 1.0) throw py::value_error("dpp must lie within -1 .. 1");
  if (!std::isfinite(trackPoint)) throw py::value_error("track_point needs a finite number");
  if (threads < 0) throw py::value_error("threads needs 0 (all cores) or more");
  cli::TrackingJob job;
  job.dppPercent = 100.0 * dpp;
  job.trackPoint = trackPoint;
  job.threads = threads;
  if (aperture) {
    const auto [ax, ay] = *aperture;
    if (!(ax > 0.0) || !(ay > 0.0) || !std::isfinite(ax) || !std::isfinite(ay)) {
      throw py::value_error("aperture needs two positive numbers AX, AY [mm]");
    }
    job.elementApertures = false;
    job.aperxMm = ax;
    job.aperyMm = ay;
  }
  return job;
}

// Opens the set-up on a copy of the lattice's model; to be called without the GIL.
Opened Open(LatticeModel model, const cli::TrackingJob& job, const std::string& command) {
  std::ostringstream out, err;
  Opened opened;
  opened.setup = cli::OpenTrackingSetup(model, job, command, {out, err}).setup;
  opened.warning = err.str();
  while (!opened.warning.empty() && opened.warning.back() == '\n') opened.warning.pop_back();
  return opened;
}

// The set-up, or CalculationError with the command's message (without "zan COMMAND: ").
Opened OpenOrRaise(const Lattice& lattice, const cli::TrackingJob& job, const std::string& command) {
  LatticeModel model = lattice.workspace->lattice;
  Opened opened;
  {
    py::gil_scoped_release release;
    opened = Open(std::move(model), job, command);
  }
  if (!opened.setup) {
    const std::string prefix = "zan " + command + ": ";
    std::string message = opened.warning;
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    throw CalculationError(message);
  }
  return opened;
}

// One particle offset from the closed orbit by x, y [mm] and px, py [mrad]: the keys of
// zan track --json, and the warning.
py::tuple TrackOne(const Lattice& lattice, double x, double px, double y, double py, int turns, double dpp,
                   double trackPoint, const Aperture& aperture) {
  for (const double v : {x, px, y, py}) {
    if (!std::isfinite(v)) throw py::value_error("the start offsets need finite numbers");
  }
  if (!ValidSpectrumTurns(turns)) {
    throw py::value_error("turns must be a power of two from 16 to 2048 for the spectrum");
  }
  const Opened opened = OpenOrRaise(lattice, MakeJob(dpp, trackPoint, aperture, 0), "track");
  const TrackingSetup& setup = *opened.setup;
  PhaseSpaceRun run;
  LineIdentification lines;
  TurnsRun tracked;
  {
    py::gil_scoped_release release;
    Vector5 particle = setup.TrackPoint().orbit;
    particle[0] += x / 1000.0;
    particle[1] += px / 1000.0;
    particle[2] += y / 1000.0;
    particle[3] += py / 1000.0;
    run.Start(particle);
    tracked = run.Track(setup, turns);
    if (!tracked.lost) run.Analyse(turns, FftParameters{}, setup.TuneX(), setup.TuneY(), setup.Periods(), lines);
  }
  py::dict d;
  d["lost"] = tracked.lost;
  d["turn_lost"] = tracked.lost ? py::object(py::int_(tracked.turns + 1)) : py::object(py::none());
  const auto tune = [&](const std::optional<double>& q) {
    return tracked.lost || !q ? py::object(py::none()) : py::object(py::float_(*q));
  };
  d["qx"] = tune(lines.tuneX);
  d["qy"] = tune(lines.tuneY);
  std::string warning = opened.warning;
  for (const int plane : {kPlaneX, kPlaneY}) {
    if (!tracked.lost && !(plane == kPlaneX ? lines.tuneX : lines.tuneY)) {
      warning += (warning.empty() ? "" : "\n") + NoTuneMessage(plane);
    }
  }
  py::list peaks;
  for (const int plane : {kPlaneX, kPlaneY}) {
    if (tracked.lost) break;
    for (const SpectrumPeak& p : run.Spectrum().Peaks(plane)) {
      py::dict peak;
      peak["plane"] = plane == kPlaneX ? "x" : "y";
      peak["frequency"] = p.frequency;
      peak["amplitude_mm"] = p.amplitude;
      peak["label"] = TrimSpaces(p.label);
      peaks.append(peak);
    }
  }
  d["lines"] = peaks;
  return py::make_tuple(d, warning);
}

// Every row of `particles` (x [mm], px [mrad], y [mm], py [mrad], dp/p [fraction]) offset from
// the closed orbit and tracked `turns` turns with the batch form: columns named as the keys of
// zan track --particles --json (turn_lost 0 for a particle that survived), and the warning.
using Rows = py::array_t<double, py::array::c_style | py::array::forcecast>;

py::tuple TrackMany(const Lattice& lattice, const Rows& particles, int turns, double dpp, double trackPoint,
                    const Aperture& aperture, int threads) {
  if (particles.ndim() != 2 || particles.shape(1) != 5) {
    throw py::value_error("particles needs rows of five numbers x, px, y, py, dpp");
  }
  if (turns < 1) throw py::value_error("turns needs a positive whole number");
  const auto n = static_cast<size_t>(particles.shape(0));
  const double* rows = particles.data();
  for (size_t k = 0; k < 5 * n; ++k) {
    if (!std::isfinite(rows[k])) {
      throw py::value_error("particles needs finite numbers (row " + std::to_string(k / 5) + ")");
    }
  }
  const Opened opened = OpenOrRaise(lattice, MakeJob(dpp, trackPoint, aperture, threads), "track");
  ParticleBatch batch;
  const Vector5& orbit = opened.setup->TrackPoint().orbit;
  for (size_t i = 0; i < n; ++i) {
    const double* v = rows + 5 * i;
    batch.Add(Vector5{{orbit[0] + v[0] / 1000.0, orbit[1] + v[1] / 1000.0, orbit[2] + v[2] / 1000.0,
                       orbit[3] + v[3] / 1000.0, v[4]}});
  }
  RunInterruptible([&](const std::atomic<bool>& stop) {
    ParallelOptions options;
    options.threads = threads;
    options.stop = &stop;
    TrackBatch(opened.setup->Steps(), batch, turns, options);
  });
  py::array_t<bool> lost(static_cast<py::ssize_t>(n));
  std::vector<double> c[4];
  for (size_t k = 0; k < n; ++k) {
    lost.mutable_data()[k] = batch.turnLost[k] != 0;
    c[0].push_back(batch.x[k] * 1000.0);
    c[1].push_back(batch.xp[k] * 1000.0);
    c[2].push_back(batch.y[k] * 1000.0);
    c[3].push_back(batch.yp[k] * 1000.0);
  }
  py::dict d;
  d["lost"] = lost;
  d["turn_lost"] = NumberArray(batch.turnLost);
  d["x_mm"] = NumberArray(c[0]);
  d["px_mrad"] = NumberArray(c[1]);
  d["y_mm"] = NumberArray(c[2]);
  d["py_mrad"] = NumberArray(c[3]);
  return py::make_tuple(d, opened.warning);
}

// The three series of zan adts --json (Qxx, Qxy, Qyy), each with the columns of its steps
// 1 ... n (two_jx, two_jy [m rad]; dqx, dqy NaN for a lost step), and the warning.
py::tuple Adts(const Lattice& lattice, int steps, int turns, double dpp, double trackPoint,
               const Aperture& aperture) {
  if (steps < 1 || steps > 10000) throw py::value_error("steps needs a whole number from 1 to 10000");
  if (!ValidSpectrumTurns(turns)) throw py::value_error("turns must be a power of two from 16 to 2048");
  const cli::TrackingJob job = MakeJob(dpp, trackPoint, aperture, 0);
  const Opened opened = OpenOrRaise(lattice, job, "adts");
  AdtsOptions options;
  options.steps = steps;
  options.turns = turns;
  options.elementApertures = job.elementApertures;
  options.aperxMm = job.aperxMm;
  options.aperyMm = job.aperyMm;
  AdtsResult result;
  RunInterruptible([&](const std::atomic<bool>& stop) { result = RunAdtsScan(*opened.setup, options, &stop); });
  constexpr const char* kNames[3] = {"Qxx", "Qxy", "Qyy"};
  py::list series;
  for (size_t s = 0; s < result.series.size(); ++s) {
    const AdtsSeries& one = result.series[s];
    const auto lostAsNan = [](std::vector<double> v) {
      for (double& x : v) x = x == kAdtsLost ? std::nan("") : x;
      return v;
    };
    const auto fromStepOne = [](const std::vector<double>& v) {
      return std::vector<double>(v.size() > 1 ? v.begin() + 1 : v.end(), v.end());
    };
    py::dict points;
    points["two_jx"] = NumberArray(fromStepOne(one.twoJx));
    points["two_jy"] = NumberArray(fromStepOne(one.twoJy));
    points["dqx"] = NumberArray(lostAsNan(fromStepOne(one.dqx)));
    points["dqy"] = NumberArray(lostAsNan(fromStepOne(one.dqy)));
    py::dict d;
    d["name"] = kNames[s];
    d["points"] = points;
    series.append(d);
  }
  py::dict d;
  d["series"] = series;
  return py::make_tuple(d, opened.warning);
}

}  // namespace

void BindTracking(py::module_& m) {
  m.def("track", &TrackOne, py::arg("lattice"), py::arg("x"), py::arg("px"), py::arg("y"), py::arg("py"),
        py::arg("turns"), py::arg("dpp"), py::arg("track_point"), py::arg("aperture"));
  m.def("track_particles", &TrackMany, py::arg("lattice"), py::arg("particles"), py::arg("turns"), py::arg("dpp"),
        py::arg("track_point"), py::arg("aperture"), py::arg("threads"));
  m.def("adts", &Adts, py::arg("lattice"), py::arg("steps"), py::arg("turns"), py::arg("dpp"),
        py::arg("track_point"), py::arg("aperture"));
}

}  // namespace zan::python
