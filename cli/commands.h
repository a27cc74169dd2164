// The table of zan subcommands; each lives in its own cli/command_*.cpp file.
#pragma once

#include <vector>

#include "cli/zan_cli.h"

namespace zan::cli {

const std::vector<Command>& AllCommands();

}  // namespace zan::cli
