// The zan program's commands as a user meets them: help texts, exit codes and messages of
// wrong usage, and the commands that read, list, export and save lattices.
#include "cli/zan_cli.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/commands/commands.h"
#include "tests/cli/ring_file.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

using test::RunZanWords;
using test::ZanRun;
using test::RingFile;
using testing::TempDir;

// A directory with the FODO ring as ring.zan.
TEST(ZanProgram, OverviewListsEveryCommand) {
  const ZanRun run = RunZanWords({"--help"});
  EXPECT_EQ(run.code, cli::kExitOk);
  for (const char* name : {"check", "list", "optics", "export", "save"}) {
    EXPECT_NE(run.out.find("  " + std::string(name) + " "), std::string::npos) << name;
  }
  EXPECT_EQ(RunZanWords({}).code, cli::kExitUsage);
  const ZanRun unknown = RunZanWords({"frobnicate"});
  EXPECT_EQ(unknown.code, cli::kExitUsage);
  EXPECT_NE(unknown.err.find("unknown command \"frobnicate\""), std::string::npos);
}

TEST(ZanProgram, Version) {
  const ZanRun run = RunZanWords({"--version"});
  EXPECT_EQ(run.code, cli::kExitOk);
  EXPECT_TRUE(run.out.starts_with("zan ")) << run.out;
  EXPECT_GT(run.out.size(), 5u);
  EXPECT_EQ(run.err, "");
}

TEST(ZanProgram, EveryCommandHasHelp) {
  for (const cli::Command& command : cli::AllCommands()) {
    const ZanRun run = RunZanWords({command.name, "--help"});
    EXPECT_EQ(run.code, cli::kExitOk) << command.name;
    EXPECT_TRUE(run.out.starts_with("Usage: zan " + command.name + " ")) << run.out;
    // Every option the command accepts is explained in its help, once, by the line its declaration
    // makes: the name at the start of a line, its help text and the values its rule accepts.
    for (const cli::OptionSpec& option : command.options) {
      EXPECT_FALSE(option.help.empty()) << command.name << " " << option.name;
      const std::string head = "\n  " + option.name + (option.value.empty() ? "" : " " + option.value);
      size_t at = run.out.find(head + " ");
      if (at == std::string::npos) at = run.out.find(head + "\n");  // a long name and value on a line of their own
      ASSERT_NE(at, std::string::npos) << command.name << " " << option.name << "\n" << run.out;
      EXPECT_EQ(run.out.find("\n  " + option.name + " ", at + 1), std::string::npos)
          << command.name << " " << option.name << " is explained twice";
      const std::string first = option.help.substr(0, option.help.find(' '));
      EXPECT_NE(run.out.find(first, at), std::string::npos) << command.name << " " << option.name;
    }
  }
}

// The accepted values in the help come from the rules the parser checks, so that the two cannot
// differ: the range, unit and count of the declaration appear on the option's line.
TEST(ZanProgram, HelpShowsTheRulesTheParserChecks) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"track", "--help"}, "  --threads N             threads (default 0: all cores); the result does not depend on it; a\n"
                            "                          whole number from 0 to 1024\n"},
      {{"da", "--help"}, "  --aperture AX,AY        global elliptical apertures instead of the elements' own; two numbers\n"
                         "                          separated by commas, each above 0 [mm]\n"},
      {{"offmomentum", "--help"}, "  --fit ORDER             order of the least-squares polynomials (default 2); a whole number\n"
                                  "                          from 0 to 12\n"},
  };
  for (const auto& [words, line] : cases) {
    const ZanRun run = RunZanWords(words);
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
  // And the parser refuses what the line says it does not accept, with the same words.
  const ZanRun refused = RunZanWords({"offmomentum", "x.zan", "--fit", "13"});
  EXPECT_EQ(refused.code, cli::kExitUsage);
  EXPECT_NE(refused.err.find("--fit needs a whole number from 0 to 12, not \"13\""), std::string::npos) << refused.err;
}

// Wrong usage: exit status 2 and a message that names the problem, before any file is read.
struct UsageCase {
  std::vector<std::string> words;
  std::string message;
};

TEST(ZanProgram, WrongUsage) {
  const std::vector<UsageCase> cases = {
      {{"check"}, "expected one lattice file"},
      {{"check", "a.zan", "b.zan"}, "expected one lattice file"},
      {{"optics", "x.zan", "--bogus"}, "unknown option --bogus"},
      {{"optics", "x.zan", "--dpp"}, "option --dpp needs a value"},
      {{"optics", "x.zan", "--nonlinear=1"}, "option --nonlinear takes no value"},
      {{"optics", "x.zan", "--dpp", "abc"}, "option --dpp needs a number, not \"abc\""},
      {{"optics", "x.zan", "--table", "xls"}, "--table needs tfs, csv or json, not \"xls\""},
      {{"export", "x.zan"}, "--to needs one of tracy, elegant, madx, bmad"},
      {{"export", "--to", "mad8", "x.zan"}, "not \"mad8\""},
      {{"save", "x.zan"}, "-o FILE is required"},
  };
  for (const UsageCase& c : cases) {
    const ZanRun run = RunZanWords(c.words);
    EXPECT_EQ(run.code, cli::kExitUsage) << c.words[0] << " " << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << "read before the usage was checked";
  }
}

