// MAD-X lattices written by hand in the styles practitioners use, against closed forms, and the
// statements the reader must refuse with a message and its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "core/expressions/expression.h"
#include "tests/core/import/import_test_util.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

using test::DriftMatrix;
using test::Focusing;
using test::ImportMadx;
using test::M2;
using test::ThinLens;
using test::TuneOfCells;

// Tunes are sums of phase advances over a few dozen elements: 1e-9 leaves room for rounding
// while any mistake of a strength, length or edge moves them by far more.
constexpr double kTuneTolerance = 1e-9;

const Element& Defined(const LatticeModel& model, const std::string& name) {
  const int i = ElementIndex(model.definedElements, name);
  EXPECT_GE(i, 0) << name;
  return model.definedElements.at(static_cast<size_t>(std::max(i, 0)));
}

// The periodic beta at the start of a cell whose elements have the matrices `line`: m12/sin(mu).
double PeriodicBeta(const std::vector<M2>& line) {
  M2 m{1, 0, 0, 1};
  for (const M2& e : line) m = e * m;
  const double cosMu = (m.a + m.d) / 2.0;
  return std::abs(m.b) / std::sqrt(1.0 - cosMu * cosMu);
}

// Thin FODO, ten cells by N*(cell), quadrupoles as thin multipoles with a deferred strength, also
// with a sextupole part: the linear optics of the thin lenses, cos(mu) = 1 - L^2/(2 f^2) per
// cell. The thin quadrupole is a quadrupole of 1 um between two drifts of -0.5 um, whose
// focusing differs from the thin lens's by K1L * 1e-6 / 6 relatively (7e-8 here, moving the
// tunes by about 1e-8); 1e-6 is the tolerance asked of the import.
TEST(MadxImport, ThinFodoRingMatchesTheClosedForm) {
  constexpr double kThinLensTolerance = 1e-6;
  for (const char* qd : {"qd: multipole, knl:={0, -kf};", "qd: multipole, knl:={0, -kf, 0.3, 0, 2};"}) {
    SCOPED_TRACE(qd);
    const std::string text = std::string(R"(
      ! ten thin-lens FODO cells
      beam, particle=electron, energy=1.5;
      lhalf = 2.0;               // drift between the lenses
      f := 2.5;
      kf := 1/f;
      qfh: multipole, knl:={0, kf/2};
      )") + qd + R"(
      d:   drift, l=lhalf;
      cell: line=(qfh, d, qd, d, qfh);
      ring: line=(10*(cell));
      use, sequence=ring;
      twiss;  select, flag=twiss, column=name,s,betx;
    )";
    test::Imported imported = ImportMadx(text);
    ASSERT_TRUE(imported.result.ok) << imported.Messages();
    EXPECT_EQ(imported.model.glob.energy, 1.5);
    const std::vector<M2> cellX = {ThinLens(0.2), DriftMatrix(2.0), ThinLens(-0.4), DriftMatrix(2.0), ThinLens(0.2)};
    const std::vector<M2> cellY = {ThinLens(-0.2), DriftMatrix(2.0), ThinLens(0.4), DriftMatrix(2.0), ThinLens(-0.2)};
    ASSERT_NEAR(std::cos(2 * std::numbers::pi * TuneOfCells(cellX, 10) / 10), 1.0 - 4.0 / (2 * 6.25), 1e-12);
    for (const bool nonlinear : {false, true}) {
      SCOPED_TRACE(nonlinear ? "nonlinear" : "linear");
      const OpticsSession session = test::Periodic(imported.model, nonlinear);
      const LatticeSummary& s = session.table.summaries[0];
      ASSERT_TRUE(s.solved);
      EXPECT_NEAR(static_cast<double>(s.tuneX), TuneOfCells(cellX, 10), kThinLensTolerance);
      EXPECT_NEAR(static_cast<double>(s.tuneY), TuneOfCells(cellY, 10), kThinLensTolerance);
      const auto& start = session.table.columns[0].front();
      EXPECT_NEAR(start[kRowS], 0.0, 1e-15);
      EXPECT_NEAR(start[kRowBetaX] / PeriodicBeta(cellX), 1.0, kThinLensTolerance);
      EXPECT_NEAR(start[kRowBetaY] / PeriodicBeta(cellY), 1.0, kThinLensTolerance);
    }
    // The strength stays an expression of the variables, scaled to the short quadrupole.
    const Element& q = Defined(imported.model, "QD_Q");
    EXPECT_EQ(q.kind, kQuadrupole);
    EXPECT_NEAR(q.quad.k * q.length, -0.4, 1e-15);
    ASSERT_TRUE(q.quad.kExpr);
    EXPECT_NE(q.quad.kExpr->find("KF"), std::string::npos) << *q.quad.kExpr;
    // The skipped commands are listed once each; the construction is said.
    const std::string messages = imported.Messages();
    EXPECT_NE(messages.find("command TWISS skipped"), std::string::npos) << messages;
    EXPECT_NE(messages.find("command SELECT skipped"), std::string::npos) << messages;
    EXPECT_NE(messages.find("thin quadrupole QD (K1L = -0.4 1/m) imported as a quadrupole of 1e-06 m"), std::string::npos)
        << messages;
  }
}

