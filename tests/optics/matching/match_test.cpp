// Optics matching against tasks with a known answer (thin-lens FODO phase advances, a
// dispersion-free achromat) and the failures that must leave the lattice as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

#include "optics/matching/match.h"
#include "optics/matching/match_knobs.h"
#include "optics/solution/optics_run.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using test::LineBuilder;

constexpr double kCellHalf = 1.0;  // distance between the thin-lens centres [m]
constexpr double kLensLength = 1e-8;  // thin enough: thick-lens corrections ~ q l ~ 1e-8

// Thin-lens FODO cell QF/2 - L - QD - L - QF/2, the lenses as very short quadrupoles whose k
// = q / l follows from the variables KF and KD (integrated strengths q = 1/f of the whole QF
// and of QD, the knobs of these tests).
LatticeModel ThinFodo(double qf, double qd) {
  const double l = kLensLength;
  LineBuilder b;
  Element f = test::Quadrupole("QF", l / 2, qf / l);
  f.quad.kExpr = MakeExpr("KF*1E8");
  Element d = test::Quadrupole("QD", l, -qd / l);
  d.quad.kExpr = MakeExpr("-KD*1E8");
  b.Place(f).Place(test::Drift("D", kCellHalf - l)).Place(d).Place(test::Drift("D", kCellHalf - l)).Place(f);
  b.Model().variables = {{"KF", qf, "", false, -1}, {"KD", qd, "", false, -1}};
  return b.Model();
}

constexpr int kKF = kVariableKnobBase;
constexpr int kKD = kVariableKnobBase + 1;

MatchSettings PeriodicTunes(const LatticeModel& model, double qx, double qy) {
  MatchSettings s;
  s.points.startKind = MatchStartKind::kPeriodic;
  s.points.match = model.LatticeCount();
  s.selected[kMatchTuneX] = s.selected[kMatchTuneY] = true;
  s.targets[kMatchTuneX] = qx;
  s.targets[kMatchTuneY] = qy;
  s.knobs = {kKF, kKD};
  return s;
}

int Knob(const LatticeModel& model, const char* name) { return ElementIndex(model.latticeElements, name); }

void RunToEnd(MatchRun& run) {
  for (int guard = 0; guard < 10000 && !run.Step(); ++guard) {
  }
  ASSERT_TRUE(run.Done());
  run.Finish();
}

// Thin-lens FODO with lens strengths q1 (focusing) and q2 (defocusing), drifts L:
// cos mu_x = 1 + L (q2 - q1) - L^2 q1 q2 / 2, cos mu_y = 1 + L (q1 - q2) - L^2 q1 q2 / 2,
// so q1 q2 = (2 - cx - cy) / L^2 and q2 - q1 = (cx - cy) / (2 L).
struct ThinLensStrengths {
  double qf, qd;
};
ThinLensStrengths ClosedFormFodo(double tuneX, double tuneY) {
  const double cx = std::cos(2 * std::numbers::pi * tuneX);
  const double cy = std::cos(2 * std::numbers::pi * tuneY);
  const double product = (2 - cx - cy) / (kCellHalf * kCellHalf);
  const double diff = (cx - cy) / (2 * kCellHalf);
  const double q1 = (-diff + std::sqrt(diff * diff + 4 * product)) / 2;
  return {q1, q1 + diff};
}

class ThinFodoMatch : public ::testing::TestWithParam<std::pair<double, double>> {};

TEST_P(ThinFodoMatch, ConvergesToTheClosedFormStrengths) {
  const auto [tuneX, tuneY] = GetParam();
  LatticeModel model = ThinFodo(0.8, 0.8);
  MatchSettings s = PeriodicTunes(model, tuneX, tuneY);
  s.precision = 1e-12;
  MatchRun run(model, s);
  RunToEnd(run);
  ASSERT_EQ(run.Outcome(), MatchOutcome::kSuccess) << run.Iteration() << " " << run.DK();
  const ThinLensStrengths want = ClosedFormFodo(tuneX, tuneY);
  // The lenses are thick by l = 1e-8 m: strengths differ from the thin-lens ones by ~ q l.
  EXPECT_NEAR(model.variables[0].value, want.qf, 1e-7 * want.qf);
  EXPECT_NEAR(model.variables[1].value, want.qd, 1e-7 * want.qd);
  EXPECT_NEAR(run.Values()[kMatchTuneX], tuneX, 1e-9);
  EXPECT_NEAR(run.Values()[kMatchTuneY], tuneY, 1e-9);
  EXPECT_LT(run.Iteration(), 20);
}

