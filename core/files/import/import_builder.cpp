/*
 * Converts a parsed lattice to ZAN's model in one pass over shared state: energy and variables
 * first, then elements, then the segments reachable from the chosen line. Elements are converted
 * before lines because a line item is resolved through the table that records what its source
 * element became. LineSegment, MakeSegment and Item call one another to walk nested lines, with
 * memo tables so that a shared line is built once per direction. Problems are recorded on the
 * source as errors while the walk goes on, and Run tests for them before the steps that rely on a
 * complete set of segments.
 */
#include "core/files/import/import_builder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "core/expansion/expansion.h"
#include "core/expressions/expression.h"
#include "core/files/export_inversion.h"
#include "core/files/import/import_elements.h"
#include "core/files/import/import_names.h"

namespace zan::import {
namespace {

using Table = NameMapper::Table;

// Holds the state of one conversion. The steps depend on tables filled by earlier ones, so the
// order in Run is part of the contract.
class Builder {
 public:
  Builder(ImportedLattice& source, const BuildOptions& options, LatticeModel& model)
      : source_(source), options_(options), model_(model) {}

  bool Run() {
    // The reset comes before Energy, which falls back on the value glob.energy holds at that
    // point.
    ResetLattice(model_);
    Energy();
    // Filled before any expression is converted: the resolver looks names up here at call time,
    // whatever order the file defines them in.
    for (const ImportedVariable& v : source_.variables) values_[v.name] = v.value;
    ConvertContext context{source_, names_, model_, Resolver(), ZanVariableName(), 0, {}};
    // Variables precede elements because an element's expression is checked by evaluating its ZAN
    // text against model_.variables.
    Variables(context);
    Elements(context);
    for (const ImportedLine& line : source_.lines) {
      lines_[line.name] = &line;
      // Needs items_ from Elements. The mark makes Item take the line where an element has the
      // same name.
      if (const auto it = items_.find(line.name); it != items_.end()) it->second.line = true;
    }
    const std::string chosen = ChosenLine();
    if (chosen.empty()) return false;
    const std::string top = LineSegment(chosen);
    // A refused item or a line containing itself leaves gaps or empty names in the segments, so
    // the work stops here, before OrderSegments looks top up with at(), which throws on a missing
    // name. Errors from Energy and Elements also take effect here.
    if (source_.Failed()) return false;
    if (!CheckLimits(top)) return false;
    OrderSegments(top);
    model_.activeSegment = top;
    model_.flags.hasElements = !model_.definedElements.empty();
    model_.flags.hasSegments = !model_.segments.empty();
    Summaries(context);
    return Expand();
  }

 private:
  void Energy() {
    if (options_.energy) {
      model_.glob.energy = *options_.energy;
    } else if (source_.energy) {
      model_.glob.energy = *source_.energy;
    } else {
      source_.Note({}, "no beam energy in the file: " + std::to_string(model_.glob.energy).substr(0, 3) +
                           " GeV assumed (give --energy)");
    }
    // Written as a negated comparison so that NaN is caught too. The error does not return at
    // once, so later problems in the file are still reported in the same run.
    if (!(model_.glob.energy > 0.0) || !std::isfinite(model_.glob.energy)) {
      source_.Error({}, "the beam energy must be a positive number of GeV");
    }
  }

  // File variables come first and so hide a predefined constant of the same name. The lambda
  // captures this and reads values_ when called, so it must not outlive the Builder.
  NameResolver Resolver() const {
    return [this](const std::string& name) -> EvalOutcome {
      if (const auto it = values_.find(name); it != values_.end()) return {it->second, {}};
      if (const std::optional<double> c = PredefinedConstant(name)) return {*c, {}};
      return {std::nullopt, "undefined " + name};
    };
  }

  // Gives an empty string for a name that is not a variable of the file. The membership test comes
  // first so that Map is not asked to assign a ZAN name to it.
  std::function<std::string(const std::string&)> ZanVariableName() {
    return [this](const std::string& name) -> std::string {
      return values_.contains(name) ? names_.Map(Table::kVariables, name) : std::string();
    };
  }

