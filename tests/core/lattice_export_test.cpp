// The exports to Tracy-2, elegant, MAD-X and BMAD, compared with exact texts after the
// lower-casing that every written file gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/diag_file.h"
#include "core/files/export_files.h"
#include "core/files/lattice_writer.h"
#include "core/files/lattice_writer_elements.h"
#include "core/text/format.h"
#include "tests/core/lattice_builder.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

// The lines of the lower-cased file, split at CR LF.
std::vector<std::string> FileLines(const LatticeModel& model, LatticeFormat format,
                                   std::vector<std::string>* traces = nullptr) {
  const LineSink sink = [traces](std::string_view line) {
    if (traces) traces->emplace_back(line);
  };
  const std::string text = ToLower(GenerateLatticeText(model, format, sink));
  std::vector<std::string> lines;
  size_t start = 0;
  // Blank lines are kept as empty strings. After the loop start stands behind the last CR LF, so
  // it equals the text size only if the text ends with one: for one letter followed by two CR LF
  // it moves from 0 to 3 to 5, the whole length.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return lines;
}

// MAD-X files carry a lone exclamation mark where the other formats have an empty line, so Section
// needs the format to find where a section ends.
std::string BlankLine(LatticeFormat format) { return format == LatticeFormat::kMadX ? "!" : ""; }

// The lines of a section: those after `heading` and its blank line, up to the next blank line.
std::vector<std::string> Section(const std::vector<std::string>& lines, std::string_view heading,
                                 LatticeFormat format) {
  auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(heading) != std::string::npos;
  });
  if (first == lines.end() || first + 2 > lines.end()) return {};
  first += 2;
  // Only a line equal to the blank line ends the section, so comment lines with text stay in it.
  // Without such a line the section runs to the end of the file.
  return {first, std::find(first, lines.end(), BlankLine(format))};
}

// Lines continued after a comma (the generator's wrapping) joined back into one.
std::vector<std::string> Unwrapped(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  bool continues = false;
  for (const std::string& line : lines) {
    // The flag starts false, so out already holds a line whenever one is joined. The indentation
    // of the continuation is replaced by one blank.
    if (continues) {
      out.back() += " " + line.substr(line.find_first_not_of(' '));
    } else {
      out.push_back(line);
    }
    // Lines for elegant are continued with a comma and an ampersand. The flag is taken from the
    // line as read, then the ampersand is dropped: "l = 1,&" followed by an indented "k1 = 0"
    // becomes "l = 1, k1 = 0".
    continues = line.ends_with(",") || line.ends_with(",&");
    if (line.ends_with(",&")) out.back().pop_back();
  }
  return out;
}

// The element lines (with their comments and copies) of a lattice that defines one element.
std::vector<std::string> ElementLines(const Element& element, LatticeFormat format) {
  LatticeModel model;
  model.definedElements.push_back(element);
  return Unwrapped(Section(FileLines(model, format), "table of elements", format));
}

// Builds an element named E, which shows up as e in the lower-cased output, with the defaults of
// its kind and default globals. The length is set whatever the kind, while LatticeBuilder::Add
// checks hasLength first.
Element Make(int kind, double length = 0.0) {
  Element e;
  e.name = "E";
  InitElement(e, kind, GlobType{});
  e.length = length;
  return e;
}

constexpr LatticeFormat kTracy = LatticeFormat::kTracy2;
constexpr LatticeFormat kElegant = LatticeFormat::kElegant;
constexpr LatticeFormat kMadX = LatticeFormat::kMadX;
constexpr LatticeFormat kBmad = LatticeFormat::kBmad;

