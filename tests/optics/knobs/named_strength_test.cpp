// Setting strengths and variables by name, as the knobs do.
#include "optics/knobs/named_strength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

// QF's k follows the variable KF; KF2 = KF*2 is defined by an expression; KP was stored by the
// editor as the expression "2.5", which is a plain number.
LatticeModel Model() {
  Element qf = test::Quadrupole("QF", 0.2, 1.2);
  qf.quad.kExpr = MakeExpr("KF");
  Element d = test::Drift("D", 0.5);
  Element dl = test::Drift("DL", 1.0);
  dl.lengthExpr = MakeExpr("KP");
  test::LineBuilder b;
  b.Place(test::Marker("M"))
      .Place(qf)
      .Place(d)
      .Place(test::Quadrupole("QD", 0.2, -1.2))
      .Place(test::Sextupole("SX", 0.2, 3.0, 4))
      .Place(test::HCorrector("CH", 0.0))
      .Place(dl);
  LatticeModel model = b.Model();
  model.variables = {{"KF", 1.2, "", false, -1}, {"KF2", 2.4, "KF*2", false, -1}, {"KP", 1.0, "2.5", false, -1}};
  return model;
}

const Element& Working(const LatticeModel& model, const std::string& name) {
  return model.latticeElements[static_cast<size_t>(ElementIndex(model.latticeElements, name))];
}

TEST(NamedStrength, KnobCanChangeOnlyStrengthsWithoutExpression) {
  const LatticeModel model = Model();
  EXPECT_FALSE(KnobCanChange(Working(model, "QF")));  // k = KF
  EXPECT_TRUE(KnobCanChange(Working(model, "QD")));
  EXPECT_TRUE(KnobCanChange(Working(model, "D")));
  EXPECT_FALSE(KnobCanChange(Working(model, "DL")));  // L = KP
  EXPECT_TRUE(KnobCanChange(Working(model, "SX")));
  EXPECT_TRUE(KnobCanChange(Working(model, "CH")));
  EXPECT_FALSE(KnobCanChange(Working(model, "M")));  // no knob label
}

// Elements take the value in the unit of their knob label.
TEST(NamedStrength, ElementsTakeTheKnobValue) {
  LatticeModel model = Model();
  EXPECT_TRUE(SetNamedStrength(model, "qd", -1.5, nullptr).ok);
  EXPECT_EQ(Working(model, "QD").quad.k, -1.5);
  EXPECT_TRUE(SetNamedStrength(model, "SX", 1.0, nullptr).ok);  // mL [1/m2]
  EXPECT_DOUBLE_EQ(Working(model, "SX").sext.k, 5.0);
  EXPECT_TRUE(SetNamedStrength(model, "CH", 0.5, nullptr).ok);  // [mrad]
  EXPECT_DOUBLE_EQ(Working(model, "CH").corrector.kick, 5e-4);
  EXPECT_TRUE(SetNamedStrength(model, "D", 0.7, nullptr).ok);
  EXPECT_EQ(Working(model, "D").length, 0.7);
}

TEST(NamedStrength, VariablesActOnTheElementExpressions) {
  LatticeModel model = Model();
  EXPECT_TRUE(SetNamedStrength(model, "KF", 1.5, nullptr).ok);
  EXPECT_EQ(model.variables[0].value, 1.5);
  EXPECT_EQ(Working(model, "QF").quad.k, 1.5);
  // A plain number stored as an expression is a plain number: set, and written as its value.
  EXPECT_TRUE(SetNamedStrength(model, "KP", 0.8, nullptr).ok);
  EXPECT_EQ(model.variables[2].value, 0.8);
  EXPECT_EQ(model.variables[2].expression, "");
  EXPECT_EQ(Working(model, "DL").length, 0.8);
}

struct Refusal {
  const char* name;
  double value;
  const char* message;
};

class NamedStrengthRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(NamedStrengthRefusal, ChangesNothing) {
  LatticeModel model = Model();
  const LatticeModel before = model;
  const StrengthChange change = SetNamedStrength(model, GetParam().name, GetParam().value, nullptr);
  EXPECT_FALSE(change.ok);
  EXPECT_EQ(change.message, GetParam().message);
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    EXPECT_TRUE(ElementsEqual(model.latticeElements[i], before.latticeElements[i])) << i;
  }
  for (size_t i = 0; i < model.variables.size(); ++i) {
    EXPECT_EQ(model.variables[i].value, before.variables[i].value) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedStrengthRefusal,
    testing::Values(Refusal{"QF", 1.0, "the strength of element QF is defined by an expression; set its variables"},
                    Refusal{"M", 1.0, "element M has no strength a knob can set"},
                    Refusal{"KF2", 1.0, "variable KF2 is defined by the expression KF*2"},
                    Refusal{"nope", 1.0, "no element or variable NOPE in the lattice"},
                    Refusal{"QD", std::nan(""), "the value for QD is not a finite number"},
                    Refusal{"KF", INFINITY, "the value for KF is not a finite number"}));

}  // namespace
}  // namespace zan
