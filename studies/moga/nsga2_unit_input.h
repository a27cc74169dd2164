// A decision vector of NSGA-II as the input text of its unit (JSON numbers, which read back
// exactly), and the evaluation of such a text. Inline, because both the core library (the
// worker ranks that serve units) and the optimisation module (the batch evaluator that hands
// them out) use them, and the module links no part of the core.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studies/moga/nsga2_run.h"

namespace zan {

inline std::string Nsga2UnitInput(const std::vector<double>& x) { return nlohmann::json(x).dump(); }

// Nothing when `input` is not a decision vector of the problem or the stop flag ended the
// evaluation.
inline std::optional<std::string> EvaluateNsga2Unit(const Nsga2Problem& problem, const std::string& input,
                                                    const std::atomic<bool>* stop) {
  const nlohmann::json x = nlohmann::json::parse(input, nullptr, false);
  if (!x.is_array() || x.size() != problem.lower.size()) return std::nullopt;
  std::vector<double> values;
  for (const nlohmann::json& v : x) {
    if (!v.is_number()) return std::nullopt;
    values.push_back(v.get<double>());
  }
  return problem.evaluate(values, stop);
}

}  // namespace zan
