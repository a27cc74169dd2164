// zan plot --tune-diagram: the picture files, the order option and a lattice without a
// working point.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

// Runs "zan plot --tune-diagram" in-process and checks the exit code, the messages and, after a
// success, the picture at the path given with -o. Refusals differ by their code: 2 for an order
// that is not accepted, 1 for a lattice without a periodic solution. The help test needs no
// lattice and looks only for the names of the options.
const std::string kExample = std::string(ZAN_SOURCE_DIR) + "/examples/dba_ring.zan";

TEST(TuneDiagramCommand, WritesEachPictureFormat) {
  testing::TempDir dir;
  // The runs differ in nothing but the ending of the output path, so that alone has to select the
  // format.
  for (const char* name : {"tunes.svg", "tunes.wmf", "tunes.png", "tunes.pdf"}) {
    const std::string path = (dir / name).string();
    const test::ZanRun run = test::RunZanWords({"plot", kExample, "--tune-diagram", "--order", "5", "-o", path});
    EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    // The size only tells a drawn picture from an empty or barely started file; it does not prove
    // the format.
    EXPECT_GT(testing::ReadText(path).size(), 200u) << name;
    EXPECT_NE(run.out.find("Tune diagram at Qx = "), std::string::npos) << run.out;
  }
  // The SVG shows the axes and the legend of the five orders.
  const std::string svg = testing::ReadText(dir / "tunes.svg");
  // The angle brackets tie each search to the complete text of an SVG element. The 5 is the
  // highest order in the legend, as asked for with --order 5.
  for (const char* text : {">Qx<", ">Qy<", "> 5<"}) EXPECT_NE(svg.find(text), std::string::npos) << text;
}

TEST(TuneDiagramCommand, RefusesABadOrder) {
  testing::TempDir dir;
  const std::string path = (dir / "t.svg").string();
  // 0 and 13 are whole numbers outside the accepted range, 2.5 is not whole and x is not a number.
  for (const char* order : {"0", "13", "2.5", "x"}) {
    const test::ZanRun run = test::RunZanWords({"plot", kExample, "--tune-diagram", "--order", order, "-o", path});
    EXPECT_EQ(run.code, 2) << order;
    EXPECT_NE(run.err.find("--order"), std::string::npos) << run.err;
  }
}

TEST(TuneDiagramCommand, NeedsAPeriodicSolution) {
  testing::TempDir dir;
  // Quadrupoles far too strong: no stable periodic solution.
  testing::WriteText(dir / "unstable.zan",
                     "Energy = 1;\nD : Drift, L = 1;\nQF : Quadrupole, L = 0.5, K = 30;\nQD : Quadrupole, L = 0.5, K = -30;\n"
                     "RING : QF, D, QD, D;\n");
  const std::string path = (dir / "t.svg").string();
  const test::ZanRun run = test::RunZanWords({"plot", (dir / "unstable.zan").string(), "--tune-diagram", "-o", path});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("no periodic solution"), std::string::npos) << run.err;
}

TEST(TuneDiagramCommand, HelpNamesTheOption) {
  const test::ZanRun run = test::RunZanWords({"plot", "--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("--tune-diagram"), std::string::npos);
  EXPECT_NE(run.out.find("--order N"), std::string::npos);
}

}  // namespace
}  // namespace zan
