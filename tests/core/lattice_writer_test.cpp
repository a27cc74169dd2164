// The own lattice format as the generator writes it, compared with exact texts.
#include "core/files/lattice_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/document.h"
#include "core/files/export_dialect.h"
#include "core/files/lattice_writer_elements.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// Lines of a generated text, split at CR LF (the text must end with one).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // After the last CR LF, start points just past it, so it equals the text size only when the text
  // ends with CR LF. Two CR LF in a row give an empty string, which is how blank lines take part
  // in the comparisons.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // A tail without CR LF is missing from the result. This check reports it but does not stop the
  // test, and an empty text passes with no lines.
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return lines;
}

// Joins kind name and items without the element name, the closing semicolon or any wrapping, so an
// expected text may be longer than a file line. The check inside is an EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::string Own(const Element& e) {
  const ElementText t = DescribeElement(e, DialectOf(LatticeFormat::kZan));
  EXPECT_TRUE(t.comments.empty());
  return t.typeName + t.items;
}

TEST(OwnFormat, WholeFileOfASmallRing) {
  LatticeBuilder b;
  LatticeModel& m = b.model;
  m.latticeFileName = "/data/ring.zan";
  m.workingDirectory = "/data/";
  // The allocation file lies in the working directory and is expected as the bare ALLOC.DAT, while
  // the header and footer keep the full path of the lattice file.
  m.allocationFile = "/data/ALLOC.DAT";
  m.glob.title = "Test ring";
  m.glob.energy = 1.5;
  TwissValues& t = m.glob.initialOptics.initial;
  t.betax = 10.5;
  t.alphax = -1.25;
  t.etax = 0.1;
  t.betay = 4.0;
  t.alphay = 0.5;
  m.glob.initialOptics.orbitInitial.x = 0.001;  // the initial orbit is not written
  m.glob.initialOptics.dpp = 0.01;
  // With an empty expression the value itself is written. KD has an expression, so -KQ*1.1 appears
  // and its value -1.375, which is -1.25 * 1.1, does not.
  m.variables.push_back({"KQ", 1.25, "", false, -1});
  m.variables.push_back({"KD", -1.375, "-KQ*1.1", false, -1});
  b.Add("D1", kDrift, 0.5);
  Element& qf = b.Add("QF", kQuadrupole, 0.2);
  qf.quad.k = 1.25;
  qf.quad.kExpr = MakeExpr("KQ");
  b.Add("QD", kQuadrupole, 0.2).quad.k = -1.3;
  Element& bend = b.AddBend("B", 1.0, 10.0);
  // Angles are held in radians and written in degrees: 5 * kDegree comes out as T1 = 5.000000. The
  // 10.0 passed to AddBend is already in degrees and comes out as T = 10.000000.
  bend.bend.edge1 = bend.bend.edge2 = 5.0 * kDegree;
  b.AddSegment("CELL", {"D1", "QF", "D1", "B", "D1", "QD"});
  // The last argument becomes the closing item NPER=3. CELL is added without it, and its line has
  // no NPER.
  b.AddSegment("RING", {"4*CELL", "-CELL"}, 3);

  // Names are padded per table: elements to the longest element name (B gets one extra blank to
  // match QF), segments to the longest segment name, variables to one blank more than their
  // longest. A blank line closes each group of elements of one kind.
  const std::vector<std::string> expected = {
      "{/data/ring.zan}",
      "{com Test ring com}",
      "",
      "Allocation  = ALLOC.DAT;",
      "",
      "Energy = 1.500000;",
      "",
      "    BetaX   = 10.5000000; AlphaX  = -1.2500000;",
      "    EtaX    = 0.1000000; EtaXP   = 0.0000000;",
      "    BetaY   = 4.0000000; AlphaY  = 0.5000000;",
      "    EtaY    = 0.0000000; EtaYP   = 0.0000000;",
      "",
      "{----- Variables ----------------------------------------------------}",
      "",
      "KQ  = 1.25;",
      "KD  = -KQ*1.1;",
      "",
      "{----- Table of elements ----------------------------------------------------}",
      "",
      "D1 : Drift, L = 0.500000, Ax = 50.00, Ay = 50.00;",
      "",
      "QF : Quadrupole, L = 0.200000, K = KQ, Ax = 50.00, Ay = 50.00;",
      "QD : Quadrupole, L = 0.200000, K = -1.300000, Ax = 50.00, Ay = 50.00;",
      "",
      // 110 characters: wrapped after the last comma within 79 - 4 columns, indented by
      // one blank plus (longest element name + 1) blanks.
      "B  : Bending, L = 1.000000, T = 10.000000, K = 0.000000, T1 = 5.000000,",
      "     T2 = 5.000000, Ax = 50.00, Ay = 50.00;",
      "",
      "",
      "{----- Table of segments ----------------------------------------------------}",
      "",
      "CELL : D1, QF, D1, B, D1, QD;",
      "RING : 4*CELL, -CELL, NPER=3;",
      "",
      "{/data/ring.zan}",
  };
  // The generated text still has its capitals here. Lower-casing is a separate step, tested on its
  // own with LowerCaseLatticeText.
  EXPECT_EQ(Lines(GenerateLatticeText(m, LatticeFormat::kZan)), expected);
}