// Thick FODO with inheritance, later attribute changes and deferred strengths that stay ZAN
// expressions (knobs and matching act on the variables).
TEST(MadxImport, ThickFodoKeepsDeferredStrengthsAsExpressions) {
  const char* text = R"(
    kqf := 1.1;  kqd := -kqf*1.05;
    lq = 0.4;
    qf: quadrupole, l=lq, k1:=kqf;
    qd: qf, k1:=kqd;
    qf->l = 0.5;
    d: drift, l=1.8;
    cell: line=(qf, d, qd, d);
    ring: line=(16*cell);
    beam, energy=3;
  )";
  test::Imported imported = ImportMadx(text);
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  const Element& qd = Defined(imported.model, "QD");
  ASSERT_TRUE(qd.quad.kExpr);
  EXPECT_EQ(*qd.quad.kExpr, "KQD");
  EXPECT_EQ(qd.length, 0.4);  // inherited before QF's change
  EXPECT_EQ(Defined(imported.model, "QF").length, 0.5);
  const int kqd = VariableIndex(imported.model, "KQD");
  ASSERT_GE(kqd, 0);
  EXPECT_EQ(imported.model.variables[static_cast<size_t>(kqd)].expression, "(0-KQF)*1.05");

  auto cell = [](double sign) {
    return std::vector<M2>{Focusing(sign * 1.1, 0.5), DriftMatrix(1.8), Focusing(sign * -1.155, 0.4), DriftMatrix(1.8)};
  };
  const OpticsSession session = test::Periodic(imported.model);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);
  EXPECT_NEAR(static_cast<double>(s.tuneX), TuneOfCells(cell(1), 16), kTuneTolerance);
  EXPECT_NEAR(static_cast<double>(s.tuneY), TuneOfCells(cell(-1), 16), kTuneTolerance);
}

// DBA-like cell with rectangular bends: MAD-X's RBEND of angle theta and chord L is a sector
// bend of arc L (theta/2)/sin(theta/2) with both faces turned by theta/2 (edge focusing
// tan(theta/2)/rho, focusing vertically, defocusing horizontally: x' += x tan(e)/rho).
TEST(MadxImport, DbaWithRectangularBendsMatchesTheClosedForm) {
  const char* text = R"(
    title, "DBA test cell";
    option, echo, rbarc;
    nc = 12;  theta = twopi/(2*nc);
    b:   rbend, l=2.0, angle:=theta;
    qd1: quadrupole, l=0.3, k1=-2.3;
    qf1: quadrupole, l=0.4, k1=2.2;
    qf2: quadrupole, l=0.5, k1=2.9;
    ds: drift, l=2.5;  d3: drift, l=0.3;  d5: drift, l=0.5;
    half: line=(ds, qd1, d3, qf1, d5, b, d5);
    cell: line=(half, qf2, -half);
    ring: line=(12*cell);
  )";
  test::Imported imported = ImportMadx(text);
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  const double theta = std::numbers::pi / 12;
  const double rho = 2.0 / (2 * std::sin(theta / 2));
  const Element& b = Defined(imported.model, "B");
  EXPECT_NEAR(b.length, rho * theta, 1e-14);
  EXPECT_NEAR(b.bend.edge1, theta / 2, 1e-15);
  EXPECT_NEAR(b.bend.edge2, theta / 2, 1e-15);

  auto line = [&](int plane) {  // plane 0: x, 1: y
    const double sign = plane == 0 ? 1.0 : -1.0;
    const M2 edge = {1, 0, sign * std::tan(theta / 2) / rho, 1};
    const M2 body = plane == 0 ? M2{std::cos(theta), rho * std::sin(theta), -std::sin(theta) / rho, std::cos(theta)}
                               : DriftMatrix(rho * theta);
    const std::vector<M2> half = {DriftMatrix(2.5), Focusing(sign * -2.3, 0.3), DriftMatrix(0.3),
                                  Focusing(sign * 2.2, 0.4), DriftMatrix(0.5), edge, body, edge, DriftMatrix(0.5)};
    // (Built in one go: GCC 12 warns falsely of a bound when the vector grows by push_back.)
    std::vector<M2> cell;
    cell.reserve(2 * half.size() + 1);
    cell.insert(cell.end(), half.begin(), half.end());
    cell.insert(cell.end(), Focusing(sign * 2.9, 0.5));
    cell.insert(cell.end(), half.rbegin(), half.rend());
    return cell;
  };
  const OpticsSession session = test::Periodic(imported.model);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);
  EXPECT_NEAR(static_cast<double>(s.tuneX), TuneOfCells(line(0), 12), kTuneTolerance);
  EXPECT_NEAR(static_cast<double>(s.tuneY), TuneOfCells(line(1), 12), kTuneTolerance);
  EXPECT_NEAR(s.angle, 360.0, 1e-9);
}

