// Writing the optics files of a ring of 10,000 positions: 80 cells of the shared hmba lattice,
// each expanded (NPER = 1), with the periodic optics computed once. Measured: the text set and
// the gnuplot set as the optics window's two buttons write them, and both sets as
// "zan optics" writes them (the curves sampled once). Skipped when ../shared is absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/files/lattice_reader.h"
#include "optics/output/optics_output.h"
#include "optics/solution/optics_run.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

struct Ring {
  LatticeModel model;
  OpticsSession session;
};

// The hmba cell with its period count set to 1, repeated 80 times by a segment of its own.
std::optional<Ring> HmbaRing(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::path(ZAN_SHARED_DIR) / "lattices" / "hmba.zan";
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  std::optional<std::string> text = LoadLatticeText(path, log);
  const size_t periods = text ? text->find("NPER=32") : std::string::npos;
  if (periods == std::string::npos) {
    state.SkipWithError(("reference lattice not found: " + path.string()).c_str());
    return std::nullopt;
  }
  text->replace(periods, 7, "NPER=1");
  *text += "\nRING : 80*CELL;\n";
  Ring ring;
  ReadAndExpandLattice("ring80.zan", *text, ring.model, log);
  if (ring.model.LatticeCount() != 10000) {
    state.SkipWithError("the ring did not expand to 10,000 positions");
    return std::nullopt;
  }
  AllocateOpticsTable(ring.session.table, ring.model);
  SelectStart(ring.session.options, ring.model, kStartPeriodic);
  OpticsRun(ring.session, ring.model, 0);
  return ring;
}

OpticsOutputOptions OptionsFor(const Ring& ring, const testing::TempDir& dir) {
  OpticsOutputOptions options;
  options.directory = dir.path().string();
  options.sampling = {0.0, ring.session.table.columns[0].back()[kRowS], 0.0, true};
  options.sampling.ds = (options.sampling.sMax - options.sampling.sMin) / 2000.0;
  return options;
}

void BM_WriteOpticsTextAndGnuplot(benchmark::State& state) {
  const std::optional<Ring> ring = HmbaRing(state);
  if (!ring) return;
  const testing::TempDir dir;
  const OpticsOutputOptions options = OptionsFor(*ring, dir);
  MessageLog log;
  bool ok = true;
  for (auto _ : state) {
    ok = WriteOpticsText(ring->session.table, ring->model, options, log).ok && ok;
    ok = WriteGnuplotFiles(ring->session.table, ring->model, options, log).ok && ok;
  }
  if (!ok) state.SkipWithError("a file could not be written");
}
BENCHMARK(BM_WriteOpticsTextAndGnuplot)->Unit(benchmark::kMillisecond);

void BM_WriteOpticsFiles(benchmark::State& state) {
  const std::optional<Ring> ring = HmbaRing(state);
  if (!ring) return;
  const testing::TempDir dir;
  const OpticsOutputOptions options = OptionsFor(*ring, dir);
  MessageLog log;
  bool ok = true;
  for (auto _ : state) {
    for (const OpticsOutputResult& result : WriteOpticsFiles(ring->session.table, ring->model, options, log)) {
      ok = ok && result.ok;
    }
  }
  if (!ok) state.SkipWithError("a file could not be written");
}
BENCHMARK(BM_WriteOpticsFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
