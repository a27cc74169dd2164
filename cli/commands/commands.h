// The table of zan subcommands; each lives in its own cli/command_*.cpp file.
#pragma once

#include <vector>

#include "cli/jobs/shared_options.h"
#include "cli/zan_cli.h"

namespace zan::cli {

const std::vector<Command>& AllCommands();

// Lattice files and optics: check, list, optics, export, save, import.
Command CheckCommand();
Command ListCommand();
Command OpticsCommand();
Command ExportCommand();
Command SaveCommand();
Command ImportCommand();

// Optics matching: match.
Command MatchCommand();

// Pictures: plot.
Command PlotCommand();

// Nonlinear optics: rdt, chroma.
Command RdtCommand();
Command ChromaCommand();
// Multi-objective optimisation of the nonlinear lattice: moga.
Command MogaCommand();

// Tracking: track, adts.
Command TrackCommand();
Command AdtsCommand();

// Dynamic aperture: da.
Command DaCommand();

// Special studies: lgb, geometry, currents, orbit, coupling.
Command LgbCommand();
Command GeometryCommand();
Command CurrentsCommand();
Command OrbitCommand();
Command CouplingCommand();

// Off-momentum optics: offmomentum.
Command OffmomentumCommand();

// Touschek lifetime and momentum acceptance: touschek.
Command TouschekCommand();
// Error ensembles: ensemble.
Command EnsembleCommand();

}  // namespace zan::cli
