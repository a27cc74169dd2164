// The optics output files: the exact text of their fixed lines and formats, the file names,
// the plot range of the sampled curves, and what happens when a file cannot be written.
#include "optics/output/optics_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "optics/output/optics_output_fields.h"
#include "optics/output/optics_output_gnuplot.h"
#include "optics/output/optics_output_text.h"
#include "optics/solution/optics_run.h"
#include "tests/core/temp_dir.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using testing::TempDir;

// Splits at newlines. Blank lines stay as empty strings, so an index is the line number minus one,
// and a final newline adds no extra entry, so back() is the last written line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line of every kind the magnet files distinguish, positions 1..9 from s = 0 to 4 m, with
// the optics propagated from initial values.
struct MagnetLine {
  LatticeModel model;
  OpticsSession session;
};

// The lengths add up to the 4 m used by the tests: 1.0 + 0.5 + 0.2 + 1.0 + 0.2 + 0.6 + 0.5, with M
// and MK adding nothing. Changing an element here shifts the expected text of the beta file, the
// magnet file and the symbol strip.
MagnetLine MakeMagnetLine() {
  test::LineBuilder b(3.0, 4);
  b.Place(test::Drift("D", 1.0))                              // 1: 0.0 - 1.0
      .Place(test::Quadrupole("QF", 0.5, 1.2))                // 2: 1.0 - 1.5
      .Place(test::Quadrupole("Q0", 0.2, 0.0))                // 3: 1.5 - 1.7, k = 0
      .Place(test::Bend("B", 1.0, 0.1, -0.2, 0.05, 0.07))     // 4: 1.7 - 2.7
      .Place(test::Sextupole("S", 0.2, -30.0, 2))             // 5: 2.7 - 2.9
      .Place(test::Combined("C", 0.6, 0.1, -0.5, 8.0, 2))     // 6: 2.9 - 3.5
      .Place(test::Multipole("M", 3, 5.5))                    // 7: 3.5
      .Place(test::Marker("MK"))                              // 8: 3.5
      .Place(test::Quadrupole("QD", 0.5, -1.2));              // 9: 3.5 - 4.0
  MagnetLine line{b.Model(), {}};
  line.model.latticeFileName = "/lattices/ring.low.zan";
  line.model.activeSegment = "CELL";
  // The order is beta, alpha for x, then beta, alpha for y, then the dispersion and its slope. The
  // beta file groups both betas before both alphas, so its row 0 reads 8, 4, -0.5, 0.3, 0.2, 0.01.
  test::SetInitialTwiss(line.model, 8.0, -0.5, 4.0, 0.3, 0.2, 0.01);
  AllocateOpticsTable(line.session.table, line.model);
  // Starts from the values set above instead of a periodic solution, so row 0 of the beta file is
  // known exactly.
  SelectStart(line.session.options, line.model, kStartInitial);
  OpticsRun(line.session, line.model, 0);
  return line;
}

// Hand-picked numbers, mostly with more digits than the files print, so that rounding and unit
// conversion are visible. They need not fit together physically, as the text functions just format
// them.
LatticeSummary ChosenSummary() {
  LatticeSummary s;
  s.length = 123.456789;
  s.tuneX = 10.2345678L;
  s.tuneY = 3.5L;
  s.chromX = -20.1234567;
  s.chromY = -8.5;
  s.alphaC = 0.00123456789;
  s.jx = 1.25;
  s.energyLoss = 345.6789;  // keV
  // Emittances are held in m rad and printed in nm: 4.2e-9 becomes 4.200000 and 1.5e-12 becomes
  // 0.001500. The damping times below are in seconds and printed in ms.
  s.emitX = 4.2e-9;
  s.emitY = 1.5e-12;
  s.energySpread = 0.000876543;
  s.tauX = 0.0123;
  s.tauY = 0.0134;
  s.tauE = 0.0065;
  s.i1 = 0.123456789012;
  s.i2 = 0.8224670334;
  s.i3 = 0.1076606829;
  s.i4 = -0.0047;
  s.i5 = 1.036187302e-2;
  return s;
}

