// Optics runs: start from the final values or a marker, history and momentum columns, failed
// solutions, lost orbits.
#include "optics/solution/optics_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "optics/solution/propagation.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using test::LineBuilder;

// A transfer line with every kind of focusing element, a reversed bend and an optics marker.
LatticeModel TransferLine() {
  // Element ends and placements are deliberately uneven, and two elements are placed with -1, so a
  // pass that mixed up entrance and exit would give different rows.
  LineBuilder b(1.5);
  Element bend = test::Bend("B", 1.2, 0.2, -0.3, 0.05, 0.12);
  bend.bend.gap = 0.03;
  // The entrance and exit values differ, 0.5 against 0.3, so exchanging the two ends changes the
  // result.
  bend.bend.k1in = 0.5;
  bend.bend.k1ex = 0.3;
  // Positions count from 1 in the order of placing, with row 0 as the lattice start: D, QF, D, B,
  // SF, OM puts the marker at 6. The marker tests rely on that number, so an element inserted
  // before OM must be matched there.
  b.Place(test::Drift("D", 0.4))
      .Place(test::Quadrupole("QF", 0.3, 1.5))
      .Place(test::Drift("D", 0.4))
      .Place(bend)
      .Place(test::Sextupole("SF", 0.2, 20.0, 3))
      .Place(test::OpticsMarker("OM"))
      .Place(test::Combined("C", 0.8, 0.1, -0.9, 6.0, 2), -1)
      .Place(test::Drift("D", 0.4))
      .Place(test::Solenoid("SO", 0.5, 0.4))
      .Place(test::Quadrupole("QD", 0.3, -1.2))
      .Place(bend, -1)
      .Place(test::Drift("D", 0.4));
  // The values are betax, alphax, betay, alphay, etax and etaxp. They must be set before the
  // return, which hands out a copy of the builder's model.
  test::SetInitialTwiss(b.Model(), 8.0, -1.2, 3.0, 0.7, 0.2, -0.03);
  return b.Model();
}

// The model is taken by reference because a run writes start values back into it, so consecutive
// calls on one model are not independent. The session is new each time, so no history carries
// over.
OpticsSession RunFrom(LatticeModel& model, int choice, bool nonlinear = true) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  AllocateOpticsTable(session.table, model);
  // SelectStart fills the options and also returns the position the run has to start from, so it
  // must come before OpticsRun. The choice must name an existing start, as the position is passed
  // on as it is.
  const int p = SelectStart(session.options, model, choice);
  OpticsRun(session, model, p);
  return session;
}

// Rows measured from the lattice start must agree whichever way they were computed; the maps
// are reversible, so only rounding separates a backward from a forward pass. With an orbit
// offset the dispersion is excepted: the dispersion an off-axis orbit induces in a bend takes
// the shape of the gradient alone, not of the bend's whole focusing, and is not reversible.
void ExpectSameRows(const std::vector<OpticsRow>& a, const std::vector<OpticsRow>& b,
                    bool withDispersion = true) {
  // A fatal assertion leaves only this helper, not the calling test; it keeps the loop below from
  // indexing past the shorter table.
  ASSERT_EQ(a.size(), b.size());
  for (size_t j = 0; j < a.size(); ++j) {
    for (int i = 0; i < kOpticsRowSize; ++i) {
      // The range test relies on the dispersion columns lying next to each other in the row, from
      // kRowEtaX to kRowEtaYP.
      if (!withDispersion && i >= kRowEtaX && i <= kRowEtaYP) continue;
      // The tolerance is relative above 1 and absolute below: a beta of 8 may differ by 8e-12, a
      // slope of -0.03 by 1e-12. Values near zero would otherwise demand an impossible agreement.
      EXPECT_NEAR(a[j][i], b[j][i], 1e-12 * std::max(1.0, std::abs(b[j][i]))) << j << " " << i;
    }
  }
}

