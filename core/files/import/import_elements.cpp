#include "core/files/import/import_elements.h"

#include <cmath>
#include <numbers>

#include "core/expressions/expression.h"
#include "core/files/lattice_writer_elements.h"
#include "core/text/format.h"

namespace zan::import {
namespace {

using Op = ExprNode::Op;

// Classes that are known but have no counterpart in ZAN's model; refused with their name.
constexpr std::string_view kUnrepresentable[] = {
    "ELSEPARATOR", "CRABCAVITY", "RFMULTIPOLE", "BEAMBEAM", "MATRIX", "SROTATION", "XROTATION",
    "YROTATION", "CHANGEREF", "TRANSLATION", "DIPEDGE", "NLLENS", "WIRE", "TWCAVITY"};

// A thin quadrupole (KNL(1) of a MULTIPOLE) becomes a quadrupole of this length [m] and
// k = KNL(1)/length, between two drifts of -length/2: together of zero length and centred on the
// thin element. The sandwich has the thin lens's matrix but for the focusing term, which is
// K1L sin(phi)/phi (sinh vertically), phi^2 = |K1L| length: relatively K1L length/6, 2e-7 for
// K1L = 1/m, while sqrt(k) length stays far from any rounding trouble.
constexpr double kThinQuadrupoleLength = 1e-6;

// The relative agreement an expression kept as ZAN text must show with the source's value:
// a few rounding steps of the different evaluation order (and the degree conversion).
constexpr double kExpressionAgreement = 1e-13;

class Converter {
 public:
  Converter(const ImportedElement& e, ConvertContext& c) : e_(e), c_(c) {}

  std::string Run() {
    const std::string& cls = e_.cls;
    if (!CheckUncoupled()) return {};
    if (cls == "DRIFT" || cls == "PLACEHOLDER" || cls == "INSTRUMENT" || cls == "COLLIMATOR" ||
        cls == "RCOLLIMATOR" || cls == "ECOLLIMATOR") {
      return Single(Length() > 0.0 ? kDrift : kMarker);
    }
    if (cls == "MARKER") return Single(kMarker);
    if (cls == "RFCAVITY") {
      Note("RF cavity " + e_.name + " imported as a drift of its length: ZAN's model has no cavity (the "
           "linear optics are those of the drift)");
      return Single(Length() > 0.0 ? kDrift : kMarker);
    }
    if (cls == "QUADRUPOLE") return Quadrupole();
    if (cls == "SBEND" || cls == "RBEND") return Bend(cls == "RBEND");
    if (cls == "SEXTUPOLE") return Sextupole();
    if (cls == "SOLENOID") {
      Element& s = Add(kSolenoid, Name());
      s.solenoid.ks = Value("KS");
      return s.name;
    }
    if (cls == "OCTUPOLE") {
      const double k3 = Value("K3");
      if (k3 != 0.0 && Length() > 0.0) {
        Note("thick octupole " + e_.name + " approximated by a thin one of the same integrated strength "
             "between two half drifts");
      }
      return Thin({{kMultipole, 4, k3 * Length() / 6.0}});
    }
    if (cls == "MULTIPOLE") return Multipole();
    if (cls == "HKICKER") return Thin({{kHCorrector, 0, Value("KICK", Value("HKICK"))}});
    if (cls == "VKICKER") return Thin({{kVCorrector, 0, Value("KICK", Value("VKICK"))}});
    if (cls == "KICKER" || cls == "TKICKER") {
      return Thin({{kHCorrector, 0, Value("HKICK")}, {kVCorrector, 0, Value("VKICK")}});
    }
    if (cls == "MONITOR" || cls == "HMONITOR" || cls == "VMONITOR") return Thin({{kMonitor, 0, 0.0}});
    for (std::string_view name : kUnrepresentable) {
      if (cls == name) {
        Error("element " + e_.name + " of class " + cls + " refused: ZAN's model has no such element");
        return {};
      }
    }
    Error("element " + e_.name + ": unknown class " + cls);
    return {};
  }

 private:
  struct ThinPiece {
    int kind;
    int order;        // multipoles
    double strength;  // BnL of a multipole, kick [rad] of a corrector
  };