TEST(ZanCheck, ReportsTheReadLineAndTheTitle) {
  RingFile ring;
  const ZanRun run = RunZanWords({"check", ring.path});
  EXPECT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_NE(run.out.find("Read " + ring.path + ": 6 elements and 3 segments."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"four FODO cells\""), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(ZanCheck, LatticeErrorsAndMissingFilesFail) {
  TempDir dir;
  const std::string bad = (dir / "bad.zan").string();
  testing::WriteText(bad, "Energy = 1.5;\nD : Drift, L = 1;\nCELL : D, XX;\n");
  const ZanRun run = RunZanWords({"check", bad});
  EXPECT_EQ(run.code, cli::kExitUserError);
  EXPECT_NE(run.out.find("LATTICE ERROR > undefinded entry XX in segment CELL"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("has 1 lattice error(s)"), std::string::npos) << run.err;

  const ZanRun missing = RunZanWords({"check", (dir / "none.zan").string()});
  EXPECT_EQ(missing.code, cli::kExitUserError);
  EXPECT_NE(missing.out.find("does not exist"), std::string::npos);
}

TEST(ZanList, ExpandedStructureOfTheChosenSegment) {
  RingFile ring;
  const ZanRun all = RunZanWords({"list", ring.path});
  EXPECT_EQ(all.code, cli::kExitOk);
  EXPECT_NE(all.out.find("Expanded Lattice structure: "), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("--- (37 elements) "), std::string::npos) << all.out;  // OM + 4 x 9

  const ZanRun half = RunZanWords({"list", ring.path, "--segment", "half"});
  EXPECT_EQ(half.code, cli::kExitOk);
  EXPECT_NE(half.out.find("--- (5 elements) "), std::string::npos) << half.out;

  const ZanRun none = RunZanWords({"list", ring.path, "--segment", "ARC"});
  EXPECT_EQ(none.code, cli::kExitUserError);
  EXPECT_NE(none.err.find("no segment \"ARC\""), std::string::npos) << none.err;
}

TEST(ZanExport, FileNamesAsTheMainWindowProposes) {
  RingFile ring;
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"tracy", "ring_tracy.lat"}, {"elegant", "ring_ele.lat"}, {"madx", "ring_madx.mad"}, {"bmad", "ring_bmad.bmad"}};
  for (const auto& [format, file] : targets) {
    const ZanRun run = RunZanWords({"export", "--to", format, ring.path});
    EXPECT_EQ(run.code, cli::kExitOk) << format << run.err;
    const std::string text = testing::ReadText(ring.dir / file);
    EXPECT_NE(text.find("qf"), std::string::npos) << format;  // written lower case
    EXPECT_EQ(text.find("QF"), std::string::npos) << format;
  }
  const std::string chosen = (ring.dir / "chosen.mad").string();
  EXPECT_EQ(RunZanWords({"export", "--to", "madx", ring.path, "-o", chosen}).code, cli::kExitOk);
  EXPECT_EQ(testing::ReadText(chosen), testing::ReadText(ring.dir / "ring_madx.mad"));

  const ZanRun fails = RunZanWords({"export", "--to", "madx", ring.path, "-o", "/nonexistent-zan-dir/x.mad"});
  EXPECT_EQ(fails.code, cli::kExitUserError);
  EXPECT_NE(fails.err.find("could not write /nonexistent-zan-dir/x.mad"), std::string::npos) << fails.err;
}

TEST(ZanSave, WritesALatticeThatReadsBackTheSame) {
  RingFile ring;
  const std::string once = (ring.dir / "once.zan").string();
  const std::string twice = (ring.dir / "twice.zan").string();
  const ZanRun save = RunZanWords({"save", ring.path, "-o", once});
  EXPECT_EQ(save.code, cli::kExitOk) << save.err;
  EXPECT_EQ(save.out, "Wrote " + once + ": 6 elements and 3 segments.\n");
  const ZanRun check = RunZanWords({"check", once});
  EXPECT_EQ(check.code, cli::kExitOk) << check.out;
  EXPECT_NE(check.out.find("6 elements and 3 segments."), std::string::npos);
  // Normalised once, the text stays as it is, but for the file name it quotes.
  EXPECT_EQ(RunZanWords({"save", once, "-o", twice}).code, cli::kExitOk);
  const std::string onceText = testing::ReadText(once);
  std::string twiceText = testing::ReadText(twice);
  EXPECT_TRUE(onceText.starts_with("{" + once + "}\r\n")) << onceText.substr(0, 80);
  for (size_t at; (at = twiceText.find(twice)) != std::string::npos;) twiceText.replace(at, twice.size(), once);
  EXPECT_EQ(onceText, twiceText);
  // No settings file appears beside the saved lattice.
  EXPECT_EQ(testing::DirectoryNames(ring.dir.path()), (std::vector<std::string>{"once.zan", "ring.zan", "twice.zan"}));
}

// Comments other than the title cannot be kept by the format: their number is said.
TEST(ZanSave, SaysHowManyCommentsAreNotKept) {
  RingFile ring;
  const std::string commented = (ring.dir / "commented.zan").string();
  testing::WriteText(commented, std::string(test::kFodoRing) + "{ tuned 2024 }\nX = 1; { a note } {another}\n");
  const ZanRun run = RunZanWords({"save", commented, "-o", commented});
  EXPECT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_NE(run.err.find("zan save: 3 comments of " + commented + " not kept"), std::string::npos) << run.err;
  // Written by ZAN, the file keeps what it has: its header and title are no loss.
  const ZanRun again = RunZanWords({"save", commented, "-o", commented});
  EXPECT_EQ(again.code, cli::kExitOk);
  EXPECT_EQ(again.err.find("not kept"), std::string::npos) << again.err;
}

TEST(ZanSave, LatticeWithErrorsIsNotWritten) {
  TempDir dir;
  const std::string bad = (dir / "bad.zan").string();
  testing::WriteText(bad, "D : Drift, L = 1;\nCELL : D, XX;\n");
  EXPECT_EQ(RunZanWords({"save", bad, "-o", (dir / "out.zan").string()}).code, cli::kExitUserError);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.zan"));
}

}  // namespace
}  // namespace zan
