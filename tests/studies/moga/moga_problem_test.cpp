// The optimisation problem of the nonlinear lattice: how a lattice's families become
// variables, and what an optimiser minimises for successful and failed individuals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/files/lattice_reader.h"
#include "core/text/log.h"
#include "studies/moga/moga_problem.h"

namespace zan {
namespace {

// Given as a bound, this means that none was chosen, and MogaProblem::Make fills in the default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a value, so it cannot use ASSERT: a file that fails to load is recorded as a failure and
// reading goes on with empty text. The sink keeps the reader's messages out of the test output.
LatticeModel ReadRing() {
  LatticeModel model;
  MessageLog log;
  DiscardLogSink quiet;
  log.SetSink(&quiet);
  const std::string file = std::string(ZAN_TEST_DATA_DIR) + "/moga_ring.zan";
  const std::optional<std::string> text = LoadLatticeText(file, log);
  EXPECT_TRUE(text);
  model.workingDirectory = ZAN_TEST_DATA_DIR;
  ReadAndExpandLattice(file, text.value_or(""), model, log);
  return model;
}

// The order of the objectives fixes the order of the values in every evaluation: the area first,
// then the penalty.
MogaProblemSpec Spec(std::vector<MogaVariable> variables) {
  MogaProblemSpec spec;
  spec.latticeFile = std::string(ZAN_TEST_DATA_DIR) + "/moga_ring.zan";
  spec.variables = std::move(variables);
  spec.chromaFamilies = {"SF", "SD"};
  spec.objectives = {MogaObjective::kDa, MogaObjective::kRdt};
  return spec;
}

TEST(MogaProblem, VariablesAreIntegratedStrengthsWithDefaultBoundsOfHalfTheirValue) {
  std::string error;
  // SH: Sextupole L = 0.1, K = 20 -> b3L = 2; OC: Multipole N = 4, K = 50 -> b4L = 50.
  const std::optional<MogaProblem> p = MogaProblem::Make(ReadRing(), Spec({{"SH", kNaN, kNaN}, {"OC", 10.0, 90.0}}), error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->StartValues(), (std::vector<double>{2.0, 50.0}));
  // Half the start value to either side: 2 gives 1 to 3. Bounds that were given, as for OC, are
  // kept.
  EXPECT_DOUBLE_EQ(p->Spec().variables[0].lower, 1.0);
  EXPECT_DOUBLE_EQ(p->Spec().variables[0].upper, 3.0);
  EXPECT_EQ(p->Spec().variables[1].lower, 10.0);
}

TEST(MogaProblem, FailedIndividualGetsTheWorstOfEveryObjective) {
  std::string error;
  const std::optional<MogaProblem> p = MogaProblem::Make(ReadRing(), Spec({{"SH", 1.0, 3.0}}), error);
  ASSERT_TRUE(p) << error;
  MogaEvaluation ok;
  ok.ok = true;
  ok.values = {150.0, 0.25};  // area maximised, penalty minimised
  // The optimiser only minimises, so the maximised area changes sign: a larger area becomes a
  // smaller number.
  EXPECT_EQ(p->Minimised(ok), (std::vector<double>{-150.0, 0.25}));
  MogaEvaluation failed;
  failed.reason = "chromaticity correction failed";
  // The failed evaluation has no values at all, yet one number per objective is needed. An area
  // cannot be negative, so 0 is the worst its negated value can be.
  EXPECT_EQ(p->Minimised(failed), (std::vector<double>{0.0, kMogaWorstPenalty}));
}

TEST(MogaProblem, SameDecisionVectorGivesTheSameObjectives) {
  std::string error;
  MogaProblemSpec spec = Spec({{"SH", 1.0, 3.0}, {"OC", 10.0, 90.0}});
  spec.da.turns = 10;
  spec.da.exponentX = spec.da.exponentY = 2;
  const std::optional<MogaProblem> p = MogaProblem::Make(ReadRing(), spec, error);
  ASSERT_TRUE(p) << error;
  const std::optional<MogaEvaluation> a = p->Evaluate({1.5, 30.0}, nullptr), b = p->Evaluate({1.5, 30.0}, nullptr);
  // Two levels of success: first that an evaluation came back at all, then that the lattice could
  // be evaluated.
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->ok) << a->reason;
  EXPECT_GT(a->values[0], 0.0);
  // Exact equality on one shared problem object: the first evaluation must leave nothing behind
  // that alters the second.
  EXPECT_EQ(a->values, b->values);
}

}  // namespace
}  // namespace zan
