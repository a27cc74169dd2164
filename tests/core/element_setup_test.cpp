/*
 * Pins down the rows that describe an element's parameters: which rows a kind has and in which
 * order, which of them take expressions, and how a value is converted and printed. Labels are
 * compared literally because they are also the key by which rows are looked up here. Conversion is
 * checked in both directions, from shown to stored and back, and the text of a cell is checked for
 * plain numbers, integers and expressions.
 */
#include "core/editing/element_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan {
namespace {

std::vector<std::string> Labels(int kind) {
  std::vector<std::string> labels;
  for (const SetupRow& row : ElementSetupRows(kind)) labels.emplace_back(row.label);
  return labels;
}

TEST(ElementSetupRows, LengthFirstForKindsWithLengthAperturesLast) {
  for (int kind = 0; kind < kKindCount; ++kind) {
    const std::vector<SetupRow> rows = ElementSetupRows(kind);
    // Guards the index below: size() is unsigned, so size() - 2 would wrap around for a shorter
    // list.
    ASSERT_GE(rows.size(), 2u);
    // Holds both ways: a kind with a length must start with this row, and a kind without one must
    // not.
    EXPECT_EQ(rows.front().label == "Length", Kind(kind).hasLength) << Kind(kind).name;
    EXPECT_EQ(rows[rows.size() - 2].label, "Horizontal aperture");
    EXPECT_EQ(rows.back().label, "Vertical   aperture");
    EXPECT_EQ(rows.back().unit, "mm");
  }
}

TEST(ElementSetupRows, BendingRowsInOrder) {
  // The double blanks in labels such as "Exit  edge angle" are part of the label and must match.
  EXPECT_EQ(Labels(kBending),
            (std::vector<std::string>{"Length", "Bending angle", "Entry edge angle", "Exit  edge angle",
                                      "Strength Kb = B'/B*rho", "Full gap height", "Fringe field K1 entry",
                                      "Fringe field K1 exit ", "Fringe field K2 entry", "Fringe field K2 exit ",
                                      "Horizontal aperture", "Vertical   aperture"}));
  EXPECT_EQ(Labels(kSextupole), (std::vector<std::string>{"Length", "B3 [ *L ] = B\"/(2 B*rho)[ *L ]",
                                                          "Number of slices ", "Horizontal aperture",
                                                          "Vertical   aperture"}));
  // A monitor has no length, so only the two apertures remain.
  EXPECT_EQ(Labels(kMonitor), (std::vector<std::string>{"Horizontal aperture", "Vertical   aperture"}));
}

// Exactly the length, quadrupole and sextupole strengths, bend and combined angles and
// gradients take expressions.
TEST(ElementSetupRows, RowsThatTakeExpressions) {
  std::vector<std::string> withExpr;
  for (int kind = 0; kind < kKindCount; ++kind) {
    for (const SetupRow& row : ElementSetupRows(kind)) {
      // The length row is left out because it would appear once for each kind that has a length.
      // The list follows the numbering of the kinds and then the row order, so changing either
      // changes the expected list.
      if (row.AcceptsExpression() && row.label != "Length") {
        withExpr.push_back(std::string(Kind(kind).shortCode) + " " + std::string(row.label));
      }
    }
  }
  EXPECT_EQ(withExpr, (std::vector<std::string>{"QU Strength Kq = B'/B*rho", "BE Bending angle", "BE Entry edge angle",
                                                "BE Exit  edge angle", "BE Strength Kb = B'/B*rho",
                                                "SX B3 [ *L ] = B\"/(2 B*rho)[ *L ]", "CO Bending angle", "CO Entrance edge angle", "CO Exit edge angle",
                                                "CO Quadrupole strength"}));
}

// The result refers into `rows`, so the vector must outlive its use. A missing label records a
// failure and falls back to the first row, which needs a list that is not empty.
const SetupRow& RowOf(const std::vector<SetupRow>& rows, std::string_view label) {
  for (const SetupRow& row : rows) {
    if (row.label == label) return row;
  }
  ADD_FAILURE() << "no row " << label;
  return rows.front();
}

// Display units: mm, mrad, microseconds, percent and degrees for parameters stored in m, rad, s,
// fractions and rad.
TEST(ElementSetupRows, DisplayFactors) {
  struct Case {
    int kind;
    const char* label;
    const char* unit;
    double shown;
    double stored;
  };
  // The shown number times the factor of the row gives the stored one: 3 mic.sec are 3e-6 s, and
  // 90 degrees are pi/2. The unit alone does not tell the factor: the septum distance is labelled
  // mm and stored as 5.0 too, whereas a gap of 5 mm is stored as 0.005.
  const std::vector<Case> cases = {
      {kBending, "Full gap height", "mm", 5.0, 0.005},
      {kUndulator, "Period length", "mm", 50.0, 0.05},
      {kKicker, "Kick strength", "mrad", 2.0, 0.002},
      {kKicker, "Half sine time", "mic.sec", 3.0, 3e-6},
      {kOpticsMarker, "Horizontal Orbit Angle", "mrad", 0.5, 0.0005},
      {kOpticsMarker, "Relative momentum dev.", "%", 1.0, 0.01},
      {kHCorrector, "Horizontal kick angle B(1)/(B*rho)", "mrad", 0.25, 0.00025},
      {kSeptum, "Distance to stored beam orbit", "mm", 5.0, 5.0},
      {kBending, "Bending angle", "deg", 90.0, 1.5707963267948966},
      {kSeptum, "Deflection angle", "deg", 180.0, 3.141592653589793},
  };
  for (const Case& c : cases) {
    // Copied, not bound to a reference, because the vector returned by ElementSetupRows is gone
    // after this statement.
    const SetupRow row = RowOf(ElementSetupRows(c.kind), c.label);
    EXPECT_EQ(row.unit, c.unit) << c.label;
    // One rounding of a multiplication or division: a relative error of an ulp.
    EXPECT_DOUBLE_EQ(StoredValue(row, c.shown), c.stored) << c.label;
    EXPECT_DOUBLE_EQ(ShownValue(row, c.stored), c.shown) << c.label;
  }
}

TEST(SetupRowText, NumberOrExpression) {
  Element bend;
  InitElement(bend, kBending, GlobType{});
  bend.bend.gap = 0.03;
  bend.bend.angle = 10.0 * kDegree;
  const std::vector<SetupRow> rows = ElementSetupRows(kBending);
  // 0.03 m is 30 mm, printed with three decimals; the angle below gets six.
  EXPECT_EQ(SetupRowText(bend, RowOf(rows, "Full gap height")), "30.000");
  EXPECT_EQ(SetupRowText(bend, RowOf(rows, "Bending angle")), "10.000000");
  bend.bend.angleExpr = MakeExpr("PHI/2");
  // The expression takes precedence over the stored 10 degrees and is shown as written, so PHI
  // needs no definition here.
  EXPECT_EQ(SetupRowText(bend, RowOf(rows, "Bending angle")), "PHI/2");
  Element sext;
  InitElement(sext, kSextupole, GlobType{});
  sext.sext.slices = 4;
  // An integer row is printed without decimals.
  EXPECT_EQ(SetupRowText(sext, RowOf(ElementSetupRows(kSextupole), "Number of slices ")), "4");
}

}  // namespace
}  // namespace zan
