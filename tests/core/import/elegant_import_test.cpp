// elegant lattices written by hand as elegant users write them, against closed forms, and the
// input the reader must refuse.
#include <gtest/gtest.h>

#include "tests/core/import/import_test_util.h"

namespace zan {
namespace {

using test::DriftMatrix;
using test::Focusing;
using test::M2;
using test::TuneOfCells;

// Feeds short lattice texts through the elegant reader and checks the model that comes back. Each
// test passes its text to this wrapper, which fixes the format and the file name, and then looks
// at the result flag, the messages and the defined elements. The ring test goes on to compute
// periodic optics from the imported model and compares the tunes with products of 2x2 matrices.
test::Imported ImportLte(std::string_view text, const std::string& line = {}) {
  return test::ImportText(text, import::ImportFormat::kElegant, line, "test.lte");
}

// RPN definitions, quoted RPN strengths, "&" continuations, reflection and repetition; WATCH
// points are left out with a message.
TEST(ElegantImport, FodoRingMatchesTheClosedForm) {
  const char* text = R"(! FODO ring
% 1.1 sto kqf
% kqf -1.05 * sto kqd
QF: KQUAD, L=0.5, K1="kqf", N_KICKS=20
QD: QUAD,L=0.4,&
    K1="kqd"
D: DRIF, L=1.8
W1: WATCH, FILENAME="%s.w1"
HALF: LINE=(QF, D, W1)
CELL: LINE=(HALF, QD, -D)
RING: LINE=(16*CELL)
USE,RING
)";
  test::Imported imported = ImportLte(text);
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  const int qd = ElementIndex(imported.model.definedElements, "QD");
  // A missing element gives a negative index, which the cast to size_t below would turn into a
  // huge one, so the test stops here.
  ASSERT_GE(qd, 0);
  ASSERT_TRUE(imported.model.definedElements[static_cast<size_t>(qd)].quad.kExpr);
  // The strength must survive as a reference to the variable, in upper case, and not be reduced to
  // its number.
  EXPECT_EQ(*imported.model.definedElements[static_cast<size_t>(qd)].quad.kExpr, "KQD");
  EXPECT_NE(imported.Messages().find("WATCH W1 left out"), std::string::npos) << imported.Messages();
  // One cell as the beam sees it: QF, D, QD, D. QD's strength follows from the RPN lines, -1.05 *
  // 1.1 = -1.155. A quadrupole that focuses in x defocuses in y, so sign = -1 gives the vertical
  // plane.
  auto cell = [](double sign) {
    return std::vector<M2>{Focusing(sign * 1.1, 0.5), DriftMatrix(1.8), Focusing(sign * -1.155, 0.4), DriftMatrix(1.8)};
  };
  const OpticsSession session = test::Periodic(imported.model);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);
  EXPECT_NEAR(static_cast<double>(s.tuneX), TuneOfCells(cell(1), 16), 1e-9);
  EXPECT_NEAR(static_cast<double>(s.tuneY), TuneOfCells(cell(-1), 16), 1e-9);
}

// elegant's RBEN: L is the arc length, both faces at angle/2.
TEST(ElegantImport, RectangularBendTakesTheArcLength) {
  test::Imported imported = ImportLte("B: RBEN, L=2, ANGLE=0.2, HGAP=0.015, FINT=0.5\nR: LINE=(B)\n");
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  const Element& b = imported.model.definedElements.at(0);
  // Taken as a chord, L=2 would give an arc of 2 * 0.1 / sin(0.1), about 2.0033, so exact equality
  // tells the two readings apart.
  EXPECT_EQ(b.length, 2.0);
  EXPECT_NEAR(b.bend.edge1, 0.1, 1e-16);
  // HGAP is half the gap, so 0.015 becomes 0.03; the single FINT goes to both faces.
  EXPECT_NEAR(b.bend.gap, 0.03, 1e-16);
  EXPECT_EQ(b.bend.k1in, 0.5);
  EXPECT_EQ(b.bend.k1ex, 0.5);
}

TEST(ElegantImport, BadInputIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"D: DRIF, L=1\nQ: QUADRUPOL, L=1\nR: LINE=(D)\n", 2, "unknown element class QUADRUPOL"},
      {"D: DRIF, L=1\n\nQ: QUAD, L=1, K1=\"kq\"\nR: LINE=(D)\n", 3, "undefined variable KQ"},
      {"D: DRIF, L=1\nR: LINE=(D, (D, D)\n", 2, "unbalanced parentheses"},
      {"Q: QUAD, L=1, TILT=0.1\nR: LINE=(Q)\n", 1, "couples the planes"},
      {"\n#include: missing.lte\n", 2, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::Imported imported = ImportLte(c.text);
    EXPECT_FALSE(imported.result.ok);
    const import::ImportMessage* error = imported.FirstError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->place.line, c.line) << error->text;
    EXPECT_NE(error->text.find(c.message), std::string::npos) << error->text;
  }
}

}  // namespace
}  // namespace zan