// The formats differ in more than the comment signs. The energy 3 is written as it is for Tracy-2
// and MAD-X, as 3e+09 for BMAD and not in the head for elegant. The constant dtor follows the
// variables where angles are written in radians; Tracy-2 takes degrees and gets none.
TEST(Export, GlobalSectionAndDtorPerFormat) {
  LatticeModel m;
  m.latticeFileName = "Ring.zan";
  m.glob.energy = 3.0;
  m.variables.push_back({"KQ", 1.5, "", false, -1});
  m.allocationFile = "ALLOC.DAT";  // only the own format names the side files
  const std::string varHeading =
      "----- variables ----------------------------------------------------";
  struct Case {
    LatticeFormat format;
    std::vector<std::string> head;  // from the first line to the first variable
  };
  const Case cases[] = {
      {kTracy,
       {"{ring.zan}", "", "{zan to tracy-2 export}", "", "define lattice;", "energy = 3;",
        "dp = 1.0d-10;  codeps = 1.0d-6;  dk = 1.0d-6;", "meth   = 0; nbend = 1; nquad = 1;", "",
        "{" + varHeading + "}", "", "kq  = 1.5;", ""}},
      {kElegant,
       {"!ring.zan", "", "!zan to elegant export", "", "!" + varHeading, "", "kq  = 1.5",
        "dtor = 0.017453292519943295", ""}},
      {kMadX,
       {"!ring.zan", "!", "!zan to mad-x export", "!", "energy = 3;",
        "!check integration method and kicks per element!", "pi = 4.0*atan(1.0);",
        "c0 = 2.99792458e8;", "!", "!" + varHeading, "!", "kq  = 1.5;", "dtor = 0.017453292519943295;",
        "!"}},
      {kBmad,
       {"!ring.zan", "", "!zan to bmad export", "", "parameter[particle] = electron",
        "parameter[e_tot] = 3e+09", "", "!" + varHeading, "", "kq  = 1.5",
        "dtor = 0.017453292519943295", ""}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = FileLines(m, c.format);
    ASSERT_GE(lines.size(), c.head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.head.size())),
              c.head)
        << static_cast<int>(c.format);
  }
}

TEST(Export, TrailersNameTheLastSegmentOfTheFile) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  b.AddSegment("CELL", {"D"});
  b.AddSegment("RING", {"CELL"});
  // Not the last segment in the file, so a trailer built from the active segment would name cell
  // where ring is expected.
  b.model.activeSegment = "CELL";
  b.model.latticeFileName = "ring.zan";
  b.model.glob.energy = 2.75;
  struct Case {
    LatticeFormat format;
    std::vector<std::string> tail;  // from the last segment line to the end
  };
  const Case cases[] = {
      {kTracy, {"ring : cell;", "", "cell: ring, symmetry=1;", "", "end;", "", "{ring.zan}"}},
      {kElegant, {"ring : line=(cell)", "", "!ring.zan"}},
      {kMadX,
       {"ring : line=(cell);", "!", "beam, particle = electron, energy = 2.75;", "!",
        "use, sequence = ring;", "!", "select, flag=twiss, clear;",
        // 87 characters with the statement end: wrapped after the last comma within
        // 79 - 6 columns, like any long statement of the segment section.
        "select, flag=twiss, column= name, s, betx, alfx, bety, alfy,dx, dpx, dy,",
        "       dpy, mux, muy;", "twiss, sequence=ring, file=twiss.dat;", "stop;", "!",
        "!ring.zan"}},
      {kBmad,
       {"ring : line=(cell)", "", "sbend[ds_step] = 0.005", "sextupole[num_steps] = 16",
        "quad::*[num_steps] = 16", "sbend[fringe_type] = bend_linear",
        "parameter[taylor_order] = 6", "parameter[ptc_exact_model] = .false.", "", "use, ring",
        "", "!ring.zan"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = FileLines(b.model, c.format);
    ASSERT_GE(lines.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()),
              c.tail)
        << static_cast<int>(c.format);
  }
}

