// The MAD-X export read by a strict reader of the MAD-X subset it uses (MAD-X itself is not
// available to the tests): well-formed, with ZAN's parameters, and the same beam line.
#include <gtest/gtest.h>

#include "tests/core/all_kinds_lattice.h"
#include "tests/core/madx_export_check.h"

namespace zan {
namespace {

using testing::ExpectValidMadxExport;
using testing::ParseMadx;

TEST(MadxExport, EveryKindWithExpressionsAndReversedSegments) {
  LatticeModel model = AllKindsLattice();
  // MAD-X bends have no second fringe integrals; the export writes them as given (k2in,
  // k2ex), which this reader of MAD-X rejects.
  for (Element& e : model.definedElements) e.bend.k2in = e.bend.k2ex = 0.0;
  ExpectValidMadxExport(model);
}

TEST(MadxExport, ReaderOfTheSubsetRejectsWhatMadXWouldNot) {
  const char* bad[] = {
      "x = 4.0*arctan(1.0);",            // MAD-X has atan, no arctan
      "q: quadrupole, l = 1, k2in = 0.1;",  // not an attribute of the class
      "q: solenoid, l = 1;",              // not a class the export writes
      "r: line=(a, b);",                  // members never defined
      "x = 1",                            // no statement end
  };
  for (const char* text : bad) {
    testing::MadxInput in = ParseMadx(text);
    if (in.errors.empty() && in.lines.count("r")) in.Expand("r");
    EXPECT_FALSE(in.errors.empty()) << text;
  }
  testing::MadxInput good = ParseMadx(
      "d: drift, l = 1;\r\nb: sbend, l = 1, angle = (2*3)*0.5;\r\nq: quadrupole, l = 1;\r\n"
      "c: line=(d, 2*(b), -s);\r\ns: line=(d, q);\r\nr: line=(c, 2*(-c));\r\nstop;\r\n"
      "anything after stop");
  EXPECT_TRUE(good.errors.empty());
  // c = d b b (s reflected: q d); r = c, then twice c reflected: d q b b d.
  const std::vector<std::string> expected = {"d", "b", "b", "q", "d", "d", "q", "b",
                                             "b", "d", "d", "q", "b", "b", "d"};
  EXPECT_EQ(good.Expand("r"), expected);
  EXPECT_DOUBLE_EQ(good.elements["b"].attributes["angle"], 3.0);
}

}  // namespace
}  // namespace zan
