// The texts of the optics tables: the lattice parameters as plain text ("_data.txt") and as an
// HTML table ("_data.html"), the optics at every position with the sampled curves
// ("_beta.txt") and the list of magnets ("_mag.txt"). Lines end in "\n".
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/text_output.h"
#include "optics/output/fine_sampling.h"
#include "optics/parameters/lattice_summary.h"
#include "optics/output/optics_table.h"

namespace zan {

// The lattice parameters of `summary`: tunes, chromaticities, momentum compaction, damping,
// energy loss, emittances, energy spread and the radiation integrals.
std::string LatticeParameterText(const LatticeSummary& summary, const LatticeModel& model);

// The same parameters as an HTML table headed "Lattice:Segment = NAME:SEGMENT", with
// `latticeName` the lattice file's name without directory and extension.
std::string LatticeParameterHtml(const LatticeSummary& summary, const LatticeModel& model,
                                 const std::string& latticeName);

// The element list of the whole lattice (start, end, kind code, name), the optics of column 0
// at every position, and the sampled curves (s, beta-x, beta-y, Dx) of the plot range.
std::string BetaText(const OpticsTable& table, const LatticeModel& model,
                     const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling);
void WriteBetaText(TextOutput& out, const OpticsTable& table, const LatticeModel& model,
                   const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling);

// The energy, then one line per quadrupole, bend, sextupole, combined magnet and multipole
// with its position and strengths, and an end line with the total length.
std::string MagnetText(const LatticeModel& model);
void WriteMagnetText(TextOutput& out, const LatticeModel& model);

}  // namespace zan
