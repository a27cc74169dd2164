#include "core/expressions/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace zan {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Whether a syntactically valid number lies below 1 in magnitude, from the position of its
// first significant digit and its exponent. Used only to tell an underflow from an overflow
// when the conversion reports the value out of range.
bool IsBelowOne(std::string_view mantissa, std::string_view exponent) {
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;  // zero
  // Decimal exponent of the first significant digit.
  long long decimalExponent = first < point ? static_cast<long long>(point - first) - 1
                                            : -static_cast<long long>(first - point);
  long long e = 0;
  for (const char c : exponent) {
    if (IsDigit(c)) e = std::min(e * 10 + (c - '0'), 1000000LL);  // saturates far beyond the double range
  }
  decimalExponent += (!exponent.empty() && exponent[0] == '-') ? -e : e;
  return decimalExponent < 0;
}

}  // namespace

std::optional<double> ParsePlainNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  auto skipDigits = [&] {
    const std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - from;
  };
  std::size_t digits = skipDigits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += skipDigits();
  }
  if (digits == 0) return std::nullopt;
  const std::size_t mantissaEnd = i;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skipDigits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  // from_chars takes a leading minus but no plus; the sign is applied here.
  double value = 0.0;
  const char* first = text.data() + mantissaStart;
  const char* last = text.data() + text.size();
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view mantissa = text.substr(mantissaStart, mantissaEnd - mantissaStart);
    const std::string_view exponent = text.substr(std::min(mantissaEnd + 1, text.size()));
    if (!IsBelowOne(mantissa, exponent)) return std::nullopt;
    value = 0.0;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

namespace {

// One top-level evaluation, shared by the nested evaluations of the variables it reads.
// Within one call no variable changes, so the outcome of a variable's expression is kept and
// reused: a variable referenced many times (or through a chain of doubling definitions) is
// evaluated once, with the same value and used flags as evaluating it again would give.
struct Outcome {
  double value = 0.0;
  bool failed = false;
  bool arithmetic = false;  // failed by a division by zero or an overflow, not by syntax
  std::string error;
};

struct Run {
  std::vector<Variable>& variables;
  std::vector<std::size_t> active;  // variables whose expressions are being evaluated
  std::unordered_map<std::size_t, Outcome> done;
  int depth = 0;
  bool fatal = false;               // a cycle or too deep nesting: the whole call fails
  std::string fatalError;
};

Outcome EvaluateText(Run& run, std::string_view text);

// Recursive descent over the characters of one text. Values are computed while parsing (the
// order of operations and the rounding to double are those of a tree walk). A syntax error
// ends the parse at once; an arithmetic failure is remembered and reported only when the
// whole text parsed, so that a syntax error takes precedence as in a parse-then-evaluate run.
class Parser {
 public:
  Parser(Run& run, std::string_view text) : run_(run), text_(text) {}

  // expression := term { ("+" | "-") term }
  std::optional<double> Expression() {
    std::optional<double> left = Term();
    while (left && pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      const char op = text_[pos_++];
      const std::optional<double> right = Term();
      if (!right) return std::nullopt;
      left = Arithmetic(op, *left, *right);
    }
    return left;
  }

  const std::string& SyntaxError() const { return error_; }
  const std::string& ArithmeticError() const { return arithmeticError_; }

 private:
  // term := factor { ("*" | "/") factor }
  std::optional<double> Term() {
    std::optional<double> left = Factor();
    while (left && pos_ < text_.size() && (text_[pos_] == '*' || text_[pos_] == '/')) {
      const char op = text_[pos_++];
      const std::optional<double> right = Factor();
      if (!right) return std::nullopt;
      left = Arithmetic(op, *left, *right);
    }
    return left;
  }

  std::optional<double> Factor() {
    if (pos_ < text_.size() && text_[pos_] == '(') {
      ++pos_;
      if (!Enter()) return std::nullopt;
      const std::optional<double> inner = Expression();
      --run_.depth;
      if (!inner) return std::nullopt;
      // An unclosed parenthesis fails without a message.
      if (pos_ >= text_.size() || text_[pos_] != ')') return std::nullopt;
      ++pos_;
      return inner;
    }
    bool negate = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negate = text_[pos_] == '-';
      ++pos_;
    }
    std::optional<double> operand;
    if (pos_ < text_.size() && (text_[pos_] == '.' || IsDigit(text_[pos_]))) {
      operand = Number();
    } else if (pos_ < text_.size() && IsUpperLetter(text_[pos_])) {
      operand = Name();
    } else if (pos_ >= text_.size()) {
      error_ += "line incomplete.";
    } else {
      const char c = text_[pos_];
      error_ += "invalid character \"" + std::string(1, c) + "\" (#" +
                std::to_string(static_cast<unsigned char>(c)) + ").";
    }
    if (operand && negate) *operand = -*operand;
    return operand;
  }

