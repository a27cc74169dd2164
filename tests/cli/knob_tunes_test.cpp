// A knob moved on the example ring gives the tunes that `zan optics` computes for a lattice
// file written with that strength: the knob writes the value, re-evaluates and re-runs the
// optics exactly as reading the file and running them would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cli/jobs/optics_job.h"
#include "optics/knobs/knob.h"
#include "optics/knobs/knob_optics_run.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

using testing::ReadText;

// The example with one piece of text replaced, written as `name` in `dir`.
fs::path WriteVariant(const testing::TempDir& dir, const std::string& name, const std::string& from,
                      const std::string& to) {
  std::string text = ReadText(kExample);
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  const fs::path path = dir / name;
  testing::WriteText(path, text);
  return path;
}

struct Tunes {
  double qx = 0.0, qy = 0.0;
};

// Q1 and Q2 of the summary `zan optics FILE --table json` writes (12 significant digits).
Tunes ZanOpticsTunes(const fs::path& lattice, const testing::TempDir& dir) {
  const test::ZanRun run = test::RunZanWords({"optics", lattice.string(), "--out", dir.path().string(), "--table", "json"});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string json = ReadText(dir / (lattice.stem().string() + "_optics.json"));
  auto value = [&json](const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + key.size() + 4, nullptr);
  };
  return {value("Q1"), value("Q2")};
}

// The lattice loaded as `zan optics` loads it, its periodic optics run, and a knob bank whose
// owner re-runs them.
struct KnobbedLattice {
  explicit KnobbedLattice(const fs::path& path) {
    std::ostringstream out, err;
    const cli::Streams io{out, err};
    loaded = cli::LoadLattice(workspace, path.string(), "", io);
    cli::OpticsJob job;
    job.latticeFile = path.string();
    OpticsRunReport report;
    loaded = loaded && cli::RunOpticsJob(workspace, session, job, report, io) && workspace.lattice.flags.periodicFound;
    bank.SetCount(2);
  }
  Tunes Now() const {
    return {static_cast<double>(session.table.summaries[0].tuneX), static_cast<double>(session.table.summaries[0].tuneY)};
  }

  Workspace workspace;
  OpticsSession session;
  bool loaded = false;
  OpticsKnobOwner owner{session, workspace.lattice};
  KnobBank bank{workspace.lattice, workspace.log, owner};
};

// Tunes agree to rounding: the same maps on the same doubles, so far below 1e-12.
constexpr double kSameTunes = 1e-12;
// The table files write 12 significant digits: tunes of about 10 to 1e-10.
constexpr double kWrittenTunes = 1e-10;

// The tunes `zan optics` computes for a file, at full precision: the steps of the command (load,
// expand, periodic optics) run in-process.
Tunes FileTunes(const fs::path& lattice) {
  Workspace workspace;
  OpticsSession session;
  OpticsRunReport report;
  std::ostringstream out, err;
  cli::OpticsJob job;
  job.latticeFile = lattice.string();
  EXPECT_TRUE(cli::LoadLattice(workspace, job.latticeFile, "", {out, err}) &&
              cli::RunOpticsJob(workspace, session, job, report, {out, err}))
      << err.str();
  return {static_cast<double>(session.table.summaries[0].tuneX), static_cast<double>(session.table.summaries[0].tuneY)};
}

// The knob's tunes against the file's, in full and as `zan optics` writes them.
void ExpectTunesOfFile(const Tunes& knob, const fs::path& lattice, const testing::TempDir& dir) {
  const Tunes file = FileTunes(lattice);
  EXPECT_NEAR(knob.qx, file.qx, kSameTunes);
  EXPECT_NEAR(knob.qy, file.qy, kSameTunes);
  const Tunes written = ZanOpticsTunes(lattice, dir);
  EXPECT_NEAR(knob.qx, written.qx, kWrittenTunes);
  EXPECT_NEAR(knob.qy, written.qy, kWrittenTunes);
}

TEST(KnobTunes, QuadrupoleKnobMatchesTheLatticeFileWithThatStrength) {
  testing::TempDir dir;
  // The example's quadrupoles take their strengths from variables; this one gets a number.
  const fs::path start = WriteVariant(dir, "ring.zan", "K = KQF1+DKQ", "K = 2.4");
  KnobbedLattice ring(start);
  ASSERT_TRUE(ring.loaded);
  const Tunes before = ring.Now();
  const int qf1 = ElementIndex(ring.workspace.lattice.latticeElements, "QF1");
  ASSERT_TRUE(ring.bank.ConnectElement(1, qf1).connected);
  ASSERT_TRUE(ring.bank.Knob(1).active);
  struct Step {
    double k;
    const char* text;  // the same number as the file writes it
    const char* file;
  };
  for (const Step& step : {Step{2.43, "2.43", "ring243.zan"}, Step{2.3725, "2.3725", "ring23725.zan"}}) {
    const double k = step.k;
    ASSERT_FALSE(ring.bank.SetValue(1, k, true));
    const Tunes knob = ring.Now();
    ExpectTunesOfFile(knob, WriteVariant(dir, step.file, "K = KQF1+DKQ", std::string("K = ") + step.text), dir);
    EXPECT_GT(std::abs(knob.qx - before.qx), 1e-3) << "the knob moved the tune";
  }
}

TEST(KnobTunes, VariableKnobMatchesTheLatticeFileWithThatValue) {
  testing::TempDir dir;
  KnobbedLattice ring(kExample);
  ASSERT_TRUE(ring.loaded);
  const int dkq = VariableIndex(ring.workspace.lattice, "DKQ");
  ASSERT_TRUE(ring.bank.ConnectVariable(1, dkq).connected);
  ASSERT_FALSE(ring.bank.SetValue(1, 0.05, true));
  const Tunes knob = ring.Now();
  ExpectTunesOfFile(knob, WriteVariant(dir, "dkq.zan", "DKQ       = 0.0;", "DKQ       = 0.05;"), dir);
  EXPECT_EQ(ring.owner.Runs(), 1);
}

}  // namespace
}  // namespace zan