TEST(Export, TitleLinesAreEachACommentWhereCommentsEndAtTheLineBreak) {
  LatticeModel m;
  m.latticeFileName = "r.zan";
  // 50 + 1 + 30 = 81 characters, which is too long for one line. The break falls behind the blank,
  // which stays at the end of the first line.
  m.glob.title = std::string(50, 'a') + " " + std::string(30, 'b');
  const std::vector<std::string> madx = FileLines(m, kMadX);
  EXPECT_EQ(madx[1], "!" + std::string(50, 'a') + " ");
  EXPECT_EQ(madx[2], "!" + std::string(30, 'b'));
  EXPECT_EQ(madx[3], "!");
  const std::vector<std::string> tracy = FileLines(m, kTracy);  // braces span the lines
  EXPECT_EQ(tracy[1], "{" + std::string(50, 'a') + " ");
  EXPECT_EQ(tracy[2], std::string(30, 'b') + "}");
}

// One row of the translation table. The make function is called only when the test runs, and can
// be one of the helper functions below or a lambda that alters an element further. The expected
// lines have wrapped statements joined, and include remarks and a mirrored copy where the format
// gets them.
struct ElementCase {
  const char* name;
  LatticeFormat format;
  std::function<Element()> make;
  std::vector<std::string> expected;
};

Element Sextupole() {
  Element e = Make(kSextupole, 0.2);
  e.sext.k = 10.0;
  e.sext.slices = 4;
  return e;
}

// A thin multipole, left at zero length. For MAD-X the value moves to place n of the knl list
// behind n - 1 zeros, multiplied by (n-1)!: order 4 gives 3! * -141.6476 = -849.8856 behind three
// zeros, and order 5 gives 4! * 2e6 = 4.8e+07. The elegant and BMAD lines name the order as n - 1,
// and Tracy-2 takes order and strength without the factorial.
Element MultipoleOf(int order, double bnl) {
  Element e = Make(kMultipole);
  e.multipole.order = order;
  e.multipole.bnl = bnl;
  return e;
}

Element BendWithGap(double k1in, double k1ex) {
  Element e = Make(kBending, 1.0);
  e.bend.angle = 10.0 * kDegree;
  // The full gap; MAD-X, elegant and BMAD are expected to get half of it, 0.015, while Tracy-2
  // gets 0.03.
  e.bend.gap = 0.03;
  e.bend.k1in = k1in;
  e.bend.k1ex = k1ex;
  return e;
}

// The argument m is the sextupole component. At 3.5 it is written to MAD-X and only noted in a
// remark for Tracy-2; at 0 the k2 entry is left out.
Element Combined(double m) {
  Element e = Make(kCombined, 0.5);
  e.combined.angle = 2.0 * kDegree;
  e.combined.k = -0.8;
  e.combined.m = m;
  e.combined.slices = 6;
  return e;
}

Element Quadrupole() {
  Element e = Make(kQuadrupole, 0.2);
  e.quad.k = 1.7;
  return e;
}

// The angle is 10 degrees in radians, as BendWithGap sets it. This string must be defined above
// the table, because objects in one file are initialised in order and the rows use it.
const std::string kSbend10 = "e : sbend, l = 1, angle = 0.17453292519943295, k1 = 0, ";

