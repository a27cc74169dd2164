// Pieces shared by the optics output files: right-aligned number fields, the summary and the
// table rows the files read, and the element at a lattice position.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/text_output.h"
#include "optics/output/fine_sampling.h"
#include "optics/output/optics_table.h"

namespace zan {

// The number with `decimals` decimals, right-aligned in a field of `width` characters (wider
// when it needs more), "." as decimal point: the "w:d" fields of ZAN's text tables.
std::string FieldFixed(double x, int width, int decimals);

// An integer right-aligned in a field of `width` characters (wider when it needs more).
std::string FieldInteger(long long n, int width);

// The same fields appended to `out`, for the writers of large files.
void AppendFieldFixed(std::string& out, double x, int width, int decimals);
void AppendFieldInteger(std::string& out, long long n, int width);

// The summary of the most recently computed column: column 0 in normal mode, the +dp/p
// column (the last one) in momentum mode.
const LatticeSummary& CurrentSummary(const OpticsTable& table);

// Row `row` of column 0; a zero row when the column holds fewer rows (optics not computed).
OpticsRow ColumnZeroRow(const OpticsTable& table, int row);

// The working copy of the element at lattice position j, or null when the position does not
// refer to one.
const Element* ElementAt(const LatticeModel& model, int j);

// The sampled curves as "_beta.txt" and "_beta.out" hold them: s, beta-x, beta-y and Dx of
// every point, each 12:6, one point a line.
std::string SampledCurveText(const std::vector<SamplePoint>& points);
void WriteSampledCurves(TextOutput& out, const std::vector<SamplePoint>& points);

}  // namespace zan
