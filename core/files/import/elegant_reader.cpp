/*
 * Reads an elegant lattice text, with the files it includes, into an ImportedLattice whose
 * elements carry MAD-X class names. ReadFile splits the text and sends each statement through
 * Statement to the handler for stores, includes, definitions or assignments; Include calls
 * ReadFile again, so nested files share the same variables, elements and error count. Values are
 * computed as statements are read, because a later statement may redefine a variable. Errors and
 * notes go to the output at once, whereas variables, elements and lines are held back until
 * Finish, which has to run once after the outermost ReadFile.
 */
#include "core/files/import/elegant_reader.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include "core/files/import/line_members.h"
#include "core/files/import/source_statements.h"
#include "core/files/side_files.h"

namespace zan::import {
namespace {

// One row of the class table. Definition compares the whole class name, so each accepted
// abbreviation needs a row of its own.
struct ClassName {
  std::string_view elegant;
  std::string_view madx;
};
// elegant's classes with optics ZAN represents, as the MAD-X class of the same physics.
// RBEN's length is its arc length in elegant.
constexpr ClassName kClasses[] = {
    {"DRIF", "DRIFT"},         {"DRIFT", "DRIFT"},       {"EDRIFT", "DRIFT"},      {"CSRDRIFT", "DRIFT"},
    {"LSCDRIFT", "DRIFT"},     {"SBEN", "SBEND"},        {"SBEND", "SBEND"},       {"CSBEND", "SBEND"},
    {"CSRCSBEND", "SBEND"},    {"KSBEND", "SBEND"},      {"NIBEND", "SBEND"},      {"RBEN", "RBEND"},
    {"RBEND", "RBEND"},        {"QUAD", "QUADRUPOLE"},   {"QUADRUPOLE", "QUADRUPOLE"}, {"KQUAD", "QUADRUPOLE"},
    {"SEXT", "SEXTUPOLE"},     {"SEXTUPOLE", "SEXTUPOLE"}, {"KSEXT", "SEXTUPOLE"}, {"OCTU", "OCTUPOLE"},
    {"OCTUPOLE", "OCTUPOLE"},  {"KOCT", "OCTUPOLE"},     {"MULT", "MULTIPOLE"},    {"MULTIPOLE", "MULTIPOLE"},
    {"HKICK", "HKICKER"},      {"EHKICK", "HKICKER"},    {"HKICKER", "HKICKER"},   {"VKICK", "VKICKER"},
    {"EVKICK", "VKICKER"},     {"VKICKER", "VKICKER"},   {"KICKER", "KICKER"},     {"EKICKER", "KICKER"},
    {"MONI", "MONITOR"},       {"MONITOR", "MONITOR"},   {"HMON", "MONITOR"},      {"VMON", "MONITOR"},
    {"MARK", "MARKER"},        {"MARKER", "MARKER"},     {"RFCA", "RFCAVITY"},     {"SOLE", "SOLENOID"},
    {"SOLENOID", "SOLENOID"},  {"MAXAMP", "MARKER"},     {"RCOL", "RCOLLIMATOR"},  {"ECOL", "ECOLLIMATOR"},
};

// Elements without optics: left out of the lines.
constexpr std::string_view kDiagnostics[] = {"WATCH", "CHARGE", "MALIGN", "SREFFECTS", "WAKE", "TRWAKE",
                                             "ZLONGIT", "ZTRANSVERSE", "HISTOGRAM", "SCRAPER", "CENTER",
                                             "ENERGY", "REMCOR", "PFILTER", "BLOCAL", "ROTATE", "SCATTER"};

// Parameters under another name than the MAD-X attribute they set.
constexpr std::pair<std::string_view, std::string_view> kParameterNames[] = {{"K", "KS"}};

// The outermost file has depth 0 and Include refuses at depth 16, which also ends a file that
// includes itself.
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxErrors = 100;

// Removes one pair of enclosing quotes; a text quoted on one side only, or a single quote
// character, comes back unchanged.
std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

class ElegantReader {
 public:
  explicit ElegantReader(ImportedLattice& out) : out_(out) {}