const ElementCase kElementCases[] = {
    // Sextupole: m = B''/(2 B rho) becomes the target's k2 = B''/(B rho).
    {"SextupoleMadX", kMadX, Sextupole, {"e : sextupole, l = 0.2, k2 = 20;"}},
    {"SextupoleElegant", kElegant, Sextupole, {"e : ksext, l = 0.2, k2 = 20"}},
    {"SextupoleBmad", kBmad, Sextupole, {"e : sextupole, l = 0.2, k2 = 20"}},
    {"SextupoleTracy", kTracy, Sextupole,
     {"e : sextupole, l = 0.2, k = 10, n = 4, method=meth;"}},
    {"QuadrupoleTracy", kTracy, Quadrupole,
     {"e : quadrupole, l = 0.2, k = 1.7, n=nquad, method=meth;"}},
    {"QuadrupoleMadX", kMadX, Quadrupole, {"e : quadrupole, l = 0.2, k1 = 1.7;"}},
    // Thin multipoles: (n-1)! BnL as the n-th coefficient.
    {"OctupoleOrder3MadX", kMadX, [] { return MultipoleOf(3, 2.0); },
     {"e : multipole, knl={0,0,4};"}},
    {"OctupoleOrder4MadX", kMadX, [] { return MultipoleOf(4, -141.6476); },
     {"e : multipole, knl={0,0,0,-849.8856000000001};"}},
    {"QuadrupoleMultipoleMadX", kMadX, [] { return MultipoleOf(2, 0.5); },
     {"e : multipole, knl={0,0.5};"}},
    // Order 1 (and 0) kick like a dipole in ZAN: the first coefficient.
    {"DipoleMultipoleMadX", kMadX, [] { return MultipoleOf(1, 0.001); },
     {"e : multipole, knl={0.001};"}},
    {"StrongMultipoleMadX", kMadX, [] { return MultipoleOf(5, 2.0e6); },
     {"e : multipole, knl={0,0,0,0,4.8e+07};"}},
    {"MultipoleElegant", kElegant, [] { return MultipoleOf(3, 2.0); },
     {"e : mult, l = 0.0, knl = 4, order=2"}},
    {"MultipoleBmad", kBmad, [] { return MultipoleOf(3, 2.0); },
     {"e : multipole, l= 0.0, k2l = 4"}},
    {"MultipoleTracy", kTracy, [] { return MultipoleOf(3, 2.0); },
     {"e : multipole, l = 0.0, hom = (3,2,0);"}},
    {"MultipoleOfAbsurdOrder", kMadX, [] { return MultipoleOf(1000000000, 1.0); },
     {"e : marker;", "!multipole of order 1000000000 not included"}},
    // Kinds without counterpart: a drift of their length, or a marker.
    {"SolenoidMadX", kMadX, [] { return Make(kSolenoid, 0.5); }, {"e : drift, l = 0.5;"}},
    {"KickerWithLengthExpression", kBmad,
     [] {
       Element e = Make(kKicker, 0.3);
       // The expression takes the place of the number: the file has lk and not 0.3.
       e.lengthExpr = MakeExpr("LK");
       return e;
     },
     {"e : drift, l = lk"}},
    {"UndulatorTracy", kTracy, [] { return Make(kUndulator, 2.0); }, {"e : drift, l = 2;"}},
    {"PhotonBeamMadX", kMadX, [] { return Make(kPhotonBeam); }, {"e : marker;"}},
    {"OpticsMarkerElegant", kElegant, [] { return Make(kOpticsMarker); }, {"e : marker"}},
    {"ZeroLengthSeptumBmad", kBmad, [] { return Make(kSeptum); }, {"e : marker"}},
    {"GirderMadX", kMadX, [] { return Make(kGirder); }, {"e : marker;"}},
    {"MonitorTracy", kTracy, [] { return Make(kMonitor); }, {"e : beam position monitor;"}},
    {"HCorrectorTracy", kTracy, [] { return Make(kHCorrector); }, {"e : corrector, horizontal;"}},
    {"VCorrectorElegant", kElegant, [] { return Make(kVCorrector); }, {"e : vkick"}},
    {"HCorrectorMadX", kMadX, [] { return Make(kHCorrector); }, {"e : hkicker;"}},
    {"MonitorBmad", kBmad, [] { return Make(kMonitor); }, {"e : monitor"}},
    // Bend angles in radians, an angle expression (degrees) converted by dtor.
    {"BendAngleExpressionMadX", kMadX,
     [] {
       Element e = Make(kBending, 1.0);
       e.bend.angle = 45.0 * kDegree;
       // The value of 45 degrees does not appear, since the expression is preferred. The brackets
       // around it keep an expression with a sum right when it is multiplied by dtor: (a+b)*dtor,
       // not a+b*dtor.
       e.bend.angleExpr = MakeExpr("2*PHI");
       return e;
     },
     {"e : sbend, l = 1, angle = (2*phi)*dtor, k1 = 0, e1 = 0, e2 = 0;"}},
    {"BendTracyKeepsDegrees", kTracy,
     [] {
       Element e = Make(kBending, 1.0);
       e.bend.angle = 45.0 * kDegree;
       // The angle t is in degrees here, so the expression is written without brackets or dtor.
       e.bend.angleExpr = MakeExpr("2*PHI");
       return e;
     },
     {"e : bending, l = 1, t = 2*phi, k = 0, t1 = 0, t2 = 0, n=nbend, method=meth;"}},
    // Fringe fields: the half gap in metres; one or two integrals as the code takes them.
    {"EqualFringeIntegralsMadX", kMadX, [] { return BendWithGap(0.5, 0.5); },
     {kSbend10 + "e1 = 0, e2 = 0, hgap = 0.015, fint = 0.5;"}},
    {"EqualFringeIntegralsTracy", kTracy, [] { return BendWithGap(0.5, 0.5); },
     {"e : bending, l = 1, t = 10, k = 0, t1 = 0, t2 = 0, gap = 0.03, n=nbend, "
      "method=meth;",
      "{fringe field parameter not included: k1=0.5}"}},
    {"UnequalFringeIntegralsElegant", kElegant, [] { return BendWithGap(0.5, 0.4); },
     {"e : csbend, l = 1, angle = 0.17453292519943295, k1 = 0, e1 = 0, e2 = 0, "
      "hgap = 0.015, fint = 0.45",
      "!fint is average k1in/ex: k1in=0.5, k1ex=0.4"}},
    {"SecondFringeIntegralsBmad", kBmad,
     [] {
       Element e = BendWithGap(0.5, 0.5);
       // One nonzero entry value is enough for both to be written, hence the k2ex = 0 in the
       // expected line.
       e.bend.k2in = 0.1;
       return e;
     },
     {"e : sbend, l = 1, angle = 0.17453292519943295, k1 = 0, e1 = 0, e2 = 0, "
      "hgap = 0.015, fint = 0.5, k2in = 0.1, k2ex = 0"}},
    {"OnlyExitSecondIntegralIsNotWrittenMadX", kMadX,
     [] {
       Element e = BendWithGap(0.0, 0.0);
       e.bend.k2ex = 0.1;
       return e;
     },
     {kSbend10 + "e1 = 0, e2 = 0, hgap = 0.015;"}},
    // Combined function: sextupole component as k2 = 2m, slices not written.
    {"CombinedMadX", kMadX, [] { return Combined(3.5); },
     {"e : sbend, l = 0.5, angle = 0.03490658503988659, k1 = -0.8, e1 = 0, e2 = 0, "
      "k2 = 7;"}},
    {"CombinedTracy", kTracy, [] { return Combined(3.5); },
     {"e : bending, l = 0.5, t = 2, k = -0.8, t1 = 0, t2 = 0, n=nbend, method=meth;",
      "{sextupole component not included: k2=3.5}"}},
    {"CombinedWithoutSextupoleElegant", kElegant, [] { return Combined(0.0); },
     {"e : csbend, l = 0.5, angle = 0.03490658503988659, k1 = -0.8, e1 = 0, e2 = 0"}},
    // An asymmetric bend is followed by its mirrored copy.
    {"AsymmetricCombinedMadX", kMadX,
     [] {
       Element e = BendWithGap(0.6, 0.5);
       // The element starts as a bend and only then changes kind. The combined values are a
       // separate member, so angle, gap and fringe integrals have to be set there again.
       e.kind = kCombined;
       e.combined.angle = e.bend.angle;
       e.combined.gap = e.bend.gap;
       e.combined.k1in = 0.6;
       e.combined.k1ex = 0.5;
       e.combined.edge2 = 1.0 * kDegree;
       // The expression wins over the 1 degree set before. In the mirrored copy it moves to e1
       // with its edge, just as fint and fintx trade places.
       e.combined.edge2Expr = MakeExpr("PHI/10");
       return e;
     },
     {kSbend10 + "e1 = 0, e2 = (phi/10)*dtor, hgap = 0.015, fint = 0.6, fintx = 0.5;",
      "i_e: sbend, l = 1, angle = 0.17453292519943295, k1 = 0, e1 = (phi/10)*dtor, "
      "e2 = 0, hgap = 0.015, fint = 0.5, fintx = 0.6;"}},
    {"AsymmetricBendElegantHasNoCopy", kElegant,
     [] {
       Element e = BendWithGap(0.0, 0.0);
       e.bend.edge1 = 5.0 * kDegree;
       return e;
     },
     {"e : csbend, l = 1, angle = 0.17453292519943295, k1 = 0, "
      "e1 = 0.08726646259971647, e2 = 0, hgap = 0.015"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ElementCase. Without it a failure would show the bytes of the row instead of its name.
void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }

class ExportElements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ExportElements, LinesAfterLowerCasing) {
  EXPECT_EQ(ElementLines(GetParam().make(), GetParam().format), GetParam().expected);
}

// The row name becomes part of the test name, so it must be unique in the table and made of
// characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Translations, ExportElements, ::testing::ValuesIn(kElementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bend with T1 = 5 deg and T2 = 0 in an arc used both ways, a straight without bends, and a
// ring using both reversed and repeated.
LatticeModel InvertedUseOfAnAsymmetricBend() {
  LatticeBuilder b;
  b.Add("D", kDrift, 0.5);
  Element& bend = b.AddBend("B", 1.0, 10.0);
  bend.bend.edge1 = 5.0 * kDegree;
  b.AddSegment("ARC", {"D", "B", "D"});
  b.AddSegment("STR", {"D", "2*D"});
  // The item -2*STR is read as inverted with a count of 2: the sign has to come before the count.
  b.AddSegment("RING", {"ARC", "-STR", "-ARC", "2*ARC", "-2*STR"});
  b.model.latticeFileName = "ring.zan";
  return b.model;
}

TEST(ExportInversion, MadXWritesMirroredBendAndReversedSegments) {
  std::vector<std::string> traces;
  const std::vector<std::string> lines = FileLines(InvertedUseOfAnAsymmetricBend(), kMadX, &traces);
  // The bend lines are 88 characters with the statement end: wrapped after the last comma
  // within 79 - 3 columns.
  const std::vector<std::string> elements = {
      "d : drift, l = 0.5;",
      "!",
      "b : sbend, l = 1, angle = 0.17453292519943295, k1 = 0,",
      "    e1 = 0.08726646259971647, e2 = 0;",
      "i_b: sbend, l = 1, angle = 0.17453292519943295, k1 = 0, e1 = 0,",
      "    e2 = 0.08726646259971647;",
  };
  // A reversed segment is referred to by its i_ copy only if a bend to be mirrored lies in it:
  // -ARC becomes i_arc, while STR has no bends and stays -str. The line of i_ring lists the items
  // of ring from last to first, each inverted: 2*(-str) turns into 2*str, 2*arc into 2*i_arc,
  // i_arc into arc.
  const std::vector<std::string> segments = {
      "arc  : line=(d, b, d);",
      "i_arc: line=(d, i_b, d);",
      "str  : line=(d, 2*(d));",
      "ring : line=(arc, -str, i_arc, 2*arc, 2*(-str));",
      "i_ring: line=(2*str, 2*i_arc, arc, str, i_arc);",
  };
  auto at = std::find(lines.begin(), lines.end(), elements.front());
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(elements.size())), elements);
  EXPECT_EQ(Section(lines, "table of segments", kMadX), segments);
  // The count comes first, then the bends, then the segments that contain them directly or through
  // another segment. STR is missing because it has no bend.
  const std::vector<std::string> expectedTraces = {
      "1 bends to be inverted: ", "inverted bend B.", "inverted segments ARC.",
      "inverted segments RING."};
  EXPECT_EQ(traces, expectedTraces);
}