  // Variables in an order where each uses only those before it, as the lattice file asks.
  void Variables(ConvertContext& context) {
    std::unordered_map<std::string, const ImportedVariable*> byName;
    for (const ImportedVariable& v : source_.variables) byName[v.name] = &v;
    std::unordered_set<std::string> done, active;
    // Depth-first: a variable is appended after those it reads. With A = B + 1 written before B =
    // 2, visiting A first visits B, so B is stored before A and A's text can be evaluated.
    std::function<void(const ImportedVariable&)> visit = [&](const ImportedVariable& v) {
      // The active set ends the recursion when a variable reads itself through others; done drops
      // repeat visits.
      if (done.contains(v.name) || active.contains(v.name)) return;
      active.insert(v.name);
      if (v.expr) {
        ReadsVariables(*v.expr, [&](const std::string& name) {
          if (const auto it = byName.find(name); it != byName.end()) visit(*it->second);
          return false;
        });
      }
      active.erase(v.name);
      done.insert(v.name);
      Variable variable;
      variable.name = names_.Map(Table::kVariables, v.name);
      variable.value = v.value;
      if (v.expr) {
        std::optional<std::string> text = ZanExpressionText(*v.expr, context.resolve, context.zanVariable);
        // Text that is just a number adds nothing to the stored value, so the expression stays
        // empty and is not counted as frozen.
        if (text && !ParsePlainNumber(*text)) {
          ExpressionEvaluator evaluator(model_.variables);
          const EvalResult zan = evaluator.Evaluate(*text);
          // The tolerance is relative above 1 and absolute below: a value of 200 may differ by
          // 2e-11, a value of 0.001 by 1e-13. Beyond that the number is kept and the expression
          // dropped.
          if (!zan.failed && std::abs(zan.value - v.value) <= 1e-13 * std::max(1.0, std::abs(v.value))) {
            variable.expression = *text;
          } else if (context.frozenExpressions++ == 0) {
            context.firstFrozen = "variable " + v.name;
          }
        } else if (!text && context.frozenExpressions++ == 0) {
          context.firstFrozen = "variable " + v.name;
        }
      }
      model_.variables.push_back(std::move(variable));
    };
    for (const ImportedVariable& v : source_.variables) visit(v);
  }

  void Elements(ConvertContext& context) {
    items_.reserve(source_.elements.size());
    for (const ImportedElement& e : source_.elements) items_[e.name].name = ConvertElement(e, context);
    for (const Element& e : model_.definedElements) elementNames_.insert(e.name);
    // ConvertElement returns the name of an element definition, of a segment (a thick octupole,
    // say) or an empty string if refused. Looking the name up among the definitions tells these
    // apart, and it has to wait until all elements are converted.
    for (auto& [source, item] : items_) item.element = elementNames_.contains(item.name);
  }

  std::string ChosenLine() {
    // The option wins over USE. Both are upper-cased because the lookup in lines_ is
    // case-sensitive; the fallback to the last line takes its name as stored.
    std::string chosen = !options_.line.empty() ? options_.line : source_.use;
    for (char& c : chosen) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (chosen.empty() && !source_.lines.empty()) chosen = source_.lines.back().name;
    if (chosen.empty()) {
      source_.Error({}, "the file defines no line or sequence");
    } else if (!lines_.contains(chosen)) {
      source_.Error({}, "no line or sequence named " + chosen);
      chosen.clear();
    }
    return chosen;
  }

  // Whether the line, walked forwards, meets a bend whose two ends differ.
  bool Asymmetric(const std::vector<ImportedItem>& items, int depth = 0) {
    // Ends the recursion for a line that contains itself; LineSegment is what reports such a line.
    if (depth > kMaxSegments) return false;
    for (const ImportedItem& item : items) {
      if (item.name.empty()) {
        // Reflection flags are ignored in this search: turning a line round changes the order of
        // its bends, not which ones it holds.
        if (Asymmetric(item.items, depth + 1)) return true;
      } else if (const auto line = lines_.find(item.name); line != lines_.end()) {
        const auto known = asymmetric_.find(item.name);
        const bool holds = known != asymmetric_.end() ? known->second : Asymmetric(line->second->items, depth + 1);
        asymmetric_[item.name] = holds;
        if (holds) return true;
      } else if (const auto it = items_.find(item.name); it != items_.end() && it->second.element) {
        const int index = ElementIndex(model_.definedElements, it->second.name);
        if (index >= 0 && IsAsymmetricBend(model_.definedElements[static_cast<size_t>(index)])) return true;
      }
    }
    return false;
  }

