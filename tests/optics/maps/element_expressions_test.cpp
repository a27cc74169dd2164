// Re-evaluation of expression-defined element parameters.
#include "optics/maps/element_expressions.h"

#include <gtest/gtest.h>

#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

TEST(EvaluateElementExpressions, LengthsStrengthsAndAnglesInDegrees) {
  LatticeModel model;
  model.variables = {{"LQ", 0.25, "", false, -1}, {"KQ", 1.5, "", false, -1}, {"PHI", 9.0, "", false, -1}};
  Element quad = test::Quadrupole("Q", 0.1, 0.0);
  // The starting length 0.1 differs from the expected 2*0.25 = 0.5, so an expression that was
  // never evaluated would show.
  quad.lengthExpr = MakeExpr("2*LQ");
  quad.quad.kExpr = MakeExpr("-KQ");
  Element bend = test::Bend("B", 1.0, 0.0);
  // Angle expressions give degrees while the element stores radians: PHI = 9 becomes about 0.1571,
  // and PHI/2 becomes 4.5 degrees. The gradient KQ/10 = 0.15 is taken unconverted.
  bend.bend.angleExpr = MakeExpr("PHI");
  bend.bend.edge1Expr = MakeExpr("PHI/2");
  bend.bend.kExpr = MakeExpr("KQ/10");
  Element combined = test::Combined("C", 1.0, 0.0, 0.0, 0.0, 1);
  combined.combined.edge2Expr = MakeExpr("PHI");
  model.latticeElements = {quad, bend, combined};

  CollectingTraceSink diag;
  EXPECT_TRUE(EvaluateAllElementExpressions(model, &diag));
  // Exact comparison holds because 2*0.25 and -1.5 have exact binary values; the results below
  // involve rounding.
  EXPECT_EQ(model.latticeElements[0].length, 0.5);
  EXPECT_EQ(model.latticeElements[0].quad.k, -1.5);
  EXPECT_DOUBLE_EQ(model.latticeElements[1].bend.angle, 9.0 * kDegree);
  EXPECT_DOUBLE_EQ(model.latticeElements[1].bend.edge1, 4.5 * kDegree);
  EXPECT_DOUBLE_EQ(model.latticeElements[1].bend.k, 0.15);
  EXPECT_EQ(model.latticeElements[1].bend.edge2, 0.0);  // no expression: untouched
  EXPECT_DOUBLE_EQ(model.latticeElements[2].combined.edge2, 9.0 * kDegree);
  EXPECT_TRUE(diag.Text().empty());
  // Evaluating -KQ and KQ/10 marks KQ as used.
  EXPECT_TRUE(model.variables[1].used);
}

TEST(EvaluateElementExpressions, FailureKeepsTheValueAndTraces) {
  LatticeModel model;
  // A nonzero strength tells a kept value from one reset to zero.
  Element quad = test::Quadrupole("QX", 0.3, 0.7);
  quad.quad.kExpr = MakeExpr("UNDEFINED*2");
  model.latticeElements = {quad};
  CollectingTraceSink diag;
  EXPECT_FALSE(EvaluateAllElementExpressions(model, &diag));
  EXPECT_EQ(model.latticeElements[0].quad.k, 0.7);
  // The trace names the element, not the parameter or the unknown variable.
  EXPECT_EQ(diag.Text(), "ella_val expression evaluation error for QX\n");
  EXPECT_FALSE(EvaluateAllElementExpressions(model, nullptr));  // no sink: nothing to write to
}

}  // namespace
}  // namespace zan