TEST(ExportInversion, SegmentLinesPerFormat) {
  const LatticeModel model = InvertedUseOfAnAsymmetricBend();
  struct Case {
    LatticeFormat format;
    std::vector<std::string> segments;
  };
  // The notation for a repeated reversal differs: -2*STR is 2*inv(str) in Tracy-2, 2*-str in BMAD
  // and elegant, and 2*(-str) in the MAD-X test above.
  const Case cases[] = {
      {kTracy,
       {"arc  : d, b, d;", "i_arc: d, i_b, d;", "str  : d, 2*d;",
        "ring : arc, inv(str), i_arc, 2*arc, 2*inv(str);",
        "i_ring: 2*str, 2*i_arc, arc, str, i_arc;"}},
      {kBmad,
       {"arc  : line=(d, b, d)", "i_arc: line=(d, i_b, d)", "str  : line=(d, 2*d)",
        "ring : line=(arc, -str, i_arc, 2*arc, 2*-str)",
        "i_ring: line=(2*str, 2*i_arc, arc, str, i_arc)"}},
      // elegant reverses lines itself and gets no copies.
      {kElegant,
       {"arc  : line=(d, b, d)", "str  : line=(d, 2*d)",
        "ring : line=(arc, -str, -arc, 2*arc, 2*-str)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> traces;
    const std::vector<std::string> lines = FileLines(model, c.format, &traces);
    EXPECT_EQ(Section(lines, "table of segments", c.format), c.segments);
    EXPECT_EQ(traces.empty(), c.format == kElegant);
    // In Tracy-2 and BMAD the mirrored bend must appear exactly once. The Tracy-2 statement fits
    // on one line and shows the 5 degrees moved to t2; for BMAD only the first part of the
    // statement is matched, since it is wrapped after e1 = 0.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         c.format == kTracy ? "i_b: bending, l = 1, t = 10, k = 0, t1 = 0, t2 = 5, "
                                              "n=nbend, method=meth;"
                                            : "i_b: sbend, l = 1, angle = 0.17453292519943295, k1 = 0, "
                                              "e1 = 0,"),
              c.format == kElegant ? 0 : 1);
  }
}