  void Note(std::string text) { c_.source.Note(e_.place, std::move(text)); }
  void Error(std::string text) { c_.source.Error(e_.place, std::move(text)); }

  const ImportValue* Find(const std::string& key) const {
    const auto it = e_.attributes.find(key);
    return it == e_.attributes.end() ? nullptr : &it->second;
  }
  double Value(const std::string& key, double fallback = 0.0) const {
    const ImportValue* v = Find(key);
    return v ? v->value : fallback;
  }
  double Length() const { return Value("L"); }

  // Skew components and rotations about the beam axis couple the planes: refused.
  bool CheckUncoupled() {
    for (const char* key : {"TILT", "K1S", "K2S", "K3S"}) {
      if (Value(key) != 0.0) {
        Error("element " + e_.name + " refused: " + key + " = " + FormatShortest(Value(key)) +
              " couples the planes, which ZAN's model cannot represent");
        return false;
      }
    }
    if (const ImportValue* ksl = Find("KSL")) {
      for (const ImportValue& v : ksl->list) {
        if (v.value != 0.0) {
          Error("element " + e_.name + " refused: a skew multipole (KSL) couples the planes, which ZAN's "
                "model cannot represent");
          return false;
        }
      }
    }
    return true;
  }

  std::string Name() const { return c_.names.Map(NameMapper::Table::kElements, e_.name); }

  Element& Add(int kind, const std::string& name) {
    Element element;
    element.name = name;
    InitElement(element, kind, c_.model.glob);
    if (Kind(kind).hasLength) {
      element.length = Length();
      element.lengthExpr = Kept("L", 1.0);
    }
    Apertures(element);
    c_.model.definedElements.push_back(std::move(element));
    return c_.model.definedElements.back();
  }

  // Half apertures [mm] from APERTURE={a, b} or XSIZE/YSIZE [m] (MAD-X), X_MAX/Y_MAX (elegant).
  void Apertures(Element& element) const {
    double ax = Value("XSIZE", Value("X_MAX")), ay = Value("YSIZE", Value("Y_MAX"));
    if (const ImportValue* a = Find("APERTURE")) {
      if (!a->list.empty()) ax = a->list[0].value;
      if (a->list.size() > 1) ay = a->list[1].value;
    }
    if (ax > 0.0) element.apertureX = ax * 1000.0;
    if (ay > 0.0) element.apertureY = ay * 1000.0;
  }

  std::string Single(int kind) { return Add(kind, Name()).name; }

  // The ZAN expression of an attribute scaled into ZAN's unit (`perZanUnit` source units per
  // ZAN unit, pi/180 for angles kept in degrees), or null where it is a plain number or ZAN's
  // evaluator cannot hold it.
  ExprRef Kept(const std::string& key, double perZanUnit, ExprPtr tree = nullptr) {
    const ImportValue* v = Find(key);
    if (!tree) tree = v ? v->expr : nullptr;
    if (!tree) return nullptr;
    const double value = EvaluateExpr(*tree, c_.resolve).value.value_or(0.0);
    if (perZanUnit != 1.0) {
      // "x*RADDEG" (the exports' "(angle)*dtor") is x in degrees; else divided by the unit.
      const bool timesUnit = tree->op == Op::kMul && tree->args[1]->op == Op::kName &&
                             EvaluateExpr(*tree->args[1], c_.resolve).value == perZanUnit;
      tree = timesUnit ? tree->args[0] : OperatorNode(Op::kDiv, {tree, NumberNode(perZanUnit)});
    }
    std::optional<std::string> text = ZanExpressionText(*tree, c_.resolve, c_.zanVariable);
    if (text) {
      // Checked with ZAN's own evaluator, which the lattice file will use.
      ExpressionEvaluator evaluator(c_.model.variables);
      const EvalResult zan = evaluator.Evaluate(*text);
      const double back = zan.value * perZanUnit;
      if (zan.failed || std::abs(back - value) > kExpressionAgreement * std::max(1.0, std::abs(value))) text.reset();
    }
    if (!text) {
      if (c_.frozenExpressions++ == 0) c_.firstFrozen = e_.name + " " + key;
      return nullptr;
    }
    if (ParsePlainNumber(*text)) return nullptr;
    return MakeExpr(std::move(*text));
  }

