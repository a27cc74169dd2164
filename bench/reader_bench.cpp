// Reading speed of the lattice reader and the expression evaluator on a large generated
// lattice: 1000 element definitions (a quarter with expression strengths) and segments
// holding 10,000 items in all.
#include <benchmark/benchmark.h>

#include <string>

#include "core/expressions/expression.h"
#include "core/files/lattice_reader.h"

namespace {

// Builds a lattice text in memory and times reading it, then separately times one arithmetic
// expression over fifty variables. The text is made before the timed loop, so its generation is
// not measured, and each pass reads into the same model and log.
std::string GeneratedLattice() {
  std::string text = "{com generated benchmark lattice com}\nENERGY = 3;\nKBASE = 1.25;\nDK = 0.01;\n";
  constexpr int kElements = 1000;
  for (int i = 0; i < kElements; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      // The digits are pasted after "0.", so i = 896 gives 0.996 and i = 900 gives 0.1000; no
      // length is zero.
      case 0: text += "D" + n + " : Drift, L = 0." + std::to_string(100 + i) + ";\n"; break;
      case 1: text += "D" + n + " : Quadrupole, L = 0.25, K = KBASE*(1+DK*" + n + "), Ax = 30, Ay = 15;\n"; break;
      case 2: text += "D" + n + " : Bending, L = 1.5, T = 7.5, T1 = 3.75, T2 = 3.75, Gap = 30, K1 = 0.5;\n"; break;
      default: text += "D" + n + " : Sextupole, L = 0.2, K = -" + n + ".5, N = 4;\n"; break;
    }
  }
  // 100 segments of 100 items each.
  for (int s = 0; s < 100; ++s) {
    text += "S" + std::to_string(s) + " : ";
    for (int i = 0; i < 100; ++i) {
      // Ten segments use up the 1000 elements, so S10 starts again at D0 and each element occurs
      // ten times.
      const int element = (s * 100 + i) % kElements;
      text += (i % 7 == 0 ? "-D" : "D") + std::to_string(element) + (i < 99 ? ", " : ";\n");
    }
  }
  return text;
}

void BM_ReadLattice(benchmark::State& state) {
  const std::string text = GeneratedLattice();
  zan::LatticeModel model;
  zan::MessageLog log;
  zan::CollectingLogSink sink;
  log.SetSink(&sink);
  for (auto _ : state) {
    zan::ReadLattice(text, model, log);
    benchmark::DoNotOptimize(model.segments.data());
  }
  // The sink gathers messages from all passes; a single one voids the figure.
  if (!sink.lines.empty()) state.SkipWithError("the generated lattice has errors");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLattice)->Unit(benchmark::kMillisecond);

void BM_EvaluateExpression(benchmark::State& state) {
  std::vector<zan::Variable> variables(50);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    variables[i].name = "V" + std::to_string(i);
    variables[i].value = 0.5 + static_cast<double>(i);
  }
  // V49 is the one variable with an expression, and the timed text refers to it. Worked by hand,
  // (1.5+2.5)*3.5-4.5/2 is 11.75.
  variables.back().expression = "(V1+V2)*V3-V4/2";
  zan::ExpressionEvaluator evaluator(variables);
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.Evaluate("V0*(1+V49)/2-(V10-V20)*1.5E-3").value);
}
BENCHMARK(BM_EvaluateExpression);

}  // namespace
