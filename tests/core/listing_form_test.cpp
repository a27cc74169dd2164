/*
 * Checks the text listing of a lattice and its layout on printed pages. Most tests fill a
 * LatticeModel, by hand or through LatticeBuilder, pass it to ListingForm and compare the returned
 * lines with literal text, so spacing, number of decimals and trailing blanks all count. The
 * listing runs from the file name through global parameters, element table and segment table back
 * to the file name. The last two tests feed plain lines to ListingPrintout and check the page,
 * position and weight of the text it places.
 */
#include "core/expansion/listing_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

using Lines = std::vector<std::string>;

// The headings carry their own blank lines, so a test joins sections without adding separators.
const Lines kGlobalHeading = {" ", "{----- Global parameters (units: GeV, m, rad) -------------------------------}", " "};
const Lines kElementHeading = {
    " ",
    "{----- Table of elements (units: m, m^-2, deg, T; mm, mrad) ---------------- }",
    "{      Conventions: Quadrupole: k>0 horizontally focusing                    }",
    "{                   Sextupole : k=m*l, m:=Bpoletip/r^2/(B*rho)               }",
    " ",
};
const Lines kSegmentHeading = {" ", "{----- Table of segments ----------------------------------------------------}", " "};
// What the global section shows when a model is left as constructed: energy and both betas 1,
// everything else 0.
const Lines kDefaultGlobals = {
    "Energy = 1.000000;",
    " ",
    "    BetaX   = 1.0000000; AlphaX  = 0.0000000;",
    "    EtaX    = 0.0000000; EtaXP   = 0.0000000;",
    "    BetaY   = 1.0000000; AlphaY  = 0.0000000;",
    "    EtaY    = 0.0000000; EtaYP   = 0.0000000;",
    "    OrbitX  = 0.0000000000; OrbitXP = 0.0000000000;",
    "    OrbitY  = 0.0000000000; OrbitYP = 0.0000000000;",
    "    OrbitDPP= 0.0000000000;",
};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Compares line by line so that a failure names the first line that differs.
void ExpectLines(const Lines& actual, const Lines& expected) {
  // Stops at the shorter length so that a missing or extra line can't index past the end.
  // ASSERT_EQ leaves this helper at the first mismatch, which keeps one shifted line from
  // reporting all that follow.
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "line " << i;
  }
  // Reached only when the common part matches; catches lines missing from, or added to, the end.
  EXPECT_EQ(actual.size(), expected.size());
}

// With no file name the first and last lines shrink to empty braces, and both table headings still
// appear with nothing under them.
TEST(ListingForm, EmptyLattice) {
  LatticeModel model;
  ExpectLines(ListingForm(model),
              Join({{"{}"}, kGlobalHeading, kDefaultGlobals, kElementHeading, kSegmentHeading, {" ", "{}"}}));
}