  std::string Quadrupole() {
    Element& q = Add(kQuadrupole, Name());
    q.quad.k = Value("K1");
    q.quad.kExpr = Kept("K1", 1.0);
    return q.name;
  }

  // Sector bend, or rectangular bend: faces at angle/2 to the sector bend's, and (unless
  // "option, -rbarc") L the chord, the arc being L (angle/2)/sin(angle/2).
  std::string Bend(bool rectangular) {
    const double angle = Value("ANGLE");
    const bool combined = Value("K2") != 0.0;
    Element& b = Add(combined ? kCombined : kBending, Name());
    if (rectangular && !e_.rbendArcLength && angle != 0.0) {
      b.length = Length() * (angle / 2.0) / std::sin(angle / 2.0);
      b.lengthExpr = nullptr;
    }
    ExprPtr e1 = Find("E1") ? Find("E1")->expr : nullptr;
    ExprPtr e2 = Find("E2") ? Find("E2")->expr : nullptr;
    const ImportValue* angleValue = Find("ANGLE");
    if (rectangular && angleValue && angleValue->expr) {
      const ExprPtr half = OperatorNode(Op::kDiv, {angleValue->expr, NumberNode(2.0)});
      e1 = e1 ? OperatorNode(Op::kAdd, {e1, half}) : (Value("E1") == 0.0 ? half : nullptr);
      e2 = e2 ? OperatorNode(Op::kAdd, {e2, half}) : (Value("E2") == 0.0 ? half : nullptr);
    }
    const double faces = rectangular ? angle / 2.0 : 0.0;
    const double hgap = Value("HGAP");
    const double fint = Value("FINT");
    const double fintx = Find("FINTX") && Value("FINTX") >= 0.0 ? Value("FINTX") : fint;
    const ExprRef angleExpr = Kept("ANGLE", kDegree);
    const ExprRef edge1Expr = Kept("E1", kDegree, e1);
    const ExprRef edge2Expr = Kept("E2", kDegree, e2);
    const ExprRef kExpr = Kept("K1", 1.0);
    if (combined) {
      CombinedParams& p = b.combined;
      p = {angle, Value("E1") + faces, Value("E2") + faces, fint, fintx, 2.0 * hgap, Value("K1"),
           Value("K2") / 2.0, 1, angleExpr, edge1Expr, edge2Expr, kExpr};
    } else {
      BendingParams& p = b.bend;
      p.angle = angle;
      p.edge1 = Value("E1") + faces;
      p.edge2 = Value("E2") + faces;
      p.k = Value("K1");
      p.gap = 2.0 * hgap;
      p.k1in = fint;
      p.k1ex = fintx;
      p.angleExpr = angleExpr;
      p.edge1Expr = edge1Expr;
      p.edge2Expr = edge2Expr;
      p.kExpr = kExpr;
    }
    return b.name;
  }

  // A thick sextupole: m = K2/2. A sextupole of zero length has no strength in MAD-X (K2 L).
  std::string Sextupole() {
    Element& s = Add(kSextupole, Name());
    if (Length() > 0.0) {
      s.sext.k = Value("K2") / 2.0;
    } else if (Value("K2") != 0.0) {
      Note("sextupole " + e_.name + " has no length: its K2 acts as K2*L = 0, imported with strength 0");
    }
    return s.name;
  }

  // Thin multipoles, one per non-zero KNL(n): order n+1, BnL = KNL(n)/n!. All at one point, so
  // their order does not matter. Without any, a quadrupole-order multipole of strength 0.
  // ZAN's linear optics treat a multipole as a drift, so a quadrupole part (KNL(1)) is a short
  // quadrupole instead (ThinQuadrupole), which the linear optics see.
  std::string Multipole() {
    std::vector<ThinPiece> pieces;
    const ImportValue* quadrupole = nullptr;
    if (const ImportValue* knl = Find("KNL")) {
      double factorial = 1.0;
      for (size_t n = 0; n < knl->list.size(); ++n) {
        if (n > 0) factorial *= static_cast<double>(n);
        if (knl->list[n].value == 0.0) continue;
        if (n == 1) {
          quadrupole = &knl->list[n];
          continue;
        }
        if (static_cast<int>(n) + 1 > kMaxExportedMultipoleOrder) {
          Error("multipole " + e_.name + " refused: order " + std::to_string(n + 1) + " is beyond ZAN's " +
                std::to_string(kMaxExportedMultipoleOrder));
          return {};
        }
        pieces.push_back({kMultipole, static_cast<int>(n) + 1, knl->list[n].value / factorial});
      }
    }
    if (quadrupole) return ThinQuadrupole(*quadrupole, pieces);
    if (pieces.empty()) pieces.push_back({kMultipole, 2, 0.0});
    return Thin(pieces, /*thinByNature=*/true);
  }