TEST(OpticsOutputFields, NumbersRightAlignedWithFixedDecimals) {
  EXPECT_EQ(FieldFixed(3.14159265, 12, 6), "    3.141593");
  EXPECT_EQ(FieldFixed(-0.5, 8, 3), "  -0.500");
  EXPECT_EQ(FieldFixed(-0.0000001, 12, 6), "    0.000000");  // no "-0" after rounding
  // This takes 16 characters in a field of 12: digits are never dropped to keep the columns
  // aligned.
  EXPECT_EQ(FieldFixed(123456789.0, 12, 6), "123456789.000000");  // wider when needed
  EXPECT_EQ(FieldFixed(0.0954, 12, 8), "  0.09540000");
  EXPECT_EQ(FieldInteger(42, 5), "   42");
}

// The entry read is columnCount - 1, so a count of 1 gives summaries[0] and a count of 3 gives
// summaries[2]. The two lengths differ to tell the entries apart.
TEST(OpticsOutputFields, CurrentSummaryIsTheLastComputedColumn) {
  OpticsTable table;
  table.summaries[0].length = 1.0;
  table.summaries[2].length = 3.0;
  table.columnCount = 1;
  EXPECT_EQ(CurrentSummary(table).length, 1.0);
  table.columnCount = 3;  // momentum mode: the +dp/p column
  EXPECT_EQ(CurrentSummary(table).length, 3.0);
}

TEST(OpticsOutputText, LatticeParameterFile) {
  LatticeModel model;
  model.latticeFileName = "/data/ring.low.zan";
  model.activeSegment = "RING";
  model.glob.energy = 2.5;
  // The whole file is compared as one string, so blank lines, label widths and line order count
  // too. The loss of 345.6789 keV appears in MeV as 0.345679, and the tau of 0.0123 s as 12.300000
  // ms.
  const std::string expected =
      "Lattice Parameters\n"
      "\n"
      "/data/ring.low.zan:RING\n"
      "\n"
      "Circumference           [m]    123.456789\n"
      "Horizontal Tune                10.234568\n"
      "Vertical   Tune                3.500000\n"
      "Nat. hor. Chromaticity         -20.123457\n"
      "Nat. vert.Chromaticity         -8.500000\n"
      "Momentum compaction            1.2345679E-03\n"
      "Hor.damp.partition Jx          1.250000\n"
      "\n"
      "Energy                  [GeV]  2.500000\n"
      "Radiated energy/turn    [MeV]  0.345679\n"
      "Natural Emittance       [nm]   4.200000\n"
      "Approx.vert. Emittance  [nm]   0.001500\n"
      "Natural energy spread          8.7654300E-04\n"
      "Hor.  damping time      [ms]   12.300000\n"
      "Vert. damping time      [ms]   13.400000\n"
      "Long. damping time      [ms]   6.500000\n"
      "\n"
      "Radiation Integrals:\n"
      "      I1  [m]      1.234567890E-01\n"
      "      I2  [1/m]    8.224670334E-01\n"
      "      I3  [1/m2]   1.076606829E-01\n"
      "      I4  [1/m]    -4.700000000E-03\n"
      "      I5  [1/m]    1.036187302E-02\n";
  EXPECT_EQ(LatticeParameterText(ChosenSummary(), model), expected);
}

// The table rounds more coarsely than the text file, 123.456789 to 123.46 for instance, and leaves
// the energy loss in keV. The lattice name is passed in as an argument; the model here has no file
// name set.
TEST(OpticsOutputText, LatticeParameterHtml) {
  LatticeModel model;
  model.activeSegment = "RING";
  model.glob.energy = 2.5;
  model.glob.periods = 4;
  const std::string expected =
      "<table>\n"
      "<tr><th colspan=3>Lattice:Segment = ring:RING</th></tr>\n"
      "<tr><td class=\"datnam\">Periodicity</td><td class=\"datval\">4</td><td class=\"datnam\"></td></tr>\n"
      "<tr><td class=\"datnam\">Circumference</td><td class=\"datval\">123.46</td><td class=\"datnam\">m</td></tr>\n"
      "<tr><td class=\"datnam\">Working point Qx/Qy</td><td class=\"datval\">10.23/3.50</td><td class=\"datnam\"></td></tr>\n"
      "<tr><td class=\"datnam\">Natural chromaticities</td><td class=\"datval\">-20.1/-8.5</td><td class=\"datnam\"></td></tr>\n"
      "<tr><td class=\"datnam\">Momentum compaction</td><td class=\"datval\">1.23E-03</td><td class=\"datnam\"></td></tr>\n"
      "<tr><td class=\"datnam\">Horizontal damping Jx</td><td class=\"datval\">1.250</td><td class=\"datnam\"></td></tr>\n"
      "<tr><td class=\"datnam\">Beam energy</td><td class=\"datval\">2.50</td><td class=\"datnam\">GeV</td></tr>\n"
      "<tr><td class=\"datnam\">Radiated energy/turn</td><td class=\"datval\">345.7</td><td class=\"datnam\">keV</td></tr>\n"
      "<tr><td class=\"datnam\">Natural emittance</td><td class=\"datval\">4.200</td><td class=\"datnam\">nm.rad</td></tr>\n"
      "<tr><td class=\"datnam\">Natural energy spread</td><td class=\"datval\">8.77E-04</td><td class=\"datnam\"></td></tr>\n"
      "<tr><td class=\"datnam\">Damping times x/y/E</td><td class=\"datval\">12.30/13.40/6.50</td><td class=\"datnam\">ms</td></tr>\n"
      "</table>\n";
  EXPECT_EQ(LatticeParameterHtml(ChosenSummary(), model, "ring"), expected);
}

