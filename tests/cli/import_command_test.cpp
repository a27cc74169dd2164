// zan import as a user meets it: a MAD-X file becomes a ZAN lattice file that zan reads back,
// the messages go to stderr (or into --json), and a file that cannot be imported writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/zan_cli.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

using test::RunZanWords;
using test::ZanRun;

// Runs "zan import" on small MAD-X inputs written to a temporary directory and judges it by exit
// code, stdout, stderr and the output file. This ring is the sound input for the tests: one checks
// the lattice file by running "zan check" on it, another the JSON report. It also feeds the
// failures, where the file name or the options are at fault. The line of 8 elements taken 4 times
// gives the 32 positions expected below, and twiss is there to be skipped with a message.
constexpr const char* kRing =
    "! four FODO cells\n"
    "beam, particle=positron, energy=2.5;\n"
    "kqf := 1.1; kqd := -kqf*1.05;\n"
    "qf: quadrupole, l=0.5, k1:=kqf;\nqd: quadrupole, l=0.4, k1:=kqd;\n"
    "b: sbend, l=1.2, angle=twopi/8;\nd: drift, l=0.3;\n"
    "cell: line=(qf, d, b, d, qd, d, b, d);\nring: line=(4*cell);\n"
    "use, sequence=ring;\ntwiss;\n";

TEST(ZanImport, WritesALatticeFileZanReadsBack) {
  testing::TempDir dir;
  std::ofstream(dir / "ring.madx") << kRing;
  const std::string out = (dir / "ring.zan").string();
  const ZanRun run = RunZanWords({"import", (dir / "ring.madx").string(), "-o", out});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_NE(run.out.find("32 positions of segment RING"), std::string::npos) << run.out;
  // The skipped command is only a message: the exit code above is still kExitOk.
  EXPECT_NE(run.err.find("command TWISS skipped"), std::string::npos) << run.err;
  const ZanRun check = RunZanWords({"check", out});
  EXPECT_EQ(check.code, cli::kExitOk) << check.out << check.err;
  // The deferred strengths are ZAN expressions in the written file.
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The minus of -kqf comes out as a subtraction from 0, and kqf stays a name instead of becoming
  // the number -1.155.
  EXPECT_NE(text.find("= (0-kqf)*1.05;"), std::string::npos) << text;
  EXPECT_NE(text.find("energy = 2.5"), std::string::npos) << text;
}

TEST(ZanImport, JsonCarriesTheCountsAndMessages) {
  testing::TempDir dir;
  std::ofstream(dir / "ring.seq") << kRing;
  const ZanRun run = RunZanWords({"import", (dir / "ring.seq").string(), "--energy", "3", "-o",
                                  (dir / "r.zan").string(), "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  // The first character must already be the object's brace, so no message line may come before the
  // JSON on stdout.
  EXPECT_EQ(run.out.front(), '{');
  EXPECT_NE(run.out.find("\"ok\": true"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"positions\": 32"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"text\": \"command TWISS skipped"), std::string::npos) << run.out;
}

TEST(ZanImport, FailuresWriteNothing) {
  testing::TempDir dir;
  // The misspelt class stands on the second line, which is the number the error must give.
  std::ofstream(dir / "bad.madx") << "d: drift, l=1;\nq: quadrupol, l=1;\nr: line=(d);\n";
  // Sound MAD-X text under an extension that does not tell the format, so only the missing --from
  // can make this import fail.
  std::ofstream(dir / "ring.txt") << kRing;
  const std::string out = (dir / "out.zan").string();
  const ZanRun bad = RunZanWords({"import", (dir / "bad.madx").string(), "-o", out});
  EXPECT_EQ(bad.code, cli::kExitUserError);
  EXPECT_NE(bad.err.find("bad.madx:2: error: Q: unknown element class QUADRUPOL"), std::string::npos) << bad.err;
  const ZanRun unknown = RunZanWords({"import", (dir / "ring.txt").string(), "-o", out});
  EXPECT_EQ(unknown.code, cli::kExitUserError);
  EXPECT_NE(unknown.err.find("give madx or elegant"), std::string::npos) << unknown.err;
  const ZanRun missing = RunZanWords({"import", (dir / "none.madx").string(), "-o", out});
  EXPECT_EQ(missing.code, cli::kExitUserError);
  // The three failed imports share this output path, so one check covers them.
  EXPECT_FALSE(std::filesystem::exists(out));
  const ZanRun usage = RunZanWords({"import", "--from", "mad8", (dir / "ring.txt").string(), "-o", out});
  EXPECT_EQ(usage.code, cli::kExitUsage);
  EXPECT_EQ(RunZanWords({"import", (dir / "ring.txt").string()}).code, cli::kExitUsage);
  // With --from given the .txt name is no longer a fault, which leaves the negative energy as the
  // reason for the usage error.
  EXPECT_EQ(RunZanWords({"import", "--from", "madx", (dir / "ring.txt").string(), "--energy", "-1", "-o", out}).code,
            cli::kExitUsage);
}

}  // namespace
}  // namespace zan
