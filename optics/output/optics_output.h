// The optics output files of the optics window's "->txt" and "->GP" buttons (and of
// "zan optics"): text tables of the lattice parameters, the optics and the magnets, and the
// data and command files for a gnuplot picture of the beta functions and dispersion.
//
// Files are named from a base: the output directory followed by the lattice file's name
// without directory and without everything from its first "." on (ring.low.zan gives "ring").
// Existing files are replaced, each by a complete new one.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "optics/output/fine_sampling.h"
#include "optics/output/optics_table.h"

namespace zan {

struct OpticsOutputOptions {
  std::string directory;         // where the files go; empty: the lattice's working directory
  FineSamplingOptions sampling;  // plot range and resolution of the sampled curves
  bool nonlinearKicks = false;   // sextupole kicks in the sampled curves, as in the optics run
};

struct OpticsOutputResult {
  bool ok = false;                   // every file was written
  std::string message;               // what to tell the user when ok
  std::vector<std::string> written;  // paths of the files written, in order
};

// The base of the file names: the directory as text ending in a separator (the model's
// working directory when `directory` is empty) and the lattice name.
std::string OpticsOutputBase(const LatticeModel& model, const std::string& directory);

// "->txt": writes BASE_data.txt, BASE_data.html, BASE_beta.txt and BASE_mag.txt from column 0
// of the table, the current summary (the last computed column's) and the curves sampled over
// the options' plot range. A file that cannot be written is logged as "could not write " +
// path; when BASE_data.txt fails nothing else is written.
// The message: "Lattice parameters, betas and magnet data written to BASE_data/_beta/_mag.txt".
OpticsOutputResult WriteOpticsText(const OpticsTable& table, const LatticeModel& model,
                                   const OpticsOutputOptions& options, MessageLog& log);

// "->GP": writes BASE_mcod.out, BASE_beta.out and BASE_beta.gp (gnuplot is to run in the
// output directory and writes NAME_beta.eps there). A file that cannot be written is logged as
// "could not write " + path. The message: "Data exported for GNUplot postprocessing (.gp, .out)".
OpticsOutputResult WriteGnuplotFiles(const OpticsTable& table, const LatticeModel& model,
                                     const OpticsOutputOptions& options, MessageLog& log);

// Both sets, as "zan optics" writes them, from one sampling of the curves: the "->txt" set's
// result first, then the "->GP" set's.
std::array<OpticsOutputResult, 2> WriteOpticsFiles(const OpticsTable& table, const LatticeModel& model,
                                                   const OpticsOutputOptions& options, MessageLog& log);

}  // namespace zan
