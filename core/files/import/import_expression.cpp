/*
 * Turns infix or reverse Polish text into one common tree, then evaluates the tree or writes it
 * back as text for ZAN's evaluator. The infix parser descends from Sum through Product, Unary and
 * Power to Primary, each level binding tighter than the one before, while ParseRpn needs just a
 * stack. Both fold names to upper case, which the exact comparisons in the constant and function
 * tables rely on. Evaluation hands names to the caller's resolver, so predefined constants count
 * only if that resolver looks them up. ZanExpressionText calls the evaluator to fold parts that
 * read no variable.
 */
#include "core/files/import/import_expression.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "core/text/format.h"

namespace zan::import {

ExprPtr NumberNode(double value) {
  auto node = std::make_shared<ExprNode>();
  node->number = value;
  return node;
}

ExprPtr NameNode(std::string name) {
  auto node = std::make_shared<ExprNode>();
  node->op = ExprNode::Op::kName;
  node->name = std::move(name);
  return node;
}

// The argument count is not checked here: kNeg needs one argument and the other operators two,
// because EvaluateExpr and ZanExpressionText index them directly.
ExprPtr OperatorNode(ExprNode::Op op, std::vector<ExprPtr> args) {
  auto node = std::make_shared<ExprNode>();
  node->op = op;
  node->args = std::move(args);
  return node;
}

namespace {

using Op = ExprNode::Op;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.'; }

// Nesting depth of parentheses and operators, and the number of operators of one expression;
// they bound the recursion over the tree on hostile input.
constexpr int kMaxDepth = 200;
// Needed besides the depth limit because a chain such as 1+1+1 deepens the tree to the left
// without raising the parser's depth.
constexpr int kMaxOperators = 5000;

// Reads a decimal number at text[pos]: digits, ".", exponent e/E/d/D with sign.
std::optional<double> ReadNumber(std::string_view text, size_t& pos) {
  // Signs are left to the caller. On return pos stands behind the number, also when the digits
  // turn out to be malformed.
  const size_t start = pos;
  while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == '.')) ++pos;
  // The exponent letter is consumed only if a digit follows, after an optional sign; in "2E" the
  // number ends before the E.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E' || text[pos] == 'd' || text[pos] == 'D')) {
    size_t p = pos + 1;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (p < text.size() && IsDigit(text[p])) {
      while (p < text.size() && IsDigit(text[p])) ++p;
      pos = p;
    }
  }
  std::string digits(text.substr(start, pos - start));
  // from_chars knows only e or E as exponent letter, so 1.5D-3 is rewritten to 1.5e-3 and gives
  // 0.0015.
  for (char& c : digits) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The scan above accepts several points, so "1.2.3" is caught here: from_chars stops at the
  // second point, short of the end. A value out of range, such as 1e999, fails as well.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

class InfixParser {
 public:
  explicit InfixParser(std::string_view text) : text_(text) {}