  void ReadFile(std::string_view text, const std::filesystem::path& path, int depth) {
    const std::string file = path.filename().string();
    const StatementSplit split = SplitElegantStatements(text);
    for (const SourceStatement& s : split.statements) {
      // The count is shared with included files, so once the limit is reached inside one, the
      // including file stops at its next statement too.
      if (errors_ >= kMaxErrors) {
        Error({file, s.line}, "more than " + std::to_string(kMaxErrors) + " errors: reading stopped");
        break;
      }
      place_ = {file, s.line};
      Statement(std::string(split.Text(s)), path, depth);
    }
  }

  // Hands over what was collected, even after errors. The members are moved out, so a second call
  // would not give the same result.
  void Finish() {
    for (const std::string& name : variableOrder_) {
      const Variable& v = variables_.at(name);
      out_.variables.push_back({name, v.value, Kept(v.expr, v.value)});
    }
    for (ImportedElement& e : elements_) {
      // Expressions can be judged only now, when the variables have their final values.
      for (auto& [key, value] : e.attributes) value.expr = Kept(value.expr, value.value);
      out_.elements.push_back(std::move(e));
    }
    for (ImportedLine& line : lines_) {
      // Dropping waits until the end because a line may name a diagnostic element that is defined
      // after it.
      Drop(line.items);
      out_.lines.push_back(std::move(line));
    }
    out_.use = use_;
  }

 private:
  struct Variable {
    double value = 0.0;
    ExprPtr expr;
  };

  // Only errors count towards kMaxErrors; notes are sent to `out_` directly.
  void Error(const SourcePlace& place, std::string text) {
    ++errors_;
    out_.Error(place, std::move(text));
  }

  // Chooses the handler by the form of the statement, and the order of the tests matters. "%"
  // comes first, since a store may hold other characters tested below. RETURN is accepted without
  // effect.
  void Statement(const std::string& text, const std::filesystem::path& path, int depth) {
    if (text.starts_with('%')) {
      Store(Trim(text.substr(1)));
    } else if (text.starts_with("#INCLUDE")) {
      // A colon makes a definition only if no "=" stands before it. For "Q1: QUAD" the search for
      // "=" gives npos, which is greater than any position, so a definition without parameters
      // qualifies too.
      Include(text, path, depth);
    } else if (const size_t colon = text.find(':'); colon != std::string::npos && text.find('=') > colon) {
      Definition(Trim(text.substr(0, colon)), Trim(text.substr(colon + 1)));
    } else if (text.starts_with("USE")) {
      // Both "USE, RING" and "USE, LINE=RING" select RING; a later USE replaces an earlier one.
      const std::vector<std::string> pieces = SplitTopLevel(text);
      if (pieces.size() > 1) use_ = pieces[1].starts_with("LINE=") ? Trim(pieces[1].substr(5)) : pieces[1];
    } else if (text == "RETURN") {
    } else if (const size_t equals = text.find('='); equals != std::string::npos) {
      // "NAME = expression": the infix assignments of ZAN's own elegant export.
      const std::string name = Trim(text.substr(0, equals));
      Define(name, ParseInfix(Trim(text.substr(equals + 1))));
    } else {
      Error(place_, "statement not understood: " + text.substr(0, 80));
    }
  }

  // "% rpn sto NAME" (the store may end an RPN text of several stores; each is kept).
  void Store(const std::string& rpn) {
    // Each round takes the text before the next " STO " as the expression and the following word
    // as the name. "1 2 + STO A A 2 * STO B" first defines A as 3, leaves "A 2 * STO B", and then
    // defines B as 6 from that new A.
    std::string rest = rpn;
    for (;;) {
      const size_t sto = rest.find(" STO ");
      if (sto == std::string::npos) {
        if (!Trim(rest).empty()) Error(place_, "% definition without sto: " + rpn.substr(0, 80));
        return;
      }
      const std::string expression = Trim(rest.substr(0, sto));
      std::string tail = Trim(rest.substr(sto + 5));
      const size_t blank = tail.find(' ');
      const std::string name = tail.substr(0, blank);
      Define(name, ParseRpn(expression));
      rest = blank == std::string::npos ? std::string() : tail.substr(blank + 1);
      if (Trim(rest).empty()) return;
    }
  }

