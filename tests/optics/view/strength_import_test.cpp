// "import Q": lines NAME[PARAMETER]=VALUE setting quadrupole strengths.
#include "optics/view/strength_import.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

// Checks the strength import in two stages: a text line is parsed into name, parameter and value
// or rejected, then a batch of lines is applied to a lattice. The parser accepts other parameters
// such as k2, so the limit to k1 on quadrupoles is kept by the import itself. The last test
// derives a directory from the lattice file name.
struct LineCase {
  const char* line;
  std::optional<StrengthLine> parsed;
};

TEST(StrengthImport, ParsesNameParameterAndValue) {
  // Names come out in capitals but parameters keep their case, and a decimal comma reads as a
  // point.
  const std::vector<LineCase> cases = {
      {"QF[k1]=1.2", StrengthLine{"QF", "k1", 1.2}},
      {"  qd2 [ k1 ] =  -2.5e0 ", StrengthLine{"QD2", "k1", -2.5}},
      {"QF[K1]=3", StrengthLine{"QF", "K1", 3.0}},
      {"SF[k2]=10", StrengthLine{"SF", "k2", 10.0}},
      {"QF[k1]=1,5", StrengthLine{"QF", "k1", 1.5}},
      {"QF k1=1.2", std::nullopt},
      {"QF[k1]1.2", std::nullopt},
      {"[k1]=1.2", std::nullopt},
      {"QF[k1]=", std::nullopt},
      {"QF[k1]=abc", std::nullopt},
      {"QF[k1]=inf", std::nullopt},
      {"QF]k1[=1", std::nullopt},
      {"QF[k1]x=1", std::nullopt},
      {"", std::nullopt},
  };
  for (const LineCase& c : cases) {
    const std::optional<StrengthLine> got = ParseStrengthLine(c.line);
    // This has to be an ASSERT, because the code below dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.parsed.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->name, c.parsed->name) << c.line;
    EXPECT_EQ(got->parameter, c.parsed->parameter) << c.line;
    EXPECT_EQ(got->value, c.parsed->value) << c.line;
  }
}

TEST(StrengthImport, SetsOnlyQuadrupolesByK1Lines) {
  test::LineBuilder b;
  b.Place(test::Quadrupole("QF", 0.3, 1.0)).Place(test::Quadrupole("QD", 0.3, -1.0));
  b.Place(test::Sextupole("QS", 0.2, 5.0));
  LatticeModel& model = b.Model();
  // Only the first and last lines count. The others have the wrong parameter, a sextupole, an
  // unknown name or no valid form, and none of them stops the lines after it.
  const int set = ImportQuadrupoleStrengths(
      model, {"qf[k1]=1.2", "QD[k2]=7", "QS[k1]=3", "QX[k1]=4", "garbage", "QD[k1]=-0.8"});
  EXPECT_EQ(set, 2);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(ElementIndex(model.latticeElements, "QF"))].quad.k, 1.2);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(ElementIndex(model.latticeElements, "QD"))].quad.k, -0.8);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(ElementIndex(model.latticeElements, "QS"))].sext.k, 5.0);
}

TEST(StrengthImport, DirectoryIsNamedAfterTheLattice) {
  LatticeModel model;
  model.workingDirectory = "/data/rings/";
  // The name is cut at its first dot, so low.emit.zan gives low and not low.emit.
  model.latticeFileName = "/data/rings/low.emit.zan";
  EXPECT_EQ(StrengthImportDirectory(model), "/data/rings/low_mogares/");
}

}  // namespace
}  // namespace zan
