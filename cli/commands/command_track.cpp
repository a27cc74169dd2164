// zan track LATTICE: one particle tracked N turns with its tunes and identified spectrum lines,
// or every particle of a CSV file tracked with the batch form.
#include <cmath>
#include <fstream>
#include <iterator>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/support/interruptible_work.h"
#include "cli/jobs/tracking_job.h"
#include "core/files/particle_table.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "tracking/core/batch_tracking.h"
#include "tracking/spectrum/phase_space.h"

namespace zan::cli {
namespace {

// Used when --turns is absent. It has to satisfy ValidSpectrumTurns, because RunTrack checks the
// default like a typed value; 1024 is 2 to the 10th and lies within 16 to 2048.
constexpr int kDefaultTurns = 1024;

// One particle from the start coordinates [mm, mrad] added to the closed orbit.
int TrackOne(const ParsedArgs& args, const TrackingSetup& setup, int turns, Streams io) {
  std::string error;
  // The four reads share one error string, which is tested once after the last of them.
  const double x = NumberOr(args, "--x", 0.0, error), px = NumberOr(args, "--px", 0.0, error);
  const double y = NumberOr(args, "--y", 0.0, error), py = NumberOr(args, "--py", 0.0, error);
  if (!error.empty()) {
    io.err << "zan track: " << error << "\n";
    return kExitUsage;
  }
  // Starting from a copy of the orbit vector keeps its fifth component, the momentum deviation, as
  // it is at the track point; only the four transverse ones are shifted. The options are in mm and
  // mrad, so --x 2 adds 0.002 m.
  Vector5 particle = setup.TrackPoint().orbit;
  particle[0] += x / 1000.0;
  particle[1] += px / 1000.0;
  particle[2] += y / 1000.0;
  particle[3] += py / 1000.0;
  PhaseSpaceRun run;
  // The order is fixed: Start sets the particle, Track moves it through the turns, and Analyse
  // then works on the motion recorded.
  run.Start(particle);
  const TurnsRun tracked = run.Track(setup, turns);
  LineIdentification lines;
  // The spectrum needs all the requested turns, which a lost particle does not have. `lines` then
  // keeps its initial state, so the code below tests `lost` before using it.
  if (!tracked.lost) {
    run.Analyse(turns, FftParameters{}, setup.TuneX(), setup.TuneY(), setup.Periods(), lines);
  }
  const TuneSpectrum& spectrum = run.Spectrum();
  // tracked.turns counts the completed turns, so a particle that finished 41 turns was lost in
  // turn 42. The 0 for a survivor is not printed.
  const int turnLost = tracked.lost ? tracked.turns + 1 : 0;
  // A tune is null in two cases: the particle was lost, or its plane has no line that qualifies as
  // a tune.
  const auto tune = [&](const std::optional<double>& q) { return tracked.lost || !q ? Json(nullptr) : Json(*q); };
  // Sent to the error stream before the output form is chosen, so users of the JSON and of the
  // table both learn why a tune is missing.
  if (!tracked.lost) {
    if (!lines.tuneX) io.err << "zan track: " << NoTuneMessage(kPlaneX) << "\n";
    if (!lines.tuneY) io.err << "zan track: " << NoTuneMessage(kPlaneY) << "\n";
  }
  if (args.Has("--json")) {
    Json peaks = Json::array();
    for (int plane : {kPlaneX, kPlaneY}) {
      // Leaves the array empty for a lost particle, so "lines" is present in the JSON in either
      // case.
      if (tracked.lost) break;
      for (const SpectrumPeak& p : spectrum.Peaks(plane)) {
        // The label is trimmed here because spaces only help the columns of the text table, where
        // it is printed as it stands.
        peaks.push_back({{"plane", plane == kPlaneX ? "x" : "y"},
                         {"frequency", p.frequency},
                         {"amplitude_mm", p.amplitude},
                         {"label", TrimSpaces(p.label)}});
      }
    }
    const Json json = {{"lost", tracked.lost},
                       {"turn_lost", tracked.lost ? Json(turnLost) : Json(nullptr)},
                       {"qx", tune(lines.tuneX)},
                       {"qy", tune(lines.tuneY)},
                       {"lines", std::move(peaks)}};
    io.out << JsonLine(json) << "\n";
    return kExitOk;
  }
  // Ends the text form for a lost particle, so the tunes and peaks below can be printed without
  // testing for loss again.
  if (tracked.lost) {
    io.out << "Particle lost in turn " << turnLost << " of " << turns << "\n";
    return kExitOk;
  }
  io.out << "Particle survived " << turns << " turns\n";
  io.out << "Linear tunes   Qx = " << FormatFixed(setup.TuneX(), 12, 6)
         << "  Qy = " << FormatFixed(setup.TuneY(), 12, 6) << "\n";
  // A missing tune is a dash after 11 spaces, which makes a field of 12 characters.
  const auto fixed = [](const std::optional<double>& q) { return q ? FormatFixed(*q, 12, 6) : std::string(11, ' ') + "-"; };
  io.out << "Tracked tunes  Qx = " << fixed(lines.tuneX) << "  Qy = " << fixed(lines.tuneY)
         << (lines.inRange ? "" : "  (outside the tune range: lines not identified)") << "\n\n";
  io.out << "plane marker  line                  frequency   amplitude\n";
  for (int plane : {kPlaneX, kPlaneY}) {
    for (const SpectrumPeak& p : spectrum.Peaks(plane)) {
      io.out << (plane == kPlaneX ? "  x   " : "  y   ") << "  " << p.marker << "    " << std::left
             << std::setw(18) << p.label << std::right << "  " << FormatFixed(p.frequency, 12, 4)
             << "  " << std::setw(10) << FormatFixed(p.amplitude, 12, 3) << "\n";
    }
  }
  return kExitOk;
}

// Reads the particle file (core/files/particle_table.h): offsets from the closed orbit at the
// track point. Nothing (and `error`) on a malformed file.
std::optional<ParticleBatch> ReadParticles(const std::string& path, const TrackingSetup& setup,
                                           std::string& error) {
  // Opened in binary mode so that the bytes, line endings included, reach ParseParticleTable
  // unchanged on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::optional<std::vector<ParticleRow>> rows = ParseParticleTable(text, error);
  if (!rows) {
    // The parser sees only the text, so the file name is put in front of its message here.
    error = path + ": " + error;
    return std::nullopt;
  }
  ParticleBatch batch;
  const Vector5& orbit = setup.TrackPoint().orbit;
  for (const ParticleRow& v : *rows) {
    // The row's mm and mrad are divided by 1000 and added to the orbit, but the momentum deviation
    // replaces the orbit's own: a row 2,0,0,0,1.5 starts at orbit x + 0.002 m with dp/p = 0.015.
    // The orbit stays the one at the job's --dpp, whatever the row's value.
    batch.Add(Vector5{{orbit[0] + v[0] / 1000.0, orbit[1] + v[1] / 1000.0, orbit[2] + v[2] / 1000.0,
                       orbit[3] + v[3] / 1000.0, v[4] / 100.0}});
  }
  return batch;
}

// Called only when --particles is present, which is why its value is dereferenced without a test.
// Loading, tracking and printing follow each other, and nothing reaches io.out unless the whole
// batch was tracked.
int TrackFile(const ParsedArgs& args, const TrackingSetup& setup, int turns, int threads, Streams io) {
  std::string error;
  std::optional<ParticleBatch> batch = ReadParticles(*args.Value("--particles"), setup, error);
  if (!batch) {
    io.err << "zan track: " << error << "\n";
    return kExitUserError;
  }
  InterruptibleWork work(io.err, "blocks");
  const ParallelOptions options = work.Options(threads);
  // The batch is tracked in place: afterwards the same arrays hold the final coordinates and the
  // turn of loss, and the return value says whether every block was finished.
  const bool complete = work.Run([&] { return TrackBatch(setup.Steps(), *batch, turns, options); });
  if (!complete) {
    // Blocks stopped part-way hold particles of different turn counts: nothing is printed.
    io.err << "zan track: interrupted; " << work.Done() << " of " << work.Total() << " blocks tracked, no result\n";
    return kExitUserError;
  }
  const bool json = args.Has("--json");
  // Both output forms are collected here and sent to io.out in one piece at the end.
  std::ostringstream os;
  Json particles = Json::array();
  if (!json) os << "particle  lost  turn_lost        x_mm     px_mrad        y_mm     py_mrad\n";
  for (int i = 0; i < batch->Size(); ++i) {
    const size_t k = static_cast<size_t>(i);
    // Turn 0 marks a survivor, so turns of loss count from 1.
    const bool lost = batch->turnLost[k] != 0;
    // Metres and radians become mm and mrad. The closed orbit added by ReadParticles is not
    // subtracted again, so these are full coordinates and not offsets: a particle that stays on an
    // orbit of 0.0012 m is listed at 1.2 mm.
    const double c[4] = {batch->x[k] * 1000.0, batch->xp[k] * 1000.0, batch->y[k] * 1000.0,
                         batch->yp[k] * 1000.0};
    if (json) {
      particles.push_back({{"lost", lost},
                           {"turn_lost", lost ? Json(batch->turnLost[k]) : Json(nullptr)},
                           {"x_mm", c[0]},
                           {"px_mrad", c[1]},
                           {"y_mm", c[2]},
                           {"py_mrad", c[3]}});
    } else {
      // Particles are numbered from 1 in the order of the batch, which is that of the file's rows.
      // The JSON form carries no number, so there the position in the array identifies the
      // particle.
      os << std::setw(8) << i + 1 << "  " << (lost ? " yes" : "  no") << "  " << std::setw(9)
         << (lost ? std::to_string(batch->turnLost[k]) : "-");
      for (double v : c) os << "  " << std::setw(10) << FormatAuto(v, 8, 6);
      os << "\n";
    }
  }
  if (json) os << JsonLine({{"particles", std::move(particles)}}) << "\n";
  io.out << os.str();
  return kExitOk;
}

// Checks the options, opens the lattice for tracking and passes on to the single-particle or the
// file form. Option errors are found before the lattice is loaded and give a usage error, later
// ones the user error status.
int RunTrack(const ParsedArgs& args, Streams io) {
  std::string error;
  const std::optional<TrackingJob> job = ParseTrackingJob(args, error);
  const bool file = args.Value("--particles").has_value();
  const double turnsValue = NumberOr(args, "--turns", kDefaultTurns, error);
  // The cast is within range because the option's rule admits whole numbers from 1 to 1e9 only,
  // and a 32-bit int reaches about 2.1e9.
  const int turns = static_cast<int>(turnsValue);
  // Only the single particle gets a spectrum, so a file may use any count: --turns 1000 is refused
  // without --particles and accepted with it. The test for an empty error keeps an earlier message
  // from being overwritten.
  if (error.empty() && !file && !ValidSpectrumTurns(turns)) {
    error = "--turns must be a power of two from 16 to 2048 for the spectrum";
  }
  if (!job || !error.empty()) {
    io.err << "zan track: " << error << "\n";
    return kExitUsage;
  }
  Workspace workspace;
  const OpenedTracking opened = OpenTracking(workspace, *job, "track", io);
  if (!opened.setup) return kExitUserError;
  const int code = file ? TrackFile(args, *opened.setup, turns, job->threads, io)
                        : TrackOne(args, *opened.setup, turns, io);
  // A failure of the tracking itself takes precedence. After a successful one the status can still
  // be an error, when no closed orbit was found at --dpp and the dp/p = 0 acceptances were used
  // instead.
  return code != kExitOk ? code : MomentumFailedExit(opened, "track", io.err);
}

}  // namespace

// The options shared by the tracking commands come first, followed by this command's own.
Command TrackCommand() {
  constexpr ValueRule kNumber = {ValueKind::kNumber};
  std::vector<OptionSpec> options = TrackingJobOptions();
  // The rule for --turns checks only a whole number in range. The power of two depends on whether
  // --particles is given, which one option's rule cannot see, so RunTrack tests it.
  const std::vector<OptionSpec> more = {
      {"--x", true, kNumber, "MM", "start offset x from the closed orbit [mm]"},
      {"--px", true, kNumber, "MRAD", "start offset x' [mrad]"},
      {"--y", true, kNumber, "MM", "start offset y [mm]"},
      {"--py", true, kNumber, "MRAD", "start offset y' [mrad]"},
      {"--turns", true, {ValueKind::kWhole, 1, 1, 1.0, 1e9}, "N",
       "turns: a power of two 16 .. 2048 for one particle (default 1024), any count with --particles"},
      {"--particles", true, {ValueKind::kText}, "FILE", "track every particle of FILE with the batch form"},
      JsonOption("one JSON object: {\"lost\", \"turn_lost\", \"qx\", \"qy\", \"lines\": [{\"plane\", \"frequency\", "
                 "\"amplitude_mm\", \"label\"}]}, or with --particles {\"particles\": [{\"lost\", \"turn_lost\", "
                 "\"x_mm\", \"px_mrad\", \"y_mm\", \"py_mrad\"}]}")};
  options.insert(options.end(), more.begin(), more.end());
  return {"track", "track a particle (tunes and spectrum lines) or a file of particles",
          "Usage: zan track LATTICE [OPTIONS]\n\n"
          "Tracks one particle through the lattice reduced to kick records (linear maps between\n"
          "thin kicks at the momentum deviation) and prints whether it survived, the linear and\n"
          "tracked tunes and the identified lines of its x and y spectra. The start coordinates\n"
          "are added to the closed orbit at the track point; the spectra are those of the motion\n"
          "about it, and a tracked tune is the largest line away from frequency 0. A plane\n"
          "without such a line of at least 1e-7 mm (0.1 nm) has no tracked tune (null in JSON,\n"
          "\"-\" in the table, a message on stderr).\n"
          "With --particles FILE every row of the CSV file (header x_mm,px_mrad,y_mm,py_mrad,\n"
          "dpp_percent; coordinates added to the closed orbit at --dpp, dp/p per particle) is\n"
          "tracked for --turns turns, and the turn of loss and the final coordinates are printed;\n"
          "Ctrl-C stops the tracking within a turn (exit 1, nothing printed).\n",
          options, RunTrack, 1,
          "Without a closed orbit at --dpp the particle is tracked with the dp/p = 0\n"
          "acceptances, as the tracking window offers, and the exit status is 1.\n"};
}

}  // namespace zan::cli
