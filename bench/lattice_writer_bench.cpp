// Writing a lattice at the model's limits: 1000 element definitions (a quarter of them
// asymmetric bends) and 500 segments of 100 items. In the chained lattice every segment refers
// to the one defined after it and only the last holds the bends, the worst case of the search
// for segments that need a reversed copy (each pass over the segments adds one).
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/lattice_writer.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

LatticeModel FullLattice(bool chained) {
  LatticeBuilder b;
  for (int i = 0; i < kMaxElements; ++i) {
    const std::string name = "E" + std::to_string(i);
    if (i % 4 == 0) {
      Element& bend = b.AddBend(name, 1.0, 1.0);
      bend.bend.edge1 = 0.5 * kDegree;
    } else {
      b.Add(name, i % 4 == 1 ? kQuadrupole : kDrift, 0.5);
    }
  }
  for (int s = 0; s < kMaxSegments; ++s) {
    std::vector<std::string> items;
    const bool last = s == kMaxSegments - 1;
    for (int i = 0; i < 100; ++i) {
      // Drifts and quadrupoles only, except in the last segment.
      items.push_back("E" + std::to_string(last || !chained ? i * 4 : i * 4 + 2));
    }
    if (chained && !last) items.back() = "S" + std::to_string(s + 1);
    b.AddSegment("S" + std::to_string(s), items);
  }
  return std::move(b.model);
}

void BM_WriteFullLattice(benchmark::State& state) {
  const LatticeModel model = FullLattice(state.range(1) != 0);
  const auto format = static_cast<LatticeFormat>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = GenerateLatticeText(model, format);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteFullLattice)
    ->ArgNames({"format", "chained"})
    ->Args({static_cast<int>(LatticeFormat::kZan), 0})
    ->Args({static_cast<int>(LatticeFormat::kMadX), 0})
    ->Args({static_cast<int>(LatticeFormat::kMadX), 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