TEST(OpticsOutputText, BetaFileOverPartOfTheLattice) {
  const MagnetLine line = MakeMagnetLine();
  const OpticsTable& table = line.session.table;
  // The range starts inside QF (1.0 to 1.5) and ends inside C (2.9 to 3.5), so both ends cut an
  // element. The same range goes to the sampling and to BetaText, which writes it above the
  // curves.
  const FineSamplingOptions range{1.2, 3.0, 0.05, true};
  const std::vector<SamplePoint> points = FineSampling(table, 0, line.model, false, range);
  ASSERT_FALSE(points.empty());
  const std::vector<std::string> lines = Lines(BetaText(table, line.model, points, range));

  // The first line counts the nine element lines. The later "9" counts the rows after the elements
  // and leaves out row 0, so ten rows follow it.
  const std::vector<std::string> head = {
      "9",
      "# ^ this is the number of lattice points.",
      "# now follows this number of lines with start/end-position, magnet type and name.",
      "# types: 0=Drift,1=Marker,2=Quadrupole,3=Bending,4=Sextupole,5=Solenoid",
      "#  6=Undulator,7=Septum,8=Kicker,9=OpticsMarker,10=Combined,11=PhotonBeam",
      "#  12=PhaseKick,13=Matrix,14=Octupole,15=Decapole,16=LongGradBend",
      "#  17=Monitor,18=H-Corrector,19=V-Corrector",
      // The element lines cover the whole lattice whatever the plot range.
      "    0.000000    1.000000       0    D",
      "    1.000000    1.500000       2    QF",
      "    1.500000    1.700000       2    Q0",
      "    1.700000    2.700000       3    B",
      "    2.700000    2.900000       4    S",
      "    2.900000    3.500000      10    C",
      "    3.500000    3.500000      13    M",
      "    3.500000    3.500000       1    MK",
      "    3.500000    4.000000       2    QD",
      "# Done with magnet listing.",
      "# Number of lattice points.",
      "# Optics parameters after each element:",
      "#          s,     beta-x,     beta-y,     alfa-x,     alfa-y,      eta-x,     eta`-x,   mu-x/2pi,"
      "   mu-y/2pi,     X [mm],   X`[mrad]",
      "9",
      // Row 0: the initial values.
      "    0.000000    8.000000    4.000000   -0.500000    0.300000    0.200000    0.010000    0.000000"
      "    0.000000    0.000000    0.000000",
  };
  // Stops the test before the indexing below could run past the end: the nine rows and three curve
  // header lines must exist, with at least one line after them.
  ASSERT_GT(lines.size(), head.size() + 9 + 3);
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
  // Rows 1..9 follow, eleven 12-character fields each.
  for (size_t i = head.size(); i < head.size() + 9; ++i) EXPECT_EQ(lines[i].size(), 11u * 12u) << lines[i];
  // Row 0 is already part of head, so skipping nine more rows gives the first line after the
  // optics table.
  const size_t curves = head.size() + 9;
  EXPECT_EQ(lines[curves], "# Startt,end and resolution of the beta data:");
  EXPECT_EQ(lines[curves + 1], "# Data for curves: spos, beta-x, beta-y, dispersion:");
  EXPECT_EQ(lines[curves + 2], "    1.200000    3.000000  0.05000000");
  // Three header lines, one line per sample point and the closing line, with nothing else in
  // between.
  ASSERT_EQ(lines.size(), curves + 3 + points.size() + 1);
  EXPECT_EQ(lines.back(), "# end of file.");
  // Only points inside the plot range; the first one at its start (the lead inside QF).
  for (size_t k = 0; k < points.size(); ++k) {
    // The first 12 characters are the s field; std::stod skips its leading blanks.
    const double s = std::stod(lines[curves + 3 + k].substr(0, 12));
    EXPECT_GE(s, 1.2 - 5e-7) << k;  // 5e-7: half the last written decimal
    EXPECT_LE(s, 3.0 + 5e-7) << k;
  }
  EXPECT_EQ(lines[curves + 3].substr(0, 12), "    1.200000");
}