  // Evaluates at once with the variables known so far. When parsing or evaluation fails, an
  // earlier definition of the name stays in force.
  void Define(const std::string& name, const ExprParse& parse) {
    if (!parse.expr) {
      Error(place_, name + ": " + parse.error);
      return;
    }
    const EvalOutcome v = EvaluateExpr(*parse.expr, Resolver());
    if (!v.value) {
      Error(place_, name + ": " + v.error);
      return;
    }
    // Has to come before the assignment, which creates the entry. A redefined variable keeps the
    // place of its first definition.
    if (!variables_.contains(name)) variableOrder_.push_back(name);
    variables_[name] = {*v.value, parse.expr};
  }

  // The returned function looks names up in `variables_` when it is called: during reading it sees
  // the values so far, in Finish the final ones. A variable of the file hides a predefined
  // constant of the same name.
  NameResolver Resolver() const {
    return [this](const std::string& name) -> EvalOutcome {
      if (const auto it = variables_.find(name); it != variables_.end()) return {it->second.value, {}};
      if (const std::optional<double> c = PredefinedConstant(name)) return {*c, {}};
      return {std::nullopt, "undefined variable " + name};
    };
  }

  // elegant evaluates at once; the expression is kept when the variables it reads kept their
  // values to the end of the file.
  ExprPtr Kept(const ExprPtr& expr, double value) const {
    // With A = 1, L = A * 2 is stored as 2. If A later becomes 3, the expression now gives 6, so
    // it is dropped and the value 2 stays. A plain number needs no expression.
    if (!expr || expr->op == ExprNode::Op::kNumber) return nullptr;
    const EvalOutcome now = EvaluateExpr(*expr, Resolver());
    return now.value && *now.value == value ? expr : nullptr;
  }

  void Include(const std::string& text, const std::filesystem::path& path, int depth) {
    const size_t colon = text.find(':');
    std::string name = colon == std::string::npos ? std::string() : Unquoted(Trim(text.substr(colon + 1)));
    if (name.empty() || depth >= kMaxIncludeDepth) {
      Error(place_, name.empty() ? "#include: without a file" : "#include: nested too deeply");
      return;
    }
    // The name is taken relative to the directory of the including file; an absolute path replaces
    // that directory.
    std::filesystem::path target = path.parent_path() / name;
    FileText file = ReadTextFile(target);
    if (file.status == FileStatus::kMissing) {
      // A second attempt with the name in lower case serves file systems that distinguish case.
      // Only a missing file is retried, not one that fails to read.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      target = path.parent_path() / name;
      file = ReadTextFile(target);
    }
    if (file.status != FileStatus::kOk) {
      Error(place_, "#include: " + name + ": no such file");
      return;
    }
    const SourcePlace back = place_;
    ReadFile(file.text, target, depth + 1);
    place_ = back;
  }

