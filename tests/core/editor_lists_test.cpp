/*
 * Checks the one-line texts that stand for elements, variables and segments in the editor's lists.
 * Elements are set up with InitElement and then changed in one parameter; the segments come from a
 * LatticeBuilder. The expected strings are compared whole, so column widths, blanks and decimals
 * are part of what is fixed here.
 */
#include "core/editing/editor_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

struct LineCase {
  const char* what;
  int kind;
  // May be null; the line then shows what InitElement set, as with the photon beam's 20.0 m.
  std::function<void(Element&)> set;
  std::string expected;
};

// Every kind's leading parameter, in its unit and format, and the expression where one may
// stand in for the number.
TEST(ElementListLine, EveryKind) {
  // Units differ from the stored ones in places: an undulator period of 0.05 shows as 50.0 and a
  // corrector kick of 0.00025 as 0.250, both times 1000, while the kicker's 0.002 is shown
  // unscaled. Bending angles are stored times kDegree and shown in degrees.
  const std::vector<LineCase> cases = {
      {"drift", kDrift, [](Element& e) { e.length = 1.5; }, "DR D1              L  = 1.50"},
      {"drift expr", kDrift, [](Element& e) { e.lengthExpr = MakeExpr("LD*2"); }, "DR D1              L  = LD*2"},
      {"marker", kMarker, nullptr, "MK D1             "},
      {"quadrupole", kQuadrupole, [](Element& e) { e.quad.k = 1.7; }, "QU D1              Kq = 1.70"},
      {"quadrupole expr", kQuadrupole, [](Element& e) { e.quad.kExpr = MakeExpr("KQF"); },
       "QU D1              Kq = KQF"},
      {"bending", kBending, [](Element& e) { e.bend.angle = 10.0 * kDegree; }, "BE D1              Ph = 10.000"},
      {"bending expr", kBending, [](Element& e) { e.bend.angleExpr = MakeExpr("PHI/2"); },
       "BE D1              Ph = PHI/2"},
      {"sextupole", kSextupole, [](Element& e) { e.sext.k = 12.5; }, "SX D1              MS = 12.50"},
      {"solenoid", kSolenoid, [](Element& e) { e.solenoid.ks = 0.3; }, "SO D1              Ks = 0.30"},
      {"undulator", kUndulator, [](Element& e) { e.undulator.period = 0.05; }, "UN D1              Lb = 50.0"},
      {"septum", kSeptum, [](Element& e) { e.septum.dist = 5.0; }, "SP D1              Ds = 5.0"},
      {"kicker", kKicker, [](Element& e) { e.kicker.kick = 0.002; }, "KI D1              K = 0.002"},
      {"optics marker", kOpticsMarker, nullptr, "OM D1             "},
      {"combined", kCombined, [](Element& e) { e.combined.angle = -4.0 * kDegree; }, "CO D1              Ph = -4.000"},
      {"photon beam", kPhotonBeam, nullptr, "XB D1              Lx = 20.0 m"},
      {"girder", kGirder, [](Element& e) { e.girder.type = 2; }, "GD D1              typ = 2"},
      {"multipole", kMultipole, [](Element& e) { e.multipole.bnl = 123.456; }, "MP D1              K = 123.456"},
      {"monitor", kMonitor, nullptr, "MO D1             "},
      {"h-corrector", kHCorrector, [](Element& e) { e.corrector.kick = 0.00025; }, "CH D1              dxp  = 0.250"},
      {"v-corrector", kVCorrector, [](Element& e) { e.corrector.kick = -0.0001; }, "CV D1              dyp  = -0.100"},
  };
  for (const LineCase& c : cases) {
    Element e;
    e.name = "D1";
    // Must come before set, which changes single fields of the kind prepared here.
    InitElement(e, c.kind, GlobType{});
    if (c.set) c.set(e);
    EXPECT_EQ(ElementListLine(e), c.expected) << c.what;
  }
}

// Names are padded to fifteen characters; this one fills the column exactly.
TEST(ElementListLine, FifteenCharacterNameIsNotPadded) {
  Element e;
  e.name = "ABCDEFGHIJKLMNO";
  InitElement(e, kMonitor, GlobType{});
  EXPECT_EQ(ElementListLine(e), "MO ABCDEFGHIJKLMNO");
}

TEST(VariableListLine, ExpressionOrValue) {
  Variable v;
  v.name = "KQF";
  v.value = 1.7;
  EXPECT_EQ(VariableListLine(v), "VAR KQF = 1.7000");
  // The value 1.7 is still in v, so this also shows that an expression takes precedence over the
  // number.
  v.name = "K2";
  v.expression = "2*KQF";
  EXPECT_EQ(VariableListLine(v), "VAR K2 = 2*KQF");
}

TEST(SegmentListLine, CountsElementAndSegmentItems) {
  LatticeBuilder b;
  b.Add("QF", kQuadrupole);
  b.Add("D", kDrift);
  // Counts items, not what they expand to: QF, 3*D and -QF make three element items, and ARC,
  // which is no element, makes the one segment item although no segment of that name is defined.
  b.AddSegment("CELL", {"QF", "3*D", "-QF", "ARC"});
  b.AddSegment("EMPTY", {});
  EXPECT_EQ(SegmentListLine(b.model.segments[0]), "CELL (3/1)");
  EXPECT_EQ(SegmentListLine(b.model.segments[1]), "EMPTY (0/0)");
}

}  // namespace
}  // namespace zan
