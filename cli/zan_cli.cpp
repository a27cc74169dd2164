/*
 * Dispatches a command line to one of the registered commands. RunZan handles the program's own
 * words first, then finds the command by exact name, parses the remaining words against its
 * options and calls its run function. Help that was asked for goes to `out` with kExitOk; help
 * shown because of wrong usage goes to `err` with kExitUsage.
 */
#include "cli/zan_cli.h"

#include <ostream>

#include "cli/commands/commands.h"

namespace zan::cli {
namespace {

void PrintOverview(std::ostream& os) {
  os << "zan - lattice design for storage rings and transfer lines\n\n"
        "Usage: zan COMMAND [OPTIONS] ...\n       zan --version\n\nCommands:\n";
  for (const Command& c : AllCommands()) {
    // Pads names to a column of 10, so a 5-letter name gets 5 blanks; a longer name still gets
    // one, and the subtraction cannot wrap below zero.
    os << "  " << c.name << std::string(c.name.size() < 10 ? 10 - c.name.size() : 1, ' ') << c.summary << "\n";
  }
  os << "\nRun \"zan COMMAND --help\" for the options of a command.\n";
}

}  // namespace

std::string HelpText(const Command& command) {
  std::string text = command.usage;
  if (!command.options.empty()) text += "\nOptions:\n" + OptionsHelp(command.options);
  if (!command.notes.empty()) text += "\n" + command.notes;
  return text;
}

int RunZan(const std::vector<std::string>& words, Streams io) {
  if (words.empty()) {
    PrintOverview(io.err);
    return kExitUsage;
  }
  if (words[0] == "--version") {
    io.out << "zan " << ZAN_VERSION << "\n";
    return kExitOk;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintOverview(io.out);
    return kExitOk;
  }
  for (const Command& command : AllCommands()) {
    if (command.name != words[0]) continue;
    std::string error;
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    auto args = ParseArgs(rest, command.options, error);
    // Help is tested before the argument count, so that "--help" works without a lattice file.
    if (args && args->help) {
      io.out << HelpText(command);
      return kExitOk;
    }
    // Clearing `args` sends a wrong count down the same error path as a failed parse.
    if (args && command.positionalCount >= 0 && static_cast<int>(args->positional.size()) != command.positionalCount) {
      error = command.positionalCount == 1 ? "expected one lattice file" : "wrong number of arguments";
      args.reset();
    }
    if (!args) {
      io.err << "zan " << command.name << ": " << error << "\n\n" << HelpText(command);
      return kExitUsage;
    }
    return command.run(*args, io);
  }
  io.err << "zan: unknown command \"" << words[0] << "\"\n\n";
  PrintOverview(io.err);
  return kExitUsage;
}

}  // namespace zan::cli
