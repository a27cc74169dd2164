// zan plot --tune-diagram: the tune diagram around the lattice's working point as a picture,
// drawn by the same code as the tune-diagram window.
#pragma once

#include <string>

#include "cli/jobs/args.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/picture_file.h"
#include "cli/zan_cli.h"

namespace zan::cli {

// Default picture size of the tune diagram: the square view with its axes and legend.
inline constexpr int kTuneDiagramWidth = 640;
inline constexpr int kTuneDiagramHeight = 580;

// The options of the tune diagram beside those of the optics plot.
std::vector<OptionSpec> TuneDiagramOptions();

// Runs the optics of the job, and writes the diagram of order --order (default 3) around the
// ring tunes into `output`. Returns the exit code; messages on io.err.
int WriteTuneDiagramPicture(const ParsedArgs& args, const OpticsJob& job, const std::string& output,
                            PictureFormat format, int width, int height, Streams io);

}  // namespace zan::cli