TEST(OpticsRun, BackwardFromTheFinalValuesReproducesTheForwardRun) {
  LatticeModel model = TransferLine();
  // A copy, not a reference: the backward run rewrites the initial values in the model, and these
  // are what it has to arrive at again.
  const OpticalFunctions start = model.glob.initialOptics;
  const OpticsSession forward = RunFrom(model, kStartInitial);
  // This must follow the forward run on the same model, which supplies the final values that the
  // backward run starts from.
  const OpticsSession backward = RunFrom(model, kStartFinal);
  ExpectSameRows(backward.table.columns[0], forward.table.columns[0]);
  const OpticalFunctions& io = model.glob.initialOptics;
  EXPECT_NEAR(io.initial.betax, start.initial.betax, 1e-12 * start.initial.betax);
  EXPECT_NEAR(io.initial.alphax, start.initial.alphax, 1e-12);
  EXPECT_NEAR(io.initial.etaxp, start.initial.etaxp, 1e-12);
  EXPECT_NEAR(io.orbitInitial.xp, start.orbitInitial.xp, 1e-15);
  EXPECT_NEAR(io.orbitInitial.y, start.orbitInitial.y, 1e-15);
  // Chromaticity and radiation integrals are sums over the same elements either way.
  EXPECT_NEAR(backward.table.summaries[0].chromX, forward.table.summaries[0].chromX, 1e-12);
  EXPECT_NEAR(backward.table.summaries[0].i2, forward.table.summaries[0].i2, 1e-15);
}

TEST(OpticsRun, BackwardPassReversesAnOrbitThroughSextupoles) {
  LatticeModel model = TransferLine();
  // The order is x, xp, y, yp. With both planes off axis the sextupole kicks are not zero, and
  // RunFrom leaves them switched on by default.
  model.glob.initialOptics.orbitInitial = {1e-3, -2e-4, 5e-4, 1e-4};
  const OpticsSession forward = RunFrom(model, kStartInitial);
  const OpticsSession backward = RunFrom(model, kStartFinal);
  ExpectSameRows(backward.table.columns[0], forward.table.columns[0], false);
  EXPECT_NEAR(model.glob.initialOptics.orbitInitial.x, 1e-3, 1e-15);
  EXPECT_NEAR(model.glob.initialOptics.orbitInitial.xp, -2e-4, 1e-15);
}

TEST(OpticsRun, StartFromAMarkerInTheMiddle) {
  LatticeModel model = TransferLine();
  const OpticsSession forward = RunFrom(model, kStartInitial);
  const int p = 6;
  ASSERT_EQ(model.lattice[p].name, "OM");
  const OpticsRow& r = forward.table.columns[0][p];
  // The marker's optics belong to the element, not to its placement, so they are reached through
  // the element index stored at position p.
  MarkerOptics& m = model.latticeElements[static_cast<size_t>(model.lattice[p].element)].markerOptics;
  // The initialiser is positional, so the columns must stay in the order of the MarkerOptics
  // members.
  m = {r[kRowBetaX], r[kRowAlphaX], r[kRowBetaY], r[kRowAlphaY], r[kRowEtaX], r[kRowEtaXP],
       r[kRowEtaY], r[kRowEtaYP], r[kRowOrbitX], r[kRowOrbitXP], r[kRowOrbitY], r[kRowOrbitYP], 0.0};
  model.glob.initialOptics.initial = TwissValues{};  // forgotten: the marker must bring them back
  // Choices above kStartFinal count the optics markers, so + 1 is the first one, OM.
  const OpticsSession fromMarker = RunFrom(model, kStartFinal + 1);
  EXPECT_EQ(fromMarker.startPosition, p);
  ExpectSameRows(fromMarker.table.columns[0], forward.table.columns[0]);
  // Rows 0 to 5 lie upstream of the start and the rest downstream. Path length and phase must
  // still run on from the lattice start without a step back at the join. Equality is allowed
  // because the marker has no length.
  for (size_t j = 1; j < fromMarker.table.columns[0].size(); ++j) {
    EXPECT_GE(fromMarker.table.columns[0][j][kRowS], fromMarker.table.columns[0][j - 1][kRowS]);
    EXPECT_GE(fromMarker.table.columns[0][j][kRowPhaseX], fromMarker.table.columns[0][j - 1][kRowPhaseX]);
  }
}