INSTANTIATE_TEST_SUITE_P(PhaseAdvances, ThinFodoMatch,
                         ::testing::Values(std::pair{0.25, 0.25}, std::pair{0.22, 0.18},
                                           std::pair{0.1, 0.3}, std::pair{0.3, 0.12}));

TEST(Match, SymmetricStartMatchesTheThinLensBetaExtremes) {
  // Between the QF centres of a thin-lens FODO (symmetry points) with phase advance mu in both
  // planes: beta = 2 L (1 +- sin(mu/2)) / sin(mu) and 1/f = 2 sin(mu/2) / L for both lenses.
  // (Not at 90 degrees: there both betas hardly depend on QF alone, and the solution is ill
  // determined.)
  LatticeModel model = ThinFodo(0.8, 0.8);
  const double mu = std::numbers::pi / 3, s2 = std::sin(mu / 2);
  MatchSettings s;
  s.points = {MatchStartKind::kSymmetric, 0, model.LatticeCount(), -1};
  s.selected[kMatchBetaX] = s.selected[kMatchBetaY] = true;
  s.targets[kMatchBetaX] = 2 * kCellHalf * (1 + s2) / std::sin(mu);
  s.targets[kMatchBetaY] = 2 * kCellHalf * (1 - s2) / std::sin(mu);
  s.knobs = {kKF, kKD};
  s.precision = 1e-12;
  MatchRun run(model, s);
  RunToEnd(run);
  ASSERT_EQ(run.Outcome(), MatchOutcome::kSuccess);
  const double q = 2 * s2 / kCellHalf;
  EXPECT_NEAR(model.variables[0].value, q, 1e-7 * q);
  EXPECT_NEAR(model.variables[1].value, q, 1e-7 * q);
  EXPECT_NEAR(run.Values()[kMatchTuneX], 1.0 / 6, 1e-7);
  EXPECT_NEAR(run.Values()[kMatchAlphaX], 0.0, 1e-9);
  EXPECT_NEAR(run.Values()[kMatchAlphaY], 0.0, 1e-9);
}

TEST(Match, PeriodicStartLeavesTheInitialOpticsAlone) {
  LatticeModel model = ThinFodo(0.8, 0.8);
  test::SetInitialTwiss(model, 7.0, 0.5, 3.0, -0.2);
  const OpticalFunctions before = model.glob.initialOptics;
  MatchRun run(model, PeriodicTunes(model, 0.2, 0.2));
  RunToEnd(run);
  EXPECT_EQ(run.Outcome(), MatchOutcome::kSuccess);
  EXPECT_EQ(model.glob.initialOptics.initial.betax, before.initial.betax);
  EXPECT_EQ(model.glob.initialOptics.initial.alphay, before.initial.alphay);
}

// An arc cell of a double-bend achromat: bend, quadrupoles QDA QFM QFM QDM, bend. The knobs
// QDA and QFM break the mirror symmetry, so that zero dispersion and slope at the end are two
// independent conditions (with a mirror-symmetric pair both follow from D' = 0 at the centre).
LatticeModel DbaCell() {
  const double angle = std::numbers::pi / 4;
  const double edge = angle / 2;
  LineBuilder b(0.51);
  const Element bend = test::Bend("B", 1.0, angle, 0.0, edge, edge);
  b.Place(bend)
      .Place(test::Drift("D1", 0.313086))
      .Place(test::Quadrupole("QDA", 0.2, -1.5))
      .Place(test::Quadrupole("QDA", 0.2, -1.5))
      .Place(test::Drift("D2", 0.6))
      .Place(test::Quadrupole("QFM", 0.2, 3.0))
      .Place(test::OpticsMarker("M"))
      .Place(test::Quadrupole("QFM", 0.2, 3.0))
      .Place(test::Drift("D2", 0.6))
      .Place(test::Quadrupole("QDM", 0.2, -1.5))
      .Place(test::Quadrupole("QDM", 0.2, -1.5))
      .Place(test::Drift("D1", 0.313086))
      .Place(bend);
  test::SetInitialTwiss(b.Model(), 3.0, 0.0, 6.6, 0.0, 0.0, 0.0);
  return b.Model();
}

