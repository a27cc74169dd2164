#include "core/files/lattice_writer_elements.h"

#include <algorithm>
#include <string_view>

#include "core/text/format.h"

namespace zan {
namespace {

// ", " + key text + value; the key text carries its own " = " (some keys of the own format
// have extra blanks, " K = ").
void AddItem(std::string& items, std::string_view keyText, std::string_view value) {
  items.append(", ").append(keyText).append(value);
}

// ", " + key + " = " + value, for the keys that vary with the format.
void AddKeyItem(std::string& items, std::string_view key, std::string_view value) {
  items.append(", ").append(key).append(" = ").append(value);
}

std::string ExpressionOr(const Dialect& d, const ExprRef& expression, double value, int precision, int decimals) {
  return expression ? *expression : FixedNumber(d, value, precision, decimals);
}

std::string LengthItem(const Element& e, const Dialect& d) {
  return ", L = " + ExpressionOr(d, e.lengthExpr, e.length, 8, 6);
}

// The fringe-field integrals, and the numbers in the comments that report parameters the
// target code does not take.
std::string CommentNumber(const Dialect& d, double value) { return FixedNumber(d, value, 6, 4); }

// The own format writes the full gap in mm with 4 decimals, a resolution of 0.1 um.
constexpr int kOwnGapDecimals = 4;

// The bend parameters shared by Bending and Combined elements (Combined has no second fringe
// integrals, Bending no sextupole component).
struct BendView {
  bool combined;
  double angle, edge1, edge2, k, gap, k1in, k1ex, k2in, k2ex, m;
  int slices;
  const ExprRef& angleExpr;
  const ExprRef& edge1Expr;
  const ExprRef& edge2Expr;
  const ExprRef& kExpr;
};

BendView ViewBend(const Element& e) {
  if (e.kind == kCombined) {
    const CombinedParams& c = e.combined;
    return {true, c.angle, c.edge1, c.edge2, c.k, c.gap, c.k1in, c.k1ex, 0.0, 0.0, c.m,
            c.slices, c.angleExpr, c.edge1Expr, c.edge2Expr, c.kExpr};
  }
  const BendingParams& b = e.bend;
  return {false, b.angle, b.edge1, b.edge2, b.k, b.gap, b.k1in, b.k1ex, b.k2in, b.k2ex, 0.0,
          1, b.angleExpr, b.edge1Expr, b.edge2Expr, b.kExpr};
}

// An angle stored in radians whose expression, if any, is in degrees.
std::string AngleValue(double radians, const ExprRef& degreesExpr, const Dialect& d) {
  if (!d.anglesInRadians) {
    if (degreesExpr) return *degreesExpr;
    return d.roundTripNumbers ? FormatShortest(radians / kDegree) : ExactFixed(radians, 9, 6, kFromDegrees);
  }
  if (degreesExpr) return "(" + *degreesExpr + ")*dtor";
  return FormatShortest(radians);  // only the exports write radians
}

// First fringe integrals; only written with a gap, as they scale the gap.
void AddFringeItems(const BendView& b, const Dialect& d, ElementText& t) {
  if (b.k1in != b.k1ex) {
    if (!d.fringeExitKey.empty()) {
      AddKeyItem(t.items, d.fringeEntranceKey, CommentNumber(d, b.k1in));
      AddKeyItem(t.items, d.fringeExitKey, CommentNumber(d, b.k1ex));
      return;
    }
    const std::string both = "k1in=" + CommentNumber(d, b.k1in) + ", k1ex=" + CommentNumber(d, b.k1ex);
    if (!d.fringeEntranceKey.empty()) {  // one integral for both ends: their mean
      AddKeyItem(t.items, d.fringeEntranceKey, CommentNumber(d, (b.k1in + b.k1ex) / 2.0));
      t.comments.push_back("fint is average k1in/ex: " + both);
    } else {
      t.comments.push_back("fringe field parameters not included: " + both);
    }
  } else if (b.k1in != 0.0) {
    if (!d.fringeBothKey.empty()) {
      AddKeyItem(t.items, d.fringeBothKey, CommentNumber(d, b.k1in));
    } else {
      t.comments.push_back("fringe field parameter not included: k1=" + CommentNumber(d, b.k1in));
    }
  }
}

void AddBendItems(const Element& e, const Dialect& d, ElementText& t) {
  const BendView b = ViewBend(e);
  const bool own = d.format == LatticeFormat::kZan;
  AddKeyItem(t.items, d.angleKey, AngleValue(b.angle, b.angleExpr, d));
  AddKeyItem(t.items, d.gradientKey, ExpressionOr(d, b.kExpr, b.k, 9, 6));
  AddKeyItem(t.items, d.edge1Key, AngleValue(b.edge1, b.edge1Expr, d));
  AddKeyItem(t.items, d.edge2Key, AngleValue(b.edge2, b.edge2Expr, d));
  if (b.combined && b.m != 0.0) {
    if (d.combinedSextupoleKey.empty()) {
      t.comments.push_back("sextupole component not included: k2=" + CommentNumber(d, b.m));
    } else {
      AddKeyItem(t.items, d.combinedSextupoleKey, GeneralNumber(d, b.m * d.combinedSextupoleFactor, 8));
      if (own) AddItem(t.items, "N = ", std::to_string(b.slices));
    }
  }
  if (b.gap != 0.0) {
    AddKeyItem(t.items, d.gapKey,
               own ? ExactFixed(b.gap, 9, kOwnGapDecimals, kFromMillimetres)
                   : FixedNumber(d, b.gap * d.gapFactor, 9, kOwnGapDecimals));
    AddFringeItems(b, d, t);
    const bool secondIntegrals = own ? (b.k2in != 0.0 || b.k2ex != 0.0) : b.k2in != 0.0;
    if (!b.combined && secondIntegrals) {
      AddItem(t.items, "K2IN = ", CommentNumber(d, b.k2in));
      AddItem(t.items, "K2EX = ", CommentNumber(d, b.k2ex));
    }
  }
  if (d.format == LatticeFormat::kTracy2) t.items += ", n=nbend, method=meth";
}

// (n-1)! as a double; 1 for n <= 2.
double Factorial(int nMinusOne) {
  double f = 1.0;
  for (int i = 2; i <= nMinusOne; ++i) f *= i;
  return f;
}

// A thin multipole of order n in the target code's normalisation: the integrated strength of
// the n-th derivative, (n-1)! BnL. Orders below 1 are dipole kicks in ZAN, as order 1.
void AddMultipoleItems(const Element& e, const Dialect& d, ElementText& t) {
  const MultipoleParams& mp = e.multipole;
  if (d.format == LatticeFormat::kZan) {
    AddItem(t.items, "N = ", std::to_string(mp.order));
    AddItem(t.items, " K = ", ExactOr(FormatAuto(mp.bnl, 12, 8), mp.bnl));
    return;
  }
  const int n = std::max(mp.order, 1);
  auto number = [&d](double v) { return AutoNumber(d, v, 10, 4); };
  const std::string knl = number(Factorial(n - 1) * mp.bnl);
  switch (d.format) {
    case LatticeFormat::kTracy2:
      t.items += ", l = 0.0, hom = (" + std::to_string(n) + "," + number(mp.bnl) + ",0)";
      break;
    case LatticeFormat::kElegant:
      t.items += ", l = 0.0, knl = " + knl + ", order=" + std::to_string(n - 1);
      break;
    case LatticeFormat::kMadX: {
      std::string zeros;
      for (int i = 1; i < n; ++i) zeros += "0,";
      t.items += ", KNL={" + zeros + knl + "}";
      break;
    }
    default:  // BMAD
      t.items += ", l= 0.0, k" + std::to_string(n - 1) + "l = " + knl;
      break;
  }
}

// The kinds the target code has no element for: a drift of the same length, or a marker.
ElementText Placeholder(const Element& e, const Dialect& d) {
  if (e.length != 0.0) return {"drift", LengthItem(e, d), {}};
  return {"marker", "", {}};
}

}  // namespace

ElementText DescribeElement(const Element& e, const Dialect& d) {
  if (!HasCounterpart(d.format, e.kind)) return Placeholder(e, d);
  const bool own = d.format == LatticeFormat::kZan;
  const bool tracy = d.format == LatticeFormat::kTracy2;
  if (e.kind == kMultipole && !own && e.multipole.order > kMaxExportedMultipoleOrder) {
    ElementText t = Placeholder(e, d);
    t.comments.push_back("multipole of order " + std::to_string(e.multipole.order) +
                         " not included");
    return t;
  }
  ElementText t{std::string(TypeName(d.format, e.kind)), "", {}};
  switch (e.kind) {
    case kDrift:
      t.items = LengthItem(e, d);
      break;
    case kQuadrupole:
      t.items = LengthItem(e, d);
      AddKeyItem(t.items, d.quadrupoleKey, ExpressionOr(d, e.quad.kExpr, e.quad.k, 9, 6));
      if (tracy) t.items += ", n=nquad, method=meth";
      break;
    case kBending:
    case kCombined:
      t.items = LengthItem(e, d);
      AddBendItems(e, d, t);
      break;
    case kSextupole:
      t.items = LengthItem(e, d);
      // The target codes' sextupole strengths differ by a factor: there the number is written.
      AddKeyItem(t.items, d.sextupoleKey,
                 own && e.sext.kExpr ? *e.sext.kExpr : FixedNumber(d, e.sext.k * d.sextupoleFactor, 9, 6));
      if (own || tracy) AddItem(t.items, "N = ", std::to_string(e.sext.slices));
      if (tracy) t.items += ", method=meth";
      break;
    case kSolenoid:
      t.items = LengthItem(e, d);
      AddItem(t.items, " K = ", ExactFixed(e.solenoid.ks, 9, 6));
      break;
    case kUndulator: {
      const UndulatorParams& u = e.undulator;
      t.items = LengthItem(e, d);
      AddItem(t.items, "Lamb = ", ExactFixed(u.period, 8, 6));
      AddItem(t.items, "Bmax = ", ExactFixed(u.bmax, 8, 6));
      AddItem(t.items, "F1 = ", ExactFixed(u.f1, 8, 6));
      AddItem(t.items, "F2 = ", ExactFixed(u.f2, 8, 6));
      AddItem(t.items, "F3 = ", ExactFixed(u.f3, 8, 6));
      AddItem(t.items, "GAP = ", ExactFixed(u.gap, 8, 3, kFromMillimetres));
      break;
    }
    case kSeptum:
      t.items = LengthItem(e, d);
      AddItem(t.items, "Angle = ", ExactFixed(e.septum.angle, 8, 5, kFromDegrees));
      AddItem(t.items, "Dist = ", ExactFixed(e.septum.dist, 5, 2));
      AddItem(t.items, "Thick = ", ExactFixed(e.septum.thick, 5, 2));
      break;
    case kKicker:
      t.items = LengthItem(e, d);
      AddItem(t.items, "N = ", std::to_string(e.kicker.order));
      AddItem(t.items, " K = ", ExactFixed(e.kicker.kick, 8, 3, ReadBack{0.001, false}));
      AddItem(t.items, " X = ", ExactFixed(e.kicker.x, 8, 3, ReadBack{0.001, false}));
      AddItem(t.items, " T = ", ExactFixed(e.kicker.t, 8, 3, ReadBack{1e-6, false}));
      break;
    case kOpticsMarker: {
      const MarkerOptics& o = e.markerOptics;
      const std::pair<std::string_view, double> values[] = {
          {"BetaX = ", o.betax}, {"AlphaX = ", o.alphax}, {"BetaY = ", o.betay},
          {"AlphaY = ", o.alphay}, {"EtaX  = ", o.etax}, {"EtaXP  = ", o.etaxp},
          {"EtaY  = ", o.etay}, {"EtaYP  = ", o.etayp}};
      for (const auto& [key, value] : values) AddItem(t.items, key, ExactFixed(value, 10, 6));
      break;
    }
    case kPhotonBeam:
      AddItem(t.items, "XL = ", ExactFixed(e.photon.length, 9, 2));
      AddItem(t.items, "Style = ", std::to_string(e.photon.style));
      // The reader sets the snapshot flag for any SNAP item, whatever its value: only a set
      // flag is written, so that a cleared one reads back cleared.
      if (e.photon.snap != 0) AddItem(t.items, "Snap = ", "1");
      break;
    case kGirder:
      AddItem(t.items, "typ = ", std::to_string(e.girder.type));
      AddItem(t.items, "shift = ", ExactFixed(e.girder.shift, 8, 5));
      break;
    case kMultipole:
      AddMultipoleItems(e, d, t);
      break;
    default:  // Marker, Monitor, H- and V-Corrector: the type alone
      break;
  }
  if (d.writesApertures) {
    AddItem(t.items, "Ax = ", ExactFixed(e.apertureX, 5, 2));
    AddItem(t.items, "Ay = ", ExactFixed(e.apertureY, 5, 2));
  }
  return t;
}

}  // namespace zan
