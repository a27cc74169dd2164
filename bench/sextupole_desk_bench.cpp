// One step of a sextupole family in the design window on the hmba ring, without the drawing:
// the strength set, the two-family chromaticity correction, the automatic octupole correction
// of dQxx and dQyy, the terms and the penalty. The window redraws after each of these.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "core/settings/settings_keys.h"
#include "nonlinear/sextupole_desk.h"

namespace zan {
namespace {

void BM_DeskSextupoleStepHmba(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(ZAN_SHARED_DIR) / "lattices" / "hmba.zan";
  LatticeModel model;
  MessageLog log;
  if (!std::filesystem::exists(file) || !ReadLatticeFile(file, model, log) || !ExpandLattice(model, log)) {
    state.SkipWithError("shared lattice hmba not found");
    return;
  }
  SettingsStore settings;
  RegisterAllSettings(settings);
  settings.SetSetting("chrom/kmax", 100.0);
  SextupoleDesk desk;
  desk.Open(model, settings, log, nullptr);
  if (desk.Chrom().families.size() < 3 || desk.TickChromaFamily(model, 0, true) ||
      desk.TickChromaFamily(model, 1, true)) {
    state.SkipWithError("unexpected design set-up");
    return;
  }
  desk.SelectOctupoleTerms({kTermQxx, kTermQyy});
  desk.DropSingularValues(1);
  desk.SetAutomatic(model, state.range(0) != 0);
  const double b0 = desk.Value(2);
  int step = 0;
  for (auto _ : state) {
    desk.SetValue(model, 2, b0 + 0.01 * (++step % 2));
    benchmark::DoNotOptimize(desk.Result().penalty);
  }
}
BENCHMARK(BM_DeskSextupoleStepHmba)->Arg(0)->Arg(1)->ArgName("octupole_auto")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zan