  // Sorts a definition into a line, a diagnostic to leave out, or an element. A line or class that
  // is not understood is reported and not stored.
  void Definition(const std::string& name, const std::string& body) {
    std::vector<std::string> pieces = SplitTopLevel(body);
    const std::string cls = pieces.front().substr(0, pieces.front().find('='));
    if (Trim(cls) == "LINE") {
      const std::string list = Trim(body.substr(body.find('=') + 1));
      if (!list.starts_with('(') || !list.ends_with(')')) {
        Error(place_, "line " + name + ": the members must be in parentheses");
        return;
      }
      ImportedLine line{name, {}, place_};
      std::string error;
      if (!ParseLineMembers(list.substr(1, list.size() - 2), line.items, error)) {
        Error(place_, "line " + name + ": " + error);
        return;
      }
      lines_.push_back(std::move(line));
      return;
    }
    if (std::find(std::begin(kDiagnostics), std::end(kDiagnostics), cls) != std::end(kDiagnostics)) {
      // The set remembers the name for Drop and limits the note to one per name, even when the
      // definition is repeated.
      if (left_.insert(name).second) out_.Note(place_, cls + " " + name + " left out: it has no optics");
      return;
    }
    ImportedElement e;
    e.name = name;
    e.place = place_;
    e.rbendArcLength = true;
    for (const ClassName& c : kClasses) {
      if (c.elegant == cls) e.cls = c.madx;
    }
    if (e.cls.empty()) {
      Error(place_, name + ": unknown element class " + cls);
      return;
    }
    double order = 0.0;
    ImportValue knl;
    for (size_t i = 1; i < pieces.size(); ++i) {
      const size_t equals = pieces[i].find('=');
      // Pieces without "=" carry no value and are skipped silently.
      if (equals == std::string::npos) continue;
      std::string key = Trim(pieces[i].substr(0, equals));
      for (const auto& [from, to] : kParameterNames) {
        // K is renamed for solenoids only; in other classes the key stays K.
        if (key == from && e.cls == "SOLENOID") key = to;
      }
      const std::string text = Trim(pieces[i].substr(equals + 1));
      // A quoted value is read as RPN and an unquoted one as infix, so "2 3 *" in quotes and 2*3
      // without them both give 6.
      const ExprParse parse = text.starts_with('"') ? ParseRpn(Unquoted(text)) : ParseInfix(text);
      if (!parse.expr) {
        // Word parameters (file names, modes) are not optics.
        if (!text.starts_with('"')) Error(place_, name + " " + key + ": " + parse.error);
        continue;
      }
      const EvalOutcome v = EvaluateExpr(*parse.expr, Resolver());
      // A parameter that cannot be evaluated is reported and omitted, but the element is still
      // stored, so lines that use it keep their member.
      if (!v.value) {
        Error(place_, name + " " + key + ": " + v.error);
        continue;
      }
      if (key == "ORDER") order = *v.value;
      if (key == "KNL") knl = {*v.value, parse.expr, {}};
      // A key given twice keeps its last value.
      e.attributes[key] = {*v.value, parse.expr, {}};
    }
    if (e.cls == "MULTIPOLE") {
      // elegant's MULT has one order N and KNL = the N-th derivative's integrated strength.
      const int n = std::max(0, static_cast<int>(order));
      ImportValue list;
      // The strength goes to the position of its order, with default entries before it: ORDER 2
      // and KNL 0.5 give a list of three, {0, 0, 0.5}. The list then replaces the single KNL value
      // stored in the loop.
      list.list.assign(static_cast<size_t>(n) + 1, ImportValue{});
      list.list.back() = knl;
      e.attributes["KNL"] = list;
    }
    elements_.push_back(std::move(e));
  }

  void Drop(std::vector<ImportedItem>& items) const {
    // Items without a name are kept, and the recursion then cleans the lists nested inside the
    // remaining items.
    std::erase_if(items, [this](const ImportedItem& item) { return !item.name.empty() && left_.contains(item.name); });
    for (ImportedItem& item : items) Drop(item.items);
  }

  ImportedLattice& out_;
  // Position of the statement being handled, which the handlers use for messages and for the place
  // of elements and lines.
  SourcePlace place_;
  std::unordered_map<std::string, Variable> variables_;
  // Order of first definition, which the unordered map does not keep.
  std::vector<std::string> variableOrder_;
  std::vector<ImportedElement> elements_;
  std::vector<ImportedLine> lines_;
  std::set<std::string> left_;
  std::string use_;
  int errors_ = 0;
};

}  // namespace

void ReadElegant(std::string_view text, const std::filesystem::path& path, ImportedLattice& out) {
  ElegantReader reader(out);
  reader.ReadFile(text, path, 0);
  reader.Finish();
}

}  // namespace zan::import
