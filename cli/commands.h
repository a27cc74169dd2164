// The table of zan subcommands; each lives in its own cli/command_*.cpp file.
#pragma once

#include <vector>

#include "cli/zan_cli.h"

namespace zan::cli {

const std::vector<Command>& AllCommands();

Command PlotCommand();  // command_plot.cpp

}  // namespace zan::cli