// A lattice with one element of every kind (defined out of kind order), side files, a long
// title, initial optics and orbit, and a segment long enough to wrap.
TEST(ListingForm, EveryKindWithTitleSideFilesAndWrappedSegment) {
  LatticeBuilder b;
  LatticeModel& m = b.model;
  m.latticeFileName = "/tmp/demo/ring.zan";
  // The expected line shows alloc.dat and calib.dat without their directory, while the lattice
  // file keeps its full path.
  m.allocationFile = "/tmp/demo/alloc.dat";
  m.calibrationFile = "/tmp/demo/calib.dat";
  m.glob.title = "Demo ring for the listing form with every kind of element, written to check that long "
                 "titles wrap at blanks";
  m.glob.energy = 1.7;
  TwissValues& t = m.glob.initialOptics.initial;
  t.betax = 10.0;
  t.alphax = -1.5;
  t.etax = 0.2;
  t.etaxp = 0.01;
  t.betay = 5.0;
  t.alphay = 0.5;
  m.glob.initialOptics.orbitInitial.x = 0.001;
  m.glob.initialOptics.orbitInitial.xp = -0.0002;
  // The global section prints orbit and dpp unscaled (0.001 gives 0.0010000000), unlike the optics
  // marker below.
  m.glob.initialOptics.dpp = 0.001;

  // Defined first but expected last: the table is grouped by kind, with H-correctors ahead of
  // V-correctors. The kick goes from rad to mrad, so -0.0001 prints as -0.1000.
  b.Add("CV1", kVCorrector).corrector.kick = -0.0001;
  b.Add("D1", kDrift, 1.5);
  b.Add("M1", kMarker);
  {
    Element& q = b.Add("QF", kQuadrupole, 0.2);
    q.quad.k = 1.7;
    q.quad.kExpr = MakeExpr("KQF");  // expressions are not shown: numbers only
    // Only this element sets its apertures; the others are expected to print 50.00 for both.
    q.apertureX = 30.0;
    q.apertureY = 15.0;
  }
  // Twelve characters overflow the nine-column name field, so the colon follows the name directly
  // instead of the name being cut. Within a kind the definition order holds, hence its place after
  // QF.
  b.Add("LONGNAMEQUAD", kQuadrupole, 0.1).quad.k = -0.25;
  {
    // Angles are held in radians and printed in degrees, and the gap goes from m to mm: 0.03
    // prints as 30.00.
    Element& e = b.AddBend("B", 1.0, 10.0);
    e.bend.edge1 = 5.0 * kDegree;
    e.bend.edge2 = 5.0 * kDegree;
    e.bend.k = -0.5;
    e.bend.gap = 0.03;
    e.bend.k1in = 0.5;
    e.bend.k1ex = 0.4;
    e.bend.k2in = 3.0;
    e.bend.k2ex = 2.0;
  }
  {
    Element& e = b.Add("SX", kSextupole, 0.1);
    e.sext.k = 12.5;
    e.sext.slices = 4;
  }
  b.Add("SOL", kSolenoid, 2.0).solenoid.ks = 0.3;
  {
    // F1, F2, F3 and GAP are not set here, so the expected text also pins the values an undulator
    // has without them.
    Element& e = b.Add("U", kUndulator, 2.0);
    e.undulator.period = 0.05;
    e.undulator.bmax = 1.2;
  }
  {
    Element& e = b.Add("SEP", kSeptum, 0.5);
    e.septum.angle = 2.0 * kDegree;
    // Septum distance and thickness print as stored (5.0 gives 5.00), whereas a bend's gap is
    // multiplied by 1000.
    e.septum.dist = 5.0;
    e.septum.thick = 1.5;
  }
  {
    // Kick, x and t are scaled by 1e3, 1e3 and 1e6, giving 2.000, 10.000 and 3.000. The expected
    // line is 100 columns long and unbroken: the width limit tested for segments does not hold for
    // it.
    Element& e = b.Add("KI", kKicker, 0.3);
    e.kicker.kick = 0.002;
    e.kicker.x = 0.01;
    e.kicker.t = 3e-6;
    e.kicker.order = 2;
  }
  {
    // Here the apertures come before the optics, and continuation lines are indented by ten
    // blanks, not eleven. Orbit values print times 1000 (0.002 gives 2.000) and dpp as a
    // percentage (0.01 gives 1.000).
    Element& e = b.Add("OM", kOpticsMarker);
    e.markerOptics.betax = 12.5;
    e.markerOptics.alphax = -2.0;
    e.markerOptics.etax = 0.1;
    e.markerOptics.orbitx = 0.002;
    e.markerOptics.dpp = 0.01;
  }
  {
    Element& e = b.Add("CO", kCombined, 0.8);
    e.combined.angle = 4.0 * kDegree;
    e.combined.edge1 = 2.0 * kDegree;
    e.combined.edge2 = 2.0 * kDegree;
    e.combined.k = -1.2;
    e.combined.m = 5.5;
    e.combined.k1in = 0.5;
    e.combined.k1ex = 0.5;
    e.combined.gap = 0.025;
    e.combined.slices = 3;
  }
  {
    Element& e = b.Add("XB", kPhotonBeam);
    e.photon.style = 1;
    e.photon.snap = 1;
  }
  {
    Element& e = b.Add("GD", kGirder);
    e.girder.type = 1;
    // The shift stays in metres, with five decimals.
    e.girder.shift = 0.0125;
  }
  {
    Element& e = b.Add("OCT", kMultipole);
    e.multipole.order = 4;
    e.multipole.bnl = 123.456;
  }
  b.Add("MON", kMonitor);
  b.Add("CH1", kHCorrector).corrector.kick = 0.00025;

  // The first expected line, up to and including the blank after "CV1,", is exactly 78 columns, so
  // M1 has to open the next one. Repeat counts and minus signs stay attached to their item.
  b.AddSegment("CELL", {"D1", "QF", "2*B", "-SX", "SOL", "U", "SEP", "KI", "OM", "CO", "XB", "GD", "OCT", "MON",
                        "CH1", "CV1", "M1", "LONGNAMEQUAD", "-QF", "3*D1"});
  // The third argument comes out as NPER=4 after the last item; CELL, added without it, shows no
  // NPER.
  b.AddSegment("RING", {"12*CELL", "-CELL"}, 4);

  const Lines expected = Join({
      {"{/tmp/demo/ring.zan}"},
      kGlobalHeading,
      {"{com Demo ring for the listing form with every kind of element, written to ",
       "check that long titles wrap at blanks com}",
       " ",
       "Allocation = alloc.dat; Calibration = calib.dat; ",
       "Energy = 1.700000;",
       " ",
       "    BetaX   = 10.0000000; AlphaX  = -1.5000000;",
       "    EtaX    = 0.2000000; EtaXP   = 0.0100000;",
       "    BetaY   = 5.0000000; AlphaY  = 0.5000000;",
       "    EtaY    = 0.0000000; EtaYP   = 0.0000000;",
       "    OrbitX  = 0.0010000000; OrbitXP = -0.0002000000;",
       "    OrbitY  = 0.0000000000; OrbitYP = 0.0000000000;",
       "    OrbitDPP= 0.0010000000;"},
      kElementHeading,
      {"D1       : Drift, L = 1.500000, Ax = 50.00, Ay = 50.00;",
       "M1       : Marker, Ax = 50.00, Ay = 50.00;",
       "QF       : Quadrupole, L = 0.200000, K = 1.700000, Ax = 30.00, Ay = 15.00;",
       "LONGNAMEQUAD: Quadrupole, L = 0.100000, K = -0.250000, Ax = 50.00, Ay = 50.00;",
       "B        : Bending, L = 1.000000, T = 10.000000, K = -0.500000, ",
       "           T1 = 5.000000, T2 = 5.000000, Gap = 30.00, ",
       "           K1IN = 0.5000, K1EX = 0.4000, K2IN = 3.0000, ",
       "           K2EX = 2.0000, Ax = 50.00, Ay = 50.00;",
       "SX       : Sextupole, L = 0.100000, K = 12.500000, N =4, ",
       "           Ax = 50.00, Ay = 50.00;",
       "SOL      : Solenoid, L = 2.000000, K = 0.300000, Ax = 50.00, Ay = 50.00;",
       "U        : Undulator, L = 2.000000, Lamb = 0.050000, Bmax = 1.200000, ",
       "           F1 = 0.636620, F2 = 0.500000, F3 = 0.424413, ",
       "           GAP = 1000.000, Ax = 50.00, Ay = 50.00;",
       "SEP      : Septum, L = 0.500000, Angle = 2.00000, Dist = 5.00, ",
       "           Thick = 1.50, Ax = 50.00, Ay = 50.00;",
       "KI       : Kicker, L = 0.300000, N = 2,  K = 2.000,  X = 10.000,  T = 3.000, Ax = 50.00, Ay = 50.00;",
       "OM       : OpticsMarker, Ax = 50.00, Ay = 50.00, BetaX = 12.500000, ",
       "          AlphaX = -2.000000, BetaY = 1.000000, AlphaY = 0.000000, ",
       "          EtaX  = 0.100000, EtaXP  = 0.000000, EtaY  = 0.000000, ",
       "          EtaYP  = 0.000000, OrbitX  = 2.000, OrbitXP = 0.000, ",
       "          OrbitY  = 0.000, OrbitYP = 0.000, OrbitDPP = 1.000;",
       "CO       : Combined, L = 0.800000, T = 4.000000, K = -1.200000, M = 5.500000, ",
       "           T1 = 2.000000, T2 = 2.000000, K1IN = 0.5000, K1EX = 0.5000, ",
       "           Gap = 25.00, N =3, Ax = 50.00, Ay = 50.00;",
       "XB       : PhotonBeam,  XL = 20.00, Style = 1, Snap = 1, ",
       "           Ax = 50.00, Ay = 50.00;",
       "GD       : Girder,  typ = 1, shift = 0.01250, Ax = 50.00, Ay = 50.00;",
       "OCT      : Multipole, N = 4, K = 123.45600000, Ax = 50.00, Ay = 50.00;",
       "MON      : Monitor, Ax = 50.00, Ay = 50.00;",
       "CH1      : H-Corrector, DXP = 0.2500, Ax = 50.00, Ay = 50.00;",
       "CV1      : V-Corrector, DYP = -0.1000, Ax = 50.00, Ay = 50.00;"},
      kSegmentHeading,
      {"CELL : D1, QF, 2*B, -SX, SOL, U, SEP, KI, OM, CO, XB, GD, OCT, MON, CH1, CV1, ",
       "      M1, LONGNAMEQUAD, -QF, 3*D1;",
       "RING : 12*CELL, -CELL, NPER=4;",
       " ",
       "{/tmp/demo/ring.zan}"},
  });
  ExpectLines(ListingForm(m), expected);
}