// With "option, -rbarc" an RBEND's L is its arc length.
TEST(MadxImport, RbarcOffTakesTheLengthAsTheArc) {
  test::Imported imported = ImportMadx("option, -rbarc; b: rbend, l=2, angle=0.2; r: line=(b);");
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  EXPECT_EQ(Defined(imported.model, "B").length, 2.0);
  EXPECT_NEAR(Defined(imported.model, "B").bend.edge1, 0.1, 1e-16);
}

// The same thick FODO cell as a sequence with each REFER: the same positions and tunes.
TEST(MadxImport, SequencesWithEachReferGiveTheSameLattice) {
  struct Case {
    const char* refer;
    double qf, qd;  // AT of QF (0.5 long, from 0) and QD (0.4 long, from 2.3)
    double marker;  // AT of M1 from QF's AT, so that it sits at 0.5
  };
  const Case cases[] = {{"centre", 0.25, 2.5, 0.25}, {"entry", 0.0, 2.3, 0.5}, {"exit", 0.5, 2.7, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refer);
    const std::string text = std::string("qf: quadrupole, l=0.5, k1=1.1; qd: quadrupole, l=0.4, k1=-1.155;\n") +
                             "cell: sequence, l=4.5, refer=" + c.refer + ";\n" +
                             "  qf.1: qf, at=" + std::to_string(c.qf) + ";\n" +
                             "  m1: marker, at=" + std::to_string(c.marker) + ", from=qf.1;\n" +
                             "  qd, at=" + std::to_string(c.qd) + ";\n"
                             "endsequence;\n"
                             "ring: line=(16*cell);\n";
    test::Imported imported = ImportMadx(text);
    ASSERT_TRUE(imported.result.ok) << imported.Messages();
    const LatticeModel& m = imported.model;
    ASSERT_EQ(m.LatticeCount(), 16 * 5) << imported.Messages();  // QF, M1, D, QD, D
    EXPECT_EQ(m.lattice[1].name, "QF");    // the instance qf.1 shares QF's definition
    EXPECT_NEAR(m.lattice[3].s, 1.4, 1e-12);  // drift 0.5 .. 2.3: centre 1.4
    EXPECT_NEAR(m.lattice[4].s, 2.5, 1e-12);
    const OpticsSession session = test::Periodic(imported.model);
  const LatticeSummary& s = session.table.summaries[0];
    const std::vector<M2> cell = {Focusing(1.1, 0.5), DriftMatrix(1.8), Focusing(-1.155, 0.4), DriftMatrix(1.8)};
    EXPECT_NEAR(static_cast<double>(s.tuneX), TuneOfCells(cell, 16), kTuneTolerance);
  }
}

