// Import rate of a MAD-X sequence of 10,000 placed elements (2,500 FODO cells of named
// instances, drifts filled in by the reader) against reading the same lattice in ZAN's own
// format (the text ZAN writes for the imported model).
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/import/import_files.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"

namespace zan {
namespace {

constexpr int kCells = 2500;  // four placed elements each

std::string MadxSequence() {
  std::string text =
      "beam, particle=electron, energy=45.6;\n"
      "kqf := 0.52; kqd := -kqf*1.01; kbend = twopi/(2*2500);\n"
      "qf: quadrupole, l=0.5, k1:=kqf;\nqd: quadrupole, l=0.5, k1:=kqd;\n"
      "mb: sbend, l=4.0, angle:=kbend;\n"
      "ring: sequence, l=" + std::to_string(kCells * 12) + ", refer=centre;\n";
  for (int c = 0; c < kCells; ++c) {
    const double s = 12.0 * c;
    const std::string n = std::to_string(c + 1);
    text += "qf." + n + ": qf, at=" + std::to_string(s + 0.25) + ";\n";
    text += "mb.a" + n + ": mb, at=" + std::to_string(s + 3.0) + ";\n";
    text += "qd." + n + ": qd, at=" + std::to_string(s + 6.25) + ";\n";
    text += "mb.b" + n + ": mb, at=" + std::to_string(s + 9.0) + ";\n";
  }
  return text + "endsequence;\nuse, sequence=ring;\n";
}

void BM_ImportMadxSequence(benchmark::State& state) {
  const std::string text = MadxSequence();
  for (auto _ : state) {
    LatticeModel model;
    const import::ImportResult r = import::ImportLatticeText(text, "ring.madx", import::ImportFormat::kMadX, {}, model);
    if (!r.ok || model.LatticeCount() != 8 * kCells) state.SkipWithError("import failed");  // with the drifts
    benchmark::DoNotOptimize(model.lattice.data());
  }
  state.SetItemsProcessed(state.iterations() * 4 * kCells);
}
BENCHMARK(BM_ImportMadxSequence)->Unit(benchmark::kMillisecond);

void BM_ReadSameLatticeInZanFormat(benchmark::State& state) {
  LatticeModel imported;
  import::ImportLatticeText(MadxSequence(), "ring.madx", import::ImportFormat::kMadX, {}, imported);
  const std::string text = GenerateLatticeText(imported, LatticeFormat::kZan);
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  log.SetLatticeSink(&sink);
  for (auto _ : state) {
    LatticeModel model;
    ReadAndExpandLattice("ring.zan", text, model, log);
    if (model.LatticeCount() != imported.LatticeCount()) state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(model.lattice.data());
  }
  state.SetItemsProcessed(state.iterations() * 4 * kCells);
}
BENCHMARK(BM_ReadSameLatticeInZanFormat)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