// A segment whose only listed item is a segment defined after it, and the segments built on
// it, are found in a further pass over the segments.
TEST(ExportInversion, SegmentsReferringToLaterSegmentsAreListed) {
  LatticeBuilder b;
  b.Add("D", kDrift, 0.5);
  Element& bend = b.AddBend("B", 1.0, 10.0);
  bend.bend.k1in = 0.5;  // asymmetric through its fringe integrals alone
  // INNER is not yet defined when OUTER is. The first pass finds only INNER, as it contains B; the
  // next finds OUTER, then TOP and PLAIN, which come after it. That is the order of the traces
  // below.
  b.AddSegment("OUTER", {"INNER", "D"});
  b.AddSegment("INNER", {"B"});
  // Reversing a reversed item gives back the plain one: top uses i_outer, so i_top uses outer.
  b.AddSegment("TOP", {"-OUTER"});
  b.AddSegment("PLAIN", {"TOP"});
  std::vector<std::string> traces;
  const std::vector<std::string> lines = FileLines(b.model, kMadX, &traces);
  const std::vector<std::string> expectedTraces = {
      "1 bends to be inverted: ", "inverted bend B.", "inverted segments INNER.",
      "inverted segments OUTER.", "inverted segments TOP.", "inverted segments PLAIN."};
  EXPECT_EQ(traces, expectedTraces);
  // The names before the colon are padded to the longest segment name plus one, here 6, so i_outer
  // with 7 characters touches its colon.
  const std::vector<std::string> segments = {
      "outer : line=(inner, d);", "i_outer: line=(d, i_inner);",
      "inner : line=(b);",        "i_inner: line=(i_b);",
      "top   : line=(i_outer);",  "i_top : line=(outer);",
      "plain : line=(top);",      "i_plain: line=(i_top);",
  };
  EXPECT_EQ(Section(lines, "table of segments", kMadX), segments);
}