TEST(OwnFormat, EmptyLatticeStillWritesEveryHeading) {
  LatticeModel m;
  m.latticeFileName = "new.zan";
  m.calibrationFile = "CAL.DAT";  // a name without directory stays as it is
  // Without a title there is no {com line, and the empty allocation name gives no Allocation line.
  // Energy 1 and both beta functions 1 are the defaults of a new model.
  const std::vector<std::string> expected = {
      "{new.zan}",
      "",
      "Calibration = CAL.DAT;",
      "",
      "Energy = 1.000000;",
      "",
      "    BetaX   = 1.0000000; AlphaX  = 0.0000000;",
      "    EtaX    = 0.0000000; EtaXP   = 0.0000000;",
      "    BetaY   = 1.0000000; AlphaY  = 0.0000000;",
      "    EtaY    = 0.0000000; EtaYP   = 0.0000000;",
      "",
      "{----- Variables ----------------------------------------------------}",
      "",
      "",
      "{----- Table of elements ----------------------------------------------------}",
      "",
      "",
      "{----- Table of segments ----------------------------------------------------}",
      "",
      "",
      "{new.zan}",
  };
  EXPECT_EQ(Lines(GenerateLatticeText(m, LatticeFormat::kZan)), expected);
}

TEST(OwnFormat, LongFileNameAndLongTitle) {
  LatticeModel m;
  m.latticeFileName = "/" + std::string(70, 'd') + "/ring.zan";  // 80 characters
  ASSERT_EQ(m.latticeFileName.size(), 80u);
  // 81 characters exceed the title's limit of 70, so it breaks after its single blank, the 41st
  // character, which stays at the end of the first line.
  m.glob.title = std::string(40, 'a') + " " + std::string(40, 'b');
  const std::vector<std::string> lines = Lines(GenerateLatticeText(m, LatticeFormat::kZan));
  // The name is shortened from the front so that the file name itself stays readable: substr(10)
  // leaves the last 70 of the 80 characters, after two dots.
  const std::string header = "{.." + m.latticeFileName.substr(10) + "}";
  EXPECT_EQ(lines.front(), header);
  EXPECT_EQ(lines.back(), header);
  // The title wrapped after its blank; the comment spans both lines.
  EXPECT_EQ(lines[1], "{com " + std::string(40, 'a') + " ");
  EXPECT_EQ(lines[2], std::string(40, 'b') + " com}");
}