TEST(Match, DbaCellBecomesAnAchromat) {
  LatticeModel model = DbaCell();
  MatchSettings s;
  s.points.startKind = MatchStartKind::kInitial;
  s.points.match = model.LatticeCount();
  s.selected[kMatchDisp] = s.selected[kMatchDispP] = true;
  s.knobs = {Knob(model, "QDA"), Knob(model, "QFM")};
  s.precision = 1e-10;
  MatchRun run(model, s);
  RunToEnd(run);
  ASSERT_EQ(run.Outcome(), MatchOutcome::kSuccess);
  EXPECT_LT(std::abs(run.Values()[kMatchDisp]), 1e-9);
  EXPECT_LT(std::abs(run.Values()[kMatchDispP]), 1e-9);
  // An independent optics run over the matched cell: no dispersion in the straight after it,
  // and (mirror symmetry) a dispersion maximum at the centre marker.
  OpticsSession session;
  SelectStart(session.options, model, kStartInitial);
  AllocateOpticsTable(session.table, model);
  OpticsRun(session, model, 0);
  const std::vector<OpticsRow>& rows = session.table.columns[0];
  EXPECT_LT(std::abs(rows.back()[kRowEtaX]), 1e-6);
  EXPECT_LT(std::abs(rows.back()[kRowEtaXP]), 1e-6);
  EXPECT_LT(std::abs(rows[7][kRowEtaXP]), 1e-6);
  EXPECT_GT(rows[7][kRowEtaX], 0.05);
}

// A variable-defined pair that both drive one quadrupole: their sensitivities are identical.
LatticeModel FodoWithTwinVariables() {
  LatticeModel model = ThinFodo(0.8, 0.8);
  model.variables.push_back({"A", 0.4, "", false, -1});
  model.variables.push_back({"B", 0.4, "", false, -1});
  model.latticeElements[static_cast<size_t>(Knob(model, "QF"))].quad.kExpr = MakeExpr("(A+B)*1E8");
  return model;
}

struct FailureCase {
  const char* name;
  LatticeModel (*lattice)();
  MatchSettings (*settings)(const LatticeModel&);
  MatchOutcome outcome;
};

LatticeModel StableFodo() { return ThinFodo(0.8, 0.8); }
// 1/f = 2.5 over 1 m: |cos mu| > 1 in both planes, no periodic solution from the start.
LatticeModel UnstableFodo() { return ThinFodo(2.5, 2.5); }

const FailureCase kFailures[] = {
    {"MoreTargetsThanKnobs", StableFodo,
     [](const LatticeModel& m) {
       MatchSettings s = PeriodicTunes(m, 0.2, 0.2);
       s.knobs.pop_back();
       return s;
     },
     MatchOutcome::kNoSolution},
    {"IdenticalKnobs", FodoWithTwinVariables,
     [](const LatticeModel& m) {
       MatchSettings s = PeriodicTunes(m, 0.2, 0.2);
       s.knobs = {kVariableKnobBase + 2, kVariableKnobBase + 3};
       return s;
     },
     MatchOutcome::kSingular},
    {"TargetNoKnobMoves", StableFodo,
     [](const LatticeModel& m) {
       MatchSettings s = PeriodicTunes(m, 0.2, 0.2);
       s.selected[kMatchTuneY] = false;
       s.selected[kMatchOrbitX] = true;  // no orbit without kicks
       s.targets[kMatchOrbitX] = 1.0;
       return s;
     },
     MatchOutcome::kSingular},
    {"SingleTargetNoKnobMoves", StableFodo,
     [](const LatticeModel& m) {
       MatchSettings s = PeriodicTunes(m, 0.2, 0.2);
       s.selected = {};
       s.selected[kMatchOrbitXP] = true;
       s.targets[kMatchOrbitXP] = 1.0;
       return s;
     },
     MatchOutcome::kSingular},
    {"PeriodicSolutionLost", UnstableFodo,
     [](const LatticeModel& m) { return PeriodicTunes(m, 0.2, 0.2); }, MatchOutcome::kSolutionLost},
};

class MatchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MatchFailure, EndsWithItsTextAndLeavesTheLatticeAlone) {
  const FailureCase& c = GetParam();
  LatticeModel model = c.lattice();
  const LatticeModel before = model;
  const MatchSettings s = c.settings(model);
  MatchRun run(model, s);
  RunToEnd(run);
  EXPECT_EQ(run.Outcome(), c.outcome) << MatchOutcomeText(run.Outcome());
  EXPECT_LE(run.Iteration(), 1);
  for (size_t e = 0; e < model.latticeElements.size(); ++e) {
    EXPECT_TRUE(ElementsEqual(model.latticeElements[e], before.latticeElements[e])) << e;
    EXPECT_EQ(model.latticeElements[e].quad.k, before.latticeElements[e].quad.k);
  }
  for (size_t v = 0; v < model.variables.size(); ++v) {
    EXPECT_EQ(model.variables[v].value, before.variables[v].value);
  }
  EXPECT_EQ(model.glob.initialOptics.initial.betax, before.glob.initialOptics.initial.betax);
  EXPECT_EQ(model.glob.initialOptics.final.betay, before.glob.initialOptics.final.betay);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Match, OutcomeTexts) {
  EXPECT_EQ(MatchOutcomeText(MatchOutcome::kSuccess), " Successful termination");
  EXPECT_EQ(MatchOutcomeText(MatchOutcome::kSolutionLost), "Periodic/symmetric solution lost ");
  EXPECT_EQ(MatchOutcomeText(MatchOutcome::kSingular), " Singular sensitivity matrix  ");
  EXPECT_EQ(MatchOutcomeText(MatchOutcome::kNoSolution), " Apparently a solution does not exist  ");
}

TEST(Match, SolutionLostOnTheWay) {
  // Tunes near 0.5 per cell: a full Newton step overshoots beyond 0.5, where the periodic
  // solution is lost; the knobs stay at the best values of the steps before.
  LatticeModel model = ThinFodo(0.8, 0.8);
  MatchRun run(model, PeriodicTunes(model, 0.499, 0.499));
  RunToEnd(run);
  EXPECT_EQ(run.Outcome(), MatchOutcome::kSolutionLost);
  EXPECT_GT(run.Iteration(), 1);
  EXPECT_EQ(run.BestKnobValues(), (std::vector<double>{model.variables[0].value, model.variables[1].value}));
}

TEST(Match, ResetRestoresExactlyTheValuesBeforeTheRun) {
  LatticeModel model = ThinFodo(0.8, 0.8);
  const LatticeModel before = model;
  MatchRun run(model, PeriodicTunes(model, 0.2, 0.22));
  run.Step();
  run.Step();
  ASSERT_NE(model.variables[0].value, before.variables[0].value);
  run.Reset();
  EXPECT_EQ(model.variables[0].value, before.variables[0].value);
  EXPECT_EQ(model.variables[1].value, before.variables[1].value);
  EXPECT_EQ(model.latticeElements[0].quad.k, before.latticeElements[0].quad.k);
  EXPECT_EQ(model.latticeElements[2].quad.k, before.latticeElements[2].quad.k);
}

TEST(Match, OneTargetMovesOnlyTheMostSensitiveKnob) {
  LatticeModel model = ThinFodo(0.8, 0.8);
  MatchSettings s = PeriodicTunes(model, 0.2, 0.2);
  s.selected[kMatchTuneY] = false;
  MatchRun run(model, s);
  run.Step();
  // The horizontal tune responds more to the focusing lens (beta_x is largest there).
  EXPECT_NE(model.variables[0].value, 0.8);
  EXPECT_EQ(model.variables[1].value, 0.8);
}

TEST(Match, FractionScalesEveryStep) {
  LatticeModel full = ThinFodo(0.8, 0.8), half = ThinFodo(0.8, 0.8);
  MatchSettings s = PeriodicTunes(full, 0.2, 0.22);
  MatchRun a(full, s);
  s.fraction = 0.5;
  MatchRun b(half, s);
  a.Step();
  b.Step();
  EXPECT_NEAR(half.variables[0].value - 0.8, 0.5 * (full.variables[0].value - 0.8), 1e-15);
  EXPECT_NEAR(half.variables[1].value - 0.8, 0.5 * (full.variables[1].value - 0.8), 1e-15);
  EXPECT_NE(full.variables[1].value, 0.8);
  EXPECT_EQ(a.DK(), b.DK());
}

TEST(Match, DriftDrivenNegativeIsClampedToZero) {
  LineBuilder b;
  b.Place(test::Drift("D", 1.0)).Place(test::OpticsMarker("M"));
  LatticeModel& model = b.Model();
  test::SetInitialTwiss(model, 1.0, 0.0, 1.0, 0.0);
  MatchSettings s;
  s.points.match = model.LatticeCount();
  s.selected[kMatchBetaX] = true;
  s.targets[kMatchBetaX] = 0.5;  // beta = 1 + L^2 >= 1: unreachable, pulls L below 0
  s.knobs = {ElementIndex(model.latticeElements, "D")};
  s.maxIterations = 3;
  MatchRun run(model, s);
  run.Step();  // beta 2, slope 2 L: L = 1 - 0.75
  run.Step();  // beta 1.0625, slope 0.5: L = 0.25 - 1.125, clamped
  EXPECT_EQ(model.latticeElements[0].length, 0.0);
}

