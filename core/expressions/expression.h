// Arithmetic expressions over numbers and lattice variables, as element parameters and variable
// values may be written in a lattice file ("KQF*1.02", "(L1+L2)/2").
//
// The language: + - * / with the usual precedence, left associative; parentheses; an optional
// sign directly before a number or a name; numbers with "." and an optional exponent "E";
// upper-case names of variables. No functions, no blanks: the expression ends at the first
// character that cannot continue it, and whatever follows is not read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

// Nesting of parentheses and of variables defined through other variables, counted together.
// Deep enough for any real lattice; it bounds the recursion of the parser (stack use).
inline constexpr int kMaxExpressionDepth = 256;

struct EvalResult {
  double value = 0.0;   // 0 when failed
  bool failed = false;
};

// Evaluates expressions over a table of variables. Reading a variable sets its used flag;
// a variable defined by an expression is evaluated from that expression each time it is
// referenced, so a changed variable acts at once on everything built on it.
class ExpressionEvaluator {
 public:
  explicit ExpressionEvaluator(std::vector<Variable>& variables) : variables_(variables) {}

  // Parses and evaluates the whole text from its first character. On failure the value is 0
  // and LastEvalError() says why (it may be empty for an unclosed parenthesis).
  // Besides syntax errors, a division by zero, a result beyond the double range, a variable
  // that refers to itself (directly or through others) and too deep nesting fail.
  EvalResult Evaluate(std::string_view text);

  // The error text of the last Evaluate call; empty after a success.
  const std::string& LastEvalError() const { return error_; }

 private:
  std::vector<Variable>& variables_;
  std::string error_;
};

// Converts a plain decimal number: optional sign, digits with an optional ".", an optional
// exponent "E" (or "e") with optional sign. Nothing else is accepted: no blanks, no "inf"
// or "nan", no hexadecimal. Values too large for a double are rejected; values too small
// become 0. The decimal separator is always ".", whatever the locale.
std::optional<double> ParsePlainNumber(std::string_view text);

// Position (1-based) of the first occurrence of `name` in `text` when it stands there as a
// whole word: preceded by nothing, a blank, "(", "*", "+", "-" or "/", and followed by nothing,
// a blank, ")", "*", "+", "-" or "/"; 0 = not found. Occurrences inside longer names are
// passed over, so that K1 is found in "K10+K1" (a rename must not miss it).
std::size_t FindWholeName(std::string_view name, std::string_view text);

// Replaces every whole-word occurrence of `oldName` by `newName` (see FindWholeName); the
// replaced text is not searched again.
std::string ReplaceWholeName(std::string_view text, std::string_view oldName, std::string_view newName);

}  // namespace zan
