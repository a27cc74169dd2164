#include "core/files/import/madx_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/files/import/line_members.h"
#include "core/files/import/source_statements.h"
#include "core/files/side_files.h"
#include "core/text/format.h"

namespace zan::import {
namespace {

// Classes of MAD-X that a definition may name directly.
constexpr std::string_view kBaseClasses[] = {
    "DRIFT", "SBEND", "RBEND", "QUADRUPOLE", "SEXTUPOLE", "OCTUPOLE", "MULTIPOLE", "HKICKER", "VKICKER",
    "KICKER", "TKICKER", "MONITOR", "HMONITOR", "VMONITOR", "INSTRUMENT", "MARKER", "PLACEHOLDER", "RFCAVITY",
    "SOLENOID", "COLLIMATOR", "RCOLLIMATOR", "ECOLLIMATOR", "ELSEPARATOR", "CRABCAVITY", "RFMULTIPOLE",
    "BEAMBEAM", "MATRIX", "SROTATION", "XROTATION", "YROTATION", "CHANGEREF", "TRANSLATION", "DIPEDGE",
    "NLLENS", "WIRE", "TWCAVITY"};

// Attributes whose values are words, not expressions.
constexpr std::string_view kWordAttributes[] = {"APERTYPE", "TYPE", "FROM", "REFPOS", "COMMENTS", "PARTICLE",
                                                "SEQUENCE", "FILE", "REFER", "PERIOD", "MECH_SEP_TYPE"};

constexpr int kMaxCallDepth = 16;
constexpr int kMaxErrors = 100;  // then reading stops: the file is not MAD-X input
// Deferred definitions through others, evaluated recursively: far beyond real lattices, well
// within the stack.
constexpr size_t kMaxDefinitionChain = 1000;
// Gaps between elements of a sequence smaller than this are rounding, not drifts [m].
constexpr double kPositionTolerance = 1e-9;

// The class's name in kBaseClasses (so that it outlives the statement), or empty.
std::string_view BaseClass(std::string_view word) {
  for (const std::string_view name : kBaseClasses) {
    if (name.size() == word.size() && name[0] == word[0] && name == word) return name;  // few reach the comparison
  }
  return {};
}
bool IsWordAttribute(std::string_view key) {
  return std::find(std::begin(kWordAttributes), std::end(kWordAttributes), key) != std::end(kWordAttributes);
}
// Maps by name that are searched with views of the statement text, without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameText(std::string_view s) {
  if (s.empty() || !(IsLetter(s[0]) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '$';
  });
}
std::string Unquoted(std::string_view text) {
  text = TrimView(text);
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

// The value of a text that is nothing but an unsigned decimal number ("12.3450", "1e-3"), as the
// expression parser reads it; nothing for anything else. Sequences place thousands of elements
// at such positions.
std::optional<double> PlainNumber(std::string_view text) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A value as written: an expression (immediate or deferred), or a list of them, or a word.
struct Def {
  ExprPtr expr;
  bool deferred = false;
  double value = 0.0;  // immediate: the value when the statement was read
  std::vector<Def> list;
  bool isList = false;
  std::string word;
  SourcePlace place;
};

using Attributes = std::map<std::string, Def, std::less<>>;

// Where a statement stands, as held for each of thousands of elements: the file's name is kept
// once by the reader.
struct Where {
  const std::string* file = nullptr;
  int line = 0;
  SourcePlace Place() const { return {file ? *file : std::string(), line}; }
};

// An element definition. Its attributes are shared with the element it was derived from until
// either changes one (copy on write): an instance "QF.1: QF, AT=...;" costs no copy, and its
// sameness with its class is seen at once.
struct ElementEntry;
using ElementNode = std::pair<const std::string, ElementEntry>;
struct ElementEntry {
  std::string_view cls;  // one of kBaseClasses
  const ElementNode* parent = nullptr;  // the user element it was derived from
  // The element whose definition it shares (set at the end of the file): an instance that
  // changes nothing of its class is not an element of its own.
  const ElementNode* root = nullptr;
  // Set for every entry of the element table; changed only through ChangeAttributes.
  std::shared_ptr<Attributes> attributes;
  Where where;
  bool rbendArcLength = false;

  Attributes& ChangeAttributes() {
    if (!attributes) {
      attributes = std::make_shared<Attributes>();
    } else if (attributes.use_count() != 1) {
      attributes = std::make_shared<Attributes>(*attributes);
    }
    return *attributes;
  }
};

// An element placed in a sequence: AT is a number, or an expression evaluated at the end.
struct Placement {
  std::string name;
  const ElementNode* element = nullptr;  // none for a sequence placed in a sequence
  double at = 0.0;
  ExprPtr atExpr;
  std::string from;
  Where where;
};

struct SequenceEntry {
  std::string name;
  Def length;
  int refer = 0;  // 0 centre, 1 entry, 2 exit
  std::vector<Placement> placements;
  SourcePlace place;
};

// One attribute "KEY=value", "KEY:=value", "KEY" (true) or "-KEY" (false); views into the
// statement.
struct Attribute {
  std::string_view key;
  std::string_view value;
  bool deferred = false;
  bool flag = false;
};

std::optional<Attribute> SplitAttribute(std::string_view piece) {
  Attribute a;
  size_t eq = piece.find('=');
  if (eq == std::string_view::npos) {
    a.flag = true;
    a.key = TrimView(piece);
    a.value = "1";
    if (a.key.starts_with('-')) {
      a.key = TrimView(a.key.substr(1));
      a.value = "0";
    }
    return IsNameText(a.key) ? std::optional(a) : std::nullopt;
  }
  size_t keyEnd = eq;
  if (eq > 0 && piece[eq - 1] == ':') {
    a.deferred = true;
    keyEnd = eq - 1;
  }
  a.key = TrimView(piece.substr(0, keyEnd));
  a.value = TrimView(piece.substr(eq + 1));
  if (!IsNameText(a.key) || a.value.empty()) return std::nullopt;
  return a;
}

class MadxReader {
 public:
  explicit MadxReader(ImportedLattice& out) : out_(out) {}

  void ReadFile(std::string_view text, const std::filesystem::path& path, int depth) {
    const std::string& file = files_.emplace_back(path.filename().string());
    const StatementSplit split = SplitMadxStatements(text);
    if (!split.error.empty()) {
      Error({file, split.errorLine}, split.error);
      return;
    }
    place_.file = file;
    // Most statements of a large file define an element: the table grows once.
    elements_.reserve(elements_.size() + split.statements.size());
    for (size_t i = 0; i < split.statements.size(); ++i) {
      const SourceStatement& s = split.statements[i];
      if (stopped_ || errors_ >= kMaxErrors) break;
      place_.line = s.line;
      where_ = {&file, s.line};
      statementsLeft_ = split.statements.size() - i;
      if (!Statement(split.Text(s), path, depth)) break;  // RETURN
    }
    if (errors_ >= kMaxErrors && !tooMany_) {
      tooMany_ = true;
      Error({file, 0}, "more than " + std::to_string(kMaxErrors) + " errors: reading stopped");
    }
  }

  void Finish() {
    if (sequence_ >= 0) Error(sequences_[static_cast<size_t>(sequence_)].place, "sequence without ENDSEQUENCE");
    for (const std::string& name : variableOrder_) {
      if (errors_ >= kMaxErrors) return;  // the import fails: the rest would only repeat it
      const Def& def = variables_.at(name);
      const EvalOutcome v = FinalValue(def, name);
      if (!v.value) {
        Error(def.place, v.error);
        continue;
      }
      out_.variables.push_back({name, *v.value, Kept(def, *v.value)});
    }
    out_.elements.reserve(out_.elements.size() + elementOrder_.size());
    for (ElementNode* node : elementOrder_) {
      if (errors_ >= kMaxErrors) return;
      node->second.root = SharedRoot(node->second);
      if (node->second.root) {
        ++out_.sharedInstances;  // its definition is the root's, already made
        ++sharers_[node->second.root];
      } else {
        out_.elements.push_back(FinalElement(*node));
      }
    }
    CountFailures();
    for (auto& [name, line] : lines_) ToSharedNames(line.items);  // the sequences name them already
    Sequences();
    for (const std::string& name : lineOrder_) {
      if (const auto it = lines_.find(name); it != lines_.end()) out_.lines.push_back(std::move(it->second));
    }
    out_.use = use_;
    if (energy_) out_.energy = energy_;
  }

 private:
  void Error(const SourcePlace& place, std::string text) {
    ++errors_;
    out_.Error(place, std::move(text));
  }
  void Note(std::string text) { out_.Note(place_, std::move(text)); }

  // ----- statements -------------------------------------------------------------------------

  // Returns false after RETURN (the rest of the file is not read).
  bool Statement(std::string_view text, const std::filesystem::path& path, int depth) {
    for (bool stripped = true; stripped;) {
      stripped = false;
      for (std::string_view q : {"CONST ", "REAL ", "INT ", "SHARED "}) {
        if (text.starts_with(q)) {
          text = TrimView(text.substr(q.size()));
          stripped = true;
        }
      }
    }
    const size_t mark = text.find_first_of(":=,");
    if (mark != std::string_view::npos && (text[mark] == '=' || (text[mark] == ':' && mark + 1 < text.size() && text[mark + 1] == '='))) {
      Assignment(text, mark);
      return true;
    }
    if (mark != std::string_view::npos && text[mark] == ':') {
      Definition(TrimView(text.substr(0, mark)), TrimView(text.substr(mark + 1)));
      return true;
    }
    return Command(text, path, depth);
  }

  ExprPtr Parse(std::string_view text) {
    ExprParse p = ParseInfix(text);
    if (!p.expr) Error(place_, p.error);
    return p.expr;
  }

  // What a value is called in messages: "KEY", or "OWNER KEY" ("QF K1", "BEAM ENERGY").
  static std::string ValueName(std::string_view owner, std::string_view key) {
    return owner.empty() ? std::string(key) : std::string(owner) + " " + std::string(key);
  }

  // A value now: immediate expressions are evaluated at once, deferred ones at the end.
  // `owner` and `key` name it in messages.
  std::optional<Def> ReadDef(std::string_view owner, std::string_view key, std::string_view value, bool deferred) {
    Def def;
    def.place = place_;
    def.deferred = deferred;
    if (value.starts_with('{')) {
      if (!value.ends_with('}')) {
        Error(place_, "unbalanced braces in " + ValueName(owner, key) + " = " + std::string(value));
        return std::nullopt;
      }
      def.isList = true;
      for (const std::string_view piece : SplitTopLevelViews(value.substr(1, value.size() - 2))) {
        if (piece.empty()) continue;
        std::optional<Def> item = ReadDef(owner, key, piece, deferred);
        if (!item) return std::nullopt;
        def.list.push_back(std::move(*item));
      }
      return def;
    }
    if (value == "TRUE" || value == "FALSE") {
      def.expr = NumberNode(value == "TRUE" ? 1.0 : 0.0);
      def.value = value == "TRUE" ? 1.0 : 0.0;
      def.deferred = false;
      return def;
    }
    def.expr = Parse(value);
    if (!def.expr) return std::nullopt;
    if (!deferred) {
      std::unordered_set<std::string> visiting;
      const EvalOutcome v = EvaluateExpr(*def.expr, Resolver(visiting, false));
      if (!v.value) {
        Error(place_, ValueName(owner, key) + " = " + std::string(value) + ": " + v.error);
        return std::nullopt;
      }
      def.value = *v.value;
    }
    return def;
  }

  void Assignment(std::string_view text, size_t mark) {
    const bool deferred = text[mark] == ':';
    const std::string_view target = TrimView(text.substr(0, mark));
    const std::string_view value = TrimView(text.substr(mark + (deferred ? 2 : 1)));
    if (const size_t arrow = target.find("->"); arrow != std::string_view::npos) {
      const std::string_view element = TrimView(target.substr(0, arrow)), key = TrimView(target.substr(arrow + 2));
      const auto it = elements_.find(element);
      if (it == elements_.end()) {
        Error(place_, "attribute change of " + std::string(element) + ", which is not defined");
        return;
      }
      if (std::optional<Def> def = ReadDef({}, target, value, deferred)) {
        it->second.ChangeAttributes().insert_or_assign(std::string(key), std::move(*def));
      }
      return;
    }
    if (!IsNameText(target)) {
      Error(place_, "statement not understood: " + std::string(text.substr(0, 80)));
      return;
    }
    std::optional<Def> def = ReadDef({}, target, value, deferred);
    if (!def) return;
    const auto [it, added] = variables_.try_emplace(std::string(target));
    if (added) variableOrder_.push_back(it->first);
    it->second = std::move(*def);
  }

  void Definition(std::string_view label, std::string_view body) {
    std::vector<std::string_view>& pieces = definitionPieces_;  // nothing below defines elements
    SplitTopLevelViews(body, pieces);
    const std::string_view head = pieces.front();
    if (!IsNameText(label)) {
      Error(place_, "invalid name \"" + std::string(label.substr(0, 40)) + "\"");
      return;
    }
    if (head.starts_with("LINE") && TrimView(head.substr(4)).starts_with('=')) {
      Line(label, TrimView(TrimView(head.substr(4)).substr(1)));
      return;
    }
    if (head == "SEQUENCE") {
      BeginSequence(label, pieces);
      return;
    }
    if (!IsNameText(head)) {
      Error(place_, std::string(label) + ": class \"" + std::string(head.substr(0, 40)) + "\" not understood");
      return;
    }
    ElementEntry entry;
    entry.where = where_;
    if (const std::string_view base = BaseClass(head); !base.empty()) {
      entry.cls = base;
      entry.attributes = std::make_shared<Attributes>();
      entry.rbendArcLength = !rbarc_;
    } else if (const auto parent = elements_.find(head); parent != elements_.end()) {
      entry.cls = parent->second.cls;
      entry.parent = &*parent;
      entry.attributes = parent->second.attributes;
      entry.rbendArcLength = parent->second.rbendArcLength;
    } else {
      Error(place_, std::string(label) + ": unknown element class " + std::string(head));
      return;
    }
    // An element defined in a sequence is placed there: its placement is made in place.
    Placement unplaced;
    Placement& placement = sequence_ >= 0 ? sequences_[static_cast<size_t>(sequence_)].placements.emplace_back() : unplaced;
    placement.name = label;
    placement.where = where_;
    bool placed = false;
    for (size_t i = 1; i < pieces.size(); ++i) {
      ApplyAttribute(label, entry, pieces[i], placement, placed);
    }
    auto [it, added] = elements_.try_emplace(placement.name, std::move(entry));
    if (added) {
      elementOrder_.push_back(&*it);
    } else {
      it->second = std::move(entry);  // a redefinition
    }
    placement.element = &*it;
    if (sequence_ >= 0) Placed(placed);
  }

  void ApplyAttribute(std::string_view label, ElementEntry& entry, std::string_view piece, Placement& placement,
                      bool& placed) {
    const std::optional<Attribute> a = SplitAttribute(piece);
    if (!a) {
      Error(place_, std::string(label) + ": attribute \"" + std::string(piece.substr(0, 40)) + "\" not understood");
      return;
    }
    if (a->key == "FROM") {
      placement.from = Unquoted(a->value);
    } else if (a->key == "AT") {
      if (const std::optional<double> at = PlainNumber(a->value)) {
        placement.at = *at;
        placement.atExpr = nullptr;
        placed = true;
      } else if (std::optional<Def> def = ReadDef({}, "AT", a->value, true)) {
        placement.at = def->value;
        placement.atExpr = def->deferred ? def->expr : nullptr;
        placed = true;
      }
    } else if (!IsWordAttribute(a->key)) {
      if (std::optional<Def> def = ReadDef(label, a->key, a->value, a->deferred)) {
        entry.ChangeAttributes().insert_or_assign(std::string(a->key), std::move(*def));
      }
    }
  }

  // ----- lines and sequences ----------------------------------------------------------------

  void Line(std::string_view label, std::string_view list) {
    if (!list.starts_with('(') || !list.ends_with(')')) {
      Error(place_, "line " + std::string(label) + ": the members must be in parentheses");
      return;
    }
    ImportedLine line{std::string(label), {}, place_};
    std::string error;
    if (!ParseLineMembers(std::string(list.substr(1, list.size() - 2)), line.items, error)) {
      Error(place_, "line " + line.name + ": " + error);
      return;
    }
    const auto [it, added] = lines_.try_emplace(line.name);
    if (added) lineOrder_.push_back(line.name);
    it->second = std::move(line);
  }

  void BeginSequence(std::string_view label, const std::vector<std::string_view>& pieces) {
    const std::string name(label);
    if (sequence_ >= 0) {
      Error(place_, "sequence " + name + " begins inside sequence " + sequences_[static_cast<size_t>(sequence_)].name);
      return;
    }
    SequenceEntry s;
    s.name = name;
    s.place = place_;
    for (size_t i = 1; i < pieces.size(); ++i) {
      const std::optional<Attribute> a = SplitAttribute(pieces[i]);
      if (!a) continue;
      if (a->key == "L") {
        if (std::optional<Def> def = ReadDef(label, "L", a->value, true)) s.length = *def;
      } else if (a->key == "REFER") {
        const std::string refer = Unquoted(a->value);
        s.refer = refer == "ENTRY" ? 1 : refer == "EXIT" ? 2 : 0;
        if (refer != "ENTRY" && refer != "EXIT" && refer != "CENTRE" && refer != "CENTER") {
          Error(place_, "sequence " + name + ": REFER=" + refer + " is none of CENTRE, ENTRY, EXIT");
        }
      }
    }
    if (!s.length.expr) Error(place_, "sequence " + name + " has no length L");
    s.placements.reserve(statementsLeft_);  // most statements of a sequence place an element
    sequence_ = static_cast<int>(sequences_.size());
    sequences_.push_back(std::move(s));
    if (!lines_.contains(name)) lineOrder_.push_back(name);
  }

  // The last placement of the open sequence is kept if it has a position.
  void Placed(bool placed) {
    SequenceEntry& s = sequences_[static_cast<size_t>(sequence_)];
    if (!placed) {
      Error(s.placements.back().where.Place(), s.placements.back().name + " in sequence " + s.name + " has no position AT");
      s.placements.pop_back();
    }
  }

  // ----- commands ---------------------------------------------------------------------------

  bool Command(std::string_view text, const std::filesystem::path& path, int depth) {
    const std::vector<std::string_view> pieces = SplitTopLevelViews(text);
    const std::string_view word = pieces.front();
    if (word == "ENDSEQUENCE") {
      if (sequence_ < 0) Error(place_, "ENDSEQUENCE without SEQUENCE");
      if (sequence_ >= 0) {
        // Reserved for the rest of the file: given back when much of it was other statements.
        std::vector<Placement>& placements = sequences_[static_cast<size_t>(sequence_)].placements;
        if (placements.capacity() > 2 * placements.size() + 1024) placements.shrink_to_fit();
      }
      sequence_ = -1;
    } else if (word == "BEAM") {
      Beam(pieces);
    } else if (word == "USE") {
      for (size_t i = 1; i < pieces.size(); ++i) {
        const std::optional<Attribute> a = SplitAttribute(pieces[i]);
        if (a && (a->key == "SEQUENCE" || a->key == "PERIOD")) use_ = Unquoted(a->value);
        if (a && a->flag && i == 1) use_ = a->key;
      }
    } else if (word == "CALL") {
      Call(pieces, path, depth);
    } else if (word == "OPTION") {
      for (size_t i = 1; i < pieces.size(); ++i) {
        const std::optional<Attribute> a = SplitAttribute(pieces[i]);
        if (a && a->key == "RBARC") rbarc_ = !(a->value == "0" || a->value == "FALSE");
      }
    } else if (word == "STOP" || word == "QUIT" || word == "EXIT") {
      stopped_ = true;
    } else if (word == "RETURN") {
      return false;
    } else if (const auto element = elements_.find(word);
               sequence_ >= 0 && (element != elements_.end() || IsSequence(word))) {
      Placement& placement = sequences_[static_cast<size_t>(sequence_)].placements.emplace_back();
      placement.name = word;
      placement.element = element != elements_.end() ? &*element : nullptr;
      placement.where = where_;
      bool placed = false;
      ElementEntry ignored;
      for (size_t i = 1; i < pieces.size(); ++i) ApplyAttribute(word, ignored, pieces[i], placement, placed);
      Placed(placed);
    } else if (const auto it = elements_.find(word); it != elements_.end()) {
      Placement unused;
      bool placed = false;
      for (size_t i = 1; i < pieces.size(); ++i) ApplyAttribute(word, it->second, pieces[i], unused, placed);
    } else if (IsNameText(word)) {
      if (skipped_.insert(std::string(word)).second) Note("command " + std::string(word) + " skipped: it does not describe the lattice");
    } else {
      Error(place_, "statement not understood: " + std::string(text.substr(0, 80)));
    }
    return true;
  }

  bool IsSequence(std::string_view name) const {
    return std::any_of(sequences_.begin(), sequences_.end(), [&](const SequenceEntry& s) { return s.name == name; });
  }

  void Beam(const std::vector<std::string_view>& pieces) {
    double mass = PredefinedConstant("EMASS").value_or(0.0);
    std::optional<double> energy, pc, gamma;
    for (size_t i = 1; i < pieces.size(); ++i) {
      const std::optional<Attribute> a = SplitAttribute(pieces[i]);
      if (!a) continue;
      if (a->key == "PARTICLE") {
        const std::string particle = Unquoted(a->value);
        if (particle == "PROTON" || particle == "ANTIPROTON") mass = PredefinedConstant("PMASS").value_or(0.0);
        continue;
      }
      if (a->key != "ENERGY" && a->key != "PC" && a->key != "GAMMA" && a->key != "MASS") continue;
      const std::optional<Def> def = ReadDef("BEAM", a->key, a->value, false);
      if (!def) continue;
      if (a->key == "ENERGY") energy = def->value;
      if (a->key == "PC") pc = def->value;
      if (a->key == "GAMMA") gamma = def->value;
      if (a->key == "MASS") mass = def->value;
    }
    if (energy) energy_ = *energy;
    else if (pc) energy_ = std::sqrt(*pc * *pc + mass * mass);
    else if (gamma) energy_ = *gamma * mass;
  }

  void Call(const std::vector<std::string_view>& pieces, const std::filesystem::path& path, int depth) {
    std::string name;
    for (size_t i = 1; i < pieces.size(); ++i) {
      const std::optional<Attribute> a = SplitAttribute(pieces[i]);
      if (a && a->key == "FILE") name = Unquoted(a->value);
    }
    if (name.empty()) {
      Error(place_, "CALL without FILE");
      return;
    }
    if (depth >= kMaxCallDepth) {
      Error(place_, "CALL of " + name + " nested more than " + std::to_string(kMaxCallDepth) + " deep");
      return;
    }
    // The statement text is upper case; the file name is taken as written when it exists so.
    std::filesystem::path target = path.parent_path() / name;
    FileText file = ReadTextFile(target);
    if (file.status == FileStatus::kMissing) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::filesystem::path lowerTarget = path.parent_path() / lower;
      if (FileText other = ReadTextFile(lowerTarget); other.status != FileStatus::kMissing) {
        target = lowerTarget;
        file = std::move(other);
      }
    }
    if (file.status != FileStatus::kOk) {
      Error(place_, "CALL of " + name + ": " + (file.status == FileStatus::kMissing ? "no such file" : "cannot read it"));
      return;
    }
    const SourcePlace back = place_;
    ReadFile(file.text, target, depth + 1);
    place_ = back;
  }

  // ----- values -----------------------------------------------------------------------------

  NameResolver Resolver(std::unordered_set<std::string>& visiting, bool final) {
    return [this, &visiting, final](const std::string& name) { return Resolve(name, visiting, final); };
  }

  EvalOutcome Resolve(const std::string& name, std::unordered_set<std::string>& visiting, bool final) {
    if (const size_t arrow = name.find("->"); arrow != std::string::npos) {
      const std::string_view full = name;
      const auto element = elements_.find(full.substr(0, arrow));
      if (element == elements_.end()) return {std::nullopt, "undefined element " + name.substr(0, arrow)};
      const Attributes& attributes = *element->second.attributes;
      const auto attribute = attributes.find(full.substr(arrow + 2));
      if (attribute == attributes.end()) return {0.0, {}};  // attributes default to 0
      return DefValue(attribute->second, name, visiting, final);
    }
    if (const auto it = variables_.find(name); it != variables_.end()) return DefValue(it->second, name, visiting, final);
    if (const std::optional<double> c = PredefinedConstant(name)) return {*c, {}};
    return {std::nullopt, "undefined variable " + name};
  }

  EvalOutcome DefValue(const Def& def, const std::string& key, std::unordered_set<std::string>& visiting, bool final) {
    if (!def.deferred || !def.expr) return {def.value, {}};
    if (final) {
      if (const auto it = finalValues_.find(key); it != finalValues_.end()) return {it->second, {}};
    }
    if (!visiting.insert(key).second) return {std::nullopt, "circular definition of " + key};
    if (visiting.size() > kMaxDefinitionChain) {
      visiting.erase(key);
      return {std::nullopt, key + ": definitions through more than " + std::to_string(kMaxDefinitionChain) +
                                " others"};
    }
    EvalOutcome v = EvaluateExpr(*def.expr, Resolver(visiting, final));
    visiting.erase(key);
    if (final && v.value) finalValues_[key] = *v.value;
    return v;
  }

  EvalOutcome FinalValue(const Def& def, const std::string& key) {
    std::unordered_set<std::string> visiting;
    return DefValue(def, key, visiting, true);
  }

  // The expression ZAN keeps: a deferred one always; an immediate one when it reads variables
  // and still gives its value at the end of the file (nothing it reads changed afterwards).
  ExprPtr Kept(const Def& def, double finalValue) {
    if (!def.expr || def.expr->op == ExprNode::Op::kNumber) return nullptr;
    if (def.deferred) return def.expr;
    std::unordered_set<std::string> visiting;
    const EvalOutcome now = EvaluateExpr(*def.expr, Resolver(visiting, true));
    return now.value && *now.value == finalValue ? def.expr : nullptr;
  }

  ImportValue FinalAttribute(const Def& def, const std::string& key) {
    ImportValue v;
    if (def.isList) {
      for (size_t i = 0; i < def.list.size(); ++i) v.list.push_back(FinalAttribute(def.list[i], key + "[" + std::to_string(i) + "]"));
      return v;
    }
    const EvalOutcome value = FinalValue(def, key);
    if (!value.value) {
      // Elements derived from a class share its attributes' expressions: one message for each.
      const auto [failure, added] = failures_.try_emplace(def.expr.get());
      if (added) {
        failure->second.message = out_.messages.size();
        Error(def.place, key + ": " + value.error);
      }
      failure->second.elements.push_back(finishing_);
      return v;
    }
    v.value = *value.value;
    v.expr = Kept(def, v.value);
    return v;
  }

  static bool SameDefs(const Attributes& a, const Attributes& b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i->first != j->first || i->second.expr != j->second.expr || i->second.value != j->second.value ||
          i->second.list.size() != j->second.list.size() || i->second.deferred != j->second.deferred) {
        return false;
      }
      for (size_t k = 0; k < i->second.list.size(); ++k) {
        if (i->second.list[k].expr != j->second.list[k].expr || i->second.list[k].value != j->second.list[k].value) return false;
      }
    }
    return true;
  }

  // MAD-X derives an element from its class as the class is when the element is defined: a
  // class changed or redefined afterwards ("M: MONITOR;" after "M1: M;") is no longer the
  // element's definition. Compared here by what they finally hold.
  static bool SameDefinition(const ElementEntry& a, const ElementEntry& b) {
    return a.cls == b.cls && a.rbendArcLength == b.rbendArcLength && SameDefs(*a.attributes, *b.attributes);
  }

  // The element whose definition an instance that changes nothing of its class shares: its
  // class, or further up while the classes change nothing either; none for any other element.
  const ElementNode* SharedRoot(const ElementEntry& entry) const {
    const ElementNode* root = nullptr;
    const ElementNode* parent = entry.parent;
    for (int guard = 0; parent && guard < 100; ++guard) {
      if (!SameDefinition(parent->second, entry)) return root;
      root = parent;
      parent = parent->second.parent;
    }
    return root;
  }

  // Names of instances that share their class's definition replaced by the class's, in the
  // members of a line.
  void ToSharedNames(std::vector<ImportedItem>& items) const {
    for (ImportedItem& item : items) {
      if (item.name.empty()) {
        ToSharedNames(item.items);
      } else if (const auto it = elements_.find(item.name); it != elements_.end() && it->second.root) {
        item.name = it->second.root->first;
      }
    }
  }

  // The messages of values that failed in several elements say in how many.
  void CountFailures() {
    for (const auto& [expr, failure] : failures_) {
      int elements = 0;
      for (const ElementNode* node : failure.elements) {
        const auto sharers = sharers_.find(node);
        elements += 1 + (sharers == sharers_.end() ? 0 : sharers->second);
      }
      if (elements > 1) {
        out_.messages[failure.message].text += " (the same in " + std::to_string(elements - 1) + " more elements)";
      }
    }
  }

  ImportedElement FinalElement(ElementNode& node) {
    finishing_ = &node;
    ElementEntry& entry = node.second;
    ImportedElement e;
    e.name = node.first;
    e.cls = entry.cls;
    e.place = entry.where.Place();
    e.rbendArcLength = entry.rbendArcLength;
    for (const auto& [key, def] : *entry.attributes) e.attributes[key] = FinalAttribute(def, e.name + "->" + key);
    return e;
  }

  // Each sequence becomes a line: its elements in order of position with drifts between them.
  void Sequences() {
    for (const SequenceEntry& s : sequences_) {
      const EvalOutcome length = FinalValue(s.length, s.name + " L");
      if (!length.value) {
        Error(s.place, "sequence " + s.name + ": " + length.error);
        continue;
      }
      struct Slot {
        const Placement* placement;
        double entry, exit;
      };
      std::vector<Slot> slots;
      slots.reserve(s.placements.size());
      // Positions by name, kept only when an element is placed FROM another.
      const bool fromElements = std::any_of(s.placements.begin(), s.placements.end(), [](const Placement& p) {
        return !p.from.empty() && p.from != "#S" && p.from != "#E";
      });
      std::unordered_map<std::string, double> positions;
      bool failed = false;
      for (const Placement& p : s.placements) {
        std::unordered_set<std::string> visiting;
        const EvalOutcome at = p.atExpr ? EvaluateExpr(*p.atExpr, Resolver(visiting, true)) : EvalOutcome{p.at, {}};
        if (!at.value) {
          Error(p.where.Place(), p.name + " AT: " + at.error);
          failed = true;
          continue;
        }
        double position = *at.value;
        if (!p.from.empty()) {
          if (p.from == "#S") {
          } else if (p.from == "#E") {
            position += *length.value;
          } else if (const auto it = positions.find(p.from); it != positions.end()) {
            position += it->second;
          } else {
            Error(p.where.Place(), p.name + ": FROM=" + p.from + " names no element placed before it in " + s.name);
            failed = true;
            continue;
          }
        }
        if (fromElements) positions.emplace(p.name, position);
        const double l = PlacedLength(p);
        const double centre = position + (s.refer == 1 ? l / 2.0 : s.refer == 2 ? -l / 2.0 : 0.0);
        slots.push_back({&p, centre - l / 2.0, centre + l / 2.0});
      }
      if (failed) continue;
      // Sequences are mostly written in order of position: sorted only when they are not.
      const auto before = [](const Slot& a, const Slot& b) { return (a.entry + a.exit) < (b.entry + b.exit); };
      if (!std::is_sorted(slots.begin(), slots.end(), before)) std::stable_sort(slots.begin(), slots.end(), before);
      ImportedLine line{s.name, {}, s.place};
      line.items.reserve(2 * slots.size() + 1);
      double end = 0.0;
      std::string_view previous = "the start";
      for (const Slot& slot : slots) {
        const Placement& p = *slot.placement;
        const std::string& name = p.name;
        const double gap = slot.entry - end;
        if (gap < -kPositionTolerance) {
          Error(p.where.Place(), "sequence " + s.name + ": " + name + " overlaps " + std::string(previous) +
                                           " by " + FormatShortest(-gap) + " m");
          failed = true;
        } else if (gap > kPositionTolerance) {
          line.items.emplace_back().name = Drift(gap);
        }
        line.items.emplace_back().name = p.element && p.element->second.root ? p.element->second.root->first : name;
        end = std::max(end, slot.exit);
        previous = name;
      }
      const double rest = *length.value - end;
      if (rest < -kPositionTolerance) {
        Error(s.place, "sequence " + s.name + ": " + std::string(previous) + " extends " + FormatShortest(-rest) +
                           " m beyond its length " + FormatShortest(*length.value) + " m");
        failed = true;
      } else if (rest > kPositionTolerance) {
        line.items.push_back({Drift(rest), {}, 1, false});
      }
      if (!failed) lines_[s.name] = std::move(line);
    }
  }

  // The length an element or sequence takes in a sequence. An element's is computed once per
  // set of attributes: the instances of a class share it.
  double PlacedLength(const Placement& p) {
    for (const SequenceEntry& s : sequences_) {
      if (s.name == p.name) return FinalValue(s.length, s.name + " L").value.value_or(0.0);
    }
    if (!p.element) return 0.0;
    const ElementEntry& entry = p.element->second;
    const auto [known, added] = lengths_.try_emplace(entry.attributes.get());
    KnownLength& k = known->second;
    if (added || k.cls != entry.cls || k.rbendArcLength != entry.rbendArcLength) {
      k = {entry.cls, entry.rbendArcLength, ComputeLength(p.name, entry)};
    }
    return k.length;
  }

  double ComputeLength(const std::string& name, const ElementEntry& entry) {
    auto value = [&](const char* key) {
      const auto a = entry.attributes->find(key);
      return a == entry.attributes->end() ? 0.0 : FinalValue(a->second, name + "->" + key).value.value_or(0.0);
    };
    const double l = value("L");
    if (entry.cls == "MULTIPOLE") return 0.0;
    const double angle = value("ANGLE");
    if (entry.cls == "RBEND" && !entry.rbendArcLength && angle != 0.0) {
      return l * (angle / 2.0) / std::sin(angle / 2.0);
    }
    return l;
  }

  // A drift of the length, one definition per length.
  const std::string& Drift(double length) {
    const long long key = std::llround(length * 1e12);
    if (const auto it = drifts_.find(key); it != drifts_.end()) return it->second;
    std::string name;
    do {
      name = "D_" + std::to_string(++driftCount_);
    } while (elements_.contains(name));
    ImportedElement drift;
    drift.name = name;
    drift.cls = "DRIFT";
    drift.attributes["L"].value = length;
    out_.elements.push_back(std::move(drift));
    return drifts_.emplace(key, std::move(name)).first->second;
  }

  ImportedLattice& out_;
  SourcePlace place_;
  Where where_;                   // the same, for the tables of elements and placements
  std::deque<std::string> files_;  // names of the files read
  NameMap<Def> variables_;
  std::vector<std::string> variableOrder_;
  NameMap<ElementEntry> elements_;
  std::vector<ElementNode*> elementOrder_;  // in the order of their first definition
  NameMap<ImportedLine> lines_;
  std::vector<std::string> lineOrder_;
  std::vector<SequenceEntry> sequences_;
  int sequence_ = -1;
  size_t statementsLeft_ = 0;                         // in the file being read, this one included
  std::vector<std::string_view> definitionPieces_;  // of the element definition being read
  std::unordered_map<std::string, double> finalValues_;
  // Attribute values that failed at the end, by expression: their message and the elements
  // evaluated with it; and the instances that share each element's definition.
  struct Failure {
    size_t message = 0;  // in out_.messages
    std::vector<const ElementNode*> elements;
  };
  std::unordered_map<const ExprNode*, Failure> failures_;
  std::unordered_map<const ElementNode*, int> sharers_;
  const ElementNode* finishing_ = nullptr;  // the element whose values are being finished
  struct KnownLength {
    std::string_view cls;
    bool rbendArcLength = false;
    double length = 0.0;
  };
  std::unordered_map<const Attributes*, KnownLength> lengths_;
  std::unordered_map<long long, std::string> drifts_;
  int driftCount_ = 0;
  std::set<std::string> skipped_;
  std::string use_;
  std::optional<double> energy_;
  bool rbarc_ = true;
  bool stopped_ = false;
  bool tooMany_ = false;
  int errors_ = 0;
};

}  // namespace

void ReadMadx(std::string_view text, const std::filesystem::path& path, ImportedLattice& out) {
  MadxReader reader(out);
  reader.ReadFile(text, path, 0);
  reader.Finish();
}

}  // namespace zan::import
