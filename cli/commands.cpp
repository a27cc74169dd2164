/*
 * Builds the command table once, on first call, and shares it.
 */
#include "cli/commands.h"

namespace zan::cli {

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      PlotCommand(),
  };
  return commands;
}

}  // namespace zan::cli
