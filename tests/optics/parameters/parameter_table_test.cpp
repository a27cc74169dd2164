// The parameter table: rows, units, formats and the location rows.
#include "optics/parameters/parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

// A weak-focusing ring of 8 gradient bends (field index 0.3, radius 5 m) with a marker.
LatticeModel Ring() {
  // An energy of 2 GeV and a single period, so the values of the period are those of the whole
  // ring.
  test::LineBuilder b(2.0, 1);
  const double angle = 2 * std::numbers::pi / 8;
  b.Place(test::Marker("START_M"));
  // The gradient is -0.3/rho^2, which leaves Kx = 0.7/25 and Ky = 0.3/25. Both planes focus
  // uniformly, and the tunes are simply sqrt(0.7) and sqrt(0.3).
  for (int i = 0; i < 8; ++i) b.Place(test::Bend("B", 5.0 * angle, angle, -0.3 / 25.0));
  return b.Model();
}

// Returns the first row with this label, as a reference into `rows`, which therefore has to
// outlive it. A missing label is recorded as a failure and the first row is returned so that the
// test can go on; `rows` must not be empty.
const ParameterRow& Find(const std::vector<ParameterRow>& rows, const std::string& label) {
  for (const ParameterRow& r : rows) {
    if (r.label == label) return r;
  }
  ADD_FAILURE() << "no row " << label;
  return rows.front();
}

TEST(ParameterTable, PeriodicRunRowsAndFormats) {
  LatticeModel model = Ring();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
  const std::vector<ParameterRow> rows = ParameterTable(session.table, session.options, model, 0);

  // The rows up to "EmitYo" describe the whole solution, those from "Location" on the chosen
  // position. There is no "dp/p" row because momentum mode is off, and for the same reason each
  // row has one cell.
  const char* labels[] = {"Periodic", "Periods", "Length",  "Angle",   "AbsAngle", "TuneX",
                          "TuneY",    "ChromX",  "ChromY",  "Alpha",   "Jx",       "Energy",
                          "EmitXo",   "dE/turn", "Espread", "TauX",    "TauY",     "TauE",
                          "EmitYo",   "Location", "Position", "BetaX", "AlphaX",   "BetaY",
                          "AlphaY",   "Disp.",   "dD/ds",   "PhiX/2pi", "PhiY/2pi", "curly H",
                          "Orbit X",  "Orbit X'"};
  ASSERT_EQ(rows.size(), std::size(labels));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, labels[i]);
    ASSERT_EQ(rows[i].cells.size(), 1u);
  }
  // The padding is part of the cell text, so the comparison includes the blanks.
  EXPECT_EQ(rows[0].cells[0], "  ok  ");
  EXPECT_EQ(rows[0].rowClass, ParameterRowClass::kStatus);
  EXPECT_EQ(Find(rows, "Periods").cells[0], "1");
  // Qx = sqrt(0.7) = 0.836660..., Qy = sqrt(0.3) = 0.547722...
  EXPECT_EQ(Find(rows, "TuneX").cells[0], "0.83666");
  EXPECT_EQ(Find(rows, "TuneX").rowClass, ParameterRowClass::kHorizontal);
  EXPECT_EQ(Find(rows, "TuneY").cells[0], "0.54772");
  EXPECT_EQ(Find(rows, "TuneY").rowClass, ParameterRowClass::kVertical);
  EXPECT_EQ(Find(rows, "Length").unit, "[m]");
  // The circumference is 2 pi * 5 m = 31.4159 m, shown with three decimals.
  EXPECT_EQ(Find(rows, "Length").cells[0], "31.416");
  EXPECT_EQ(Find(rows, "Angle").cells[0], "360.000");
  EXPECT_EQ(Find(rows, "Energy").cells[0], "2.000");
  // alpha_c = 1/(1 - 0.3) = 1.428571...: shown in units of 1e-3.
  EXPECT_EQ(Find(rows, "Alpha").cells[0], "1428.571");
  EXPECT_EQ(Find(rows, "Location").cells[0], "START");
  EXPECT_TRUE(Find(rows, "Location").location);
  EXPECT_FALSE(Find(rows, "Length").location);
  // Dispersion rho/(1 - 0.3) = 7.142857 m.
  EXPECT_EQ(Find(rows, "Disp.").cells[0], "7.1429");
  EXPECT_EQ(Find(rows, "Orbit X").unit, "mm");
}

