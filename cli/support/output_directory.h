// The directory of a command's --out option.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/jobs/args.h"

namespace zan::cli {

// The directory named by --out, made (with its parents) when it does not exist; an empty text
// without --out. Nothing, after "zan COMMAND: cannot make the output directory DIR" on `err`,
// when it cannot be made.
std::optional<std::string> OutputDirectory(const ParsedArgs& args, const std::string& command,
                                           std::ostream& err);

}  // namespace zan::cli
