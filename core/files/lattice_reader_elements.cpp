/*
 * Turns the items of one element definition into an Element. FindKindWord picks the kind from the
 * first item; ReadElementItems then sets the element up and applies the remaining items in the
 * order written. Each value passes through ReadItemValue once and is then matched against two
 * tables, real keys first and integer keys second. The rows hold the unit conversions, ranges and
 * target fields, so a new key normally means a new row and no new control flow. Keys are compared
 * exactly, which relies on items arriving in upper case and without blanks.
 */
#include "core/files/lattice_reader_elements.h"

#include <cmath>
#include <limits>

namespace zan {

void LatticeError(MessageLog& log, std::string_view text) {
  std::string line = "LATTICE ERROR > ";
  line.append(text);
  log.LatticeMessage(line);
}

namespace {

// Whether `item` (upper case) begins with the kind name compared without regard to case.
bool StartsWithIgnoringCase(std::string_view item, std::string_view word) {
  // Without this check the loop would read past the end of a shorter item.
  if (item.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Only the kind name is folded to upper case, and only for a to z; a lower-case letter in
    // `item` would never match.
    const char w = (word[i] >= 'a' && word[i] <= 'z') ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    if (item[i] != w) return false;
  }
  return true;
}

}  // namespace

std::optional<KindWord> FindKindWord(std::string_view item) {
  std::optional<KindWord> word;
  for (int kind = 0; kind < kKindCount; ++kind) {
    // There is no break on a match: where one kind name is a prefix of another, both match the
    // longer word and the higher kind index replaces the lower.
    if (StartsWithIgnoringCase(item, Kind(kind).name)) word = KindWord{kind, 0};
  }
  // These two tests must follow the loop, so that they override any kind name that also matched.
  // Both words yield kMultipole and differ only in the order they carry.
  if (item.starts_with("OCTUPOLE")) word = KindWord{kMultipole, 4};
  if (item.starts_with("DECAPOLE")) word = KindWord{kMultipole, 5};
  return word;
}

ItemValue ReadItemValue(std::string_view key, std::string_view text, ExpressionEvaluator& evaluator,
                        MessageLog& log) {
  // The null expression matters to the setters that store `expr`: a plain number given later for
  // the same key also clears the expression an earlier item left there.
  if (const std::optional<double> number = ParsePlainNumber(text)) return {*number, nullptr, false};
  const EvalResult result = evaluator.Evaluate(text);
  // A failure is reported here but does not stop the definition: ReadElementItems still applies
  // the returned value and goes on with the next item.
  if (result.failed) {
    LatticeError(log, "expression \"" + std::string(key) + " = " + std::string(text) + "\" : " +
                          evaluator.LastEvalError());
  }
  return {result.value, MakeExpr(std::string(text)), result.failed};
}

namespace {

// FindKindWord counts kinds from 0, so -1 cannot be mistaken for one of them.
constexpr int kAnyKind = -1;

// Keys with a real value: the setter applies the unit conversion from the file's unit.
// Angles are written in degrees; their expressions stay in degrees.
struct RealKey {
  int kind;
  std::string_view key;
  // A plain function pointer is enough because the lambdas capture nothing, and it lets the whole
  // table be constexpr.
  void (*set)(Element&, const ItemValue&);
};

// The same key can differ in target and unit by kind: "T=2" on a kBending stores 2 * kDegree, on a
// kKicker 2e-6. GAP is divided by 1000, so "GAP=30" stores 0.03. Rows that do not copy `expr` keep
// only the number, and the expression text is lost. K1 writes both k1in and k1ex, so order counts:
// "K1=0.5" then "K1IN=0.3" leaves 0.3 and 0.5, while the opposite order leaves 0.5 in both.
constexpr RealKey kRealKeys[] = {
    {kAnyKind, "L",
     [](Element& e, const ItemValue& v) {
       if (!Kind(e.kind).hasLength) return;  // kinds without length keep length 0
       e.length = v.number;
       e.lengthExpr = v.expr;
     }},
    {kAnyKind, "AX", [](Element& e, const ItemValue& v) { e.apertureX = v.number; }},
    {kAnyKind, "AY", [](Element& e, const ItemValue& v) { e.apertureY = v.number; }},

    {kQuadrupole, "K", [](Element& e, const ItemValue& v) { e.quad.k = v.number; e.quad.kExpr = v.expr; }},

    {kBending, "T", [](Element& e, const ItemValue& v) { e.bend.angle = v.number * kDegree, e.bend.angleExpr = v.expr; }},
    {kBending, "T1", [](Element& e, const ItemValue& v) { e.bend.edge1 = v.number * kDegree, e.bend.edge1Expr = v.expr; }},
    {kBending, "T2", [](Element& e, const ItemValue& v) { e.bend.edge2 = v.number * kDegree, e.bend.edge2Expr = v.expr; }},
    {kBending, "K", [](Element& e, const ItemValue& v) { e.bend.k = v.number; e.bend.kExpr = v.expr; }},
    {kBending, "GAP", [](Element& e, const ItemValue& v) { e.bend.gap = v.number / 1000.0; }},
    {kBending, "K1", [](Element& e, const ItemValue& v) { e.bend.k1in = e.bend.k1ex = v.number; }},
    {kBending, "K2", [](Element& e, const ItemValue& v) { e.bend.k2in = e.bend.k2ex = v.number; }},
    {kBending, "K1IN", [](Element& e, const ItemValue& v) { e.bend.k1in = v.number; }},
    {kBending, "K1EX", [](Element& e, const ItemValue& v) { e.bend.k1ex = v.number; }},
    {kBending, "K2IN", [](Element& e, const ItemValue& v) { e.bend.k2in = v.number; }},
    {kBending, "K2EX", [](Element& e, const ItemValue& v) { e.bend.k2ex = v.number; }},

    {kSextupole, "K", [](Element& e, const ItemValue& v) { e.sext.k = v.number; e.sext.kExpr = v.expr; }},
    {kSolenoid, "K", [](Element& e, const ItemValue& v) { e.solenoid.ks = v.number; }},

    {kUndulator, "LAMB", [](Element& e, const ItemValue& v) { e.undulator.period = v.number; }},
    {kUndulator, "BMAX", [](Element& e, const ItemValue& v) { e.undulator.bmax = v.number; }},
    {kUndulator, "GAP", [](Element& e, const ItemValue& v) { e.undulator.gap = v.number / 1000.0; }},
    {kUndulator, "F1", [](Element& e, const ItemValue& v) { e.undulator.f1 = v.number; }},
    {kUndulator, "F2", [](Element& e, const ItemValue& v) { e.undulator.f2 = v.number; }},
    {kUndulator, "F3", [](Element& e, const ItemValue& v) { e.undulator.f3 = v.number; }},

    {kSeptum, "ANGLE", [](Element& e, const ItemValue& v) { e.septum.angle = v.number * kDegree; }},
    {kSeptum, "DIST", [](Element& e, const ItemValue& v) { e.septum.dist = v.number; }},    // mm
    {kSeptum, "THICK", [](Element& e, const ItemValue& v) { e.septum.thick = v.number; }},  // mm

    {kKicker, "K", [](Element& e, const ItemValue& v) { e.kicker.kick = v.number * 0.001; }},  // mrad
    {kKicker, "X", [](Element& e, const ItemValue& v) { e.kicker.x = v.number * 0.001; }},     // mm
    {kKicker, "T", [](Element& e, const ItemValue& v) { e.kicker.t = v.number * 1e-6; }},      // us

    {kOpticsMarker, "BETAX", [](Element& e, const ItemValue& v) { e.markerOptics.betax = v.number; }},
    {kOpticsMarker, "ALPHAX", [](Element& e, const ItemValue& v) { e.markerOptics.alphax = v.number; }},
    {kOpticsMarker, "BETAY", [](Element& e, const ItemValue& v) { e.markerOptics.betay = v.number; }},
    {kOpticsMarker, "ALPHAY", [](Element& e, const ItemValue& v) { e.markerOptics.alphay = v.number; }},
    {kOpticsMarker, "ETAX", [](Element& e, const ItemValue& v) { e.markerOptics.etax = v.number; }},
    {kOpticsMarker, "ETAXP", [](Element& e, const ItemValue& v) { e.markerOptics.etaxp = v.number; }},
    {kOpticsMarker, "ETAY", [](Element& e, const ItemValue& v) { e.markerOptics.etay = v.number; }},
    {kOpticsMarker, "ETAYP", [](Element& e, const ItemValue& v) { e.markerOptics.etayp = v.number; }},
    {kOpticsMarker, "ORBITX", [](Element& e, const ItemValue& v) { e.markerOptics.orbitx = v.number / 1000.0; }},
    {kOpticsMarker, "ORBITXP", [](Element& e, const ItemValue& v) { e.markerOptics.orbitxp = v.number / 1000.0; }},
    {kOpticsMarker, "ORBITY", [](Element& e, const ItemValue& v) { e.markerOptics.orbity = v.number / 1000.0; }},
    {kOpticsMarker, "ORBITYP", [](Element& e, const ItemValue& v) { e.markerOptics.orbityp = v.number / 1000.0; }},
    {kOpticsMarker, "ORBITDPP", [](Element& e, const ItemValue& v) { e.markerOptics.dpp = v.number / 100.0; }},

    {kCombined, "T", [](Element& e, const ItemValue& v) { e.combined.angle = v.number * kDegree, e.combined.angleExpr = v.expr; }},
    {kCombined, "T1", [](Element& e, const ItemValue& v) { e.combined.edge1 = v.number * kDegree, e.combined.edge1Expr = v.expr; }},
    {kCombined, "T2", [](Element& e, const ItemValue& v) { e.combined.edge2 = v.number * kDegree, e.combined.edge2Expr = v.expr; }},
    {kCombined, "K", [](Element& e, const ItemValue& v) { e.combined.k = v.number; e.combined.kExpr = v.expr; }},
    {kCombined, "K1", [](Element& e, const ItemValue& v) { e.combined.k1in = e.combined.k1ex = v.number; }},
    {kCombined, "K1IN", [](Element& e, const ItemValue& v) { e.combined.k1in = v.number; }},
    {kCombined, "K1EX", [](Element& e, const ItemValue& v) { e.combined.k1ex = v.number; }},
    {kCombined, "GAP", [](Element& e, const ItemValue& v) { e.combined.gap = v.number / 1000.0; }},
    {kCombined, "M", [](Element& e, const ItemValue& v) { e.combined.m = v.number; }},

    {kPhotonBeam, "XL", [](Element& e, const ItemValue& v) { e.photon.length = v.number; }},
    {kGirder, "SHIFT", [](Element& e, const ItemValue& v) { e.girder.shift = v.number; }},
    {kMultipole, "K", [](Element& e, const ItemValue& v) { e.multipole.bnl = v.number; }},
    {kHCorrector, "DXP", [](Element& e, const ItemValue& v) { e.corrector.kick = v.number / 1000.0; }},
    {kVCorrector, "DYP", [](Element& e, const ItemValue& v) { e.corrector.kick = v.number / 1000.0; }},
};

// Keys with an integer value: rounded half to even, then checked against the range of the
// stored field (a signed byte for slice counts and the line style).
constexpr int kByteMin = -128;
constexpr int kByteMax = 127;
// Keys that accept the full int range are still checked, because converting a double outside that
// range to int is undefined behaviour.
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// Both limits are inclusive and are tested on the rounded value before `set` runs, so a setter
// only ever receives a number within them.
struct IntegerKey {
  int kind;
  std::string_view key;
  int min, max;
  void (*set)(Element&, int);
};

// The range check and the setter's own clamp are separate steps: for a kSextupole "N=0" passes the
// check and is raised to 1 slice, while "N=200" exceeds 127 and is rejected. For kKicker and
// kMultipole, N is stored as the order without a clamp.
constexpr IntegerKey kIntegerKeys[] = {
    {kSextupole, "N", kByteMin, kByteMax, [](Element& e, int n) { e.sext.slices = n < 1 ? 1 : n; }},
    {kCombined, "N", kByteMin, kByteMax, [](Element& e, int n) { e.combined.slices = n < 1 ? 1 : n; }},
    {kKicker, "N", kIntMin, kIntMax, [](Element& e, int n) { e.kicker.order = n; }},
    {kPhotonBeam, "STYLE", kByteMin, kByteMax, [](Element& e, int n) { e.photon.style = n; }},
    // The snapshot flag: on for any non-zero value (the file writes "Snap = 0" or "Snap = 1").
    {kPhotonBeam, "SNAP", kIntMin, kIntMax, [](Element& e, int n) { e.photon.snap = n != 0 ? 1 : 0; }},
    {kGirder, "TYP", kIntMin, kIntMax, [](Element& e, int n) { e.girder.type = n; }},
    {kMultipole, "N", kIntMin, kIntMax, [](Element& e, int n) { e.multipole.order = n; }},
};

bool KeyApplies(int ruleKind, int kind) { return ruleKind == kAnyKind || ruleKind == kind; }

// Gives the text for the range error, for example "-128..127".
std::string FormatRange(int min, int max) { return std::to_string(min) + ".." + std::to_string(max); }

}  // namespace

// Items take effect one by one, so when a key is repeated the last value wins.
Element ReadElementItems(const std::string& name, KindWord word, std::span<const std::string> items,
                         const GlobType& glob, ExpressionEvaluator& evaluator, MessageLog& log) {
  Element element;
  element.name = name;
  InitElement(element, word.kind, glob);
  // Set after InitElement and before the items, so that an explicit N can still replace it:
  // OCTUPOLE starts with order 4, and "N=6" among its items makes it 6.
  if (word.kind == kMultipole) element.multipole.order = word.multipoleOrder;

  for (const std::string& item : items) {
    // The first "=" divides the item; a further one would stay in the value text.
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
      // "SNAP" alone switches the snapshot flag on.
      if (word.kind == kPhotonBeam && item == "SNAP") element.photon.snap = 1;
      continue;
    }
    // Both views point into `item`, which outlives them within this pass of the loop. "L=0.5"
    // gives the key "L" and the text "0.5".
    const std::string_view key = std::string_view(item).substr(0, equals);
    const std::string_view text = std::string_view(item).substr(equals + 1);
    // The value is evaluated before the key is looked up, so a bad expression is logged even when
    // the key does not apply to this kind.
    const ItemValue value = ReadItemValue(key, text, evaluator, log);

    bool done = false;
    // The search ends at the first row that fits both key and kind, so at most one setter runs for
    // an item.
    for (const RealKey& rule : kRealKeys) {
      if (rule.key == key && KeyApplies(rule.kind, word.kind)) {
        rule.set(element, value);
        done = true;
        break;
      }
    }
    if (done) continue;
    for (const IntegerKey& rule : kIntegerKeys) {
      if (rule.key != key || !KeyApplies(rule.kind, word.kind)) continue;
      // nearbyint follows the current rounding mode; in the default mode 2.5 becomes 2 and 3.5
      // becomes 4.
      const double rounded = std::nearbyint(value.number);  // halves to even
      // The condition is written as a negated "inside" test so that NaN, for which both
      // comparisons are false, is rejected too.
      if (!(rounded >= rule.min && rounded <= rule.max)) {
        LatticeError(log, name + ": " + item + " is outside " + FormatRange(rule.min, rule.max) +
                              ", rest of the definition ignored");
        // Everything set by the items before this one is kept; the caller gets a partly filled
        // element and no failure flag, only the logged message.
        return element;
      }
      // The cast is well defined only because the range check above has already passed.
      rule.set(element, static_cast<int>(rounded));
      break;
    }
  }
  return element;
}

}  // namespace zan