TEST(MadxImport, CallReadsFilesRelativeToTheCallingFile) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "optics");
  std::ofstream(dir / "optics" / "strengths.str") << "kq = 1.1;\n";
  std::ofstream(dir / "optics" / "ring.seq") << "call, file=\"strengths.str\";\n"
                                                "q: quadrupole, l=0.5, k1:=kq; d: drift, l=2;\n"
                                                "r: line=(q, d, -q, d);\n";
  std::ofstream(dir / "main.madx") << "call, file=\"optics/ring.seq\";\nkq := 1.2;\n";
  LatticeModel model;
  const import::ImportResult r = import::ImportLatticeFile(dir / "main.madx", {}, model);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Defined(model, "Q").quad.k, 1.2);
  EXPECT_EQ(std::filesystem::path(model.latticeFileName).filename(), "main.zan");
}

// Names ZAN's format does not allow get unique valid ones, and the changes are listed.
TEST(MadxImport, ForbiddenNamesAreMappedAndListed) {
  test::Imported imported = ImportMadx(
      "k.qf.long_name := 1.0; energy = 3; mq.f1: quadrupole, l=0.2, k1:=k.qf.long_name;"
      "drift.1: drift, l=1; a_very_long_element_name: marker;"
      "the.ring: line=(mq.f1, drift.1, a_very_long_element_name);");
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  const LatticeModel& m = imported.model;
  EXPECT_GE(ElementIndex(m.definedElements, "MQ_F1"), 0);
  EXPECT_GE(ElementIndex(m.definedElements, "XDRIFT_1"), 0);  // a kind word would start it
  EXPECT_GE(ElementIndex(m.definedElements, "A_VERY_LONG_ELE"), 0);
  EXPECT_GE(VariableIndex(m, "KQFLONGNAME"), 0);
  EXPECT_GE(VariableIndex(m, "XENERGY"), 0);  // ENERGY is a global key of the lattice file
  EXPECT_EQ(*Defined(m, "MQ_F1").quad.kExpr, "KQFLONGNAME");
  EXPECT_NE(imported.Messages().find("MQ.F1 -> MQ_F1"), std::string::npos) << imported.Messages();
}

// Skew strengths and tilts couple the planes: never imported uncoupled.
TEST(MadxImport, CouplingElementsAreRefused) {
  for (const char* element : {"q: quadrupole, l=0.2, k1=1, k1s=0.01;", "q: quadrupole, l=0.2, k1=1, tilt=pi/4;",
                              "q: multipole, knl={0, 0.1}, ksl={0, 0.01};", "q: sbend, l=1, angle=0.1, tilt=0.2;"}) {
    SCOPED_TRACE(element);
    test::Imported imported = ImportMadx(std::string("\n") + element + "\nr: line=(q);");
    EXPECT_FALSE(imported.result.ok);
    const import::ImportMessage* error = imported.FirstError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->place.line, 2);
    EXPECT_NE(error->text.find("couples the planes"), std::string::npos) << error->text;
  }
}

// MAD-X derives an element from its class as the class is at that moment: a class redefined or
// changed later leaves the elements derived from it as they were.
TEST(MadxImport, DerivedElementsKeepTheClassTheyWereDefinedFrom) {
  struct Case {
    const char* text;
    const char* derived;  // ZAN name of the derived element
    int kind;             // its kind
    double k;             // its quadrupole strength, if one
  };
  const Case cases[] = {
      {"m: marker; m1: m; m: monitor; d: drift, l=1; r: line=(m1, d, m);", "M1", kMarker, 0.0},
      {"q: quadrupole, l=1, k1=0.5; q1: q; q: quadrupole, l=1, k1=0.7; r: line=(q1, q);", "Q1", kQuadrupole, 0.5},
      {"q: quadrupole, l=1, k1=0.5; q1: q; q->k1 = 0.7; r: line=(q1, q);", "Q1", kQuadrupole, 0.5},
      {"m: marker; s: sequence, l=2; m.1: m, at=1; endsequence; m: monitor;", "M_1", kMarker, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::Imported imported = ImportMadx(c.text);
    ASSERT_TRUE(imported.result.ok) << imported.Messages();
    const Element& derived = Defined(imported.model, c.derived);
    EXPECT_EQ(derived.kind, c.kind);
    if (c.kind == kQuadrupole) {
      EXPECT_EQ(derived.quad.k, c.k);
    }
    const bool placed = std::any_of(imported.model.lattice.begin(), imported.model.lattice.end(),
                                    [&](const LatticeEntry& p) { return p.name == c.derived; });
    EXPECT_TRUE(placed) << "the line places " << c.derived;
  }
}

// A value of a class that cannot be computed is one message at the class's line, which counts
// the elements that inherit it (instances that share the definition and those that change other
// attributes), not one message per instance.
TEST(MadxImport, AnAttributeErrorOfAClassIsReportedOnce) {
  test::Imported imported = ImportMadx(
      "d: drift, l=1;\n"
      "qf: quadrupole, l=1, k1:=kx;\n"
      "s: sequence, l=10;\n"
      "qf.1: qf, at=1; qf.2: qf, at=3; qf.3: qf, aperture={0.01, 0.01}, at=5;\n"
      "endsequence;\n");
  EXPECT_FALSE(imported.result.ok);
  int errors = 0;
  for (const import::ImportMessage& m : imported.result.messages) errors += m.error ? 1 : 0;
  EXPECT_EQ(errors, 1) << imported.Messages();
  const import::ImportMessage* error = imported.FirstError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->place.line, 2);
  EXPECT_NE(error->text.find("QF->K1: undefined variable KX (the same in 3 more elements)"), std::string::npos)
      << error->text;
}

