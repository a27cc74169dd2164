// Writing a lattice in the own format and reading it back: what survives, within the written
// precision, and what the format does not carry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/text/format.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "tests/core/all_kinds_lattice.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

// The file as File > Save writes it, read back as File > Open reads it.
struct Reread {
  std::string text;            // the lower-cased file
  LatticeModel model;
  std::vector<std::string> messages;
};

Reread WriteAndRead(const LatticeModel& original) {
  Reread r;
  r.text = ToLower(GenerateLatticeText(original, LatticeFormat::kZan));
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  r.model.workingDirectory = original.workingDirectory;
  r.model.latticeFileName = original.latticeFileName;
  ReadLattice(r.text, r.model, log);
  ReadTitleComment(r.text, r.model, log);
  r.messages = sink.lines;
  return r;
}

// Largest error of a number written by FormatFixed(p, d): half a unit of its last written
// digit, the d-th decimal or the p-th significant digit, whichever is coarser; plus the
// rounding of the decimal-to-binary conversions (a few units of 1e-16 relative).
double Written(double x, int p, int d) {
  double unit = std::pow(10.0, -d);
  if (x != 0.0) unit = std::max(unit, std::pow(10.0, std::floor(std::log10(std::fabs(x))) - p + 1));
  return 0.5 * unit + 4e-16 * std::fabs(x);
}

// FormatAuto(p, d): as FormatFixed, but 6 significant digits beyond decimal exponent 5.
double WrittenAuto(double x, int p, int d) {
  if (std::fabs(x) > 1e-20 && std::fabs(std::log10(std::fabs(x))) > 5) {
    return 0.5e-5 * std::fabs(x);
  }
  return Written(x, p, d);
}