TEST(OpticsOutputText, MagnetFile) {
  const MagnetLine line = MakeMagnetLine();
  const std::string expected =
      "    3.000000\n"
      "q QF     1.000000    0.500000    1.200000\n"
      "q Q0     1.500000    0.200000    0.000000\n"
      "b B     1.700000    1.000000    0.100000    0.050000    0.070000   -0.200000\n"
      "s S     2.700000    0.200000  -30.000000\n"
      "c C     2.900000    0.600000    0.100000    0.000000    0.000000   -0.500000    8.000000\n"
      "p M     3.500000   3       5.500\n"
      "q QD     3.500000    0.500000   -1.200000\n"
      "x end    4.000000\n";
  EXPECT_EQ(MagnetText(line.model), expected);
}

TEST(OpticsOutputGnuplot, MagnetSymbolStrip) {
  MagnetLine line = MakeMagnetLine();
  // Turns M from 5.5 to a negative strength, so that the strip must show the negative multipole
  // symbol, -2.
  line.model.latticeElements[static_cast<size_t>(ElementIndex(line.model.latticeElements, "M"))].multipole.bnl = -1.0;
  // The last column is a symbol height that depends on kind and sign, not on the size of the
  // strength: QF with 1.2 gives 1, S with -30 gives -1.5. C takes the sign of its gradient, -0.5,
  // although its other strength is positive. Drifts and markers get 0.
  const std::string expected =
      "  0     start         0.0         0.0        0.0\n"
      "    1 D    0.000000    1.000000   0.000\n"
      "    2 QF    1.000000    1.500000   1.000\n"
      "    3 Q0    1.500000    1.700000   0.000\n"  // a quadrupole with k = 0 has no symbol
      "    4 B    1.700000    2.700000   0.500\n"
      "    5 S    2.700000    2.900000  -1.500\n"
      "    6 C    2.900000    3.500000  -0.750\n"
      "    7 M    3.500000    3.500000  -2.000\n"
      "    8 MK    3.500000    3.500000   0.000\n"
      "    9 QD    3.500000    4.000000  -1.000\n";
  EXPECT_EQ(MagnetCodeText(line.session.table, line.model), expected);
}

TEST(OpticsOutputGnuplot, ExtentSkipsTheFirstPointAndStartsFromZero) {
  std::vector<SamplePoint> points(3);
  points[0].s = 2.0;
  points[0].betax = 100.0;  // the first point does not count
  // Would become the minimum if the first point counted. Its s does count, as sFirst below shows.
  points[0].etax = -5.0;
  points[1].s = 3.0;
  points[1].betax = 7.0;
  // The largest beta is sought over both planes: this 9.0 beats the largest counted betax, 8.0.
  points[1].betay = 9.0;
  points[1].etax = 0.4;
  points[2].s = 4.5;
  points[2].betax = 8.0;
  points[2].etax = 0.1;
  const CurveExtent e = ExtentOf(points, {});
  EXPECT_EQ(e.betaMax, 9.0);
  EXPECT_EQ(e.etaMax, 0.4);
  EXPECT_EQ(e.etaMin, 0.0);  // no negative Dx after the first point: stays at its start, 0
  EXPECT_EQ(e.sFirst, 2.0);
  EXPECT_EQ(e.sLast, 4.5);
  // Without points the plot range stands for the first and last s.
  const CurveExtent none = ExtentOf({}, {10.0, 20.0, 0.1, true});
  EXPECT_EQ(none.sFirst, 10.0);
  EXPECT_EQ(none.sLast, 20.0);
  EXPECT_EQ(none.betaMax, 0.0);
}