// Bad input: a message with the line, no model.
TEST(MadxImport, BadInputIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"d: drift, l=1;\nq: quadrupol, l=1;\nr: line=(d);", 2, "unknown element class QUADRUPOL"},
      {"d: drift, l=1;\n\nq: quadrupole, l=lq;\nr: line=(d);", 3, "undefined variable LQ"},
      {"a := b + 1;\nb := 2*a;\nd: drift, l:=a;\nr: line=(d);", 1, "circular definition"},
      {"x = (1 + 2;\nd: drift, l=1; r: line=(d);", 1, "unbalanced parentheses"},
      {"d: drift, l=1;\nr: line=(d, (d, d);", 2, "unbalanced parentheses"},
      {"q: quadrupole, l=1;\ns: sequence, l=5;\nq1: q, at=1;\nq2: q, at=1.5;\nendsequence;", 4, "Q2 overlaps Q1 by 0.5 m"},
      {"\ncall, file=\"no_such_file.madx\";", 2, "no such file"},
      {"d: drift, l=1;\nr: line=(d, e);", 2, "E is neither an element nor a line"},
      {"d: drift, l=1;\nr: line=(d);\nuse, sequence=other;", 0, "no line or sequence named OTHER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::Imported imported = ImportMadx(c.text);
    EXPECT_FALSE(imported.result.ok);
    EXPECT_EQ(imported.model.LatticeCount(), 0);
    const import::ImportMessage* error = imported.FirstError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->place.line, c.line) << error->text;
    EXPECT_NE(error->text.find(c.message), std::string::npos) << error->text;
  }
}

// Hostile depth: an expression of many terms and a long chain of deferred definitions end with
// a message, not with the stack.
TEST(MadxImport, DeepInputEndsWithAMessage) {
  std::string sum = "x = 1";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  const test::Imported terms = ImportMadx(sum + ";\nd: drift, l=x; r: line=(d);");
  ASSERT_NE(terms.FirstError(), nullptr);
  EXPECT_NE(terms.FirstError()->text.find("expression too long"), std::string::npos);

  // Each defined through the next, so that the first evaluation walks the whole chain.
  std::string chain;
  for (int i = 0; i < 100000; ++i) chain += "a" + std::to_string(i) + " := a" + std::to_string(i + 1) + "+1;\n";
  const test::Imported deferred = ImportMadx(chain + "a100000 := 1; d: drift, l:=a0; r: line=(d);");
  ASSERT_NE(deferred.FirstError(), nullptr);
  EXPECT_NE(deferred.Messages().find("definitions through more than 1000 others"), std::string::npos);
}

// Ten megabytes of garbage: refused after a bounded number of messages, promptly.
TEST(MadxImport, GarbageIsRefusedWithoutCrashing) {
  std::mt19937 random(5);
  std::string garbage(10 << 20, ' ');
  for (char& c : garbage) c = static_cast<char>(random() % 96 + 32 - (random() % 7 == 0 ? 22 : 0));
  test::Imported imported = ImportMadx(garbage);
  EXPECT_FALSE(imported.result.ok);
  EXPECT_LE(imported.result.messages.size(), 1000u);
  ASSERT_NE(imported.FirstError(), nullptr);
}

}  // namespace
}  // namespace zan
