// The gnuplot input of the optics: a magnet-symbol strip ("_mcod.out"), the sampled beta
// functions and dispersion ("_beta.out"), and the command file that plots both ("_beta.gp").
// The command file names the data files without directory: gnuplot runs in their directory.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/text_output.h"
#include "optics/output/fine_sampling.h"
#include "optics/output/optics_table.h"

namespace zan {

// One line per position with its start and end (column 0 of the table) and a symbol code:
// +-1 quadrupole, +-0.5 bend, +-1.5 sextupole, +-0.75 combined magnet, +-2 multipole, by the
// sign of the strength; 0 for a zero strength and every other kind.
std::string MagnetCodeText(const OpticsTable& table, const LatticeModel& model);
void WriteMagnetCodeText(TextOutput& out, const OpticsTable& table, const LatticeModel& model);

// The symbol code of an element (see MagnetCodeText).
double MagnetSymbolCode(const Element& element);

// What the plot ranges of the command file are made of: over the points after the first, the
// largest beta (either plane) and the largest and smallest Dx, each starting from 0; the s of
// the first and of the last point (the plot range when there are no points).
struct CurveExtent {
  double betaMax = 0.0;
  double etaMax = 0.0;
  double etaMin = 0.0;
  double sFirst = 0.0;
  double sLast = 0.0;
};
CurveExtent ExtentOf(const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling);

// The gnuplot commands that plot "NAME_beta.out" and the symbol strip of "NAME_mcod.out" into
// "NAME_beta.eps" (NAME = `latticeName`, the lattice file's name without directory and
// extension). The beta axis reaches 1.1 times the largest beta, the dispersion axis 1.1 times
// the largest Dx and down to the smallest or a fifth of the top, whichever is lower; the
// symbols are half as high as that bottom is deep. An axis without any range (no dispersion,
// no points) is drawn as for a largest value of 1.
std::string BetaGnuplotScript(const std::string& latticeName, const CurveExtent& extent);

}  // namespace zan
