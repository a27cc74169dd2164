// Expressions of the lattice languages ZAN imports (MAD-X infix, elegant reverse Polish), held as
// a small tree so that they can be evaluated with the source code's semantics and, where ZAN's
// own evaluator can hold them, written back as ZAN expression text (core/expressions).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan::import {

struct ExprNode;
using ExprPtr = std::shared_ptr<const ExprNode>;

// A number, a name (a variable, or "ELEMENT->ATTRIBUTE"), a function call, or an operator on
// its arguments. Names are upper case.
struct ExprNode {
  enum class Op { kNumber, kName, kCall, kNeg, kAdd, kSub, kMul, kDiv, kPow };
  Op op = Op::kNumber;
  double number = 0.0;
  std::string name;  // kName: the name; kCall: the function
  std::vector<ExprPtr> args;
};

ExprPtr NumberNode(double value);
ExprPtr NameNode(std::string name);
ExprPtr OperatorNode(ExprNode::Op op, std::vector<ExprPtr> args);

// A parse: the tree, or an error text ("unbalanced parentheses in ...").
struct ExprParse {
  ExprPtr expr;
  std::string error;
};

// MAD-X's infix syntax: + - * / ^ (right associative) and unary signs, parentheses, numbers,
// names of letters, digits, "." and "_" (and "ELEMENT->ATTRIBUTE"), calls f(a[, b]).
// Case is folded to upper case. The whole text must be one expression.
ExprParse ParseInfix(std::string_view text);

// elegant's reverse Polish notation: numbers, names of variables and constants, + - * / pow,
// and one-argument functions (sqrt, sin, ...). The whole text must be one expression.
ExprParse ParseRpn(std::string_view text);

// Value of a predefined constant of the languages (pi, twopi, degrad, raddeg, e, clight,
// emass, pmass, ...), by upper-case name.
std::optional<double> PredefinedConstant(std::string_view name);

// Evaluation: names are resolved by the caller (which detects circular definitions); a failure
// gives no value and an error text.
struct EvalOutcome {
  std::optional<double> value;
  std::string error;
};
using NameResolver = std::function<EvalOutcome(const std::string& name)>;
EvalOutcome EvaluateExpr(const ExprNode& expr, const NameResolver& resolve);

// Whether the tree reads any name that `isVariable` accepts.
bool ReadsVariables(const ExprNode& expr, const std::function<bool(const std::string&)>& isVariable);

// ZAN expression text (upper case, no blanks) of the tree, with the variables renamed by
// `zanName` (empty: a name ZAN cannot read, such as an element attribute); subtrees without
// variables are folded into numbers with `resolve`. Nothing when ZAN's evaluator, which knows
// + - * / and parentheses only, cannot hold the expression.
std::optional<std::string> ZanExpressionText(const ExprNode& expr, const NameResolver& resolve,
                                             const std::function<std::string(const std::string&)>& zanName);

}  // namespace zan::import
