// The zan command-line program as a function, so that tests run it in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/jobs/args.h"

namespace zan::cli {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUserError = 1;  // bad lattice, file not found, calculation failed
inline constexpr int kExitUsage = 2;      // wrong arguments

struct Streams {
  std::ostream& out;
  std::ostream& err;
};

struct Command {
  std::string name;
  std::string summary;  // one line for "zan --help"
  std::string usage;    // the usage line(s) and what the command does; --help adds the options
  std::vector<OptionSpec> options;
  int (*run)(const ParsedArgs& args, Streams io);
  int positionalCount;  // number of positional arguments required; below 0: the command checks them
  std::string notes = {};  // printed after the options (progress, Ctrl-C, exit status)
};

// The "zan NAME --help" text: the usage, the options from their declarations, the notes.
std::string HelpText(const Command& command);

// Runs "zan WORDS..." (WORDS without the program name) and returns the exit code.
int RunZan(const std::vector<std::string>& words, Streams io);

}  // namespace zan::cli
