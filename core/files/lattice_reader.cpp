/*
 * Reads a lattice text into a LatticeModel. The text is cut at semicolons into upper-cased
 * statements without comments, and the statement reader sorts each one by its first ":" or "="
 * into an element, a segment, a global parameter, a side file name or a variable. Statements are
 * handled strictly in text order, because variables and the kind of a segment item depend on what
 * was defined before. Only after the last statement are the side files read, then the lattice is
 * expanded and the title comment is looked up in the raw text. Bad input is reported to the log
 * and reading goes on; only a file that cannot be loaded stops it.
 */
#include "core/files/lattice_reader.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/expansion/expansion.h"
#include "core/expressions/expression.h"
#include "core/text/format.h"
#include "core/files/lattice_reader_elements.h"
#include "core/settings/paths.h"
#include "core/editing/segment_item_text.h"
#include "core/files/side_files.h"

namespace zan {

namespace {

constexpr int kMaxPeriods = 65535;  // the number of superperiods is an unsigned 16-bit value

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Removing only the space character is enough here: LatticeStatements has already turned tabs into
// spaces and dropped line breaks.
std::string WithoutBlanks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c != ' ') result += c;
  }
  return result;
}

// The items of a definition body, cut at every "," and stripped of all blanks.
std::vector<std::string> SplitItems(std::string_view body) {
  // There is at least one item even for an empty body, which lets Definition look at the first
  // without a check. "QUADRUPOLE, L = 0.5" gives "QUADRUPOLE" and "L=0.5".
  std::vector<std::string> items;
  for (;;) {
    const std::size_t comma = body.find(',');
    items.push_back(WithoutBlanks(body.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  return items;
}

// Global parameters: plain numbers in metres, radians and GeV, not evaluated.
struct GlobalKey {
  std::string_view key;
  // A function rather than a member pointer, because the targets lie in nested structures at
  // different depths.
  double& (*field)(GlobType&);
};

// The keys are in upper case to match the upper-cased statements. Assignment searches this table
// before it creates a variable, so none of these names can be a variable.
constexpr GlobalKey kGlobalKeys[] = {
    {"ENERGY", [](GlobType& g) -> double& { return g.energy; }},
    {"BETAX", [](GlobType& g) -> double& { return g.initialOptics.initial.betax; }},
    {"ALPHAX", [](GlobType& g) -> double& { return g.initialOptics.initial.alphax; }},
    {"BETAY", [](GlobType& g) -> double& { return g.initialOptics.initial.betay; }},
    {"ALPHAY", [](GlobType& g) -> double& { return g.initialOptics.initial.alphay; }},
    {"ETAX", [](GlobType& g) -> double& { return g.initialOptics.initial.etax; }},
    {"ETAXP", [](GlobType& g) -> double& { return g.initialOptics.initial.etaxp; }},
    {"ETAY", [](GlobType& g) -> double& { return g.initialOptics.initial.etay; }},
    {"ETAYP", [](GlobType& g) -> double& { return g.initialOptics.initial.etayp; }},
    {"ORBITX", [](GlobType& g) -> double& { return g.initialOptics.orbitInitial.x; }},
    {"ORBITXP", [](GlobType& g) -> double& { return g.initialOptics.orbitInitial.xp; }},
    {"ORBITY", [](GlobType& g) -> double& { return g.initialOptics.orbitInitial.y; }},
    {"ORBITYP", [](GlobType& g) -> double& { return g.initialOptics.orbitInitial.yp; }},
    {"DPP", [](GlobType& g) -> double& { return g.initialOptics.dpp; }},
};

// The statement reader: one per ReadLattice call. Keeps name sets beside the model's tables
// so that duplicate checks and the element/segment classification of segment items stay
// cheap for large lattices.
class StatementReader {
 public:
  StatementReader(LatticeModel& model, MessageLog& log) : model_(model), log_(log), evaluator_(model.variables) {}

  // The colon is tested first because definitions contain "=" as well: "Q1: QUADRUPOLE, L=0.5" is
  // a definition, "L1 = 0.5" an assignment. A statement with neither, such as an empty one, is
  // passed over without a message.
  void Read(const std::string& statement) {
    if (const std::size_t colon = statement.find(':'); colon != std::string::npos) {
      Definition(statement, colon);
    } else if (const std::size_t equals = statement.find('='); equals != std::string::npos) {
      Assignment(statement, equals);
    }
  }

  // Must run once after the last statement, so the side files can be named anywhere in the text.
  void Finish() {
    model_.flags.hasElements = !model_.definedElements.empty();
    model_.flags.hasSegments = !model_.segments.empty();
    // Allocation entries name calibration entries, so the calibration file comes first.
    const bool calibrationRead =
        !model_.calibrationFile.empty() && ReadCalibrationFile(model_.calibrationFile, model_, log_);
    const bool allocationRead =
        !model_.allocationFile.empty() && ReadAllocationFile(model_.allocationFile, model_, log_);
    // Both files are needed; a file that was not named counts as not read.
    model_.flags.currentsAvailable = calibrationRead && allocationRead;
  }

 private:
  // NAME ":" body: an element when the body begins with a kind word, else a segment.
  void Definition(const std::string& statement, std::size_t colon) {
    const std::string name = CutName(TrimSpaces(std::string_view(statement).substr(0, colon)));
    // One message for each earlier definition, so a third Q1 gives two. The new definition is
    // still added to the model.
    for (int n = Count(elementNames_, name) + Count(segmentNames_, name); n > 0; --n) {
      LatticeError(log_, "duplicate entry: " + name);
    }
    const std::string body = TrimSpaces(std::string_view(statement).substr(colon + 1));
    // Only reported: the body is still read as it stands.
    if (body.find(':') != std::string::npos) LatticeError(log_, "invalid input line : " + body);
    const std::vector<std::string> items = SplitItems(body);
    if (const std::optional<KindWord> word = FindKindWord(items.front())) {
      ElementDefinition(name, *word, items);
    } else {
      SegmentDefinition(name, items);
    }
  }

  // An element over the limit is neither stored nor counted by name, so later segment items do not
  // find it as an element.
  void ElementDefinition(const std::string& name, KindWord word, const std::vector<std::string>& items) {
    if (model_.definedElements.size() >= static_cast<std::size_t>(kMaxElements)) {
      LatticeError(log_, "more than " + std::to_string(kMaxElements) + " elements, " + name + " ignored");
      return;
    }
    // The first item is the kind word and is left out. At this call glob holds what earlier
    // statements set; a global assigned further down has not been read yet.
    model_.definedElements.push_back(ReadElementItems(name, word, std::span(items).subspan(1), model_.glob,
                                                      evaluator_, log_));
    if (word.kind == kUndulator) model_.flags.hasUndulator = true;
    ++elementNames_[name];
  }

  // "ARC: D1, 2*Q1, NPER=4" gives a segment with two items and 4 periods. An item that cannot be
  // read is left out, and the segment is stored even if no items remain.
  void SegmentDefinition(const std::string& name, const std::vector<std::string>& items) {
    if (model_.segments.size() >= static_cast<std::size_t>(kMaxSegments)) {
      LatticeError(log_, "more than " + std::to_string(kMaxSegments) + " segments, " + name + " ignored");
      return;
    }
    Segment segment;
    segment.name = name;
    for (const std::string& item : items) {
      if (const std::size_t equals = item.find('='); equals != std::string::npos) {
        // The comparison covers the whole key, so "NPERX" is not taken for NPER.
        if (item.compare(0, equals, "NPER") == 0) ReadPeriods(segment, item.substr(equals + 1));
        continue;  // other keys are dropped
      }
      if (std::optional<SegmentItem> segmentItem = ReadSegmentItem(name, item)) {
        segment.items.push_back(std::move(*segmentItem));
      }
    }
    model_.segments.push_back(std::move(segment));
    ++segmentNames_[name];
  }

  // NPER: a plain number, rounded half to even, 1..65535.
  void ReadPeriods(Segment& segment, const std::string& text) {
    const std::optional<double> value = ParsePlainNumber(text);
    // A text that is not a number becomes 0 and so fails the same range test. Half to even, the
    // default rounding mode, turns 2.5 into 2 and 3.5 into 4; 0.5 becomes 0 and 65535.5 becomes
    // 65536, and both are refused.
    const double rounded = value ? std::nearbyint(*value) : 0.0;
    // Written as a negation so that a NaN is refused too. On refusal the segment keeps the period
    // count it was created with.
    if (!(rounded >= 1.0 && rounded <= kMaxPeriods)) {
      LatticeError(log_, "segment " + segment.name + ": NPER=" + text + " is not a number of periods 1.." +
                             std::to_string(kMaxPeriods) + ", ignored");
      return;
    }
    segment.periods = static_cast<int>(rounded);
  }

  // [ "-" ] [ count "*" ] name. Everything up to the first "-" is dropped (the item is then
  // inverted); the element/segment decision uses the elements defined so far.
  std::optional<SegmentItem> ReadSegmentItem(const std::string& segmentName, std::string_view item) {
    std::optional<SegmentItem> result =
        ParseSegmentItemText(item, [this](std::string_view name) { return Count(elementNames_, std::string(name)) > 0; });
    if (!result) {
      LatticeError(log_, "segment " + segmentName + ": repetition count of " + std::string(item) +
                             " is not a whole number 1.." + std::to_string(kMaxItemRepeat) + ", item ignored");
    }
    return result;
  }

  // KEY "=" value: title, side files, global parameters, or a variable.
  void Assignment(const std::string& statement, std::size_t equals) {
    // The key is trimmed before it is cut, so leading blanks do not use up its length. Names that
    // agree in their first kMaxKeywordLength characters are the same key, and the second one is a
    // duplicate variable.
    const std::string key = TrimSpaces(std::string_view(statement).substr(0, equals)).substr(0, kMaxKeywordLength);
    const std::string value = TrimSpaces(std::string_view(statement).substr(equals + 1));
    // The message does not end the assignment; the value is used with the extra "=" in it.
    if (value.find('=') != std::string::npos) LatticeError(log_, "invalid input line : " + statement);

    if (key == "TITLE") {
      // Several TITLE statements are joined with nothing between them. The text is upper-cased
      // like every statement; a title comment found later replaces it.
      model_.glob.title += value;
    } else if (key == "ALLOCATION") {
      // Needs the working directory, which ReadLatticeFile therefore sets before the text is read.
      // A later statement of the same key replaces the name.
      model_.allocationFile = SideFileName(model_.workingDirectory, value);
    } else if (key == "CALIBRATION") {
      model_.calibrationFile = SideFileName(model_.workingDirectory, value);
    } else if (const GlobalKey* global = FindGlobalKey(key)) {
      const std::optional<double> number = ParsePlainNumber(value);
      // The negated test also refuses a NaN. A refused value leaves the field as it was.
      if (number && global->key == "ENERGY" && !(*number > 0.0)) {
        // Every scaling with the energy (rigidity, radiation, damping) needs E > 0.
        LatticeError(log_, key + " = " + value + " is not a positive energy in GeV, ignored");
      } else if (number) {
        global->field(model_.glob) = *number;
      } else {
        LatticeError(log_, key + " = " + value + " is not a plain number, ignored");
      }
    } else {
      VariableDefinition(key, value);
    }
  }

  static const GlobalKey* FindGlobalKey(std::string_view key) {
    for (const GlobalKey& global : kGlobalKeys) {
      if (global.key == key) return &global;
    }
    return nullptr;
  }

  // A variable may only use variables defined before it; one that does not evaluate is not created.
  void VariableDefinition(const std::string& name, const std::string& value) {
    // Here the first definition wins, unlike elements and segments, where a duplicate is reported
    // but added.
    if (variableNames_.contains(name)) {
      LatticeError(log_, "duplicate variable " + name);
      return;
    }
    Variable variable;
    variable.name = name;
    // A plain number is stored without an expression; the expression text is kept only for values
    // that had to be evaluated.
    if (const std::optional<double> number = ParsePlainNumber(value)) {
      variable.value = *number;
    } else {
      const ItemValue evaluated = ReadItemValue(name, value, evaluator_, log_);
      if (evaluated.failed) return;
      variable.value = evaluated.number;
      variable.expression = value;
    }
    // Added only after the evaluation, so a variable cannot refer to itself: in "A = A+1" no A
    // exists yet.
    model_.variables.push_back(std::move(variable));
    variableNames_.insert(name);
  }

  // Uses find rather than the index operator, which would insert every name that is merely asked
  // for.
  static int Count(const std::unordered_map<std::string, int>& names, const std::string& name) {
    const auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
  }

  LatticeModel& model_;
  MessageLog& log_;
  ExpressionEvaluator evaluator_;
  // Raised only once a definition is stored, so the counts match the tables of the model.
  std::unordered_map<std::string, int> elementNames_;  // name -> number of definitions
  std::unordered_map<std::string, int> segmentNames_;
  std::unordered_set<std::string> variableNames_;
};

// Line breaks are not part of the text: lines are joined with nothing between them.
std::string JoinLines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (const char c : text) {
    if (c != '\n' && c != '\r') joined += c;
  }
  return joined;
}

}  // namespace

// Works character by character with one state, inside a comment or not, so a ";" in a comment ends
// nothing and an unclosed "{" swallows the rest. "q1: drift, {x} l=0.5;" becomes "Q1: DRIFT,
// L=0.5", with both blanks around the comment kept.
std::vector<std::string> LatticeStatements(std::string_view text) {
  std::vector<std::string> statements;
  std::string current;
  bool inComment = false;
  for (const char c : text) {
    if (inComment) {
      inComment = c != '}';  // comments do not nest: the first "}" ends one
      continue;
    }
    switch (c) {
      case '{': inComment = true; break;
      case '}':
      case '\n':
      // Line breaks vanish without a blank, so a word split over two lines is joined again: "QUAD"
      // and "RUPOLE" give "QUADRUPOLE". A "}" outside a comment is dropped as well.
      case '\r': break;
      case ';':
        statements.push_back(std::move(current));
        // A moved-from string has no specified content, so it must be cleared before it is filled
        // again.
        current.clear();
        break;
      case '\t': current += ' '; break;  // a tab separates like a blank
      default: current += UpperAscii(c);
    }
  }
  return statements;  // the text after the last ";" is not a statement
}

void ReadLattice(std::string_view text, LatticeModel& model, MessageLog& log) {
  ResetLattice(model);
  // The reader starts with empty name sets, so it belongs to a model that has just been reset.
  StatementReader reader(model, log);
  for (const std::string& statement : LatticeStatements(text)) reader.Read(statement);
  reader.Finish();
}

// Takes the raw text, since LatticeStatements drops comments and changes the case. If both marks
// are found, the text between them replaces the title from TITLE statements, even when it is
// empty; otherwise that title stays.
void ReadTitleComment(std::string_view text, LatticeModel& model, MessageLog& log) {
  const std::string joined = JoinLines(text);
  const std::size_t open = joined.find("{com");
  if (open != std::string::npos) {
    // The closing mark is looked for after the opening one.
    const std::size_t close = joined.find("com}", open + 1);
    if (close != std::string::npos) {
      // Without the blank after "{com" and the one before "com}".
      const std::size_t start = open + 5;
      // In "{com Ring A com}" the opening mark is at 0, so start is 5 and close is 12, and the 6
      // characters from 5 on are "Ring A". For "{com com}" close equals start, and without the
      // test the unsigned length would wrap around.
      model.glob.title = close >= start + 1 ? joined.substr(start, close - 1 - start) : std::string();
    }
  }
  if (!model.glob.title.empty()) log.Log(kLogPlain, "\"" + model.glob.title + "\"");
}

// An empty result means the reason is already in the log, so the caller only has to give up.
std::optional<std::string> LoadLatticeText(const std::filesystem::path& path, MessageLog& log) {
  FileText file = ReadTextFile(path);
  switch (file.status) {
    case FileStatus::kMissing: log.Log(kLogError, "file " + path.string() + " does not exist !"); return std::nullopt;
    case FileStatus::kUnreadable: log.Log(kLogError, "can not read " + path.string() + " !"); return std::nullopt;
    case FileStatus::kOk: break;
  }
  // A byte-order mark written by some editors is not part of the lattice text.
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first name in the file.
  if (std::string_view(file.text).starts_with(kUtf8Mark)) file.text.erase(0, kUtf8Mark.size());
  // The explicit move is needed because a member of a local variable is not moved on return by
  // itself.
  return std::move(file.text);
}

void ReadAndExpandLattice(const std::string& fileName, std::string_view text, LatticeModel& model,
                          MessageLog& log, std::string_view segment) {
  model.latticeFileName = fileName;
  ReadLattice(text, model, log);
  // Set after reading and before the expansion, so that a segment chosen by the caller is in the
  // model when ExpandLattice runs. CutName shortens it the same way as the names in definitions.
  // An empty argument leaves the model's own choice.
  if (!segment.empty()) model.activeSegment = CutName(segment);
  ExpandLattice(model, log);
  log.Log(kLogPlain, "Read " + fileName + ": " + std::to_string(model.definedElements.size()) +
                         " elements and " + std::to_string(model.segments.size()) + " segments.");
  // Comes after ReadLattice so that the comment takes precedence over TITLE statements.
  ReadTitleComment(text, model, log);
}

// Returns false only when the text could not be loaded, and the model is then untouched. Errors in
// statements appear in the log alone, so a true result does not mean that every statement was
// accepted.
bool ReadLatticeFile(const std::filesystem::path& path, LatticeModel& model, MessageLog& log,
                     std::string_view segment) {
  const std::optional<std::string> text = LoadLatticeText(path, log);
  if (!text) return false;
  model.workingDirectory = DirectoryText(DirectoryOf(path));
  ReadAndExpandLattice(path.string(), *text, model, log, segment);
  return true;
}

}  // namespace zan