  // The segment: drift -l/2, quadrupole of length l and k = K1L/l, drift -l/2, then the other
  // thin pieces at the element's centre (kThinQuadrupoleLength says why this is the thin lens).
  std::string ThinQuadrupole(const ImportValue& k1l, const std::vector<ThinPiece>& others) {
    const std::string name = Name();
    const double l = kThinQuadrupoleLength;
    Note("thin quadrupole " + e_.name + " (K1L = " + FormatShortest(k1l.value) + " 1/m) imported as a quadrupole of " +
         FormatShortest(l) + " m with k = K1L/" + FormatShortest(l) + " between two drifts of " + FormatShortest(-l / 2.0) +
         " m (of zero length, centred on it), whose focusing differs from the thin lens's by " +
         FormatGeneral(std::abs(k1l.value) * l / 6.0, 2) + " relatively");
    Segment segment;
    segment.name = name;
    Element& back = Add(kDrift, c_.names.Fresh(name + "_N"));
    back.length = -l / 2.0;
    back.lengthExpr = nullptr;
    const std::string backName = back.name;
    Element& q = Add(kQuadrupole, c_.names.Fresh(name + "_Q"));
    q.length = l;
    q.lengthExpr = nullptr;
    q.quad.k = k1l.value / l;
    q.quad.kExpr = Kept("KNL", l, k1l.expr);
    segment.items.push_back({backName, true, false, 1});
    segment.items.push_back({q.name, true, false, 1});
    segment.items.push_back({backName, true, false, 1});
    for (const ThinPiece& piece : others) {
      Element& t = AddThin(piece, c_.names.Fresh(name + "_K" + std::to_string(piece.order - 1)));
      segment.items.push_back({t.name, true, false, 1});
    }
    c_.model.segments.push_back(std::move(segment));
    return name;
  }

  Element& AddThin(const ThinPiece& piece, const std::string& name) {
    Element& t = Add(piece.kind, name);
    if (piece.kind == kMultipole) {
      t.multipole.order = piece.order;
      t.multipole.bnl = piece.strength;
    } else {
      t.corrector.kick = piece.strength;
    }
    return t;
  }

  // One thin piece where the element is thin; else a segment: half drift, pieces, half drift.
  std::string Thin(const std::vector<ThinPiece>& pieces, bool thinByNature = false) {
    const std::string name = Name();
    const double length = thinByNature ? 0.0 : Length();
    if (pieces.size() == 1 && length == 0.0) return AddThin(pieces[0], name).name;
    Segment segment;
    segment.name = name;
    std::string drift;
    if (length > 0.0) {
      Element& d = Add(kDrift, c_.names.Fresh(name + "_D"));
      d.length = length / 2.0;
      d.lengthExpr = nullptr;
      drift = d.name;
      segment.items.push_back({drift, true, false, 1});
    }
    for (const ThinPiece& piece : pieces) {
      const std::string suffix = piece.kind == kMultipole ? "_K" + std::to_string(piece.order - 1)
                                 : piece.kind == kHCorrector ? "_H"
                                 : piece.kind == kVCorrector ? "_V"
                                                             : "_M";
      Element& t = AddThin(piece, c_.names.Fresh(name + suffix));
      segment.items.push_back({t.name, true, false, 1});
    }
    if (!drift.empty()) segment.items.push_back({drift, true, false, 1});
    c_.model.segments.push_back(std::move(segment));
    return name;
  }

  const ImportedElement& e_;
  ConvertContext& c_;
};

}  // namespace

std::string ConvertElement(const ImportedElement& element, ConvertContext& context) {
  return Converter(element, context).Run();
}

}  // namespace zan::import