  ExprParse Parse() {
    ExprPtr e = Sum(0);
    Skip();
    // Sum stops at the first character it cannot use, so text left over means that the whole was
    // not one expression.
    if (error_.empty() && pos_ < text_.size()) {
      Fail(text_[pos_] == ')' ? "unbalanced parentheses" : "unexpected \"" + std::string(1, text_[pos_]) + "\"");
    }
    // After an error the tree may hold placeholder zeros, so it is dropped and only the message is
    // returned.
    if (!error_.empty()) return {nullptr, error_ + " in \"" + std::string(text_) + "\""};
    return {e, {}};
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool Accept(char c) {
    Skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Fail(std::string text) {
    // The first error wins, because unwinding raises others: "(1+" first reports the missing
    // operand, then would report the parenthesis.
    if (error_.empty()) error_ = std::move(text);
  }
  // Counts an operator; false (after the error) when the expression has too many.
  bool Count() {
    // Each loop pass in Sum and Product counts, including the last one, which finds no operator:
    // 1+2 takes four counts.
    if (++operators_ <= kMaxOperators) return true;
    Fail("expression too long");
    return false;
  }

  // Looping instead of recursing makes + and - left associative: 10-3-2 becomes (10-3)-2 = 5.
  // Product does the same for * and /.
  ExprPtr Sum(int depth) {
    ExprPtr left = Product(depth);
    for (;;) {
      if (!error_.empty() || !Count()) return left;
      if (Accept('+')) {
        left = OperatorNode(Op::kAdd, {left, Product(depth)});
      } else if (Accept('-')) {
        left = OperatorNode(Op::kSub, {left, Product(depth)});
      } else {
        return left;
      }
    }
  }

  ExprPtr Product(int depth) {
    ExprPtr left = Unary(depth);
    for (;;) {
      if (!error_.empty() || !Count()) return left;
      Skip();
      if (text_.substr(pos_).starts_with("**")) return left;  // handled as power below
      if (Accept('*')) {
        left = OperatorNode(Op::kMul, {left, Unary(depth)});
      } else if (Accept('/')) {
        left = OperatorNode(Op::kDiv, {left, Unary(depth)});
      } else {
        return left;
      }
    }
  }

  // A sign binds looser than a power, so -2^2 is -(2^2) = -4. Operands at every nesting level pass
  // through here, which makes this one depth check enough for parentheses, calls, signs and
  // exponents.
  ExprPtr Unary(int depth) {
    if (depth > kMaxDepth) {
      Fail("expression nested too deeply");
      // Failing branches return a zero node rather than null, so that callers can go on building
      // nodes until they see the error.
      return NumberNode(0.0);
    }
    if (Accept('-')) return OperatorNode(Op::kNeg, {Unary(depth + 1)});
    if (Accept('+')) return Unary(depth + 1);
    return Power(depth);
  }

  ExprPtr Power(int depth) {
    ExprPtr base = Primary(depth);
    Skip();
    if (!error_.empty()) return base;
    if (Accept('^') || (text_.substr(pos_).starts_with("**") && (pos_ += 2, true))) {
      // Reading the exponent through Unary allows 2^-1 and makes powers right associative: 2^3^2
      // is 2^(3^2) = 512.
      return OperatorNode(Op::kPow, {base, Unary(depth + 1)});
    }
    return base;
  }

  ExprPtr Primary(int depth) {
    Skip();
    if (pos_ >= text_.size()) {
      Fail("missing operand");
      return NumberNode(0.0);
    }
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      ExprPtr inner = Sum(depth + 1);
      if (!Accept(')')) Fail("unbalanced parentheses");
      return inner;
    }
    if (IsDigit(c) || c == '.') {
      const std::optional<double> value = ReadNumber(text_, pos_);
      if (!value) Fail("bad number");
      return NumberNode(value.value_or(0.0));
    }
    if (IsLetter(c) || c == '_') {
      std::string name;
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) name += Upper(text_[pos_++]);
      // Must be tested before the name ends, or the "-" of Q1->K1 would be taken as a subtraction.
      // The result is a single name node holding both parts.
      if (text_.substr(pos_).starts_with("->")) {
        pos_ += 2;
        name += "->";
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) name += Upper(text_[pos_++]);
        return NameNode(std::move(name));
      }
      if (Accept('(')) {
        auto call = std::make_shared<ExprNode>();
        call->op = Op::kCall;
        call->name = std::move(name);
        // An empty argument list parses. Function names and argument counts are checked only in
        // EvaluateExpr, so an unknown function is no parse error.
        if (!Accept(')')) {
          do {
            call->args.push_back(Sum(depth + 1));
          } while (error_.empty() && Accept(','));
          if (!Accept(')')) Fail("unbalanced parentheses");
        }
        return call;
      }
      return NameNode(std::move(name));
    }
    Fail("unexpected \"" + std::string(1, c) + "\"");
    return NumberNode(0.0);
  }

  std::string_view text_;
  size_t pos_ = 0;
  int operators_ = 0;
  std::string error_;
};