TEST(ParameterTable, LocationNamesAndMomentumColumns) {
  LatticeModel model = Ring();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  // Momentum mode adds two off-momentum solutions to the nominal one. The setting is in percent:
  // 0.5 gives columns at 0, -0.5 and +0.5, with the nominal one first.
  session.options.momentumMode = true;
  session.options.momentumSetting = 0.5;
  OpticsRun(session, model, 0);
  const int n = model.LatticeCount();

  const std::vector<ParameterRow> middle = ParameterTable(session.table, session.options, model, 1);
  // Location 0 is the start of the lattice, so the marker placed first is found at location 1.
  EXPECT_EQ(Find(middle, "Location").cells[0], "START_M");
  const ParameterRow& dp = middle[1];
  EXPECT_EQ(dp.label, "dp/p");
  EXPECT_EQ(dp.unit, "[%]");
  ASSERT_EQ(dp.cells.size(), 3u);
  EXPECT_EQ(dp.cells[0], "0.00");
  EXPECT_EQ(dp.cells[1], "-0.50");
  EXPECT_EQ(dp.cells[2], "0.50");

  // A location beyond the end shows the end, with its name and position, instead of reading past
  // the table.
  for (const int location : {n, n + 5}) {
    const std::vector<ParameterRow> end = ParameterTable(session.table, session.options, model, location);
    EXPECT_EQ(Find(end, "Location").cells[0], "END");
    EXPECT_EQ(Find(end, "Position").cells[1], "31.416");
  }
}

TEST(ParameterTable, FailedSolutionShowsFailed) {
  LatticeModel model = Ring();
  // With k = 0, Kx is 1/rho^2 and the horizontal tune is exactly 1. One turn then maps the
  // horizontal motion onto itself, so no unique periodic solution exists. The change has to come
  // before the run.
  model.latticeElements[1].bend.k = 0.0;  // pure sector bends: tune exactly 1, no solution
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
  const std::vector<ParameterRow> rows = ParameterTable(session.table, session.options, model, 0);
  EXPECT_EQ(rows[0].label, "Periodic");
  EXPECT_EQ(rows[0].cells[0], "FAILED");
}

// The numbers for scripts are those the table shows, unrounded, in the same units and order.
TEST(ParameterTable, ValuesAreTheTableNumbersUnrounded) {
  LatticeModel model = Ring();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
  const std::vector<ParameterRow> rows = ParameterTable(session.table, session.options, model, 0);
  const std::vector<ParameterValue> values = ParameterValues(session.table.summaries[0], model);
  // The 18 rows from "Periods" to "EmitYo" plus "dp/p", which is listed here even without momentum
  // mode. Status and location rows have no counterpart, since only the summary is passed.
  ASSERT_EQ(values.size(), 19u);
  EXPECT_STREQ(values[0].label, "Periods");
  EXPECT_EQ(values[0].value, 1.0);
  EXPECT_STREQ(values[1].label, "dp/p");
  EXPECT_STREQ(values[1].unit, "[%]");
  EXPECT_EQ(values[1].value, 0.0);
  // From "Length" on, the rows after "Periods" in the same order, units and rounded values.
  for (size_t i = 2; i < values.size(); ++i) {
    // The same index fits both lists: the table has the status row ahead of "Periods", the values
    // have "dp/p" after it, so both reach "Length" at 2.
    const ParameterRow& row = rows[i];
    SCOPED_TRACE(row.label);
    EXPECT_EQ(values[i].label, row.label);
    EXPECT_EQ(values[i].unit, row.unit);
    // The tolerance follows the decimals shown: "0.83666" has five, which allows 0.51e-5, just
    // over half a unit of the last digit. The cell needs a decimal point for this, which "Periods"
    // with its "1" lacks.
    EXPECT_NEAR(values[i].value, std::stod(row.cells[0]), 0.51 * std::pow(10.0, -static_cast<int>(
                                                              row.cells[0].size() - row.cells[0].find('.') - 1)));
  }
  // As with Find, a missing label is recorded as a failure and the test continues, here with 0.0.
  const auto value = [&](const std::string& label) {
    for (const ParameterValue& v : values) {
      if (v.label == label) return v.value;
    }
    ADD_FAILURE() << "no value " << label;
    return 0.0;
  };
  // Qx = sqrt(0.7), alpha_c = 1/(1 - 0.3) in units of 1e-3, E = 2 GeV.
  EXPECT_NEAR(value("TuneX"), std::sqrt(0.7), 1e-12);
  EXPECT_NEAR(value("Alpha"), 1000.0 / 0.7, 1e-9);
  EXPECT_EQ(value("Energy"), 2.0);
  // Exact equality holds only while the table scales the emittance by the same single
  // multiplication.
  EXPECT_EQ(value("EmitXo"), 1e9 * session.table.summaries[0].emitX);
}

}  // namespace
}  // namespace zan
