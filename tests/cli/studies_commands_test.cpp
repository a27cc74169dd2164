// zan geometry and zan currents, run in-process: the files they write, the JSON of the floor
// coordinates against the closed form of a ring of equal bends, and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using zan::testing::TempDir;
using zan::testing::WriteText;

TEST(GeometryCommand, WritesTablesAndPictureAndClosesTheRing) {
  TempDir tmp;
  const fs::path lattice = tmp.path() / "fodo.ring.zan";
  WriteText(lattice, "D: Drift, L = 1; B: Bending, L = 2, T = 45; C: D, B; R: 8*C;");
  const test::ZanRun run = RunZanWords({"geometry", lattice.string(), "--out", (tmp.path() / "out").string(),
                                        "--x0", "1000", "--angle0", "90", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* name : {"fodo_pos.txt", "fodo_geo.txt", "fodo_holy.txt", "fodo_geometry.wmf"}) {
    EXPECT_TRUE(fs::exists(tmp.path() / "out" / name)) << name;
  }
  EXPECT_EQ(run.out.rfind("{\"elements\": [{\"name\": \"", 0), 0u) << run.out.substr(0, 80);
  // Start at (1 m, 0) heading +Y: the ring of 8 x 45 deg returns there.
  const size_t last = run.out.rfind("\"x1_mm\": ");
  EXPECT_NEAR(std::stod(run.out.substr(last + 9)), 1000.0, 1e-6);
  EXPECT_NEAR(std::stod(run.out.substr(run.out.rfind("\"y1_mm\": ") + 9)), 0.0, 1e-6);
  EXPECT_NEAR(std::stod(run.out.substr(run.out.rfind("\"s1_mm\": ") + 9)), 24000.0, 1e-9);
  EXPECT_NEAR(std::stod(run.out.substr(run.out.rfind("\"w1_deg\": ") + 10)), 90.0 - 360.0, 1e-9);
  EXPECT_EQ(run.out.back(), '\n');

  EXPECT_EQ(RunZanWords({"geometry", lattice.string(), "--x0", "abc"}).code, 2);
  EXPECT_EQ(RunZanWords({"geometry", (tmp.path() / "missing.zan").string()}).code, 1);
}

TEST(CurrentsCommand, ExportsOrRefusesWithoutSideFiles) {
  TempDir tmp;
  WriteText(tmp.path() / "cal.dat", "QCAL: LENG=0.2, TLIN=0.1, MPOL=2;\n");
  WriteText(tmp.path() / "alloc.dat", "QF, QF-1, QCAL, x, pos, 1, PS_QF\nQD, QD-1, QCAL, x, neg, 2, PS_QD\n");
  const fs::path lattice = tmp.path() / "ring.zan";
  WriteText(lattice, std::string("CALIBRATION = cal; ALLOCATION = alloc;\n") + test::kFodoRing);
  const test::ZanRun run = RunZanWords({"currents", lattice.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(tmp.path() / "ring.snap"));
  EXPECT_TRUE(fs::exists(tmp.path() / "ring.dev"));
  // k L / LENG = 1.2 at 1.5 GeV: I = k Brho / TLIN for both supplies (QD's "neg" undoes its sign).
  const double current = 1.2 * 1.5 / 0.299792458 / 0.1;
  char line[64];
  std::snprintf(line, sizeof line, "%14.3f", current);
  EXPECT_NE(run.out.find("PS_QF                         1" + std::string(line)), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PS_QD                         1" + std::string(line)), std::string::npos) << run.out;

  const fs::path plain = tmp.path() / "plain.zan";
  WriteText(plain, test::kFodoRing);
  const test::ZanRun refused = RunZanWords({"currents", plain.string()});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("calibration file and an allocation file"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace zan::cli
