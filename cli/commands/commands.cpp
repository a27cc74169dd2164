/*
 * Builds the table of subcommands once, on the first call, and returns a reference to that same
 * constant vector on later calls. A new command needs an entry here besides its declaration in the
 * header.
 */
#include "cli/commands/commands.h"

namespace zan::cli {

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      CheckCommand(),
      ListCommand(),
      OpticsCommand(),
      ExportCommand(),
      SaveCommand(),
      ImportCommand(),
      MatchCommand(),
      PlotCommand(),
      RdtCommand(),
      ChromaCommand(),
      TrackCommand(),
      AdtsCommand(),
      LgbCommand(),
      GeometryCommand(),
      CurrentsCommand(),
      OrbitCommand(),
      CouplingCommand(),
      OffmomentumCommand(),
      DaCommand(),
      TouschekCommand(),
      EnsembleCommand(),
      MogaCommand(),
  };
  return commands;
}

}  // namespace zan::cli