struct Constant {
  std::string_view name;
  double value;
};
// Physical constants as the codes predefine them (CODATA 2018; masses in GeV).
constexpr double kElectronMass = 0.51099895000e-3;
constexpr double kProtonMass = 0.93827208816;
constexpr double kClassicalElectronRadius = 2.8179403262e-15;
// DEGRAD is degrees per radian, about 57.3, and RADDEG its inverse. PRAD scales the electron
// radius by the mass ratio, since the classical radius goes as one over the mass.
constexpr Constant kConstants[] = {
    {"PI", std::numbers::pi},
    {"TWOPI", 2.0 * std::numbers::pi},
    {"DEGRAD", 180.0 / std::numbers::pi},
    {"RADDEG", std::numbers::pi / 180.0},
    {"E", std::numbers::e},
    {"CLIGHT", 299792458.0},
    {"C_MKS", 299792458.0},
    {"EMASS", kElectronMass},
    {"PMASS", kProtonMass},
    {"NMASS", 0.93956542052},
    {"MUMASS", 0.1056583755},
    {"QELECT", 1.602176634e-19},
    {"HBAR", 6.582119569e-25},
    {"ERAD", kClassicalElectronRadius},
    {"PRAD", kClassicalElectronRadius * kElectronMass / kProtonMass},
    {"AMU0", 4e-7 * std::numbers::pi},
};

struct Function {
  std::string_view name;
  double (*f)(double);
};
// The lambdas select the double overloads and convert to plain function pointers. FRAC keeps the
// sign, so -1.25 gives -0.25, and SINC takes its limit 1 at zero, where the quotient would be NaN.
constexpr Function kFunctions[] = {
    {"SQRT", [](double x) { return std::sqrt(x); }},   {"EXP", [](double x) { return std::exp(x); }},
    {"LOG", [](double x) { return std::log(x); }},     {"LN", [](double x) { return std::log(x); }},
    {"LOG10", [](double x) { return std::log10(x); }}, {"SIN", [](double x) { return std::sin(x); }},
    {"COS", [](double x) { return std::cos(x); }},     {"TAN", [](double x) { return std::tan(x); }},
    {"ASIN", [](double x) { return std::asin(x); }},   {"ACOS", [](double x) { return std::acos(x); }},
    {"ATAN", [](double x) { return std::atan(x); }},   {"SINH", [](double x) { return std::sinh(x); }},
    {"COSH", [](double x) { return std::cosh(x); }},   {"TANH", [](double x) { return std::tanh(x); }},
    {"ABS", [](double x) { return std::abs(x); }},     {"FLOOR", [](double x) { return std::floor(x); }},
    {"CEIL", [](double x) { return std::ceil(x); }},   {"ROUND", [](double x) { return std::round(x); }},
    {"ERF", [](double x) { return std::erf(x); }},     {"ERFC", [](double x) { return std::erfc(x); }},
    {"FRAC", [](double x) { return x - std::trunc(x); }},
    {"SINC", [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }},
    {"CHS", [](double x) { return -x; }},
};

