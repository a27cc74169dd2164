// Import rate of a MAD-X ring against reading the same ring in ZAN's own format.
//
// The MAD-X side is a file as practitioners write one for a large ring: deferred strengths, 60
// element classes (bends, 24 quadrupole and 16 sextupole families, correctors, monitors,
// markers, a cavity, collimators), and one SEQUENCE of 10,000 named instances
// "NAME: CLASS, at=...;" with the drifts between them left to the reader.
//
// The ZAN side is exactly what `zan import` writes for that file (the imported model as ZAN's
// lattice text, lower case), read back by ZAN's reader. Both sides start from the text in
// memory and end with the expanded lattice: reading, building the model and expansion are
// timed on both, file access on neither.
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/import/import_files.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"

namespace zan {
namespace {

constexpr int kCells = 1000;
constexpr double kCellLength = 90.0;  // [m]: a 90 km ring
constexpr int kQuadFamilies = 12;     // of each sign
constexpr int kSextupoleFamilies = 8;
constexpr int kMarkerClasses = 8;

// The 60 classes and the strengths they read.
std::string MadxDefinitions() {
  std::string text =
      "! large lepton ring, arc cells\n"
      "beam, particle=electron, energy=45.6;\n"
      "option, -echo;\n"
      "ncell = " + std::to_string(kCells) + ";\n"
      "ab := twopi/(4*ncell);\n"
      "kqf := 0.0124; kqd := -0.0125; ksf := 0.21; ksd := -0.33;\n"
      "mb: sbend, l=22.5, angle:=ab;\n"
      "mbl: mb, e1:=ab/2, e2:=ab/2;\n"
      "mbs: rbend, l=10.0, angle:=ab/2.25;\n";
  for (int f = 1; f <= kQuadFamilies; ++f) {
    const std::string n = std::to_string(f), dk = std::to_string(1.0 + 0.001 * f);
    text += "kqf" + n + " := kqf*" + dk + "; kqd" + n + " := kqd*" + dk + ";\n";
    text += "qf" + n + ": quadrupole, l=3.1, k1:=kqf" + n + ";\n";
    text += "qd" + n + ": quadrupole, l=3.1, k1:=kqd" + n + ";\n";
  }
  for (int f = 1; f <= kSextupoleFamilies; ++f) {
    const std::string n = std::to_string(f), dk = std::to_string(1.0 - 0.002 * f);
    text += "sf" + n + ": sextupole, l=1.4, k2:=ksf*" + dk + ";\n";
    text += "sd" + n + ": sextupole, l=1.4, k2:=ksd*" + dk + ";\n";
  }
  text += "mcbh: hkicker, l=0; mcbv: vkicker, l=0;\n"
          "bpm: monitor; bpmh: hmonitor; bpmv: vmonitor;\n"
          "rf: rfcavity, l=2.0, volt=10, harmon=121200, lag=0.5;\n"
          "tcp: rcollimator, l=0.6, xsize=0.004, ysize=0.003;\n"
          "tcs: ecollimator, l=0.6, xsize=0.006, ysize=0.005;\n";
  for (int m = 1; m <= kMarkerClasses; ++m) text += "mk" + std::to_string(m) + ": marker;\n";
  return text;
}

// Ten instances per cell: two quadrupoles, two sextupoles, three bends, two correctors and a
// monitor (a cavity, a collimator or a marker instead of the monitor every few cells).
std::string MadxSequence() {
  std::string text = MadxDefinitions();
  text += "ring: sequence, l=" + std::to_string(kCells * kCellLength) + ", refer=centre;\n";
  struct Slot {
    const char* prefix;
    double at;  // centre in the cell [m]
  };
  constexpr Slot kSlots[] = {{"qf", 1.55},  {"sf", 4.3},   {"mcbh", 5.5}, {"mb.a", 18.0}, {"mb.b", 38.0},
                             {"qd", 46.55}, {"sd", 49.3},  {"mcbv", 50.5}, {"mb.c", 63.0}, {"bpm", 88.0}};
  for (int c = 0; c < kCells; ++c) {
    const std::string n = std::to_string(c + 1);
    const std::string qf = "qf" + std::to_string(c % kQuadFamilies + 1);
    const std::string qd = "qd" + std::to_string(c % kQuadFamilies + 1);
    const std::string sf = "sf" + std::to_string(c % kSextupoleFamilies + 1);
    const std::string sd = "sd" + std::to_string(c % kSextupoleFamilies + 1);
    const std::string last = c % 50 == 0   ? "rf"
                             : c % 25 == 0 ? "tcp"
                             : c % 20 == 0 ? "tcs"
                             : c % 10 == 0 ? "mk" + std::to_string(c / 10 % kMarkerClasses + 1)
                                           : std::string(c % 3 == 0 ? "bpmh" : c % 3 == 1 ? "bpmv" : "bpm");
    const std::string classes[] = {qf, sf, "mcbh", c % 2 ? "mb" : "mbl", "mbs", qd, sd, "mcbv", "mb", last};
    for (size_t i = 0; i < std::size(kSlots); ++i) {
      text += std::string(kSlots[i].prefix) + "." + n + ": " + classes[i] +
              ", at=" + FormatFixed(c * kCellLength + kSlots[i].at, 15, 4) + ";\n";
    }
  }
  return text + "endsequence;\nuse, sequence=ring;\n";
}

constexpr int kInstances = 10 * kCells;

void BM_ImportMadxSequence(benchmark::State& state) {
  const std::string text = MadxSequence();
  for (auto _ : state) {
    LatticeModel model;
    const import::ImportResult r = import::ImportLatticeText(text, "ring.madx", import::ImportFormat::kMadX, {}, model);
    if (!r.ok || model.LatticeCount() <= kInstances) state.SkipWithError("import failed");  // with the drifts
    benchmark::DoNotOptimize(model.lattice.data());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_ImportMadxSequence)->Unit(benchmark::kMillisecond);

void BM_ReadSameLatticeInZanFormat(benchmark::State& state) {
  LatticeModel imported;
  import::ImportLatticeText(MadxSequence(), "ring.madx", import::ImportFormat::kMadX, {}, imported);
  imported.latticeFileName = "ring.zan";
  const std::string text = ToLower(GenerateLatticeText(imported, LatticeFormat::kZan));  // as `zan import` writes it
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  log.SetLatticeSink(&sink);
  for (auto _ : state) {
    LatticeModel model;
    ReadAndExpandLattice("ring.zan", text, model, log);
    if (model.LatticeCount() != imported.LatticeCount()) state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(model.lattice.data());
    sink.lines.clear();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_ReadSameLatticeInZanFormat)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
