/*
 * Builds the table of parameters that can be edited for an element kind and converts their values
 * between storage and display. ElementSetupRows returns rows that hold label, unit, number format
 * and accessor functions but no element, so one table serves any element of that kind. The
 * accessors are templates over member pointers, which lets a row carry plain function pointers.
 * SetupRowText reads an element through a row; ShownValue and StoredValue are inverse conversions,
 * and the accessors themselves work in stored units.
 */
#include "core/editing/element_setup.h"

#include <cmath>
#include <type_traits>

#include "core/text/format.h"

namespace zan {
namespace {

// Accessors of a parameter record's field, `Record` a member of Element such as &Element::quad.
template <auto Record, auto Field>
double Get(const Element& e) {
  // The cast lets integer fields pass through the same double interface as real ones.
  return static_cast<double>((e.*Record).*Field);
}
// Takes a value in stored units. For an integer field the cast drops the fraction, so 3.9 becomes
// 3, and a value outside the type's range is undefined; round and check against the row's bounds
// before calling.
template <auto Record, auto Field>
void Set(Element& e, double value) {
  using T = std::remove_reference_t<decltype((e.*Record).*Field)>;
  (e.*Record).*Field = static_cast<T>(value);
}
// Returns the address of the reference inside the element, which is not null even when no
// expression is set. The pointer is valid only as long as the element stays in place.
template <auto Record, auto Field>
const ExprRef* Expr(const Element& e) {
  return &((e.*Record).*Field);
}
// The same for the common fields of Element.
template <auto Field>
double GetCommon(const Element& e) {
  return e.*Field;
}
// Writes without a cast, unlike Set, because the fields it serves need no narrowing.
template <auto Field>
void SetCommon(Element& e, double value) {
  e.*Field = value;
}

// Fills the bounds of rows that are not integers; Integer replaces it with a real range.
constexpr IntegerBounds kAnyReal{0, 0, false};

// A real parameter shown with `factor` and FormatAuto(precision, decimals).
template <auto Record, auto Field>
SetupRow Real(std::string_view label, std::string_view unit, double factor, int precision, int decimals) {
  // The values follow the member order of SetupRow. The two false values are the degrees and
  // integer flags, which the helpers below switch on, and the null pointer at the end marks a row
  // without an expression.
  return {label, unit, factor, false, precision, decimals, false, kAnyReal, &Get<Record, Field>, &Set<Record, Field>,
          nullptr};
}
// A real parameter that may be given by an expression kept in `ExprField`.
template <auto Record, auto Field, auto ExprField>
SetupRow WithExpr(std::string_view label, std::string_view unit, int precision, int decimals) {
  // The factor is 1 because expression text is shown unconverted; any other factor would make
  // number and expression differ in unit.
  SetupRow row = Real<Record, Field>(label, unit, 1.0, precision, decimals);
  row.expr = &Expr<Record, ExprField>;
  return row;
}
// An angle stored in rad, shown in degrees, that may be given by an expression in degrees.
template <auto Record, auto Field, auto ExprField>
SetupRow Angle(std::string_view label) {
  // Once `degrees` is set, the conversion uses kDegree and ignores the factor. A stored 0.1 rad is
  // shown as about 5.729578.
  SetupRow row = WithExpr<Record, Field, ExprField>(label, "deg", 12, 6);
  row.degrees = true;
  return row;
}
// For an angle that has no expression field beside it; the conversion is the same as for Angle.
template <auto Record, auto Field>
SetupRow PlainAngle(std::string_view label) {
  SetupRow row = Real<Record, Field>(label, "deg", 1.0, 12, 6);
  row.degrees = true;
  return row;
}
// Values still travel as double; the flag and the bounds tell the user of the row to treat them as
// whole numbers.
template <auto Record, auto Field>
SetupRow Integer(std::string_view label, IntegerBounds bounds) {
  SetupRow row = Real<Record, Field>(label, "", 1.0, 10, 0);
  row.integer = true;
  row.bounds = bounds;
  return row;
}
// For fields that lie directly in Element rather than in the record of one kind.
template <auto Field>
SetupRow Common(std::string_view label, std::string_view unit, int precision, int decimals) {
  return {label, unit, 1.0, false, precision, decimals, false, kAnyReal, &GetCommon<Field>, &SetCommon<Field>, nullptr};
}

// Slices and orders: at least 1 (a multipole at least 2); beyond the byte the reader keeps
// they are refused.
constexpr IntegerBounds kSlices{1, 127, true};
constexpr IntegerBounds kKickerOrder{1, 127, true};
constexpr IntegerBounds kMultipoleOrder{2, 127, true};
// This range and the two after it cover choices, not amounts, and match the values listed in the
// labels of their rows.
constexpr IntegerBounds kStyle{0, 1, false};
constexpr IntegerBounds kSnap{0, 1, false};
constexpr IntegerBounds kGirderType{0, 2, false};

// Appends the rows of one kind in the order they are to appear and leaves the rows already present
// alone. Each row must use the record that belongs to the kind, since nothing checks at run time
// that an accessor fits the element it is given.
void AddKindRows(int kind, std::vector<SetupRow>& rows) {
  using E = Element;
  switch (kind) {
    case kQuadrupole:
      rows.push_back(WithExpr<&E::quad, &QuadrupoleParams::k, &QuadrupoleParams::kExpr>("Strength Kq = B'/B*rho",
                                                                                       "1/m2", 12, 6));
      break;
    case kSolenoid: rows.push_back(Real<&E::solenoid, &SolenoidParams::ks>("Strength Ks", "1/m2", 1.0, 12, 6)); break;
    case kSextupole:
      rows.push_back(WithExpr<&E::sext, &SextupoleParams::k, &SextupoleParams::kExpr>(
          "B3 [ *L ] = B\"/(2 B*rho)[ *L ]", "[m]/m3", 12, 6));
      rows.push_back(Integer<&E::sext, &SextupoleParams::slices>("Number of slices ", kSlices));
      break;
    case kBending: {
      using B = BendingParams;
      rows.push_back(Angle<&E::bend, &B::angle, &B::angleExpr>("Bending angle"));
      rows.push_back(Angle<&E::bend, &B::edge1, &B::edge1Expr>("Entry edge angle"));
      rows.push_back(Angle<&E::bend, &B::edge2, &B::edge2Expr>("Exit  edge angle"));
      rows.push_back(WithExpr<&E::bend, &B::k, &B::kExpr>("Strength Kb = B'/B*rho", "1/m2", 12, 6));
      // Stored in metres and shown in millimetres, so a gap of 0.04 appears as 40.
      rows.push_back(Real<&E::bend, &B::gap>("Full gap height", "mm", 1000.0, 10, 3));
      rows.push_back(Real<&E::bend, &B::k1in>("Fringe field K1 entry", "", 1.0, 10, 4));
      rows.push_back(Real<&E::bend, &B::k1ex>("Fringe field K1 exit ", "", 1.0, 10, 4));
      rows.push_back(Real<&E::bend, &B::k2in>("Fringe field K2 entry", "", 1.0, 10, 4));
      rows.push_back(Real<&E::bend, &B::k2ex>("Fringe field K2 exit ", "", 1.0, 10, 4));
      break;
    }
    case kUndulator: {
      using U = UndulatorParams;
      rows.push_back(Real<&E::undulator, &U::period>("Period length", "mm", 1000.0, 10, 3));
      rows.push_back(Real<&E::undulator, &U::bmax>("Peak field strength", "T", 1.0, 10, 4));
      rows.push_back(Real<&E::undulator, &U::gap>("Full gap height", "mm", 1000.0, 10, 3));
      rows.push_back(Real<&E::undulator, &U::f1>("Pole integral F1", "", 1.0, 10, 6));
      rows.push_back(Real<&E::undulator, &U::f2>("Pole integral F2", "", 1.0, 10, 6));
      rows.push_back(Real<&E::undulator, &U::f3>("Pole integral F3", "", 1.0, 10, 6));
      break;
    }
    case kKicker:
      rows.push_back(Integer<&E::kicker, &KickerParams::order>("Multipole order n", kKickerOrder));
      rows.push_back(Real<&E::kicker, &KickerParams::kick>("Kick strength", "mrad", 1000.0, 10, 4));
      // Stored in seconds and shown in microseconds: 2.5e-6 appears as 2.5.
      rows.push_back(Real<&E::kicker, &KickerParams::t>("Half sine time", "mic.sec", 1e6, 10, 3));
      break;
    case kSeptum:
      // The septum's distance and thickness are stored in millimetres already, hence the factor 1
      // where the magnet gaps have 1000.
      rows.push_back(Real<&E::septum, &SeptumParams::dist>("Distance to stored beam orbit", "mm", 1.0, 10, 3));
      rows.push_back(Real<&E::septum, &SeptumParams::thick>("Septum thickness", "mm", 1.0, 10, 3));
      rows.push_back(PlainAngle<&E::septum, &SeptumParams::angle>("Deflection angle"));
      break;
    case kOpticsMarker: {
      using M = MarkerOptics;
      // A short name for the member pointer; it must be constexpr to serve as a template argument.
      constexpr auto o = &E::markerOptics;
      rows.push_back(Real<o, &M::betax>("Horizontal Betafunction ", "m", 1.0, 12, 6));
      rows.push_back(Real<o, &M::alphax>("Horizontal Alphafunction ", "rad", 1.0, 12, 6));
      rows.push_back(Real<o, &M::betay>("Vertical   Betafunction ", "m", 1.0, 12, 6));
      rows.push_back(Real<o, &M::alphay>("Vertical   Alphafunction ", "rad", 1.0, 12, 6));
      rows.push_back(Real<o, &M::etax>("Horizontal Dispersion   ", "m", 1.0, 12, 6));
      rows.push_back(Real<o, &M::etaxp>("Slope of hor. Dispersion", "rad", 1.0, 12, 6));
      rows.push_back(Real<o, &M::etay>("Vertical   Dispersion   ", "m", 1.0, 12, 6));
      rows.push_back(Real<o, &M::etayp>("Slope of ver. Dispersion", "rad", 1.0, 12, 6));
      rows.push_back(Real<o, &M::orbitx>("Horizontal Orbit Offset", "mm", 1000.0, 10, 4));
      rows.push_back(Real<o, &M::orbitxp>("Horizontal Orbit Angle", "mrad", 1000.0, 10, 4));
      rows.push_back(Real<o, &M::orbity>("Vertical   Orbit Offset", "mm", 1000.0, 10, 4));
      rows.push_back(Real<o, &M::orbityp>("Vertical   Orbit Angle", "mrad", 1000.0, 10, 4));
      // Stored as a fraction and shown in percent: 0.01 appears as 1.
      rows.push_back(Real<o, &M::dpp>("Relative momentum dev.", "%", 100.0, 10, 4));
      break;
    }
    case kCombined: {
      using C = CombinedParams;
      rows.push_back(Angle<&E::combined, &C::angle, &C::angleExpr>("Bending angle"));
      rows.push_back(Angle<&E::combined, &C::edge1, &C::edge1Expr>("Entrance edge angle"));
      rows.push_back(Angle<&E::combined, &C::edge2, &C::edge2Expr>("Exit edge angle"));
      rows.push_back(Real<&E::combined, &C::gap>("Full gap height", "mm", 1000.0, 10, 3));
      rows.push_back(Real<&E::combined, &C::k1in>("Fringe field K1 entry", "", 1.0, 10, 4));
      rows.push_back(Real<&E::combined, &C::k1ex>("Fringe field K1 exit ", "", 1.0, 10, 4));
      rows.push_back(WithExpr<&E::combined, &C::k, &C::kExpr>("Quadrupole strength", "1/m2", 12, 6));
      // Unlike the quadrupole strength above it, this one has no expression, so it is a plain Real
      // row.
      rows.push_back(Real<&E::combined, &C::m>("Sextupole  strength", "1/m3", 1.0, 12, 6));
      rows.push_back(Integer<&E::combined, &C::slices>("Number of slices ", kSlices));
      break;
    }
    case kPhotonBeam:
      rows.push_back(Real<&E::photon, &PhotonBeamParams::length>("Length of photon beam for plot", "m", 1.0, 10, 2));
      rows.push_back(Integer<&E::photon, &PhotonBeamParams::style>("Style (0=solid, 1=dotted)", kStyle));
      rows.push_back(Integer<&E::photon, &PhotonBeamParams::snap>("Save to SNAPfile (0=off, 1=on)", kSnap));
      break;
    case kGirder:
      rows.push_back(Integer<&E::girder, &GirderParams::type>("Girder type (0,1,2)", kGirderType));
      rows.push_back(Real<&E::girder, &GirderParams::shift>("Longitudinal shift", "m", 1.0, 12, 6));
      break;
    case kMultipole:
      rows.push_back(Integer<&E::multipole, &MultipoleParams::order>("Multipole order n", kMultipoleOrder));
      rows.push_back(Real<&E::multipole, &MultipoleParams::bnl>("Bn.L=B(n-1)/(n-1)!/B*rho", "m^-(n-1)", 1.0, 12, 8));
      break;
    case kHCorrector:
      // Both corrector kinds keep their kick in the same field, in rad; only the label differs
      // between their rows.
      rows.push_back(
          Real<&E::corrector, &CorrectorParams::kick>("Horizontal kick angle B(1)/(B*rho)", "mrad", 1000.0, 10, 4));
      break;
    case kVCorrector:
      rows.push_back(
          Real<&E::corrector, &CorrectorParams::kick>("Vertical kick angle A(1)/(B*rho)", "mrad", 1000.0, 10, 4));
      break;
    default: break;  // Drift, Marker, Monitor: length and apertures only
  }
}

}  // namespace

// Puts the length first, if the kind has one, then the kind's own parameters, then the two
// apertures. An invalid kind gives an empty table, and the test must come before Kind is asked
// about it.
std::vector<SetupRow> ElementSetupRows(int kind) {
  std::vector<SetupRow> rows;
  if (!IsValidKind(kind)) return rows;
  if (Kind(kind).hasLength) {
    SetupRow length = Common<&Element::length>("Length", "m", 12, 6);
    // The length expression lies directly in Element, which the Expr template does not cover. The
    // lambda captures nothing, so it converts to the plain function pointer a row holds.
    length.expr = [](const Element& e) { return &e.lengthExpr; };
    rows.push_back(length);
  }
  AddKindRows(kind, rows);
  rows.push_back(Common<&Element::apertureX>("Horizontal aperture", "mm", 10, 2));
  rows.push_back(Common<&Element::apertureY>("Vertical   aperture", "mm", 10, 2));
  return rows;
}

// Factor and degrees are alternatives: an angle row uses kDegree alone, any other row the factor
// alone.
double ShownValue(const SetupRow& row, double stored) {
  return row.degrees ? stored / kDegree : stored * row.factor;
}

// Must stay the exact inverse of ShownValue, or a value would change by being shown and stored
// again: 40 mm with factor 1000 returns to 0.04 m. The factor of a row must therefore not be zero.
double StoredValue(const SetupRow& row, double shown) {
  return row.degrees ? shown * kDegree : shown / row.factor;
}

std::string SetupRowText(const Element& element, const SetupRow& row) {
  if (row.expr != nullptr) {
    // Two tests are needed: the row may have no expression accessor, and the reference it returns
    // may be empty. An expression is returned as written, already in the shown unit, so it must
    // not pass through ShownValue.
    if (const ExprRef& expr = *row.expr(element)) return *expr;
  }
  return FormatAuto(ShownValue(row, row.get(element)), row.precision, row.decimals);
}

}  // namespace zan