const Function* FindFunction(std::string_view name) {
  for (const Function& f : kFunctions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

EvalOutcome Fail(std::string text) { return {std::nullopt, std::move(text)}; }

}  // namespace

ExprParse ParseInfix(std::string_view text) { return InfixParser(text).Parse(); }

// Operands wait on the stack and an operator replaces its two by one node: "a b - 2 *" becomes
// (A-B)*2.
ExprParse ParseRpn(std::string_view text) {
  std::vector<ExprPtr> stack;
  size_t pos = 0;
  auto fail = [&](const std::string& why) { return ExprParse{nullptr, why + " in \"" + std::string(text) + "\""}; };
  int words = 0;
  while (pos < text.size()) {
    // Every pass counts, blanks included, so "1 2 +" takes five. This also bounds the depth of the
    // tree.
    if (++words > kMaxOperators) return fail("expression too long");
    if (text[pos] == ' ' || text[pos] == '\t') {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string_view word = text.substr(pos, end - pos);
    pos = end;
    size_t at = 0;
    // A sign belongs to a number only if a digit or point follows directly: "-3" is a number, "-"
    // alone the operator.
    const bool numeric = IsDigit(word[0]) || (word.size() > 1 && (word[0] == '.' || word[0] == '-' || word[0] == '+') &&
                                               (IsDigit(word[1]) || word[1] == '.'));
    if (numeric) {
      std::string_view digits = word;
      double sign = 1.0;
      if (digits[0] == '-' || digits[0] == '+') {
        sign = digits[0] == '-' ? -1.0 : 1.0;
        digits.remove_prefix(1);
      }
      const std::optional<double> value = ReadNumber(digits, at);
      // The word must be used up entirely, so "3m" is refused instead of being read as 3.
      if (!value || at != digits.size()) return fail("bad number \"" + std::string(word) + "\"");
      stack.push_back(NumberNode(sign * *value));
      continue;
    }
    static constexpr std::pair<std::string_view, Op> kBinary[] = {
        {"+", Op::kAdd}, {"-", Op::kSub}, {"*", Op::kMul}, {"/", Op::kDiv}, {"pow", Op::kPow}};
    bool done = false;
    for (const auto& [token, op] : kBinary) {
      if (word != token) continue;
      if (stack.size() < 2) return fail("operator " + std::string(word) + " without two operands");
      // The right operand was pushed last and comes off first; "7 2 -" must give 7-2 = 5, not -5.
      ExprPtr b = stack.back();
      stack.pop_back();
      ExprPtr a = stack.back();
      stack.back() = OperatorNode(op, {a, b});
      done = true;
    }
    if (done) continue;
    std::string name;
    for (const char c : word) name += Upper(c);
    // Functions are looked up before names, so a variable called like an entry of kFunctions
    // cannot be read in this notation.
    if (FindFunction(name)) {
      if (stack.empty()) return fail("function " + std::string(word) + " without operand");
      auto call = std::make_shared<ExprNode>();
      call->op = Op::kCall;
      call->name = name;
      call->args = {stack.back()};
      stack.back() = call;
      continue;
    }
    if (!IsLetter(word[0]) && word[0] != '_') return fail("unexpected \"" + std::string(word) + "\"");
    stack.push_back(NameNode(std::move(name)));
  }
  // Exactly one node must remain: "1 2" leaves two operands, and blank text leaves none.
  if (stack.size() != 1) return fail(stack.empty() ? "empty expression" : "operands left over");
  return {stack.front(), {}};
}

std::optional<double> PredefinedConstant(std::string_view name) {
  for (const Constant& c : kConstants) {
    if (c.name == name) return c.value;
  }
  return std::nullopt;
}

// Evaluates depth first and passes the first failure up unchanged. Results of calls and operators
// are checked to be finite; what the resolver returns is passed on as it is.
EvalOutcome EvaluateExpr(const ExprNode& expr, const NameResolver& resolve) {
  switch (expr.op) {
    case Op::kNumber: return {expr.number, {}};
    case Op::kName: return resolve(expr.name);
    case Op::kCall: {
      std::vector<double> args;
      for (const ExprPtr& a : expr.args) {
        EvalOutcome v = EvaluateExpr(*a, resolve);
        if (!v.value) return v;
        args.push_back(*v.value);
      }
      double result = 0.0;
      if (const Function* f = FindFunction(expr.name); f && args.size() == 1) {
        result = f->f(args[0]);
      } else if (expr.name == "ATAN2" && args.size() == 2) {
        result = std::atan2(args[0], args[1]);
      } else if ((expr.name == "MAX" || expr.name == "MIN") && !args.empty()) {
        result = args[0];
        for (double a : args) result = expr.name == "MAX" ? std::max(result, a) : std::min(result, a);
      } else {
        return Fail("unknown function " + expr.name + " with " + std::to_string(args.size()) + " argument(s)");
      }
      // Catches NaN and infinity together, such as SQRT(-1) and LOG(0).
      if (!std::isfinite(result)) return Fail(expr.name + " of a value outside its domain");
      return {result, {}};
    }
    default: break;
  }
  std::vector<double> v;
  for (const ExprPtr& a : expr.args) {
    EvalOutcome r = EvaluateExpr(*a, resolve);
    if (!r.value) return r;
    v.push_back(*r.value);
  }
  double result = 0.0;
  switch (expr.op) {
    case Op::kNeg: result = -v[0]; break;
    case Op::kAdd: result = v[0] + v[1]; break;
    case Op::kSub: result = v[0] - v[1]; break;
    case Op::kMul: result = v[0] * v[1]; break;
    case Op::kDiv:
      // Tested beforehand to give a clearer message than the general check below, which would
      // otherwise catch the infinity or NaN.
      if (v[1] == 0.0) return Fail("division by zero");
      result = v[0] / v[1];
      break;
    case Op::kPow: result = std::pow(v[0], v[1]); break;
    default: break;
  }
  if (!std::isfinite(result)) return Fail("result beyond the range of numbers");
  return {result, {}};
}

bool ReadsVariables(const ExprNode& expr, const std::function<bool(const std::string&)>& isVariable) {
  if (expr.op == Op::kName) return isVariable(expr.name);
  for (const ExprPtr& a : expr.args) {
    if (ReadsVariables(*a, isVariable)) return true;
  }
  return false;
}

namespace {

// ZAN's evaluator reads a sign only directly before a number or a name; every operand that is
// not a plain positive number or name is therefore written in parentheses.
std::string Operand(const std::string& text) {
  // The search also finds the sign inside an exponent, so 1E-05 is put in parentheses just like -3
  // or A+B.
  const bool plain = !text.empty() && text.find_first_of("+-*/()") == std::string::npos;
  return plain ? text : "(" + text + ")";
}

}  // namespace

std::optional<std::string> ZanExpressionText(const ExprNode& expr, const NameResolver& resolve,
                                             const std::function<std::string(const std::string&)>& zanName) {
  const auto isAttribute = [](const std::string& name) { return name.find("->") != std::string::npos; };
  if (ReadsVariables(expr, isAttribute)) return std::nullopt;  // element attributes are not variables in ZAN
  // Constant parts are folded before the operator is looked at, so that calls and powers of
  // constants survive: 2*(A+3^2) becomes 2*(A+9). A name for which zanName gives nothing is folded
  // to its value too.
  if (!ReadsVariables(expr, [&](const std::string& name) { return !zanName(name).empty(); })) {
    const EvalOutcome v = EvaluateExpr(expr, resolve);
    if (!v.value) return std::nullopt;
    std::string text = FormatShortest(*v.value);
    for (char& c : text) c = Upper(c);
    return text;
  }
  if (expr.op == Op::kName) return zanName(expr.name);
  // A call or power that gets here still reads a variable. Refusing it makes the whole expression
  // fail, as each caller passes the empty result up.
  if (expr.op == Op::kCall || expr.op == Op::kPow) return std::nullopt;
  std::vector<std::string> parts;
  for (const ExprPtr& a : expr.args) {
    std::optional<std::string> part = ZanExpressionText(*a, resolve, zanName);
    if (!part) return std::nullopt;
    parts.push_back(Operand(*part));
  }
  switch (expr.op) {
    // Written as a subtraction because a sign may not stand before a parenthesis: -(A+B) becomes
    // 0-(A+B).
    case Op::kNeg: return "0-" + parts[0];
    case Op::kAdd: return parts[0] + "+" + parts[1];
    case Op::kSub: return parts[0] + "-" + parts[1];
    case Op::kMul: return parts[0] + "*" + parts[1];
    case Op::kDiv: return parts[0] + "/" + parts[1];
    default: return std::nullopt;
  }
}

}  // namespace zan::import