// FODO cell of thick quadrupoles; strength 3 gives more than 180 degrees per cell.
LatticeModel FodoCell(double k) {
  LineBuilder b(2.0);
  // QF is split into halves of 0.25 at the two ends, which makes the cell mirror symmetric about
  // the middle of QD. The lengths add up to 6.2 over nine elements.
  b.Place(test::Quadrupole("QF", 0.25, k))
      .Place(test::Drift("D", 0.8))
      .Place(test::Bend("B", 1.0, 0.1))
      .Place(test::Drift("D", 0.8))
      .Place(test::Quadrupole("QD", 0.5, -k))
      .Place(test::Drift("D", 0.8))
      .Place(test::Bend("B", 1.0, 0.1))
      .Place(test::Drift("D", 0.8))
      .Place(test::Quadrupole("QF", 0.25, k));
  return b.Model();
}

TEST(OpticsRun, FailedPeriodicSolutionRestoresStartValuesAndStillTabulates) {
  LatticeModel model = FodoCell(3.0);
  // Recognisable values are set first, so that restoring them after the failure can be told from
  // leaving defaults behind.
  test::SetInitialTwiss(model, 4.0, 0.5, 2.0, -0.5, 0.1, 0.0);
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  const OpticsRunReport report = OpticsRun(session, model, 0);
  EXPECT_TRUE(report.AnyFailed());
  EXPECT_FALSE(session.table.summaries[0].solved);
  EXPECT_FALSE(model.flags.periodicFound);
  const TwissValues& t = model.glob.initialOptics.initial;
  // Exact comparison is right here, since the values have to be put back, not computed again.
  EXPECT_EQ(t.betax, 4.0);
  EXPECT_EQ(t.alphax, 0.5);
  EXPECT_EQ(t.betay, 2.0);
  EXPECT_EQ(t.etax, 0.1);
  // A single pass from the restored values.
  EXPECT_EQ(session.table.columns[0][0][kRowBetaX], 4.0);
  // Row 9 is the end of the cell, at 6.2, so passing 6.0 shows that the table was filled to its
  // end despite the failure.
  EXPECT_GT(session.table.columns[0][9][kRowS], 6.0);
}

TEST(OpticsRun, StableCellSolvesAndLatticeWithoutBendsHasNoDispersionOrEmittance) {
  LatticeModel model = FodoCell(1.2);
  const OpticsSession session = RunFrom(model, kStartPeriodic, false);
  EXPECT_TRUE(session.table.summaries[0].solved);
  EXPECT_TRUE(model.flags.periodicFound);
  EXPECT_GT(session.table.summaries[0].emitX, 0.0);

  LineBuilder b;
  b.Place(test::Quadrupole("QF", 0.25, 1.2)).Place(test::Drift("D", 2.0)).Place(test::Quadrupole("QD", 0.25, -1.2)).Place(test::Drift("D", 2.0));
  const OpticsSession straight = RunFrom(b.Model(), kStartPeriodic, false);
  EXPECT_TRUE(straight.table.summaries[0].solved);
  // Without a bend nothing drives the dispersion, so exact zeros are expected rather than small
  // numbers.
  EXPECT_EQ(straight.table.columns[0][0][kRowEtaX], 0.0);
  EXPECT_EQ(straight.table.columns[0][0][kRowEtaXP], 0.0);
  EXPECT_EQ(straight.table.summaries[0].emitX, 0.0);
  EXPECT_EQ(straight.table.summaries[0].emitY, 0.0);
  EXPECT_EQ(straight.table.summaries[0].energyLoss, 0.0);
}

TEST(OpticsRun, NormalRunsKeepAHistoryOfThree) {
  LatticeModel model = FodoCell(1.2);
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  // Four runs against a history of three: the run at 1.0 must drop out, leaving 1.3, 1.2 and 1.1
  // in columns 0, 1 and 2.
  const double strengths[] = {1.0, 1.1, 1.2, 1.3};
  for (const double k : strengths) {
    model.latticeElements[0].quad.k = k;
    OpticsRun(session, model, 0);
  }
  EXPECT_EQ(session.table.historyCount, 3);
  EXPECT_EQ(session.table.columnCount, 1);
  // Tunes grow with the strength: column 0 is the newest run, column 2 the oldest kept.
  const auto tune = [&](int c) { return session.table.summaries[static_cast<size_t>(c)].tuneX; };
  EXPECT_GT(tune(0), tune(1));
  EXPECT_GT(tune(1), tune(2));
  // A fresh session at 1.1 must give the tune of column 2, which shows that the oldest kept run is
  // the second one and was shifted along unchanged.
  model.latticeElements[0].quad.k = 1.1;
  OpticsSession again;
  AllocateOpticsTable(again.table, model);
  again.options = session.options;
  OpticsRun(again, model, 0);
  EXPECT_NEAR(static_cast<double>(again.table.summaries[0].tuneX), static_cast<double>(tune(2)),
              1e-13);
}