TEST(OwnFormat, FileNameOfSeventyCharactersIsWrittenWhole) {
  LatticeModel m;
  // 66 + 4 = 70 characters, the same number that remains of a shortened name, so nothing is cut
  // and no dots appear.
  m.latticeFileName = std::string(66, 'r') + ".zan";
  EXPECT_EQ(Lines(GenerateLatticeText(m, LatticeFormat::kZan)).front(),
            "{" + m.latticeFileName + "}");
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. The setter is a plain function pointer, so its lambda cannot capture
// anything.
struct KindCase {
  const char* name;
  int kind;
  void (*set)(Element&);
  const char* expected;  // kind name and items
};

// The comparison is exact, including the double blanks before K, X and T in the solenoid, kicker
// and multipole texts. A row that does not set the apertures expects 50.00 for both.
const KindCase kKindCases[] = {
    {"Drift", kDrift, [](Element& e) { e.length = 1.25; },
     "Drift, L = 1.250000, Ax = 50.00, Ay = 50.00"},
    {"Marker", kMarker, [](Element&) {}, "Marker, Ax = 50.00, Ay = 50.00"},
    {"Quadrupole", kQuadrupole,
     [](Element& e) {
       e.length = 0.3;
       e.quad.k = -2.5;
       e.apertureX = 30.0;
       e.apertureY = 15.5;
     },
     "Quadrupole, L = 0.300000, K = -2.500000, Ax = 30.00, Ay = 15.50"},
    {"BendingWithFringeFields", kBending,
     [](Element& e) {
       e.length = 1.5;
       e.bend.angle = 15.0 * kDegree;
       e.bend.k = -0.2;
       e.bend.edge1 = 7.5 * kDegree;
       e.bend.edge2 = -2.5 * kDegree;
       // Held in metres and written in millimetres: 0.025 gives 25.0000. A gap that is not zero is
       // also what lets the fringe integrals be written.
       e.bend.gap = 0.025;
       e.bend.k1in = 0.5;
       e.bend.k1ex = 0.4;
       e.bend.k2in = 0.1;
     },
     "Bending, L = 1.500000, T = 15.000000, K = -0.200000, T1 = 7.500000, T2 = -2.500000, "
     "Gap = 25.0000, k1in = 0.5000, k1ex = 0.4000, K2IN = 0.1000, K2EX = 0.0000, "
     "Ax = 50.00, Ay = 50.00"},
    {"BendingWithEqualFringeIntegrals", kBending,
     [](Element& e) {
       e.length = 1.0;
       e.bend.gap = 0.03;
       // Equal first integrals are merged into one item k1 = 0.5000. In the row above, 0.5 and 0.4
       // differ and need k1in and k1ex.
       e.bend.k1in = e.bend.k1ex = 0.5;
       e.bend.k2ex = 0.2;  // either second integral makes both written
     },
     "Bending, L = 1.000000, T = 0.000000, K = 0.000000, T1 = 0.000000, T2 = 0.000000, "
     "Gap = 30.0000, k1 = 0.5000, K2IN = 0.0000, K2EX = 0.2000, Ax = 50.00, Ay = 50.00"},
    {"BendingWithoutGapLosesItsFringeIntegrals", kBending,
     [](Element& e) {
       e.length = 1.0;
       e.bend.k1in = 0.5;
       e.bend.k1ex = 0.5;
       e.bend.k2in = 0.3;
     },
     "Bending, L = 1.000000, T = 0.000000, K = 0.000000, T1 = 0.000000, T2 = 0.000000, "
     "Ax = 50.00, Ay = 50.00"},
    {"Sextupole", kSextupole,
     [](Element& e) {
       e.length = 0.2;
       e.sext.k = 12.345678901;
       e.sext.slices = 4;
     },
     // A strength with more digits than six decimals keeps them.
     "Sextupole, L = 0.200000, K = 12.345678901, N = 4, Ax = 50.00, Ay = 50.00"},
    {"Solenoid", kSolenoid,
     [](Element& e) {
       e.length = 0.5;
       e.solenoid.ks = 0.25;
     },
     "Solenoid, L = 0.500000,  K = 0.250000, Ax = 50.00, Ay = 50.00"},
    {"Undulator", kUndulator,
     [](Element& e) {
       e.length = 2.0;
       e.undulator.period = 0.05;
       e.undulator.bmax = 1.2;
       // Also converted to millimetres, but with three decimals (11.000), where the bending gap
       // has four.
       e.undulator.gap = 0.011;
     },
     // The default form factors 2/pi and 4/(3 pi) are computed: written with every digit.
     "Undulator, L = 2.000000, Lamb = 0.050000, Bmax = 1.200000, F1 = 0.6366197723675814, "
     "F2 = 0.500000, F3 = 0.4244131815783876, GAP = 11.000, Ax = 50.00, Ay = 50.00"},
    {"Septum", kSeptum,
     [](Element& e) {
       e.length = 0.8;
       // The septum angle has five decimals in degrees, not six as for a bending. The two
       // distances below are written in the unit they are held in.
       e.septum.angle = 3.0 * kDegree;
       e.septum.dist = 12.5;
       e.septum.thick = 2.0;
     },
     "Septum, L = 0.800000, Angle = 3.00000, Dist = 12.50, Thick = 2.00, Ax = 50.00, Ay = 50.00"},
    {"Kicker", kKicker,
     [](Element& e) {
       e.length = 0.4;
       e.kicker.order = 2;
       // Kick and position are scaled by 1000 when written (0.0015 gives 1.500, 0.012 gives
       // 12.000), the time by a million.
       e.kicker.kick = 0.0015;
       e.kicker.x = 0.012;
       // The product is kept instead of the literal 2.5e-6 because the two may differ in the last
       // bit. A value that 2.500 does not read back to exactly would be written with more digits.
       e.kicker.t = 2.5 * 1e-6;  // as the reader stores "T = 2.5" [us]
     },
     "Kicker, L = 0.400000, N = 2,  K = 1.500,  X = 12.000,  T = 2.500, Ax = 50.00, Ay = 50.00"},
    {"OpticsMarker", kOpticsMarker,
     [](Element& e) {
       // The values follow the member order. The first eight appear in the expected text; the last
       // five, orbit and momentum deviation, do not, and the round trip test expects them to read
       // back as zero.
       e.markerOptics = {12.5, -0.5, 3.0, 0.25, 0.1, 0.01, 0.0, 0.0, 0.001, 0.002, 0.0, 0.0, 0.01};
     },
     "OpticsMarker, BetaX = 12.500000, AlphaX = -0.500000, BetaY = 3.000000, "
     "AlphaY = 0.250000, EtaX  = 0.100000, EtaXP  = 0.010000, EtaY  = 0.000000, "
     "EtaYP  = 0.000000, Ax = 50.00, Ay = 50.00"},
    {"CombinedWithSextupoleComponent", kCombined,
     [](Element& e) {
       e.length = 0.8;
       e.combined.angle = 5.0 * kDegree;
       e.combined.k = -0.7;
       e.combined.edge1 = 2.5 * kDegree;
       // A sextupole component that is not zero brings in both M and N. Without it, as in the next
       // row, the slice count is dropped.
       e.combined.m = 35.5;
       e.combined.slices = 8;
       e.combined.k1in = e.combined.k1ex = 0.5;  // no gap: not written
     },
     "Combined, L = 0.800000, T = 5.000000, K = -0.700000, T1 = 2.500000, T2 = 0.000000, "
     "M = 35.5, N = 8, Ax = 50.00, Ay = 50.00"},
    {"CombinedWithoutSextupoleComponentLosesN", kCombined,
     [](Element& e) {
       e.length = 0.8;
       e.combined.slices = 4;
       e.combined.gap = 0.02;
       e.combined.k1in = 0.6;
       e.combined.k1ex = 0.5;
     },
     "Combined, L = 0.800000, T = 0.000000, K = 0.000000, T1 = 0.000000, T2 = 0.000000, "
     "Gap = 20.0000, k1in = 0.6000, k1ex = 0.5000, Ax = 50.00, Ay = 50.00"},
    {"PhotonBeam", kPhotonBeam,
     [](Element& e) {
       // This is the photon beam's own length, written as XL. The element length is left alone and
       // no L item appears.
       e.photon.length = 25.0;
       e.photon.style = 1;
       e.photon.snap = 1;
     },
     "PhotonBeam, XL = 25.00, Style = 1, Snap = 1, Ax = 50.00, Ay = 50.00"},
    // The reader sets the flag for any SNAP item: a cleared flag writes none.
    {"PhotonBeamNotSaved", kPhotonBeam, [](Element&) {},
     "PhotonBeam, XL = 20.00, Style = 0, Ax = 50.00, Ay = 50.00"},
    {"Girder", kGirder,
     [](Element& e) {
       e.girder.type = 2;
       e.girder.shift = 0.125;
     },
     "Girder, typ = 2, shift = 0.12500, Ax = 50.00, Ay = 50.00"},
    {"Multipole", kMultipole,
     [](Element& e) {
       e.multipole.order = 4;
       // The decimal exponent is small, so the fixed form with eight decimals is used.
       e.multipole.bnl = -141.6476;
     },
     "Multipole, N = 4,  K = -141.64760000, Ax = 50.00, Ay = 50.00"},
    {"WeakMultipoleInExponentForm", kMultipole,
     [](Element& e) {
       e.multipole.order = 5;
       // Its decimal logarithm is about -6.6, more than 5 away from zero, so the number changes to
       // exponent form with six significant digits.
       e.multipole.bnl = 2.5e-7;
     },
     "Multipole, N = 5,  K = 2.50000E-07, Ax = 50.00, Ay = 50.00"},
    {"Monitor", kMonitor, [](Element&) {}, "Monitor, Ax = 50.00, Ay = 50.00"},
    {"HCorrectorKickIsNotWritten", kHCorrector, [](Element& e) { e.corrector.kick = 0.001; },
     "H-Corrector, Ax = 50.00, Ay = 50.00"},
    {"VCorrectorKickIsNotWritten", kVCorrector, [](Element& e) { e.corrector.kick = 0.001; },
     "V-Corrector, Ax = 50.00, Ay = 50.00"},
};

// GoogleTest finds this overload through the namespace of KindCase and prints the row's name in
// messages instead of its raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class OwnFormatKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(OwnFormatKinds, ElementItems) {
  Element e;
  // Must come before the setter, which changes just the fields its row is about and leaves the
  // other defaults in place.
  InitElement(e, GetParam().kind, GlobType{});
  GetParam().set(e);
  EXPECT_EQ(Own(e), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, OwnFormatKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnFormat, ExpressionsAreWrittenInsteadOfTheirValues) {
  Element q;
  InitElement(q, kQuadrupole, GlobType{});
  q.length = 0.25;
  // LQ and KQ are not defined anywhere in this test: the writer copies the expression text without
  // evaluating it, and the values 0.25 and 3.0 do not show.
  q.lengthExpr = MakeExpr("LQ/2");
  q.quad.k = 3.0;
  q.quad.kExpr = MakeExpr("KQ*2");
  EXPECT_EQ(Own(q), "Quadrupole, L = LQ/2, K = KQ*2, Ax = 50.00, Ay = 50.00");

  Element bend;
  InitElement(bend, kCombined, GlobType{});
  bend.length = 1.0;
  bend.combined.angle = 45.0 * kDegree;
  bend.combined.angleExpr = MakeExpr("2*PHI");  // degrees, written as stored
  // The edge angles themselves are not set here. The expression alone decides what is written.
  bend.combined.edge1Expr = MakeExpr("PHI");
  bend.combined.edge2Expr = MakeExpr("PHI/2");
  bend.combined.kExpr = MakeExpr("-KB");
  EXPECT_EQ(Own(bend),
            "Combined, L = 1.000000, T = 2*PHI, K = -KB, T1 = PHI, T2 = PHI/2, "
            "Ax = 50.00, Ay = 50.00");
}

TEST(OwnFormat, VariablesAlignAndPlainValuesHaveFifteenDigitsOrAllThatReadBack) {
  LatticeModel m;
  // Fifteen digits of 1/3 do not read back to the same double, so a sixteenth is written.
  m.variables.push_back({"A", 1.0 / 3.0, "", false, -1});
  m.variables.push_back({"LONGNAME", 2.5e-7, "", false, -1});
  m.variables.push_back({"X", 0.0, "A + LONGNAME", false, -1});  // text kept with its blanks
  const std::string text = GenerateLatticeText(m, LatticeFormat::kZan);
  // The search text starts with CR LF and holds three lines, so it also proves that they are
  // adjacent and in definition order. LONGNAME, with 8 characters, puts every equals sign in
  // column 11.
  EXPECT_NE(text.find("\r\nA         = 0.3333333333333333;\r\n"
                      "LONGNAME  = 2.5E-7;\r\n"
                      "X         = A + LONGNAME;\r\n"),
            std::string::npos)
      << text;
}

// A number whose usual form reads back as the same double is written as always (files of typed
// values stay as they were); a computed one in the fewest digits that read back exactly, also
// where the reader converts the unit (degrees, mm, mrad).
TEST(OwnFormat, ComputedNumbersKeepEveryDigit) {
  Element q;
  InitElement(q, kQuadrupole, GlobType{});
  q.length = 0.25;
  // The usual 1.234568 would read back as another number, so every digit is written; -2.5 below
  // reads back exactly from -2.500000.
  q.quad.k = 1.2345678912345;
  EXPECT_EQ(Own(q), "Quadrupole, L = 0.250000, K = 1.2345678912345, Ax = 50.00, Ay = 50.00");
  q.quad.k = -2.5;
  EXPECT_EQ(Own(q), "Quadrupole, L = 0.250000, K = -2.500000, Ax = 50.00, Ay = 50.00");

  Element bend;
  InitElement(bend, kBending, GlobType{});
  bend.length = 1.0;
  bend.bend.angle = 4.5 * kDegree;  // typed in degrees: stays as typed
  EXPECT_NE(Own(bend).find("T = 4.500000,"), std::string::npos) << Own(bend);
  bend.bend.angle = 0.0123456789012345;  // computed in radians
  const std::string text = Own(bend);
  // The blank after T keeps the search from matching T1 or T2. Adding 4 skips "T = ", and the
  // number runs to the next comma.
  const size_t at = text.find("T = ") + 4;
  const std::string degrees = text.substr(at, text.find(',', at) - at);
  // The usual form would be 0.707355, which is 8 characters; a longer text shows that digits were
  // added.
  EXPECT_GT(degrees.size(), 8u) << text;
  // Exact equality is intended: the degrees are converted the way the reader does it, and a
  // tolerance would hide a lost last digit.
  EXPECT_EQ(std::stod(degrees) * kDegree, bend.bend.angle) << degrees;

  Element kicker;
  InitElement(kicker, kKicker, GlobType{});
  kicker.kicker.kick = 1.2 * 0.001;  // 1.2 mrad typed
  EXPECT_NE(Own(kicker).find(" K = 1.200,"), std::string::npos) << Own(kicker);
}

TEST(OwnFormat, ExactOrFindsTheFewestDigitsThatReadBack) {
  // The written form depends on what the usual text reads back to. 0.100000 gives 0.1 again and
  // stays; 0.123457 does not give 0.123456789; 12.5000 is checked after conversion from
  // millimetres; 0.000000 would lose 1e-20 altogether.
  const struct {
    double stored;
    ReadBack back;
    const char* usual;
    const char* written;
  } cases[] = {
      {0.1, kAsStored, "0.100000", "0.100000"},
      {0.123456789, kAsStored, "0.123457", "0.123456789"},
      {2.0 / 3.0, kAsStored, "0.666667", "0.6666666666666666"},
      {0.0125, kFromMillimetres, "12.5000", "12.5000"},
      {1e-20, kAsStored, "0.000000", "1e-20"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExactOr(c.usual, c.stored, c.back), c.written) << c.stored;
}

TEST(OwnFormat, TheFileIsLowerCaseButTheTitleCommentKeepsItsCase) {
  EXPECT_EQ(LowerCaseLatticeText("{/Data/RING.ZAN}\r\n{com My Ring, 3 GeV com}\r\nQF : Quadrupole;"),
            "{/data/ring.zan}\r\n{com My Ring, 3 GeV com}\r\nqf : quadrupole;");
  // With no title comment in the text, everything is lower-cased, including the path in the
  // header.
  EXPECT_EQ(LowerCaseLatticeText("{/Data/RING.ZAN}\r\nQF : Quadrupole;"), "{/data/ring.zan}\r\nqf : quadrupole;");
}

TEST(OwnFormat, SegmentItemsCountsInversionAndEmptyNames) {
  LatticeBuilder b;
  b.Add("QF", kQuadrupole, 0.2);
  b.AddSegment("ARC", {"QF", "2*QF"});
  // An inverted repeated item is written "-" count "*" name, the order in which the reader
  // takes it: "3*-ARC" would read back as one ARC.
  b.AddSegment("RING", {"3*ARC", "-ARC", "-3*ARC", ""}, 16);
  // The empty item leaves nothing between two commas, and ARC is padded to the width of RING.
  const std::string text = GenerateLatticeText(b.model, LatticeFormat::kZan);
  EXPECT_NE(text.find("\r\nARC  : QF, 2*QF;\r\n"
                      "RING : 3*ARC, -ARC, -3*ARC, , NPER=16;\r\n"),
            std::string::npos)
      << text;
}

TEST(OwnFormat, ElementsAreGroupedByKindInCodeOrder) {
  // The kinds are added out of order on purpose. Q1 and Q2 must come out together and still in the
  // order they were added, although D1 was added between them.
  LatticeBuilder b;
  b.Add("M1", kMonitor);
  b.Add("Q1", kQuadrupole, 0.1);
  b.Add("D1", kDrift, 1.0);
  b.Add("Q2", kQuadrupole, 0.1);
  const std::vector<std::string> lines = Lines(GenerateLatticeText(b.model, LatticeFormat::kZan));
  const std::vector<std::string> expected = {
      "D1 : Drift, L = 1.000000, Ax = 50.00, Ay = 50.00;",
      "",
      "Q1 : Quadrupole, L = 0.100000, K = 0.000000, Ax = 50.00, Ay = 50.00;",
      "Q2 : Quadrupole, L = 0.100000, K = 0.000000, Ax = 50.00, Ay = 50.00;",
      "",
      "M1 : Monitor, Ax = 50.00, Ay = 50.00;",
      "",
  };
  auto first = std::find(lines.begin(), lines.end(), expected.front());
  // Must stop the test here, since the range built next cannot start from end().
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
}

TEST(OwnFormat, GeneratingLeavesTheModelUnchangedAndSendsNoDiagnostics) {
  LatticeBuilder b;
  Element& bend = b.AddBend("B", 1.0, 10.0);
  bend.bend.edge1 = 5.0 * kDegree;  // asymmetric: only the exports copy it
  // Using the asymmetric bend in both directions is the case in which an export needs a mirrored
  // copy, so it shows that the own format adds none.
  b.AddSegment("RING", {"B", "-B"});
  std::vector<std::string> traces;
  // The optional third argument receives diagnostic lines. Each is copied into a string, so it can
  // be checked after the call.
  const std::string text = GenerateLatticeText(
      b.model, LatticeFormat::kZan, [&](std::string_view line) { traces.emplace_back(line); });
  EXPECT_TRUE(traces.empty());
  EXPECT_EQ(text.find("I_"), std::string::npos);
  EXPECT_EQ(b.model.definedElements.size(), 1u);
  EXPECT_EQ(b.model.segments.size(), 1u);
}

}  // namespace
}  // namespace zan