// A bend with equal ends is its own mirror image, so -B stays -b and no i_ names appear. The count
// is still traced, as 0.
TEST(ExportInversion, SymmetricLatticeTracesNoBends) {
  LatticeBuilder b;
  b.AddBend("B", 1.0, 10.0);
  b.AddSegment("RING", {"B", "-B"});
  std::vector<std::string> traces;
  const std::vector<std::string> lines = FileLines(b.model, kBmad, &traces);
  EXPECT_EQ(traces, std::vector<std::string>{"0 bends to be inverted: "});
  EXPECT_EQ(Section(lines, "table of segments", kBmad),
            std::vector<std::string>{"ring : line=(b, -b)"});
}

// The directory of the lattice file is replaced by the working directory, and the name is cut at
// its first dot: lattice.new.zan gives lattice. The dot in the directory ring.v2 must not matter.
TEST(ExportFiles, ProposedNamesFollowTheLatticeFileName) {
  LatticeModel m;
  m.latticeFileName = "/home/ring.v2/lattice.new.zan";
  m.workingDirectory = "/work/";
  EXPECT_EQ(ProposedFileName(m, LatticeFormat::kZan), "/work/lattice.zan");
  EXPECT_EQ(ProposedFileName(m, kTracy), "/work/lattice_tracy.lat");
  EXPECT_EQ(ProposedFileName(m, kElegant), "/work/lattice_ele.lat");
  EXPECT_EQ(ProposedFileName(m, kMadX), "/work/lattice_madx.mad");
  EXPECT_EQ(ProposedFileName(m, kBmad), "/work/lattice_bmad.bmad");
  EXPECT_EQ(FileTypeOf(kMadX).dialogFilter, "MADX lattice file (*.mad)|*.mad");
  EXPECT_EQ(FileTypeOf(kElegant).dialogFilter, "Tracy or Elegant lattice file (*.lat)|*.lat");
}

