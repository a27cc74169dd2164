/*
 * Tests renaming a variable and changing its expression in a small lattice whose elements and
 * variables refer to one another. The fixture builds the same model for each test, and the tests
 * address variables by index: K1 is 0, K10 is 1, K2 is 2 and K3 is 3. Edits must reach the
 * definitions and their working copies alike, and a refused edit must leave the variable as it
 * was.
 */
#include "core/editing/variable_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

class VariableEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // K1 is also the beginning of K10, so a plain text search for K1 would hit K10 as well. The
    // values are set by hand, not evaluated, and must agree with the expressions: K2 = 2*1.5 + 4 =
    // 7.
    AddVariable("K1", 1.5, "");
    AddVariable("K10", 4.0, "");
    AddVariable("K2", 7.0, "2*K1+K10");
    AddVariable("K3", 4.0, "K10");
    {
      Element& q = b.Add("QF", kQuadrupole, 0.2);
      q.quad.k = 3.0;
      q.quad.kExpr = MakeExpr("K1*2");
    }
    {
      Element& bend = b.AddBend("B", 1.0, 1.5);
      bend.bend.angleExpr = MakeExpr("K1");
      bend.bend.edge2Expr = MakeExpr("K1/2");
    }
    b.Add("D", kDrift, 1.0).lengthExpr = MakeExpr("K10/4");
    b.AddSegment("CELL", {"QF", "B", "D"});
    // The working copies share their definitions' expression objects, as after an expansion.
    b.model.latticeElements = b.model.definedElements;
  }
  void AddVariable(const char* name, double value, const char* expression) {
    Variable& v = b.model.variables.emplace_back();
    v.name = name;
    v.value = value;
    v.expression = expression;
  }
  LatticeModel& model() { return b.model; }

  LatticeBuilder b;
};

// B uses K1 in two expressions and QF exists both as definition and as working copy, yet each is
// listed once.
TEST_F(VariableEditTest, UsersAreElementsThenVariablesWithTheWholeName) {
  EXPECT_EQ(VariableUsers(model(), 0), (std::vector<std::string>{"QF", "B", "K2"}));
  EXPECT_EQ(VariableUsers(model(), 1), (std::vector<std::string>{"D", "K2", "K3"}));
  EXPECT_EQ(VariableRenameQuestion({"QF", "B", "K2"}),
            "This variable is used by the following variables or elements:  QF B K2 Change name and entries in "
            "all these elements?");
}

TEST_F(VariableEditTest, RenamingReplacesOnlyTheWholeWord) {
  RenameVariable(model(), 0, "KA");
  EXPECT_EQ(model().variables[0].name, "KA");
  EXPECT_EQ(model().variables[2].expression, "2*KA+K10");
  EXPECT_EQ(model().variables[3].expression, "K10");
  const Element& qf = model().definedElements[0];
  EXPECT_EQ(*qf.quad.kExpr, "KA*2");
  EXPECT_EQ(*model().definedElements[1].bend.angleExpr, "KA");
  EXPECT_EQ(*model().definedElements[1].bend.edge2Expr, "KA/2");
  EXPECT_EQ(*model().definedElements[2].lengthExpr, "K10/4");
  // The working copy follows and still shares the expression with its definition.
  EXPECT_EQ(model().latticeElements[0].quad.kExpr, qf.quad.kExpr);
  EXPECT_TRUE(ElementsEqual(model().latticeElements[0], qf));
}

// Variables, elements and segments share one set of names, so K10, QF and CELL are all taken. An
// underscore is allowed, a leading digit is not. The message is empty exactly when the check
// succeeds.
TEST_F(VariableEditTest, NewNameMustBeValidAndFree) {
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"KNEW", ""}, Case{"K_1", ""}, Case{"1K", "Invalid element/variable/segment name: 1K"},
                        Case{"K10", "Variable, element or segment with name K10 exists already!"},
                        Case{"QF", "Variable, element or segment with name QF exists already!"},
                        Case{"CELL", "Variable, element or segment with name CELL exists already!"}}) {
    const EditStatus status = CheckVariableRename(model(), 0, c.name);
    EXPECT_EQ(status.ok, std::string(c.message).empty()) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
}

TEST_F(VariableEditTest, ExpressionCellIsAlwaysEvaluatedAndKeptAsText) {
  // The text is trimmed and put into capitals before it is stored; with K10 = 4 the value becomes
  // 2*4 = 8.
  ASSERT_TRUE(SetVariableExpression(model(), 0, " 2*k10 ").ok);
  EXPECT_EQ(model().variables[0].value, 8.0);
  EXPECT_EQ(model().variables[0].expression, "2*K10");
  ASSERT_TRUE(SetVariableExpression(model(), 0, "3").ok);
  EXPECT_EQ(model().variables[0].value, 3.0);
  EXPECT_EQ(model().variables[0].expression, "3") << "even a plain number is kept as the expression";
}

TEST_F(VariableEditTest, FailingOrSelfReferringExpressionIsRefused) {
  EditStatus status = SetVariableExpression(model(), 0, "NOPE*2");
  EXPECT_EQ(status.message, "Error in expression \nNOPE*2\nvariable \"NOPE\" does not exist.");
  EXPECT_EQ(model().variables[0].value, 1.5);
  EXPECT_EQ(model().variables[0].expression, "");

  // K2 stands for 2*K1+K10, so accepting K2+1 for K1 would make K1 depend on itself and leave
  // neither with a value.
  status = SetVariableExpression(model(), 0, "K2+1");  // K2 is built on K1
  EXPECT_FALSE(status.ok);
  EXPECT_TRUE(status.message.starts_with("Error in expression \nK2+1\n")) << status.message;
  EXPECT_EQ(model().variables[0].expression, "");
  // K2 is worked out anew from its expression: 2*1.5 + 4 gives 7 because K1 kept its value after
  // both refusals.
  ExpressionEvaluator evaluator(model().variables);
  EXPECT_EQ(evaluator.Evaluate("K2").value, 7.0) << "K1 still evaluates";
}

}  // namespace
}  // namespace zan
