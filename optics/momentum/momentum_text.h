// The text file of the momentum scan: the values of a plot mode's quantities per point and the
// table of fit coefficients.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "optics/momentum/momentum_targets.h"

namespace zan {

// Units of the fit table: display units with dp/p in %, or SI with dp/p as a fraction.
enum class MomentumTableUnits { kLikePlot = 0, kSi = 1 };

// " like plot [%,mm,..]" or " S.I.[m,rad,eV]".
std::string_view MomentumUnitsLabel(MomentumTableUnits units);

// The fit table of a plot mode: a header row (blank, the first quantity's name, then the second
// quantity's name or "Target" when the first is in the optimisation set) and rows "A0" ...
// "A<order>"; coefficients in exponent form with 4 significant digits. The first quantity is
// fitted minus `reference` (per point; empty for none), as the plot shows it.
std::vector<std::vector<std::string>> MomentumFitTable(const MomentumScan& scan,
                                                       const MomentumTargets& targets, int mode,
                                                       int order, MomentumTableUnits units,
                                                       const std::vector<double>& reference = {});

// The whole text: header, one line per point (blanks for an invalid point), the fit table.
std::string MomentumText(const MomentumScan& scan, const MomentumTargets& targets, int mode,
                         int order, MomentumTableUnits units, const std::vector<double>& reference = {});

// A number typed into the table's "Target" column at coefficient k, as A_k of quantity q in
// display units with dp/p in %: in S.I. units the cell holds 100^k A_k / factor.
double TargetFromTableCell(double cell, int q, int k, MomentumTableUnits units);

// dir / (lattice file name up to its first ".") + "_momentum_" + mode + extension.
std::filesystem::path MomentumFileName(const std::filesystem::path& dir,
                                       const std::filesystem::path& latticeFile, int mode,
                                       const std::string& extension);

}  // namespace zan