// Compares an element read back with the one written, within the precision of each item.
// The angles are written in degrees: their error in radians is that of the degrees times pi/180.
void ExpectSameElement(const Element& w, const Element& r) {
  SCOPED_TRACE(w.name);
  auto same = [](double a, double b, double tolerance) { EXPECT_NEAR(b, a, tolerance); };
  auto expr = [](const ExprRef& a, const ExprRef& b) {
    EXPECT_EQ(a == nullptr, b == nullptr);
    if (a && b) {
      EXPECT_EQ(*a, *b);
    }
  };
  auto angle = [&](double a, double b) { same(a, b, Written(a / kDegree, 9, 6) * kDegree); };
  ASSERT_EQ(w.kind, r.kind);
  EXPECT_EQ(w.name, r.name);
  same(w.length, r.length, Written(w.length, 8, 6));
  expr(w.lengthExpr, r.lengthExpr);
  same(w.apertureX, r.apertureX, Written(w.apertureX, 5, 2));
  same(w.apertureY, r.apertureY, Written(w.apertureY, 5, 2));
  switch (w.kind) {
    case kQuadrupole:
      same(w.quad.k, r.quad.k, Written(w.quad.k, 9, 6));
      expr(w.quad.kExpr, r.quad.kExpr);
      break;
    case kBending: {
      const BendingParams &a = w.bend, &b = r.bend;
      angle(a.angle, b.angle);
      angle(a.edge1, b.edge1);
      angle(a.edge2, b.edge2);
      same(a.k, b.k, Written(a.k, 9, 6));
      same(a.gap, b.gap, Written(a.gap * 1000.0, 9, 4) / 1000.0);
      for (auto [x, y] : {std::pair{a.k1in, b.k1in}, {a.k1ex, b.k1ex}, {a.k2in, b.k2in},
                          {a.k2ex, b.k2ex}}) {
        same(x, y, Written(x, 6, 4));
      }
      expr(a.angleExpr, b.angleExpr);
      expr(a.edge1Expr, b.edge1Expr);
      expr(a.edge2Expr, b.edge2Expr);
      expr(a.kExpr, b.kExpr);
      break;
    }
    case kSextupole:
      same(w.sext.k, r.sext.k, Written(w.sext.k, 9, 6));
      EXPECT_EQ(w.sext.slices, r.sext.slices);
      break;
    case kSolenoid:
      same(w.solenoid.ks, r.solenoid.ks, Written(w.solenoid.ks, 9, 6));
      break;
    case kUndulator: {
      const UndulatorParams &a = w.undulator, &b = r.undulator;
      for (auto [x, y] : {std::pair{a.period, b.period}, {a.bmax, b.bmax}, {a.f1, b.f1},
                          {a.f2, b.f2}, {a.f3, b.f3}}) {
        same(x, y, Written(x, 8, 6));
      }
      same(a.gap, b.gap, Written(a.gap * 1000.0, 8, 3) / 1000.0);
      break;
    }
    case kSeptum:
      angle(w.septum.angle, r.septum.angle);
      same(w.septum.dist, r.septum.dist, Written(w.septum.dist, 5, 2));
      same(w.septum.thick, r.septum.thick, Written(w.septum.thick, 5, 2));
      break;
    case kKicker:
      EXPECT_EQ(w.kicker.order, r.kicker.order);
      same(w.kicker.kick, r.kicker.kick, Written(w.kicker.kick * 1e3, 8, 3) * 1e-3);
      same(w.kicker.x, r.kicker.x, Written(w.kicker.x * 1e3, 8, 3) * 1e-3);
      same(w.kicker.t, r.kicker.t, Written(w.kicker.t * 1e6, 8, 3) * 1e-6);
      break;
    case kOpticsMarker: {
      const MarkerOptics &a = w.markerOptics, &b = r.markerOptics;
      for (auto [x, y] : {std::pair{a.betax, b.betax}, {a.alphax, b.alphax}, {a.betay, b.betay},
                          {a.alphay, b.alphay}, {a.etax, b.etax}, {a.etaxp, b.etaxp},
                          {a.etay, b.etay}, {a.etayp, b.etayp}}) {
        same(x, y, Written(x, 10, 6));
      }
      for (double lost : {b.orbitx, b.orbitxp, b.orbity, b.orbityp, b.dpp}) EXPECT_EQ(lost, 0.0);
      break;
    }
    case kCombined: {
      const CombinedParams &a = w.combined, &b = r.combined;
      angle(a.angle, b.angle);
      angle(a.edge1, b.edge1);
      angle(a.edge2, b.edge2);
      same(a.k, b.k, Written(a.k, 9, 6));
      same(a.m, b.m, 0.5e-7 * std::fabs(a.m));  // FormatGeneral(8): 8 significant digits
      same(a.gap, b.gap, Written(a.gap * 1000.0, 9, 4) / 1000.0);
      same(a.k1in, b.k1in, Written(a.k1in, 6, 4));
      same(a.k1ex, b.k1ex, Written(a.k1ex, 6, 4));
      EXPECT_EQ(a.slices, b.slices);
      expr(a.angleExpr, b.angleExpr);
      expr(a.edge1Expr, b.edge1Expr);
      expr(a.edge2Expr, b.edge2Expr);
      expr(a.kExpr, b.kExpr);
      break;
    }
    case kPhotonBeam:
      same(w.photon.length, r.photon.length, Written(w.photon.length, 9, 2));
      EXPECT_EQ(w.photon.style, r.photon.style);
      EXPECT_EQ(w.photon.snap, r.photon.snap);
      break;
    case kGirder:
      EXPECT_EQ(w.girder.type, r.girder.type);
      same(w.girder.shift, r.girder.shift, Written(w.girder.shift, 8, 5));
      break;
    case kMultipole:
      EXPECT_EQ(w.multipole.order, r.multipole.order);
      same(w.multipole.bnl, r.multipole.bnl, WrittenAuto(w.multipole.bnl, 12, 8));
      break;
    case kHCorrector:
    case kVCorrector:
      EXPECT_EQ(r.corrector.kick, 0.0);  // corrector kicks are not written
      break;
    default:
      break;
  }
}

void ExpectSameSegments(const LatticeModel& w, const LatticeModel& r) {
  ASSERT_EQ(w.segments.size(), r.segments.size());
  for (size_t s = 0; s < w.segments.size(); ++s) {
    const Segment &a = w.segments[s], &b = r.segments[s];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.periods, b.periods);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
      EXPECT_EQ(a.items[i].name, b.items[i].name);
      EXPECT_EQ(a.items[i].inverted, b.items[i].inverted);
      EXPECT_EQ(a.items[i].repeat, b.items[i].repeat);
      EXPECT_EQ(a.items[i].isElement, b.items[i].isElement);
    }
  }
}