TEST(ListingForm, LongFileNameKeepsItsLast70Characters) {
  LatticeModel model;
  const std::string tail(70, 'x');
  // Names of 71 and 72 characters, just over the limit: both lose their leading characters and
  // gain two dots, even though the 71-character one becomes longer that way.
  for (const std::string& name : {"y" + tail, "yz" + tail}) {
    model.latticeFileName = name;
    const Lines lines = ListingForm(model);
    EXPECT_EQ(lines.front(), "{.." + tail + "}") << name.size();
    EXPECT_EQ(lines.back(), lines.front());
  }
  model.latticeFileName = tail;  // 70 characters are shown in full
  EXPECT_EQ(ListingForm(model).front(), "{" + tail + "}");
}

// Segment lines never pass 78 columns, whatever the name width; continuation lines start past
// the name column.
TEST(ListingForm, SegmentWrapKeepsToTheWidth) {
  LatticeBuilder b;
  b.Add("QUADRUPOLE01", kQuadrupole);
  std::vector<std::string> items(30, "QUADRUPOLE01");
  // Each item takes 14 columns with its comma and blank. Four fit after the 18-column prefix (74),
  // a fifth would reach 88, so the 30 items need several continuation lines.
  b.AddSegment("AVERYLONGNAME12", items, 2);
  b.AddSegment("S", {"QUADRUPOLE01"});
  const Lines lines = ListingForm(b.model);
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.starts_with("AVERYLONGNAME12 : "); });
  ASSERT_NE(first, lines.end());
  const std::string indent(17, ' ');
  // Drops the name, blank, colon and blank (15 + 3 characters), leaving only items.
  std::string joined = first->substr(18);
  // Ends at the line of segment S, which starts with its name rather than 17 blanks.
  for (auto it = first + 1; it != lines.end() && it->starts_with(indent); ++it) {
    EXPECT_LE(it->size(), kListingWidth);
    // Shows that the indent is exactly 17 and that a line breaks between items, never inside one.
    EXPECT_EQ(it->at(17), 'Q');
    joined += it->substr(17);
  }
  EXPECT_LE(first->size(), kListingWidth);
  std::string expectedItems;
  for (std::size_t i = 0; i < items.size(); ++i) expectedItems += (i ? ", " : "") + items[i];
  // Trailing blanks are kept at each break, so plain concatenation must restore the ", "
  // separators with no item lost or doubled.
  EXPECT_EQ(joined, expectedItems + ", NPER=2;");
  // The short name is padded to the longest segment name, 15 characters, so the colons line up.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "S               : QUADRUPOLE01;"), lines.end());
}

