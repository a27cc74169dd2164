/*
 * Formats the single text lines that stand for elements, variables and segments in the editor's
 * lists. Where an element or variable has an expression that its line supports, the expression
 * text is shown in place of the number. Each function builds its line from its argument alone and
 * changes nothing.
 */
#include "core/editing/editor_lists.h"

#include "core/text/format.h"

namespace zan {
namespace {

// The expression is returned as written, without padding or rounding, so `value` must already be
// in the unit in which the expression is meant.
std::string ExprOr(const ExprRef& expr, double value, int precision, int decimals) {
  return expr ? *expr : FormatFixed(value, precision, decimals);
}

}  // namespace

std::string ElementListLine(const Element& e) {
  std::string line = std::string(Kind(e.kind).shortCode) + " " + e.name;
  // The test keeps the unsigned subtraction from wrapping; a name of full length or more gets no
  // padding.
  if (e.name.size() < kMaxNameLength) line.append(kMaxNameLength - e.name.size(), ' ');
  switch (e.kind) {
    case kDrift: return line + " L  = " + ExprOr(e.lengthExpr, e.length, 5, 2);
    case kQuadrupole: return line + " Kq = " + ExprOr(e.quad.kExpr, e.quad.k, 5, 2);
    // The angle is stored in rad and divided by kDegree for display: 0.1 rad appears as about
    // 5.73. An expression is in degrees already and is not converted.
    case kBending: return line + " Ph = " + ExprOr(e.bend.angleExpr, e.bend.angle / kDegree, 6, 3);
    case kCombined: return line + " Ph = " + ExprOr(e.combined.angleExpr, e.combined.angle / kDegree, 6, 3);
    case kSextupole: return line + " MS = " + ExprOr(e.sext.kExpr, e.sext.k, 5, 2);
    case kSolenoid: return line + " Ks = " + FormatFixed(e.solenoid.ks, 5, 2);
    // The period is stored in metres and listed in millimetres: 0.014 gives 14.0.
    case kUndulator: return line + " Lb = " + FormatFixed(e.undulator.period * 1000.0, 5, 1);
    case kSeptum: return line + " Ds = " + FormatFixed(e.septum.dist, 4, 1);
    case kKicker: return line + " K = " + FormatFixed(e.kicker.kick, 8, 3);
    case kPhotonBeam: return line + " Lx = " + FormatFixed(e.photon.length, 5, 1) + " m";
    case kGirder: return line + " typ = " + std::to_string(e.girder.type);
    case kMultipole: return line + " K = " + FormatGeneral(e.multipole.bnl, 8);
    case kHCorrector: return line + " dxp  = " + FormatFixed(e.corrector.kick * 1000.0, 7, 3);
    case kVCorrector: return line + " dyp  = " + FormatFixed(e.corrector.kick * 1000.0, 7, 3);
    default: return line;  // Marker, OpticsMarker, Monitor
  }
}

std::string VariableListLine(const Variable& v) {
  return "VAR " + v.name + " = " + (v.expression.empty() ? FormatFixed(v.value, 10, 4) : v.expression);
}

std::string SegmentListLine(const Segment& segment) {
  int elements = 0;
  for (const SegmentItem& item : segment.items) elements += item.isElement ? 1 : 0;
  // Items that are not elements count as segments: five items with three elements give "(3/2)".
  const int segments = static_cast<int>(segment.items.size()) - elements;
  return segment.name + " (" + std::to_string(elements) + "/" + std::to_string(segments) + ")";
}

}  // namespace zan
