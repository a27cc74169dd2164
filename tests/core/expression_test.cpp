/*
 * Checks how arithmetic expressions over named variables are evaluated, and how numbers and whole
 * names are read from text. A table of short texts runs through one parameterized test that
 * compares the failure flag, value and exact message. Separate tests cover what one text cannot
 * show: variables defined by other expressions, cycles, nesting depth, shared subexpressions and
 * repeated use of one evaluator. An evaluator works on the caller's own vector, so a test can
 * change a value or inspect a used flag there between evaluations. The last tests need no
 * evaluator.
 */
#include "core/expressions/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zan {
namespace {

Variable Plain(std::string name, double value) {
  Variable v;
  v.name = std::move(name);
  v.value = value;
  return v;
}

// Leaves the value at its default, so a test that reads such a variable gets its number from the
// expression alone.
Variable Defined(std::string name, std::string expression) {
  Variable v;
  v.name = std::move(name);
  v.expression = std::move(expression);
  return v;
}

// A null error and an empty one differ: null expects success, while "" expects a failure that
// leaves no message. When error is set, value is not compared.
struct EvalCase {
  const char* text;
  double value;       // expected value when it succeeds
  const char* error;  // nullptr: succeeds; else the exact error text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EvalCase. Without it, failures would show the parameter as raw bytes.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class EvaluateText : public testing::TestWithParam<EvalCase> {};

// Variables of the table cases: QF1 = 1.5, A = 2, B = 3.
TEST_P(EvaluateText, ValueOrExactError) {
  const EvalCase& c = GetParam();
  std::vector<Variable> variables{Plain("QF1", 1.5), Plain("A", 2.0), Plain("B", 3.0)};
  ExpressionEvaluator evaluator(variables);
  const EvalResult result = evaluator.Evaluate(c.text);
  if (c.error == nullptr) {
    EXPECT_FALSE(result.failed) << evaluator.LastEvalError();
    // Every case is exact in binary floating point or a single correctly rounded operation.
    EXPECT_EQ(result.value, c.value);
    EXPECT_EQ(evaluator.LastEvalError(), "");
  } else {
    EXPECT_TRUE(result.failed);
    // A failed evaluation must still return 0.0, not a partial result such as the 1 already read
    // in "1+".
    EXPECT_EQ(result.value, 0.0);
    EXPECT_EQ(evaluator.LastEvalError(), c.error);
  }
}

// Text left over after a complete operand is no error: "2X" stops at X and gives 2, and "A + B"
// gives only A. In "2--3" the first minus subtracts and the second belongs to the number, hence 2
// - (-3) = 5.
INSTANTIATE_TEST_SUITE_P(
    Grammar, EvaluateText,
    testing::Values(
        // A sign directly before a number belongs to the factor.
        EvalCase{"2*-3", -6.0, nullptr}, EvalCase{"2--3", 5.0, nullptr}, EvalCase{"+5", 5.0, nullptr},
        EvalCase{"-(2)", 0, "invalid character \"(\" (#40)."},
        EvalCase{"--3", 0, "invalid character \"-\" (#45)."},
        // Precedence and left associativity.
        EvalCase{"2+3*4", 14.0, nullptr}, EvalCase{"(2+3)*4", 20.0, nullptr}, EvalCase{"1-2-3", -4.0, nullptr},
        EvalCase{"8/4/2", 1.0, nullptr}, EvalCase{"((((7))))", 7.0, nullptr}, EvalCase{"1/3", 1.0 / 3.0, nullptr},
        // An unclosed parenthesis fails without a message.
        EvalCase{"(1+2", 0, ""}, EvalCase{"(1+", 0, "line incomplete."},
        // Numbers.
        EvalCase{"1E-3", 0.001, nullptr}, EvalCase{"5E+2", 500.0, nullptr}, EvalCase{".5", 0.5, nullptr},
        EvalCase{"1.E2", 100.0, nullptr}, EvalCase{"1E-400", 0.0, nullptr},
        EvalCase{"1.2.3", 0, "invalid numeric format: \"1.2.3\"."},
        EvalCase{"2E", 0, "invalid numeric format: \"2E\"."},
        EvalCase{"1E400", 0, "invalid numeric format: \"1E400\"."},
        EvalCase{".", 0, "invalid numeric format: \".\"."},
        EvalCase{"", 0, "line incomplete."}, EvalCase{"1+", 0, "line incomplete."},
        // Names: upper case only, followed by letters and digits.
        EvalCase{"QF1*2", 3.0, nullptr}, EvalCase{"A*B", 6.0, nullptr},
        EvalCase{"QF2*2", 0, "variable \"QF2\" does not exist."},
        EvalCase{"qf1", 0, "invalid character \"q\" (#113)."},
        EvalCase{"A_1", 2.0, nullptr},  // the name ends before "_", which ends the expression
        // Blanks are not skipped: one where an operand is due is an error, one after a
        // complete operand ends the expression.
        EvalCase{" 1", 0, "invalid character \" \" (#32)."}, EvalCase{"1+ 2", 0, "invalid character \" \" (#32)."},
        EvalCase{"A + B", 2.0, nullptr}, EvalCase{"2X", 2.0, nullptr}, EvalCase{"1)", 1.0, nullptr},
        EvalCase{"(1+2)3", 3.0, nullptr},
        // Failures of the arithmetic.
        EvalCase{"1/0", 0, "division by zero."}, EvalCase{"0/(A-2)", 0, "division by zero."},
        EvalCase{"1E308*10", 0, "result out of range."},
        // A syntax error takes precedence over an arithmetic failure before it.
        EvalCase{"1/0+", 0, "line incomplete."}));

TEST(Evaluate, ReadingAVariableSetsItsUsedFlag) {
  std::vector<Variable> variables{Plain("QF1", 1.5), Plain("QD1", -1.0)};
  ExpressionEvaluator evaluator(variables);
  EXPECT_EQ(evaluator.Evaluate("QF1*2").value, 3.0);
  EXPECT_TRUE(variables[0].used);
  EXPECT_FALSE(variables[1].used);
}

// An expression can only write names in upper case, yet "K" also matches the stored "k". Both
// entries match here, and the later one supplies 2.
TEST(Evaluate, NamesAreComparedWithoutCaseAndTheLastMatchWins) {
  std::vector<Variable> variables{Plain("K", 1.0), Plain("k", 2.0)};
  ExpressionEvaluator evaluator(variables);
  EXPECT_EQ(evaluator.Evaluate("K").value, 2.0);
}

// With A = 2, B is 6 and the sum 7; with A = 4, B is 12 and the sum 13. A value computed for B
// must therefore not outlive one call.
TEST(Evaluate, VariablesDefinedByExpressionsAreEvaluatedWhenRead) {
  std::vector<Variable> variables{Plain("A", 2.0), Defined("B", "A*3")};
  ExpressionEvaluator evaluator(variables);
  EXPECT_EQ(evaluator.Evaluate("B+1").value, 7.0);
  // The expression names only B, but A is marked as used because evaluating B reads it.
  EXPECT_TRUE(variables[0].used);
  variables[0].value = 4.0;  // a knob moves A: B follows at the next evaluation
  EXPECT_EQ(evaluator.Evaluate("B+1").value, 13.0);
}

// NOPE does not exist, so C counts as 0 and the sum is 0 + 1. The reader succeeds, unlike with the
// arithmetic failure in the next test.
TEST(Evaluate, ASyntaxErrorInsideAVariableReadsAsZero) {
  std::vector<Variable> variables{Defined("C", "NOPE*2")};
  ExpressionEvaluator evaluator(variables);
  const EvalResult result = evaluator.Evaluate("C+1");
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.value, 1.0);
}

TEST(Evaluate, ADivisionByZeroInsideAVariableFailsTheReader) {
  std::vector<Variable> variables{Plain("D", 0.0), Defined("Z", "1/D")};
  ExpressionEvaluator evaluator(variables);
  EXPECT_TRUE(evaluator.Evaluate("2*Z").failed);
  EXPECT_EQ(evaluator.LastEvalError(), "division by zero.");
}

// The message names the variable that is reached a second time: starting at B the path is B, C, A,
// B. Reusing the evaluator also shows that a failed call leaves no variable marked as still being
// evaluated.
TEST(Evaluate, CyclicVariablesFailInsteadOfRecursingWithoutEnd) {
  std::vector<Variable> variables{Defined("A", "B+1"), Defined("B", "C*2"), Defined("C", "A"), Defined("S", "S")};
  ExpressionEvaluator evaluator(variables);
  EXPECT_TRUE(evaluator.Evaluate("A").failed);
  EXPECT_EQ(evaluator.LastEvalError(), "cyclic reference to variable \"A\".");
  EXPECT_TRUE(evaluator.Evaluate("1+B").failed);
  EXPECT_EQ(evaluator.LastEvalError(), "cyclic reference to variable \"B\".");
  EXPECT_TRUE(evaluator.Evaluate("S").failed);
  EXPECT_EQ(evaluator.LastEvalError(), "cyclic reference to variable \"S\".");
}

TEST(Evaluate, DeepNestingEndsWithAnErrorNotAStackOverflow) {
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::vector<Variable> none;
  ExpressionEvaluator evaluator(none);
  EXPECT_TRUE(evaluator.Evaluate(deep).failed);
  EXPECT_EQ(evaluator.LastEvalError(), "expression nested too deeply (more than 256 levels).");

  // The limit is inclusive: exactly kMaxExpressionDepth parentheses pass, and one more pair fails.
  const int allowed = kMaxExpressionDepth;
  const std::string fits = std::string(allowed, '(') + "1" + std::string(allowed, ')');
  EXPECT_EQ(evaluator.Evaluate(fits).value, 1.0);
  EXPECT_TRUE(evaluator.Evaluate("(" + fits + ")").failed);
}

// V_i evaluates to i + 1, and reading it opens i nested definitions down to the plain V0. The loop
// defines one variable more than the limit allows, so both sides of the boundary are tested.
TEST(Evaluate, LongVariableChainsCountTowardsTheNestingLimit) {
  std::vector<Variable> variables{Plain("V0", 1.0)};
  for (int i = 1; i <= kMaxExpressionDepth + 1; ++i) {
    variables.push_back(Defined("V" + std::to_string(i), "V" + std::to_string(i - 1) + "+1"));
  }
  ExpressionEvaluator evaluator(variables);
  EXPECT_EQ(evaluator.Evaluate("V" + std::to_string(kMaxExpressionDepth)).value, kMaxExpressionDepth + 1.0);
  EXPECT_TRUE(evaluator.Evaluate("V" + std::to_string(kMaxExpressionDepth + 1)).failed);
}

TEST(Evaluate, SharedSubexpressionsDoNotMakeTheWorkExplode) {
  // V_i = V_(i-1) + V_(i-1): evaluated naively, V60 would take 2^60 steps.
  std::vector<Variable> variables{Plain("V0", 1.0)};
  for (int i = 1; i <= 60; ++i) {
    const std::string previous = "V" + std::to_string(i - 1);
    variables.push_back(Defined("V" + std::to_string(i), previous + "+" + previous));
  }
  // The test ends in reasonable time only if a variable's value is reused when it is read again
  // within the same call. V_i is 2^i, so V60 is 2^60.
  ExpressionEvaluator evaluator(variables);
  EXPECT_EQ(evaluator.Evaluate("V60").value, std::ldexp(1.0, 60));  // exact: a power of two
}

// The error text belongs to the latest call, so an evaluator can be used again after a failure
// without being reset.
TEST(Evaluate, ASuccessClearsThePreviousError) {
  std::vector<Variable> none;
  ExpressionEvaluator evaluator(none);
  EXPECT_TRUE(evaluator.Evaluate("X").failed);
  EXPECT_FALSE(evaluator.LastEvalError().empty());
  EXPECT_FALSE(evaluator.Evaluate("1").failed);
  EXPECT_EQ(evaluator.LastEvalError(), "");
}

// The result is tested for presence as well as value, so a number that reads as 0 stays distinct
// from rejected text. 0.000001E-320 is 1E-326, too small for a double, and gives 0, whereas the
// overflowing 1E400 is rejected.
TEST(ParsePlainNumber, AcceptsDecimalNumbersOnly) {
  EXPECT_EQ(ParsePlainNumber("-1.5E2"), -150.0);
  EXPECT_EQ(ParsePlainNumber("+.25"), 0.25);
  EXPECT_EQ(ParsePlainNumber("3."), 3.0);
  EXPECT_EQ(ParsePlainNumber("2.5e-1"), 0.25);
  EXPECT_EQ(ParsePlainNumber("0.000001E-320"), 0.0);  // underflow reads as 0
  for (const char* text : {"", "-", ".", "E5", "1E", "1E+", "1 ", " 1", "1,5", "INF", "NAN", "0X10", "1E400",
                           "1.2.3", "--1", "1E5.0"}) {
    EXPECT_FALSE(ParsePlainNumber(text)) << '"' << text << '"';
  }
}

// The position counts from 1, and 0 means not found: QF in "2*QF" is at 3.
struct WholeNameCase {
  const char* name;
  const char* text;
  std::size_t position;
};

// A match needs a word boundary on both sides. Digits and the decimal point continue a word, so
// "QF1" and "QF.5" do not contain QF, and in "AQF+QF" the search passes over the first QF and
// reports 5. An empty name is never found.
TEST(FindWholeName, FindsTheFirstWholeWordOccurrence) {
  const WholeNameCase cases[] = {
      {"QF", "QF*2", 1},   {"QF", "2*QF", 3},     {"QF", "(QF)", 2},    {"Q", "2 Q 3", 3},
      {"QF", "QF", 1},     {"QF", "QF1*2", 0},    {"QF", "", 0},        {"QF", "AQF+QF", 5},
      {"QF", "QF.5", 0},   {"QF", "-QF/2", 2},    {"", "QF", 0},        {"K1", "K10+K1", 5},
      {"QF", "QF1*QF2", 0},
  };
  for (const WholeNameCase& c : cases) {
    EXPECT_EQ(FindWholeName(c.name, c.text), c.position) << c.name << " in " << c.text;
  }
}

// Longer names that merely begin with the old one stay as they are, even between two matches, as
// QF1 does in "QF+QF1+QF".
TEST(ReplaceWholeName, ReplacesEveryWholeWordOccurrence) {
  EXPECT_EQ(ReplaceWholeName("QF*2+QF", "QF", "QN"), "QN*2+QN");
  EXPECT_EQ(ReplaceWholeName("(QF - QF)/QF", "QF", "KQF"), "(KQF - KQF)/KQF");
  EXPECT_EQ(ReplaceWholeName("QF1+QF", "QF", "QN"), "QF1+QN");
  EXPECT_EQ(ReplaceWholeName("QF+QF1+QF", "QF", "QN"), "QN+QF1+QN");
  EXPECT_EQ(ReplaceWholeName("2*K10+K1", "K1", "KA"), "2*K10+KA");
  EXPECT_EQ(ReplaceWholeName("A*A", "A", "AA"), "AA*AA");  // the new name is not searched again
}

}  // namespace
}  // namespace zan