// The axis tops are 1.1 times the maxima: 20 gives 22 and 0.5 gives 0.55. The dispersion axis
// reaches down at least a fifth of its top, 0.55 / 5 = 0.11, and the symbol factor is half that
// depth, 0.055, so a symbol of height -2 just reaches the bottom. In "ring_mcod.out" column 4 is
// an element's end and column 5 its symbol; fsteps changes the height first and then moves on, so
// each symbol spans its own element.
TEST(OpticsOutputGnuplot, CommandFile) {
  CurveExtent e;
  e.betaMax = 20.0;
  e.etaMax = 0.5;
  e.etaMin = -0.02;  // smaller than Dmax/5 = 0.11: the dispersion axis goes down to -0.11
  e.sFirst = 0.0;
  e.sLast = 40.0;
  const std::string expected =
      "set term post eps enhanced\n"
      "set output \"ring_beta.eps\"\n"
      "set size 0.8,0.7\n"
      "  set xlabel \"s [m]\"\n"
      "set ylabel \"Beta Functions [m]\"\n"
      "set y2label \"Dispersion [m]\"\n"
      "set ytics nomirror; set y2tics\n"
      "set yrange [0:    22.00000]\n"
      "set y2range [   -0.110000:    0.550000]\n"
      "set style line 1 lt 1 lw 5\n"
      "set style line 2 lt 2 lw 5\n"
      "set style line 3 lt 3 lw 3\n"
      "set style line 4 lt 1 lw 1\n"
      "plot [      0.0000:     40.0000] [] \\\n"
      "     \"ring_mcod.out\" using 4:($5*  0.0550) axis x1y2 notitle with fsteps ls 4, \\\n"
      "     \"ring_beta.out\" using 1:2 title \"{/Symbol b}_x\" with lines ls 1, \\\n"
      "     \"ring_beta.out\" using 1:3 title \"{/Symbol b}_y\" with lines ls 2, \\\n"
      "     \"ring_beta.out\" using 1:4 axis x1y2 title \"{/Symbol h}_x\" with lines ls 3;\n";
  EXPECT_EQ(BetaGnuplotScript("ring", e), expected);

  e.etaMin = -0.3;  // deeper than Dmax/5: kept, and the symbols are scaled to half of it
  // Indices count from 0: entry 8 is the y2range line and entry 14 the first curve of the plot
  // command. Both must follow the new minimum together, or the symbols would no longer fit the
  // axis.
  const std::vector<std::string> lines = Lines(BetaGnuplotScript("ring", e));
  EXPECT_EQ(lines[8], "set y2range [   -0.300000:    0.550000]");
  EXPECT_EQ(lines[14], "     \"ring_mcod.out\" using 4:($5*  0.1500) axis x1y2 notitle with fsteps ls 4, \\");

  // Without dispersion gnuplot would find the dispersion axis empty: drawn as for Dx up to 1.
  e.etaMax = 0.0;
  // With both limits at 0 the top is 1.1, the bottom -1.1 / 5 = -0.22 and the symbol factor 0.11.
  e.etaMin = 0.0;
  const std::vector<std::string> flat = Lines(BetaGnuplotScript("ring", e));
  EXPECT_EQ(flat[8], "set y2range [   -0.220000:    1.100000]");
  EXPECT_EQ(flat[14], "     \"ring_mcod.out\" using 4:($5*  0.1100) axis x1y2 notitle with fsteps ls 4, \\");
  // Dispersion below zero only: the axis ends at 0.
  e.etaMin = -0.4;
  EXPECT_EQ(Lines(BetaGnuplotScript("ring", e))[8], "set y2range [   -0.400000:    0.000000]");
}

// The name is cut at the first dot, so "ring.low.zan" gives "ring" and not "ring.low". An empty
// second argument selects the working directory, and a slash is put in just when the directory
// does not end with one.
TEST(OpticsOutput, BaseIsTheLatticeNameUpToItsFirstDot) {
  LatticeModel model;
  model.latticeFileName = "/lattices/ring.low.zan";
  model.workingDirectory = "/work/out/";
  EXPECT_EQ(OpticsOutputBase(model, ""), "/work/out/ring");
  EXPECT_EQ(OpticsOutputBase(model, "/elsewhere"), "/elsewhere/ring");
  EXPECT_EQ(OpticsOutputBase(model, "/elsewhere/"), "/elsewhere/ring");
}