  // The items of a line walked backwards: reversed order, each item reflected (an element's
  // reflection has no effect in the source codes: they reverse the order only).
  static std::vector<ImportedItem> Reflected(const std::vector<ImportedItem>& items) {
    // Works on one level: (a, -b, c) becomes (-c, b, -a). The contents of nested items are
    // reversed later, when Item meets their flipped flags.
    std::vector<ImportedItem> out(items.rbegin(), items.rend());
    for (ImportedItem& item : out) item.reflected = !item.reflected;
    return out;
  }

  // The segment of a named line, made once.
  std::string LineSegment(const std::string& name) {
    if (const auto it = segmentOf_.find(name); it != segmentOf_.end()) return it->second;
    const ImportedLine& line = *lines_.at(name);
    if (building_.contains(name)) {
      source_.Error(line.place, "line " + name + " contains itself");
      return {};
    }
    // Bounds the depth of the recursion, since building_ holds the lines now open, not all those
    // built.
    if (building_.size() > static_cast<size_t>(kMaxSegments)) {
      source_.Error(line.place, "line " + name + " nested in more than " + std::to_string(kMaxSegments) + " lines");
      return {};
    }
    building_.insert(name);
    const std::string zanName = names_.Map(Table::kElements, name);
    MakeSegment(zanName, line.items, line.place, name);
    // Taken out again so that the same line may appear twice side by side; only a line inside
    // itself is an error.
    building_.erase(name);
    segmentOf_[name] = zanName;
    return zanName;
  }

  // The reversed copy of a line that holds an asymmetric bend: ZAN turns elements round when it
  // walks a segment backwards, the source codes do not.
  std::string ReflectedLineSegment(const std::string& name) {
    // The prefix keeps the reversed copy apart from the forward one in segmentOf_ and building_,
    // which both share.
    const std::string key = "-" + name;
    if (const auto it = segmentOf_.find(key); it != segmentOf_.end()) return it->second;
    const ImportedLine& line = *lines_.at(name);
    if (building_.contains(key)) return {};
    building_.insert(key);
    const std::string zanName = names_.Fresh(names_.Map(Table::kElements, name).substr(0, 13) + "_R");
    MakeSegment(zanName, Reflected(line.items), line.place, name);
    building_.erase(key);
    segmentOf_[key] = zanName;
    return zanName;
  }

  // The segment is built in a local and appended last, because Item may append further segments to
  // model_.segments meanwhile and a reference into that vector could dangle. It also puts used
  // segments before their user.
  void MakeSegment(const std::string& zanName, const std::vector<ImportedItem>& items, const SourcePlace& place,
                   const std::string& lineName) {
    Segment segment;
    segment.name = zanName;
    segment.items.reserve(items.size());
    for (const ImportedItem& item : items) {
      std::optional<SegmentItem> zanItem = Item(item, place, lineName);
      if (!zanItem) continue;
      // ZAN repeats an item at most 255 times: larger counts become a segment of repeats.
      while (zanItem->repeat > kMaxItemRepeat) {
        Segment repeats;
        repeats.name = names_.Fresh(zanName.substr(0, 12) + "_N");
        const int count = zanItem->repeat;
        SegmentItem piece = *zanItem;
        piece.repeat = kMaxItemRepeat;
        // A count of 1000 gives three pieces of 255 and one of 235.
        repeats.items.assign(static_cast<size_t>(count / kMaxItemRepeat), piece);
        if (count % kMaxItemRepeat != 0) {
          piece.repeat = count % kMaxItemRepeat;
          repeats.items.push_back(piece);
        }
        // The pieces carry the element and reversal flags of the original item, so the new item is
        // a plain forward segment. Its repeat of 1 ends the loop.
        zanItem = SegmentItem{repeats.name, false, false, 1};
        model_.segments.push_back(std::move(repeats));
      }
      segment.items.push_back(std::move(*zanItem));
    }
    model_.segments.push_back(std::move(segment));
  }

