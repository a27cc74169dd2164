// The option declarations every command shares: a value outside what an option accepts is
// refused before any work starts (exit 2, before the lattice is read), with a message that
// names the option and what it accepts, whichever command it is given to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "cli/jobs/shared_options.h"
#include "cli/zan_cli.h"
#include "tests/cli/run_zan.h"

namespace zan {
namespace {

using test::RunZanWords;
using test::ZanRun;

// Holds the shared option declarations to one wording from two sides. The first test runs whole
// command lines through RunZanWords and looks at the exit code and stderr; the second hands
// declarations straight to cli::CheckOptionValue, which answers an empty string for an accepted
// value and a message for a refused one. A RefusedCase pairs a command line, whose first word is
// the command, with the text expected right after the "zan COMMAND: " prefix.
struct RefusedCase {
  std::vector<std::string> words;  // the lattice x.zan does not exist: reading it would exit 1
  // Matched as a substring, so it may stop before the end of the printed message, as where the
  // upper bound of --singular-values is left open.
  std::string message;
};

TEST(OptionRules, EveryCommandRefusesTheSameWrongValues) {
  const std::string threads = "--threads needs a whole number from 0 to 1024";
  const std::string aperture = "--aperture needs two numbers separated by commas, each above 0 [mm]";
  const std::string segment = "--segment needs a name (not empty)";
  // 99999999999 does not fit a 32-bit integer, so it must be refused and not wrapped into range. A
  // --segment of one blank counts as empty.
  const std::vector<RefusedCase> cases = {
      {{"track", "x.zan", "--particles", "p.csv", "--threads", "-1"}, threads + ", not \"-1\""},
      {{"track", "x.zan", "--particles", "p.csv", "--threads", "99999999999"}, threads},
      {{"adts", "x.zan", "--threads", "-1"}, threads},
      {{"da", "x.zan", "--plane", "xy", "--threads", "-1"}, threads},
      {{"offmomentum", "x.zan", "--threads", "2000"}, threads},
      {{"touschek", "x.zan", "--threads", "1.5"}, threads},
      {{"orbit", "x.zan", "--cut", "0"}, "--cut needs a number of at least 1 [rms], not \"0\""},
      {{"orbit", "x.zan", "--cut", "-1"}, "--cut needs a number of at least 1 [rms]"},
      {{"orbit", "x.zan", "--iterations", "0"}, "--iterations needs a whole number from 1 to 1000"},
      {{"orbit", "x.zan", "--singular-values", "5,5,5"},
       "--singular-values needs one or two whole numbers separated by commas, each from 1 to "},
      {{"orbit", "x.zan", "--singular-values", "-1,-1"}, "--singular-values needs"},
      {{"da", "x.zan", "--plane", "xy", "--aperture", "5,5,5"}, aperture},
      {{"da", "x.zan", "--plane", "xy", "--aperture", "0,5"}, aperture},
      {{"track", "x.zan", "--aperture", "5,5,5"}, aperture},
      {{"da", "x.zan", "--plane", "xy", "--grid", "5,4,3"},
       "--grid needs two whole numbers separated by commas, each from 1 to 10"},
      {{"da", "x.zan", "--plane", "xy", "--grid", "0,0"}, "--grid needs"},
      {{"optics", "x.zan", "--segment", ""}, segment},
      {{"list", "x.zan", "--segment", " "}, segment},
      {{"da", "x.zan", "--plane", "xy", "--segment", ""}, segment},
  };
  for (const RefusedCase& c : cases) {
    const ZanRun run = RunZanWords(c.words);
    EXPECT_EQ(run.code, cli::kExitUsage) << c.words[0] << ": " << run.err;
    // The command word goes into the expected prefix, so one shared text serves several commands:
    // the adts case looks for "zan adts: --threads needs a whole number from 0 to 1024".
    EXPECT_NE(run.err.find("zan " + c.words[0] + ": " + c.message), std::string::npos) << run.err;
  }
}

// What the declarations accept: each count of values they allow, bounds included.
TEST(OptionRules, AcceptedValues) {
  // "5, 4" shows that a blank after the comma is allowed, and 20.5 that an aperture may be
  // fractional, while the grid refuses 5.5 below.
  const struct {
    cli::OptionSpec spec;
    std::string text;
  } accepted[] = {
      {cli::ThreadsOption(), "0"},           {cli::ThreadsOption(), "1024"},
      {cli::SingularValuesOption(), "5"},    {cli::SingularValuesOption(), "5, 4"},
      {cli::ApertureOption(), "30,20.5"},    {cli::DaGridOption(), "10,1"},
      {cli::OrbitCutOption(), "1"},          {cli::OrbitIterationsOption(), "1000"},
      {cli::SegmentOption(), "RING"},
  };
  for (const auto& a : accepted) EXPECT_EQ(cli::CheckOptionValue(a.spec, a.text), "") << a.spec.name << " " << a.text;
  // "inf" is above 0, so a lower bound alone would let it through as an aperture; "5," has to fail
  // although its first number is good.
  const struct {
    cli::OptionSpec spec;
    std::string text;
  } refused[] = {
      {cli::ThreadsOption(), "1025"}, {cli::ThreadsOption(), "nan"}, {cli::ThreadsOption(), ""},
      {cli::SingularValuesOption(), "5,"}, {cli::ApertureOption(), "30"}, {cli::ApertureOption(), "inf,1"},
      {cli::DaGridOption(), "5.5,4"},
  };
  // Any non-empty message passes here; the wording is pinned by the test above.
  for (const auto& r : refused) EXPECT_NE(cli::CheckOptionValue(r.spec, r.text), "") << r.spec.name << " " << r.text;
}

}  // namespace
}  // namespace zan