void ExpectSameGlobals(const LatticeModel& w, const LatticeModel& r) {
  EXPECT_NEAR(r.glob.energy, w.glob.energy, Written(w.glob.energy, 10, 6));
  const TwissValues &a = w.glob.initialOptics.initial, &b = r.glob.initialOptics.initial;
  for (auto [x, y] : {std::pair{a.betax, b.betax}, {a.alphax, b.alphax}, {a.betay, b.betay},
                      {a.alphay, b.alphay}, {a.etax, b.etax}, {a.etaxp, b.etaxp},
                      {a.etay, b.etay}, {a.etayp, b.etayp}}) {
    EXPECT_NEAR(y, x, Written(x, 12, 7));
  }
  // The title is written in lower case with the rest of the file.
  EXPECT_EQ(r.glob.title, ToLower(w.glob.title));
  // Not written: the initial orbit and momentum deviation.
  const OrbitValues& orbit = r.glob.initialOptics.orbitInitial;
  for (double lost : {orbit.x, orbit.xp, orbit.y, orbit.yp, r.glob.initialOptics.dpp}) {
    EXPECT_EQ(lost, 0.0);
  }
}

void ExpectSameLattice(const LatticeModel& w, const Reread& r) {
  for (const std::string& message : r.messages) {
    EXPECT_EQ(message.find("LATTICE ERROR"), std::string::npos) << message;
  }
  ExpectSameGlobals(w, r.model);
  ASSERT_EQ(w.variables.size(), r.model.variables.size());
  for (size_t i = 0; i < w.variables.size(); ++i) {
    const Variable &a = w.variables[i], &b = r.model.variables[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.expression, b.expression);
    // FormatGeneral(15): 15 significant digits.
    EXPECT_NEAR(b.value, a.value, 0.5e-14 * std::fabs(a.value)) << a.name;
  }
  // The reader keeps the definition order; the writer groups by kind. Match by name.
  ASSERT_EQ(w.definedElements.size(), r.model.definedElements.size());
  for (const Element& e : w.definedElements) {
    const int i = ElementIndex(r.model.definedElements, e.name);
    ASSERT_GE(i, 0) << e.name;
    ExpectSameElement(e, r.model.definedElements[static_cast<size_t>(i)]);
  }
  ExpectSameSegments(w, r.model);
}

// What the own format does not carry, set back to what the reader gives.
LatticeModel WithoutWhatIsNotWritten(LatticeModel m) {
  for (Element& e : m.definedElements) {
    if (e.name == "BS") e.bend.k1in = e.bend.k1ex = e.bend.k2in = 0.0;
    if (e.name == "CN") e.combined.slices = 1;
  }
  return m;
}

TEST(RoundTrip, EveryKindWithExpressionsVariablesAndSegments) {
  const LatticeModel original = AllKindsLattice();
  const Reread r = WriteAndRead(original);
  ExpectSameLattice(WithoutWhatIsNotWritten(original), r);
  EXPECT_EQ(r.model.allocationFile, original.allocationFile);
  EXPECT_EQ(r.model.calibrationFile, original.calibrationFile);
  // Everything written reads back to values that are written the same way again.
  EXPECT_EQ(ToLower(GenerateLatticeText(r.model, LatticeFormat::kZan)), r.text);
}

// The items the format does not carry, one by one: each is lost, nothing else changes.
struct LossCase {
  const char* name;
  std::function<void(LatticeModel&)> set;
  std::function<bool(const LatticeModel&)> isDefault;
};

const Element& Named(const LatticeModel& m, std::string_view name) {
  return m.definedElements[static_cast<size_t>(ElementIndex(m.definedElements, name))];
}
Element& Named(LatticeModel& m, std::string_view name) {
  return m.definedElements[static_cast<size_t>(ElementIndex(m.definedElements, name))];
}