  // Resolves one item to a reference, building the segments it needs. An empty result means the
  // item is left out, after an error.
  std::optional<SegmentItem> Item(const ImportedItem& item, const SourcePlace& place, const std::string& lineName) {
    if (item.repeat < 1) {
      source_.Error(place, "line " + lineName + ": repetition count " + std::to_string(item.repeat) + " is not positive");
      return std::nullopt;
    }
    if (item.name.empty()) {  // a sub-line: a segment of its own
      const std::string sub = names_.Fresh(names_.Map(Table::kElements, lineName).substr(0, 12) + "_S");
      // Reflection is applied to the contents here, so the sub-segment is used forwards and each
      // inner item decides for itself how it is reversed.
      MakeSegment(sub, item.reflected ? Reflected(item.items) : item.items, place, lineName);
      return SegmentItem{sub, false, false, item.repeat};
    }
    const auto it = items_.find(item.name);
    if (it != items_.end() && !it->second.line) {
      if (it->second.name.empty()) return std::nullopt;  // refused, said already
      // The reversal flag stays false even for a reflected item, since the source codes do not
      // turn an element round.
      return SegmentItem{it->second.name, it->second.element, false, item.repeat};
    }
    if (lines_.contains(item.name)) {
      if (!item.reflected) return SegmentItem{LineSegment(item.name), false, false, item.repeat};
      if (Asymmetric(lines_.at(item.name)->items)) {
        return SegmentItem{ReflectedLineSegment(item.name), false, false, item.repeat};
      }
      // Without an asymmetric bend, walking the forward segment backwards gives the same result,
      // so no second copy is made.
      return SegmentItem{LineSegment(item.name), false, true, item.repeat};
    }
    source_.Error(place, "line " + lineName + ": " + item.name + " is neither an element nor a line");
    return std::nullopt;
  }

  // Positions the segment expands to (without the instances ZAN adds).
  double Positions(const std::string& name, std::unordered_map<std::string, double>& memo, int depth = 0) {
    if (const auto it = memo.find(name); it != memo.end()) return it->second;
    if (elementNames_.contains(name) || depth > kMaxSegments) return 1.0;
    const int index = SegmentIndex(model_, name);
    // A double, because nested repeats multiply and could overflow an integer. Two elements
    // repeated 10 times inside a line used 8 times count as 160.
    double count = 0.0;
    if (index >= 0) {
      for (const SegmentItem& item : model_.segments[static_cast<size_t>(index)].items) {
        count += item.repeat * (item.isElement ? 1.0 : Positions(item.name, memo, depth + 1));
      }
    }
    memo[name] = count;
    return count;
  }

  // All three limits are tested before returning, so one run reports every one that is exceeded.
  bool CheckLimits(const std::string& top) {
    const size_t definitions = model_.definedElements.size();
    if (definitions > static_cast<size_t>(kMaxElements)) {
      source_.Error({}, "the lattice needs " + std::to_string(definitions) + " element definitions, " +
                            std::to_string(definitions - kMaxElements) + " more than ZAN holds (" +
                            std::to_string(kMaxElements) + "): give identical instances one definition or "
                            "drop unused elements");
    }
    if (model_.segments.size() > static_cast<size_t>(kMaxSegments)) {
      source_.Error({}, "the lattice needs " + std::to_string(model_.segments.size()) + " segments, " +
                            std::to_string(model_.segments.size() - kMaxSegments) + " more than ZAN holds (" +
                            std::to_string(kMaxSegments) + "): write fewer lines, or sequences");
    }
    std::unordered_map<std::string, double> memo;
    const double positions = Positions(top, memo);
    if (positions > kMaxLatticeEntries) {
      source_.Error({}, "line " + top + " has " + FormatCount(positions) + " positions, " +
                            FormatCount(positions - kMaxLatticeEntries) + " more than ZAN holds (" +
                            std::to_string(kMaxLatticeEntries) + "): use a shorter line (one superperiod)");
    }
    return !source_.Failed();
  }

