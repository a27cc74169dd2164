// zan track and zan adts as a user meets them: JSON shape, lost particles, the particle file,
// the "_adts.txt" file, and wrong usage.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "cli/zan_cli.h"
#include "tests/cli/ring_file.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

using test::RunZanWords;
using test::ZanRun;
using test::RingFile;
using test::Count;
using testing::TempDir;

TEST(TrackCommand, OneParticleJson) {
  RingFile ring;
  const ZanRun run = RunZanWords({"track", ring.path, "--x", "1", "--y", "0.5", "--turns", "256", "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_EQ(run.out.rfind("{\"lost\": false, \"turn_lost\": null, \"qx\": ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\"lines\": [{\"plane\": \"x\", \"frequency\": "), std::string::npos);
  EXPECT_NE(run.out.find("\"label\": \"Qx\""), std::string::npos);
  EXPECT_NE(run.out.find("\"label\": \"Qy\""), std::string::npos);
  EXPECT_EQ(Count(run.out, "\n"), 1u);  // one object on one line, nothing else on stdout
}

TEST(TrackCommand, LostParticleHasNoTunes) {
  RingFile ring;
  const ZanRun run = RunZanWords({"track", ring.path, "--x", "60", "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_EQ(run.out, "{\"lost\": true, \"turn_lost\": 1, \"qx\": null, \"qy\": null, \"lines\": []}\n");
}

// The betatron line about the closed orbit, not the closed orbit's offset line: 1 % off
// momentum the orbit at the start of the ring is a hundred times the 0.01 mm offset, and the
// tracked tune is still the linear one. A plane without motion has no tune: null and a message.
TEST(TrackCommand, TunesOfTheBetatronLineAndNoneWithoutMotion) {
  RingFile ring;
  const ZanRun off = RunZanWords({"track", ring.path, "--x", "0.01", "--y", "0.01", "--dpp", "1"});
  ASSERT_EQ(off.code, cli::kExitOk) << off.err;
  const auto tunes = [&](const std::string& title) {
    const size_t at = off.out.find(title);
    EXPECT_NE(at, std::string::npos) << off.out;
    const size_t qx = off.out.find("Qx = ", at) + 5, qy = off.out.find("Qy = ", at) + 5;
    return std::pair{std::stod(off.out.substr(qx, 12)), std::stod(off.out.substr(qy, 12))};
  };
  const auto [linearX, linearY] = tunes("Linear tunes");
  const auto [trackedX, trackedY] = tunes("Tracked tunes");
  EXPECT_NEAR(trackedX, linearX, 1e-5);  // 1024 turns: interpolation within 4e-6
  EXPECT_NEAR(trackedY, linearY, 1e-5);

  const ZanRun flat = RunZanWords({"track", ring.path, "--x", "1", "--json"});
  ASSERT_EQ(flat.code, cli::kExitOk) << flat.err;
  EXPECT_NE(flat.out.find("\"qy\": null"), std::string::npos) << flat.out;
  EXPECT_EQ(flat.out.find("\"qx\": null"), std::string::npos) << flat.out;
  EXPECT_NE(flat.err.find("no tracked vertical tune"), std::string::npos) << flat.err;
  const ZanRun table = RunZanWords({"track", ring.path, "--x", "1"});
  EXPECT_NE(table.out.find("Qy = " + std::string(11, ' ') + "-\n"), std::string::npos) << table.out;
}

TEST(TrackCommand, ParticleFile) {
  RingFile ring;
  const std::string file = (ring.dir / "p.csv").string();
  testing::WriteText(file, "x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,0,0.5,0,0\n60,0,0,0,0\n0,0,-2,0,0.5\n");
  const ZanRun run = RunZanWords({"track", ring.path, "--particles", file, "--turns", "100", "--threads", "2", "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_EQ(Count(run.out, "{\"lost\": false, \"turn_lost\": null"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "{\"lost\": true, \"turn_lost\": 1,"), 1u) << run.out;
  EXPECT_EQ(run.out.rfind("{\"particles\": [", 0), 0u);

  testing::WriteText(file, "x,y\n1,2\n");
  EXPECT_EQ(RunZanWords({"track", ring.path, "--particles", file}).code, cli::kExitUserError);
  testing::WriteText(file, "x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,0,abc,0,0\n");
  const ZanRun bad = RunZanWords({"track", ring.path, "--particles", file});
  EXPECT_EQ(bad.code, cli::kExitUserError);
  EXPECT_NE(bad.err.find("line 2 needs five numbers"), std::string::npos) << bad.err;

  // Files from Windows (CR LF) read as any other; a sixth column is no particle.
  testing::WriteText(file, "x_mm,px_mrad,y_mm,py_mrad,dpp_percent\r\n1,0,0.5,0,0\r\n");
  EXPECT_EQ(RunZanWords({"track", ring.path, "--particles", file, "--turns", "16"}).code, cli::kExitOk);
  testing::WriteText(file, "x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,0,0.5,0,0,7\n");
  const ZanRun extra = RunZanWords({"track", ring.path, "--particles", file});
  EXPECT_EQ(extra.code, cli::kExitUserError);
  EXPECT_NE(extra.err.find("line 2 needs five numbers"), std::string::npos) << extra.err;
}

// No closed orbit at the momentum asked for: the message (a blank after its full stop), the
// tracking goes on with the acceptances at dp/p = 0, as the tracking window offers, and the
// command does not report success for a result that is not the one asked for.
TEST(TrackCommand, MomentumWithoutClosedOrbitIsSaidAndFails) {
  const std::string lattice = std::string(ZAN_SOURCE_DIR) + "/examples/dba_ring.zan";
  const TempDir out;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"track", lattice, "--dpp", "50", "--turns", "16"},
        {"track", lattice, "--dpp", "50", "--turns", "16", "--json"},
        {"adts", lattice, "--dpp", "50", "--steps", "2", "--turns", "16", "--out", out.path().string()},
        {"da", lattice, "--plane", "xy", "--dpp", "50", "--grid", "1,1", "--turns", "2"}}) {
    const ZanRun run = RunZanWords(words);
    EXPECT_EQ(run.code, cli::kExitUserError) << words[0] << " " << words.back();
    EXPECT_NE(run.err.find("zan " + words[0] + ": Closed orbit or periodic solution not found. Momentum deviation of "
                           "dp/p = 50.00 % is too large."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("not of the momentum asked for"), std::string::npos) << run.err;
    EXPECT_FALSE(run.out.empty()) << words[0] << ": the result is still shown, as the window shows it";
  }
  // At a momentum with a closed orbit the same run succeeds.
  EXPECT_EQ(RunZanWords({"track", lattice, "--dpp", "0.5", "--turns", "16"}).code, cli::kExitOk);
}

TEST(TrackCommand, WrongUsage) {
  RingFile ring;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"track", ring.path, "--turns", "100"},
        {"track", ring.path, "--turns", "4096"},
        {"track", ring.path, "--aperture", "30"},
        {"track", ring.path, "--x", "one"},
        {"adts", ring.path, "--steps", "0"},
        {"adts", ring.path, "--turns", "17"}}) {
    EXPECT_EQ(RunZanWords(words).code, cli::kExitUsage) << words[2] << " " << words[3];
  }
  EXPECT_EQ(RunZanWords({"track", (ring.dir / "none.zan").string()}).code, cli::kExitUserError);
}

TEST(AdtsCommand, WritesTheTableAndJson) {
  RingFile ring;
  const std::string out = (ring.dir / "out").string();
  const ZanRun run = RunZanWords({"adts", ring.path, "--steps", "5", "--turns", "64",
                                  "--aperture", "5,5", "--out", out, "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_EQ(Count(run.out, "\"name\": \"Q"), 3u);
  EXPECT_EQ(Count(run.out, "\"two_jx\""), 15u);
  std::ifstream in(out + "/ring_adts.txt");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  const std::string t = text.str();
  EXPECT_EQ(t.rfind("# amplitude dependant tune shifts\n# betas at trackpoint and tunes:\n", 0), 0u);
  EXPECT_NE(t.find("\n# X-amp [rad m]   Y-amp [rad m]   dQx              dQy\n# horizontal excitation\n"),
            std::string::npos);
  EXPECT_NE(t.find("\n# coupled excitation   \n"), std::string::npos);
  EXPECT_NE(t.find("\n# vertical excitation  \n"), std::string::npos);
  EXPECT_EQ(Count(t, "\n"), 4u + 3u + 15u);
}

}  // namespace
}  // namespace zan