TEST(ExportFiles, FormatsByCode) {
  EXPECT_EQ(LatticeFormatFromCode("zan"), LatticeFormat::kZan);
  EXPECT_EQ(LatticeFormatFromCode("tracy"), kTracy);
  EXPECT_EQ(LatticeFormatFromCode("elegant"), kElegant);
  EXPECT_EQ(LatticeFormatFromCode("madx"), kMadX);
  EXPECT_EQ(LatticeFormatFromCode("bmad"), kBmad);
  for (const char* code : {"", "MADX", "mad", "ele"}) EXPECT_FALSE(LatticeFormatFromCode(code)) << code;
}

TEST(ExportFiles, WriteLatticeFileWritesLowerCaseAndTracesInversions) {
  testing::TempDir dir;
  Workspace ws;
  CollectingLogSink log;
  ws.log.SetSink(&log);
  ASSERT_TRUE(ws.diag.Open(dir.path(), ws.log));
  ws.lattice = InvertedUseOfAnAsymmetricBend();
  const std::string name = (dir / "ring_madx.mad").string();
  ASSERT_TRUE(WriteLatticeFile(ws, kMadX, name));
  // Closed before reading, so that buffered output has reached diagzan.txt.
  ws.diag.Close();
  // The file must hold the same text the other tests inspect, since FileLines lower-cases the
  // generator's output in the same way.
  EXPECT_EQ(testing::ReadText(name), ToLower(GenerateLatticeText(ws.lattice, kMadX)));
  EXPECT_EQ(testing::ReadText(dir / "diagzan.txt"),
            "1 bends to be inverted: \ninverted bend B.\ninverted segments ARC.\n"
            "inverted segments RING.\n");
  // D and B make 2 elements, ARC, STR and RING make 3 segments; the mirrored copies i_b, i_arc and
  // i_ring are not counted.
  EXPECT_EQ(log.lines.back(), "   Wrote " + name + ": 2 elements and 3 segments.");
}

TEST(ExportFiles, AFailedWriteIsLoggedAndLeavesNoFile) {
  testing::TempDir dir;
  Workspace ws;
  CollectingLogSink log;
  ws.log.SetSink(&log);
  // The directory named missing is never created, so the file cannot be opened.
  const std::string name = (dir / "missing" / "ring.lat").string();
  EXPECT_FALSE(WriteLatticeFile(ws, kElegant, name));
  EXPECT_EQ(log.lines.back(), " ERROR could not write " + name);
  EXPECT_TRUE(testing::DirectoryNames(dir.path()).empty());
}

}  // namespace
}  // namespace zan
