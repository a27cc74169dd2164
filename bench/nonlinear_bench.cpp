// The sextupole design terms: EvaluateTerms as the optimiser calls it (10 sextupole families
// and 2 octupoles on the hmba ring, every option on), and the one-time set-up ChromInit on a
// ring of 10,000 positions; the optimiser's penalty evaluation (terms and chromaticity
// correction) on the same design and a Powell run of at most 1,000 evaluations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/sextupole_optimizer.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

ChromOptions AllOptions() {
  ChromOptions o;
  o.inc2q = o.incqxx = o.inccr2 = o.incoct = true;
  o.vectorSum = true;
  return o;
}

// hmba with four more thin sextupole families (placed after its first four drifts), so that the
// design has 10 sextupole families and its 2 octupoles.
bool HmbaWithTenFamilies(LatticeModel& model) {
  const std::filesystem::path file = std::filesystem::path(ZAN_SHARED_DIR) / "lattices" / "hmba.zan";
  MessageLog log;
  if (!std::filesystem::exists(file) || !ReadLatticeFile(file, model, log) || !ExpandLattice(model, log)) {
    return false;
  }
  int added = 0;
  for (int j = 1; j <= model.LatticeCount() && added < 4; ++j) {
    const LatticeEntry entry = model.lattice[static_cast<size_t>(j)];
    if (model.latticeElements[static_cast<size_t>(entry.element)].kind != kDrift) continue;
    Element sx;
    sx.name = "SXB" + std::to_string(added);
    InitElement(sx, kSextupole, model.glob);
    sx.sext.k = (added % 2 == 0 ? 0.5 : -0.7) * (added + 1);
    model.latticeElements.push_back(sx);
    LatticeEntry thin = entry;
    thin.name = sx.name;
    thin.element = static_cast<int>(model.latticeElements.size()) - 1;
    model.lattice.insert(model.lattice.begin() + j + 1, thin);
    ++added;
    ++j;
  }
  return added == 4;
}

void BM_EvaluateTermsHmbaTenFamilies(benchmark::State& state) {
  LatticeModel model;
  if (!HmbaWithTenFamilies(model)) {
    state.SkipWithError("shared lattice hmba not found");
    return;
  }
  ChromModel chrom;
  MessageLog log;
  ChromInit(chrom, model, AllOptions(), log, nullptr);
  if (chrom.families.size() != 10 || chrom.octupoles.size() != 2 || !chrom.fit.valid) {
    state.SkipWithError("unexpected design set-up");
    return;
  }
  for (auto _ : state) {
    EvaluateTerms(chrom);
    benchmark::DoNotOptimize(chrom.terms);
  }
  state.counters["families"] = static_cast<double>(chrom.families.size());
  state.counters["kicks"] = static_cast<double>(chrom.kicks.size());
}
BENCHMARK(BM_EvaluateTermsHmbaTenFamilies)->Unit(benchmark::kMicrosecond);

// The design with its chromaticity corrected by the first two families and the default weights;
// false when the set-up fails.
bool TenFamilyDesign(LatticeModel& model, ChromModel& chrom, SextupoleDesign& design) {
  if (!HmbaWithTenFamilies(model)) return false;
  MessageLog log;
  ChromInit(chrom, model, AllOptions(), log, nullptr);
  design.chroma = ChromaMatrix(chrom, 0, 1);
  if (chrom.families.size() != 10 || !design.chroma) return false;
  chrom.families[0].locked = chrom.families[1].locked = true;
  return true;
}

void BM_PenaltyEvaluationHmbaTenFamilies(benchmark::State& state) {
  LatticeModel model;
  ChromModel chrom;
  SextupoleDesign design;
  if (!TenFamilyDesign(model, chrom, design)) {
    state.SkipWithError("shared lattice hmba not found or unexpected design set-up");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateDesign(chrom, model, design).penalty);
}
BENCHMARK(BM_PenaltyEvaluationHmbaTenFamilies)->Unit(benchmark::kMicrosecond);

// A Powell run over the 8 free families from the file strengths, broken off after 1,000
// evaluations (it converges after 930 with the default weights; the counter says how many).
void BM_Powell1000EvaluationsHmbaTenFamilies(benchmark::State& state) {
  LatticeModel model;
  ChromModel chrom;
  SextupoleDesign design;
  if (!TenFamilyDesign(model, chrom, design)) {
    state.SkipWithError("shared lattice hmba not found or unexpected design set-up");
    return;
  }
  const ChromModel start = chrom;
  long evaluations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    chrom = start;
    state.ResumeTiming();
    PowellControl control;
    const OptimizerResult r = OptimizeSextupoles(chrom, model, design, 100.0, control,
                                                 [&control](const OptimizerProgress& p) {
                                                   if (p.evaluation == 1000) control.aborted = true;
                                                 });
    evaluations = r.evaluations;
  }
  state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_Powell1000EvaluationsHmbaTenFamilies)->Unit(benchmark::kMillisecond);

// 1000 cells of 10 positions: two bends, two thick sextupoles of 4 slices, one octupole; the
// sextupoles of every tenth cell are families of their own (200 families in all).
LatticeModel TenThousandPositionRing() {
  LatticeBuilder b;
  b.model.glob.energy = 3.0;
  b.Add("QF", kQuadrupole, 0.2).quad.k = 1.2;
  b.Add("QD", kQuadrupole, 0.2).quad.k = -1.2;
  b.Add("D", kDrift, 0.5);
  b.AddBend("B", 1.0, 360.0 / 2000.0);
  Element& oc = b.Add("OC", kMultipole);
  oc.multipole.order = 4;
  oc.multipole.bnl = 3.0;
  std::vector<std::string> ring;
  for (int group = 0; group < 100; ++group) {
    const std::string sf = "SF" + std::to_string(group), sd = "SD" + std::to_string(group);
    Element& f = b.Add(sf, kSextupole, 0.2);
    f.sext.k = 2.0;
    f.sext.slices = 4;
    Element& d = b.Add(sd, kSextupole, 0.2);
    d.sext.k = -3.0;
    d.sext.slices = 4;
    const std::string cell = "C" + std::to_string(group);
    b.AddSegment(cell, {"QF", "D", sf, "B", "OC", "QD", "D", sd, "B", "D"});
    ring.push_back("10*" + cell);
  }
  b.AddSegment("RING", ring);
  MessageLog log;
  ExpandLattice(b.model, log);
  return std::move(b.model);
}

void BM_ChromInitTenThousandPositions(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  if (model.LatticeCount() != 10000) {
    state.SkipWithError("ring did not expand");
    return;
  }
  ChromOptions options = AllOptions();
  options.inccr2 = state.range(0) != 0;
  ChromModel chrom;
  MessageLog log;
  for (auto _ : state) {
    ChromInit(chrom, model, options, log, nullptr);
    benchmark::DoNotOptimize(chrom.pairs.data());
  }
  if (!chrom.periodicFound) state.SkipWithError("no periodic solution");
  state.counters["families"] = static_cast<double>(chrom.families.size());
  state.counters["kicks"] = static_cast<double>(chrom.kicks.size());
}
BENCHMARK(BM_ChromInitTenThousandPositions)->Arg(0)->Arg(1)->ArgName("fit")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