// 61 lines per page under a bold header; the slots of a page are 2..62, 4 mm apart, below a
// header 15 mm from the top, 20 mm from the left.
TEST(ListingPrintout, PagesOf61LinesUnderAHeader) {
  Lines lines;
  // 125 lines fill two pages of 61 and leave 3 for a third, giving 128 texts with the three
  // headers.
  for (int i = 1; i <= 125; ++i) lines.push_back("line " + std::to_string(i));
  const std::vector<PrintedText> printout = ListingPrintout(lines, "/tmp/ring.zan");
  ASSERT_EQ(printout.size(), 3u + 125u);
  struct Expected {
    std::size_t at;
    int page;
    double y;
    bool bold;
    const char* text;
  };
  for (const Expected& e : {Expected{0, 1, 15.0, true, "/tmp/ring.zan   page 1"},
                            Expected{1, 1, 23.0, false, "line 1"},
                            Expected{61, 1, 263.0, false, "line 61"},
                            Expected{62, 2, 15.0, true, "/tmp/ring.zan   page 2"},
                            Expected{63, 2, 23.0, false, "line 62"},
                            Expected{124, 3, 15.0, true, "/tmp/ring.zan   page 3"},
                            Expected{127, 3, 31.0, false, "line 125"}}) {
    const PrintedText& p = printout[e.at];
    EXPECT_EQ(p.page, e.page) << e.text;
    EXPECT_EQ(p.xMm, 20.0) << e.text;
    EXPECT_EQ(p.yMm, e.y) << e.text;
    EXPECT_EQ(p.bold, e.bold) << e.text;
    EXPECT_EQ(p.text, e.text);
  }
}

// Without lines there is no page, so not even a header is produced.
TEST(ListingPrintout, EmptyListingPrintsNothing) { EXPECT_TRUE(ListingPrintout({}, "ring.zan").empty()); }

}  // namespace
}  // namespace zan