const LossCase kLosses[] = {
    {"InitialOrbit", [](LatticeModel& m) { m.glob.initialOptics.orbitInitial.xp = 0.002; },
     [](const LatticeModel& m) { return m.glob.initialOptics.orbitInitial.xp == 0.0; }},
    {"InitialMomentumDeviation", [](LatticeModel& m) { m.glob.initialOptics.dpp = 0.01; },
     [](const LatticeModel& m) { return m.glob.initialOptics.dpp == 0.0; }},
    {"OpticsMarkerOrbit", [](LatticeModel& m) { Named(m, "OM").markerOptics.orbity = 0.003; },
     [](const LatticeModel& m) { return Named(m, "OM").markerOptics.orbity == 0.0; }},
    {"CorrectorKick", [](LatticeModel& m) { Named(m, "CH").corrector.kick = 0.001; },
     [](const LatticeModel& m) { return Named(m, "CH").corrector.kick == 0.0; }},
    {"FringeIntegralWithoutGap", [](LatticeModel& m) { Named(m, "B").bend.k1ex = 0.5; },
     [](const LatticeModel& m) { return Named(m, "B").bend.k1ex == 0.0; }},
    {"CombinedSlicesWithoutSextupole", [](LatticeModel& m) { Named(m, "C").combined.slices = 4; },
     [](const LatticeModel& m) { return Named(m, "C").combined.slices == 1; }},
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class RoundTripLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(RoundTripLoss, IsLostAndNothingElse) {
  LatticeBuilder b;
  b.Add("OM", kOpticsMarker);
  b.Add("CH", kHCorrector);
  b.AddBend("B", 1.0, 10.0);
  b.Add("C", kCombined, 0.5);
  b.AddSegment("RING", {"OM", "CH", "B", "C"});
  LatticeModel changed = b.model;
  GetParam().set(changed);
  const Reread r = WriteAndRead(changed);
  EXPECT_TRUE(GetParam().isDefault(r.model));
  ExpectSameLattice(b.model, r);
}

INSTANTIATE_TEST_SUITE_P(NotWritten, RoundTripLoss, ::testing::ValuesIn(kLosses),
                         [](const auto& info) { return std::string(info.param.name); });

// A lattice file read, written, read again: the second reading equals the first within the
// written precision, expands to the same positions, and is written identically.
void ExpectFileSurvives(const fs::path& path) {
  SCOPED_TRACE(path.filename().string());
  LatticeModel first;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  ASSERT_TRUE(ReadLatticeFile(path, first, log));
  const Reread second = WriteAndRead(first);
  ExpectSameLattice(first, second);
  EXPECT_EQ(ToLower(GenerateLatticeText(second.model, LatticeFormat::kZan)), second.text);

  LatticeModel expandedFirst = first;
  LatticeModel expandedSecond = second.model;
  expandedFirst.activeSegment = expandedSecond.activeSegment = " ";  // the last segment
  ASSERT_TRUE(ExpandLattice(expandedFirst, log));
  ASSERT_TRUE(ExpandLattice(expandedSecond, log));
  ASSERT_EQ(expandedFirst.LatticeCount(), expandedSecond.LatticeCount());
  EXPECT_EQ(expandedFirst.glob.periods, expandedSecond.glob.periods);
  for (int p = 1; p <= expandedFirst.LatticeCount(); ++p) {
    const LatticeEntry& a = expandedFirst.lattice[static_cast<size_t>(p)];
    const LatticeEntry& b = expandedSecond.lattice[static_cast<size_t>(p)];
    ASSERT_EQ(a.name, b.name) << "position " << p;
    EXPECT_EQ(a.orientation, b.orientation);
    // Each length moves by at most 5e-7 m when written: the sum over the positions.
    EXPECT_NEAR(a.s, b.s, 5e-7 * p) << "position " << p;
  }
}

std::vector<fs::path> LatticeFilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".zan") files.push_back(entry.path());
  }
  return files;
}

TEST(RoundTrip, ReferenceLattices) {
  const fs::path dir = fs::path(ZAN_SHARED_DIR) / "lattices";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no reference lattices in " << dir;
  const std::vector<fs::path> files = LatticeFilesIn(dir);
  EXPECT_FALSE(files.empty());
  for (const fs::path& file : files) ExpectFileSurvives(file);
}

TEST(RoundTrip, ExampleLattices) {
  const std::vector<fs::path> files = LatticeFilesIn(fs::path(ZAN_SOURCE_DIR) / "examples");
  EXPECT_FALSE(files.empty());
  for (const fs::path& file : files) ExpectFileSurvives(file);
}

}  // namespace
}  // namespace zan