TEST(Match, StopRequestEndsTheRunAsAborted) {
  LatticeModel model = ThinFodo(0.8, 0.8);
  std::atomic<bool> stop{true};
  MatchRun run(model, PeriodicTunes(model, 0.2, 0.22), &stop);
  EXPECT_TRUE(run.Step());
  run.Finish();
  EXPECT_EQ(run.Outcome(), MatchOutcome::kAborted);
}

TEST(Match, IterationLimitFails) {
  LatticeModel model = ThinFodo(0.8, 0.8);
  MatchSettings s = PeriodicTunes(model, 0.2, 0.22);
  s.maxIterations = 1;
  s.fraction = 0.01;
  MatchRun run(model, s);
  RunToEnd(run);
  EXPECT_EQ(run.Iteration(), 2);
  EXPECT_EQ(run.Outcome(), MatchOutcome::kIterationFailed);
}

TEST(Match, SectionBackwardsAndIntermediatePoint) {
  LatticeModel model = DbaCell();
  const int n = model.LatticeCount();
  OpticsState st;
  MatchPoints forward{MatchStartKind::kInitial, 0, n, 7};
  const MatchValues f = PropagateSection(st, model, forward);
  // The final values become those the forward pass reached; backwards to the start gives
  // the initial values back, and the same intermediate values.
  TwissValues& fin = model.glob.initialOptics.final;
  fin = {f[kMatchBetaX], f[kMatchAlphaX], f[kMatchBetaY], f[kMatchAlphaY], f[kMatchDisp], f[kMatchDispP], 0, 0};
  const MatchValues b = PropagateSection(st, model, {MatchStartKind::kFinal, n, 0, 7});
  const TwissValues& ini = model.glob.initialOptics.initial;
  EXPECT_NEAR(b[kMatchBetaX], ini.betax, 1e-9);
  EXPECT_NEAR(b[kMatchAlphaX], ini.alphax, 1e-9);
  EXPECT_NEAR(b[kMatchBetaY], ini.betay, 1e-9);
  EXPECT_NEAR(b[kMatchDisp], ini.etax, 1e-9);
  EXPECT_NEAR(b[kMatchTuneX], f[kMatchTuneX], 1e-12);
  EXPECT_GT(f[kMatchTuneX], 0.0);
  for (int i = kMatchMidBetaX; i <= kMatchMidDispP; ++i) {
    EXPECT_NEAR(b[static_cast<size_t>(i)], f[static_cast<size_t>(i)], 1e-9) << i;
  }
  EXPECT_NE(f[kMatchMidBetaX], 0.0);
}

TEST(MatchKnobs, CandidatesByKindThenPlainVariables) {
  LatticeModel model = DbaCell();
  model.variables.push_back({"KF", 3.0, "", false, -1});
  model.variables.push_back({"KD", -1.5, "KF*(-0.5)", false, -1});
  model.variables.push_back({"UNUSED", 1.0, "", false, -1});
  model.latticeElements[static_cast<size_t>(Knob(model, "QFM"))].quad.kExpr = MakeExpr("KF");
  model.latticeElements[static_cast<size_t>(Knob(model, "QDM"))].quad.kExpr = MakeExpr("KD");
  std::vector<std::string> names;
  for (const MatchKnob& k : CandidateKnobs(model, model.LatticeCount(), 0, false)) names.push_back(k.name);
  EXPECT_EQ(names, (std::vector<std::string>{"QDA", "D1", "D2", "KF"}));
  names.clear();
  for (const MatchKnob& k : CandidateKnobs(model, 0, 3, true)) names.push_back(k.name);
  EXPECT_EQ(names, (std::vector<std::string>{"QDA", "B", "D1"}));
  EXPECT_FALSE(model.variables[0].used);
}

TEST(MatchSettingsCheck, RefusesWhatCannotRun) {
  MatchSettings s;
  EXPECT_EQ(MatchSettingsError(s), "no target selected");
  s.selected[kMatchTuneX] = true;
  s.knobs = {1};
  EXPECT_EQ(MatchSettingsError(s), "");
  s.selected[kMatchMidBetaX] = true;
  s.knobs = {1, 2};
  EXPECT_NE(MatchSettingsError(s), "");
  s.selected[kMatchMidBetaX] = false;
  s.points.startKind = MatchStartKind::kSymmetric;
  s.selected[kMatchAlphaY] = true;
  EXPECT_NE(MatchSettingsError(s), "");
}

}  // namespace
}  // namespace zan