TEST(OpticsRun, MomentumModeTabulatesThreeMomenta) {
  LatticeModel model = FodoCell(1.2);
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  session.options.momentumMode = true;
  // The setting is in percent: 1.0 gives summaries with dp of 0, -1 and +1, while the rows hold
  // the fraction, 0 or -0.01 or +0.01.
  session.options.momentumSetting = 1.0;
  const OpticsRunReport report = OpticsRun(session, model, 0);
  EXPECT_FALSE(report.AnyFailed());
  EXPECT_EQ(report.columns, 3);
  EXPECT_EQ(session.table.summaries[0].dp, 0.0);
  EXPECT_EQ(session.table.summaries[1].dp, -1.0);
  EXPECT_EQ(session.table.summaries[2].dp, 1.0);
  for (int c = 1; c <= 2; ++c) {
    const double dpp = c == 1 ? -0.01 : 0.01;
    const auto& rows = session.table.columns[static_cast<size_t>(c)];
    // Row 4 lies behind the first bend and the drift after it, where a momentum error has already
    // displaced the orbit.
    EXPECT_EQ(rows[4][kRowDpp], dpp);
    EXPECT_DOUBLE_EQ(rows[4][kRowOrbitXOverDpp], rows[4][kRowOrbitX] / dpp);
    // This keeps the ratio check above from passing trivially as zero over dpp.
    EXPECT_NE(rows[4][kRowOrbitX], 0.0);
  }
  // The start values of the on-momentum solution come back afterwards.
  EXPECT_EQ(model.glob.initialOptics.dpp, 0.0);
  // The off-momentum columns are solved with other start values, so the model must be set back to
  // those of column 0.
  EXPECT_EQ(model.glob.initialOptics.initial.betax, session.table.columns[0][0][kRowBetaX]);
  EXPECT_EQ(model.glob.initialOptics.orbitInitial.x, 0.0);
}

TEST(PropagateAndTabulate, LostOrbitStillWritesEveryRow) {
  LineBuilder b;
  b.Place(test::Drift("D", 1.0)).Place(test::HCorrector("CH", 0.0)).Place(test::Drift("D", 1.0)).Place(test::Drift("D", 1.0));
  LatticeModel& model = b.Model();
  // A slope of 1500 over the first drift of 1.0 gives x = 1500. Carried on through all 3.0 of
  // length it would reach 4500, so the last row tells a frozen orbit from one still propagated.
  model.glob.initialOptics.orbitInitial = {0.0, 1500.0, 0.0, 0.0};  // lost after the first metre
  OpticsState st;
  OpticsTable table;
  AllocateOpticsTable(table, model);
  PropagateAndTabulate(st, table, model, 0, 0, kPropagateOptics, 0.0, false);
  EXPECT_TRUE(st.lostOrbit);
  EXPECT_EQ(table.columns[0][4][kRowS], 3.0);
  EXPECT_EQ(table.columns[0][4][kRowOrbitX], 1500.0);  // frozen where it was lost
}

TEST(SelectStart, ChoicesAndMarkers) {
  LatticeModel model = TransferLine();
  OpticsRunOptions options;
  EXPECT_EQ(SelectStart(options, model, kStartSymmetric), 0);
  EXPECT_TRUE(options.symmetricMode);
  EXPECT_FALSE(options.periodicMode);
  EXPECT_EQ(SelectStart(options, model, kStartFinal), model.LatticeCount());
  // Each choice must also clear the mode set by the one before, as the same options object is used
  // throughout.
  EXPECT_FALSE(options.symmetricMode);
  EXPECT_EQ(SelectStart(options, model, kStartFinal + 1), 6);
  // The line has a single optics marker, so a second one is refused with -1, and the options keep
  // the last valid choice.
  EXPECT_EQ(SelectStart(options, model, kStartFinal + 2), -1);
  EXPECT_EQ(options.startChoice, kStartFinal + 1);
}

}  // namespace
}  // namespace zan