  // The bound keeps the cast within the range of long long, outside which converting a double is
  // undefined.
  static std::string FormatCount(double n) { return n < 1e15 ? std::to_string(static_cast<long long>(n)) : "too many"; }

  // Each segment after the segments it uses, the chosen one last (the file's last segment is
  // the one ZAN expands when the file is opened).
  void OrderSegments(const std::string& top) {
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < model_.segments.size(); ++i) index.emplace(model_.segments[i].name, i);
    std::vector<Segment> ordered;
    std::vector<bool> placed(model_.segments.size(), false);
    std::function<void(size_t)> place = [&](size_t i) {
      if (placed[i]) return;
      // Set before the items are followed, so each segment is moved out of model_.segments once
      // and the recursion ends.
      placed[i] = true;
      for (const SegmentItem& item : model_.segments[i].items) {
        if (const auto it = index.find(item.name); it != index.end()) place(it->second);
      }
      ordered.push_back(std::move(model_.segments[i]));
    };
    const size_t topIndex = index.at(top);
    // The rest go first, including segments of elements the chosen line does not use. None of them
    // refers to top, because lines are built from the chosen one downwards, so top ends up last.
    for (size_t i = 0; i < model_.segments.size(); ++i) {
      if (i != topIndex) place(i);
    }
    place(topIndex);
    model_.segments = std::move(ordered);
  }

  void Summaries(const ConvertContext& context) {
    if (!names_.Renamed().empty()) {
      std::string list;
      for (const auto& [from, to] : names_.Renamed()) list += (list.empty() ? "" : ", ") + from + " -> " + to;
      source_.Note({}, std::to_string(names_.Renamed().size()) + " names changed to names ZAN's format allows: " + list);
    }
    if (source_.sharedInstances > 0) {
      source_.Note({}, std::to_string(source_.sharedInstances) + " instances identical to their class share its definition (and name)");
    }
    if (context.frozenExpressions > 0) {
      source_.Note({}, std::to_string(context.frozenExpressions) +
                           " expressions ZAN cannot keep (functions, powers, element attributes, or parameters "
                           "ZAN holds as numbers) were imported as their values, the first: " + context.firstFrozen);
    }
  }

  // The expansion's messages are collected locally and become errors if it fails; otherwise they
  // are dropped. The fallback text ensures that a failure without messages still records an error.
  bool Expand() {
    MessageLog log;
    CollectingLogSink sink;
    log.SetSink(&sink);
    log.SetLatticeSink(&sink);
    ExpandLattice(model_, log);
    if (!model_.flags.latticeValid || model_.LatticeCount() == 0) {
      for (const std::string& line : sink.lines) source_.Error({}, line);
      if (sink.lines.empty()) source_.Error({}, "the line " + model_.activeSegment + " is empty");
      return false;
    }
    return true;
  }

  ImportedLattice& source_;
  const BuildOptions& options_;
  LatticeModel& model_;
  NameMapper names_;
  std::unordered_map<std::string, double> values_;
  // What a source element is in ZAN: the item's name ("" refused) and whether it names an element
  // definition (else a segment).
  struct ZanItem {
    std::string name;
    bool element = false;
    bool line = false;  // a line of the same name hides the element in lines
  };
  std::unordered_map<std::string, ZanItem> items_;  // by source element
  std::unordered_set<std::string> elementNames_;        // ZAN element definitions
  // Points into source_.lines, which must not be resized while the Builder works.
  std::unordered_map<std::string, const ImportedLine*> lines_;
  std::unordered_map<std::string, std::string> segmentOf_;  // source line ("-" reflected) -> segment
  // Lines open on the current recursion path, reversed copies under their "-" key.
  std::unordered_set<std::string> building_;
  std::unordered_map<std::string, bool> asymmetric_;  // source line -> holds an asymmetric bend
};

}  // namespace

bool BuildModel(ImportedLattice& source, const BuildOptions& options, LatticeModel& model) {
  return Builder(source, options, model).Run();
}

}  // namespace zan::import