  std::optional<double> Number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'E' || IsDigit(text_[pos_]))) {
      const bool exponent = text_[pos_] == 'E';
      ++pos_;
      if (exponent && pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    }
    const std::string_view collected = text_.substr(start, pos_ - start);
    const std::optional<double> value = ParsePlainNumber(collected);
    if (!value) error_ += "invalid numeric format: \"" + std::string(collected) + "\".";
    return value;
  }

  std::optional<double> Name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (IsUpperLetter(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < run_.variables.size(); ++i) {
      if (EqualIgnoringCase(run_.variables[i].name, name)) found = i;  // the last match wins
    }
    if (!found) {
      error_ += "variable \"" + std::string(name) + "\" does not exist.";
      return std::nullopt;
    }
    Variable& variable = run_.variables[*found];
    variable.used = true;
    if (variable.expression.empty()) return variable.value;

    const Outcome outcome = VariableOutcome(*found);
    if (run_.fatal) return std::nullopt;
    if (outcome.failed) {
      // A syntax error inside a variable's expression reads as 0 without failing this text;
      // an arithmetic failure there fails this text as well (no silent infinity or zero).
      if (outcome.arithmetic && arithmeticError_.empty()) arithmeticError_ = outcome.error;
      return 0.0;
    }
    return outcome.value;
  }

  Outcome VariableOutcome(std::size_t index) {
    if (const auto it = run_.done.find(index); it != run_.done.end()) return it->second;
    if (std::find(run_.active.begin(), run_.active.end(), index) != run_.active.end()) {
      Fail("cyclic reference to variable \"" + run_.variables[index].name + "\".");
      return {};
    }
    if (!Enter()) return {};
    run_.active.push_back(index);
    // The expression is copied: evaluating it sets used flags in the same table.
    const std::string expression = run_.variables[index].expression;
    Outcome outcome = EvaluateText(run_, expression);
    run_.active.pop_back();
    --run_.depth;
    if (!run_.fatal) run_.done.emplace(index, outcome);
    return outcome;
  }

  // One more level of parentheses or variable nesting; false (and the call fails) beyond the limit.
  bool Enter() {
    if (++run_.depth > kMaxExpressionDepth) {
      --run_.depth;
      Fail("expression nested too deeply (more than " + std::to_string(kMaxExpressionDepth) + " levels).");
      return false;
    }
    return true;
  }

  void Fail(std::string message) {
    if (!run_.fatal) {
      run_.fatal = true;
      run_.fatalError = std::move(message);
    }
  }

  double Arithmetic(char op, double left, double right) {
    double result = 0.0;
    switch (op) {
      case '+': result = left + right; break;
      case '-': result = left - right; break;
      case '*': result = left * right; break;
      default:
        if (right == 0.0) {
          if (arithmeticError_.empty()) arithmeticError_ = "division by zero.";
          return 0.0;
        }
        result = left / right;
    }
    if (!std::isfinite(result) && arithmeticError_.empty()) arithmeticError_ = "result out of range.";
    return result;
  }

  Run& run_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::string arithmeticError_;
};

Outcome EvaluateText(Run& run, std::string_view text) {
  Parser parser(run, text);
  const std::optional<double> value = parser.Expression();
  Outcome outcome;
  if (run.fatal) {
    outcome.failed = true;
    outcome.error = run.fatalError;
  } else if (!value) {
    outcome.failed = true;
    outcome.error = parser.SyntaxError();
  } else if (!parser.ArithmeticError().empty()) {
    outcome.failed = true;
    outcome.arithmetic = true;
    outcome.error = parser.ArithmeticError();
  } else {
    outcome.value = *value;
  }
  return outcome;
}

}  // namespace

EvalResult ExpressionEvaluator::Evaluate(std::string_view text) {
  Run run{variables_, {}, {}, 0, false, {}};
  const Outcome outcome = EvaluateText(run, text);
  error_ = outcome.error;
  if (outcome.failed) return {0.0, true};
  return {outcome.value, false};
}

namespace {

bool OpensWord(char c) { return c == ' ' || c == '(' || c == '*' || c == '+' || c == '-' || c == '/'; }
bool ClosesWord(char c) { return c == ' ' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/'; }

}  // namespace

std::size_t FindWholeName(std::string_view name, std::string_view text) {
  if (name.empty()) return 0;
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    const bool opens = at == 0 || OpensWord(text[at - 1]);
    const bool closes = after == text.size() || ClosesWord(text[after]);
    if (opens && closes) return at + 1;
  }
  return 0;
}

std::string ReplaceWholeName(std::string_view text, std::string_view oldName, std::string_view newName) {
  std::string result;
  std::string_view rest = text;
  for (std::size_t position = FindWholeName(oldName, rest); position != 0;
       position = FindWholeName(oldName, rest)) {
    result.append(rest.substr(0, position - 1));
    result.append(newName);
    rest.remove_prefix(position - 1 + oldName.size());
  }
  result.append(rest);
  return result;
}

}  // namespace zan