TEST(OpticsOutput, WritesTheFilesIntoTheWorkingDirectory) {
  TempDir dir;
  MagnetLine line = MakeMagnetLine();
  line.model.workingDirectory = dir.path().string() + "/";
  OpticsOutputOptions options;
  // Covers the whole 4 m line. The resolution of 0.01 is written as 0.01000000, the text searched
  // for at the end of this test.
  options.sampling = {0.0, 4.0, 0.01, true};
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);

  const OpticsOutputResult text = WriteOpticsText(line.session.table, line.model, options, log);
  EXPECT_TRUE(text.ok);
  const std::string base = dir.path().string() + "/ring";
  EXPECT_EQ(text.message, "Lattice parameters, betas and magnet data written to " + base + "_data/_beta/_mag.txt");
  // The paths are listed in the order of writing, unlike the directory listing below, which is
  // sorted by name.
  EXPECT_EQ(text.written, (std::vector<std::string>{base + "_data.txt", base + "_data.html", base + "_beta.txt",
                                                    base + "_mag.txt"}));
  const OpticsOutputResult gp = WriteGnuplotFiles(line.session.table, line.model, options, log);
  EXPECT_TRUE(gp.ok);
  EXPECT_EQ(gp.message, "Data exported for GNUplot postprocessing (.gp, .out)");
  EXPECT_EQ(gp.written, (std::vector<std::string>{base + "_mcod.out", base + "_beta.out", base + "_beta.gp"}));
  // Success is reported through the returned message alone; the log stays empty after both calls.
  EXPECT_TRUE(sink.lines.empty());
  // Compares the full directory content, so a stray or temporary file left behind would fail the
  // test too.
  EXPECT_EQ(testing::DirectoryNames(dir.path()),
            (std::vector<std::string>{"ring_beta.gp", "ring_beta.out", "ring_beta.txt", "ring_data.html",
                                      "ring_data.txt", "ring_mag.txt", "ring_mcod.out"}));
  // The curves of "_beta.out" are those at the end of "_beta.txt".
  const std::string beta = testing::ReadText(dir / "ring_beta.txt");
  const std::string curves = testing::ReadText(dir / "ring_beta.out");
  ASSERT_FALSE(curves.empty());
  // The searched text begins with the end of the resolution line and finishes with the closing
  // line, so the curves must fill the space between them exactly. This also shows that "_beta.out"
  // has no header of its own.
  EXPECT_NE(beta.find("0.01000000\n" + curves + "# end of file.\n"), std::string::npos);
}

// Relies on the directory not existing and on the writers not creating it.
TEST(OpticsOutput, UnwritableDirectoryIsLoggedAndNothingClaimed) {
  MagnetLine line = MakeMagnetLine();
  line.model.workingDirectory = "/nonexistent-zan-directory/";
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  const OpticsOutputResult text = WriteOpticsText(line.session.table, line.model, {}, log);
  EXPECT_FALSE(text.ok);
  EXPECT_TRUE(text.message.empty());
  EXPECT_TRUE(text.written.empty());
  // The set is abandoned after the parameter file: one message only.
  EXPECT_EQ(sink.lines, std::vector<std::string>{" ERROR could not write /nonexistent-zan-directory/ring_data.txt"});

  // Without this the message from the text files would be counted again below.
  sink.lines.clear();
  const OpticsOutputResult gp = WriteGnuplotFiles(line.session.table, line.model, {}, log);
  EXPECT_FALSE(gp.ok);
  EXPECT_TRUE(gp.message.empty());
  // Unlike the text files, the gnuplot set goes on after a failure: one message for each of its
  // three files.
  EXPECT_EQ(sink.lines.size(), 3u);
}

// The natural emittance goes with I5 / (I2 - I4), which is 0 / 0 when nothing bends the beam. The
// file must show zeros and not "nan".
TEST(OpticsOutput, LatticeWithoutBendsHasNoEmittance) {
  test::LineBuilder b(3.0);
  b.Place(test::Quadrupole("QF", 0.3, 2.0)).Place(test::Drift("D", 2.0)).Place(test::Quadrupole("QD", 0.3, -2.0))
      .Place(test::Drift("D", 2.0));
  LatticeModel model = b.Model();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  // A periodic start needs a stable cell; the two opposite quadrupoles provide one, and the test
  // stops here if no solution was found.
  ASSERT_FALSE(OpticsRun(session, model, 0).AnyFailed());
  const std::vector<std::string> lines = Lines(LatticeParameterText(CurrentSummary(session.table), model));
  // Blank lines count in these indices: the two emittances are the 15th and 16th lines of the
  // parameter file.
  EXPECT_EQ(lines[14], "Natural Emittance       [nm]   0.000000");
  EXPECT_EQ(lines[15], "Approx.vert. Emittance  [nm]   0.000000");
}

}  // namespace
}  // namespace zan
