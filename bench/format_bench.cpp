// Number formatting as the optics files use it: FormatFixed(x, 17, 6) for the 12:6 fields,
// FormatGeneral(x, 15) for variables, and the appending form into a reused buffer, over values
// spread like optics data (beta functions, phases, dispersion, positions; both signs).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/format.h"

namespace zan {
namespace {

std::vector<double> OpticsLikeValues() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> values(4096);
  const double scales[] = {30.0, 2.0, 0.1, 2000.0};
  for (size_t i = 0; i < values.size(); ++i) values[i] = scales[i % 4] * unit(random);
  return values;
}

void BM_FormatFixed(benchmark::State& state) {
  const std::vector<double> values = OpticsLikeValues();
  const int decimals = static_cast<int>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    std::string text = FormatFixed(values[i++ & 4095], 17, decimals);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed)->Arg(6)->ArgName("decimals");

void BM_FormatGeneral(benchmark::State& state) {
  const std::vector<double> values = OpticsLikeValues();
  const int precision = static_cast<int>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    std::string text = FormatGeneral(values[i++ & 4095], precision);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatGeneral)->Arg(8)->Arg(15)->ArgName("precision");

// The writers' form: appended to a buffer that is emptied now and then, no string per number.
void BM_AppendFixed(benchmark::State& state) {
  const std::vector<double> values = OpticsLikeValues();
  std::string buffer;
  buffer.reserve(1 << 16);
  size_t i = 0;
  for (auto _ : state) {
    if (buffer.size() > (1 << 15)) buffer.clear();
    AppendFixed(buffer, values[i++ & 4095], 17, 6);
  }
  benchmark::DoNotOptimize(buffer.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFixed);

}  // namespace
}  // namespace zan
