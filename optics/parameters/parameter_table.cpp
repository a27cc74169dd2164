/*
 * Builds the rows of the parameter display as text, and the lattice part of them also as plain
 * numbers. A static list of row descriptions, each with a function that picks one value and
 * converts it to the shown unit, drives both, so a row added there appears in both results.
 * ParameterTable puts a status row and a momentum or period row before that list and a block for
 * the chosen location after it, and fills every row with one cell per table column.
 */
#include "optics/parameters/parameter_table.h"

#include <algorithm>
#include <functional>

#include "core/text/format.h"

namespace zan {

namespace {

using Class = ParameterRowClass;

// A row of lattice parameters: the value of a run's summary (or of the lattice) in the unit
// the row shows.
struct SummaryRowSpec {
  const char* label;
  const char* unit;
  // Must return the value already converted to `unit`, because the callers do not scale it: an
  // emitX of 5e-9 m rad comes back as 5 for "[nm rd]".
  double (*value)(const LatticeSummary&, const GlobType&);
  // Passed on to FormatFixed in this order; ParameterValues ignores them.
  int precision, decimals;
  Class rowClass;
};

// The rows after "Periods" (or "dp/p"), in table order.
constexpr SummaryRowSpec kSummaryRows[] = {
    {"Length", "[m]", [](const LatticeSummary& s, const GlobType&) { return s.length; }, 9, 3, Class::kOther},
    {"Angle", "[deg]", [](const LatticeSummary& s, const GlobType&) { return s.angle; }, 9, 3, Class::kOther},
    {"AbsAngle", "[deg]", [](const LatticeSummary& s, const GlobType&) { return s.absAngle; }, 9, 3,
     Class::kOther},
    {"TuneX", "", [](const LatticeSummary& s, const GlobType&) { return static_cast<double>(s.tuneX); }, 9, 5,
     Class::kHorizontal},
    {"TuneY", "", [](const LatticeSummary& s, const GlobType&) { return static_cast<double>(s.tuneY); }, 9, 5,
     Class::kVertical},
    {"ChromX", "", [](const LatticeSummary& s, const GlobType&) { return s.chromX; }, 9, 3, Class::kHorizontal},
    {"ChromY", "", [](const LatticeSummary& s, const GlobType&) { return s.chromY; }, 9, 3, Class::kVertical},
    {"Alpha", "[xE-3]", [](const LatticeSummary& s, const GlobType&) { return 1000.0 * s.alphaC; }, 9, 3,
     Class::kOther},
    {"Jx", "", [](const LatticeSummary& s, const GlobType&) { return s.jx; }, 9, 5, Class::kHorizontal},
    {"Energy", "[GeV]", [](const LatticeSummary&, const GlobType& g) { return g.energy; }, 9, 3, Class::kOther},
    {"EmitXo", "[nm rd]", [](const LatticeSummary& s, const GlobType&) { return 1e9 * s.emitX; }, 9, 3,
     Class::kHorizontal},
    {"dE/turn", "[keV]", [](const LatticeSummary& s, const GlobType&) { return s.energyLoss; }, 9, 1,
     Class::kOther},
    {"Espread", "[xE-3]", [](const LatticeSummary& s, const GlobType&) { return 1000.0 * s.energySpread; }, 9, 3,
     Class::kOther},
    {"TauX", "[ms]", [](const LatticeSummary& s, const GlobType&) { return 1000.0 * s.tauX; }, 9, 3,
     Class::kHorizontal},
    {"TauY", "[ms]", [](const LatticeSummary& s, const GlobType&) { return 1000.0 * s.tauY; }, 9, 3,
     Class::kVertical},
    {"TauE", "[ms]", [](const LatticeSummary& s, const GlobType&) { return 1000.0 * s.tauE; }, 9, 3,
     Class::kOther},
    {"EmitYo", "[pm rd]", [](const LatticeSummary& s, const GlobType&) { return 1e12 * s.emitY; }, 9, 3,
     Class::kVertical},
};

// Describes a row at the chosen location. Its value comes from a single OpticsRow, so the function
// needs neither the summary nor the lattice globals.
struct LocationRowSpec {
  const char* label;
  const char* unit;
  std::function<double(const OpticsRow&)> value;
  int precision, decimals;
  Class rowClass;
};

// Works out H from the horizontal Twiss values and dispersion of the row, with gamma formed as (1
// + alpha^2) / beta. For beta = 10, alpha = 0, d = 0.1 and dp = 0 it gives 0.01 / 10 = 0.001.
double CurlyHOfRow(const OpticsRow& r) {
  const double beta = r[kRowBetaX], alpha = r[kRowAlphaX];
  const double d = r[kRowEtaX], dp = r[kRowEtaXP];
  if (beta == 0.0) return 0.0;  // a column that was never computed
  return (1.0 + alpha * alpha) / beta * d * d + 2.0 * alpha * d * dp + beta * dp * dp;
}

}  // namespace

std::vector<ParameterRow> ParameterTable(const OpticsTable& table, const OpticsRunOptions& options,
                                         const LatticeModel& model, int location) {
  // A count of 0 still yields one column, and the upper bound keeps the column index below
  // kOpticsColumns.
  const int columns = std::clamp(table.columnCount, 1, kOpticsColumns);
  std::vector<ParameterRow> rows;
  // Calls `cell` for every column before it returns, so the lambdas passed in may capture locals
  // and loop variables by reference.
  auto addRow = [&](const char* label, const char* unit, Class rowClass, bool atLocation,
                    const std::function<std::string(int)>& cell) {
    ParameterRow row{label, unit, {}, rowClass, atLocation};
    for (int c = 0; c < columns; ++c) row.cells.push_back(cell(c));
    rows.push_back(std::move(row));
  };
  auto summary = [&](int c) -> const LatticeSummary& {
    return table.summaries[static_cast<size_t>(c)];
  };

  if (options.periodicMode || options.symmetricMode) {
    // With both modes set the label is "Periodic"; with neither there is no status row at all.
    addRow(options.periodicMode ? "Periodic" : "Symmetric", "", Class::kStatus, false,
           [&](int c) { return std::string(summary(c).solved ? "  ok  " : "FAILED"); });
  }
  if (options.momentumMode) {
    addRow("dp/p", "[%]", Class::kOther, false,
           [&](int c) { return FormatFixed(summary(c).dp, 5, 2); });
  } else {
    // The count belongs to the lattice, not to a run, so the cell ignores its column index.
    addRow("Periods", "", Class::kOther, false,
           [&](int) { return std::to_string(model.glob.periods); });
  }

  for (const SummaryRowSpec& spec : kSummaryRows) {
    addRow(spec.label, spec.unit, spec.rowClass, false, [&](int c) {
      return FormatFixed(spec.value(summary(c), model.glob), spec.precision, spec.decimals);
    });
  }

  // The optics at the selected location.
  const int n = model.LatticeCount();
  // Positions out of range read the nearest row: with n = 20, location -3 reads row 0 and 25 reads
  // row 20.
  const int row = std::clamp(location, 0, n);
  std::string place = "END";
  if (location <= 0) {
    place = "START";
  } else if (location < n) {
    // Reached for 1 to n - 1, where the location indexes the lattice directly; position n keeps
    // the text "END" instead of its element name.
    place = model.lattice[static_cast<size_t>(location)].name;
  }
  addRow("Location", "", Class::kOther, true, [&](int) { return place; });
  // A column too short for the wanted row, for example an empty one, yields a default row instead
  // of a read past its end.
  auto rowOf = [&](int c) -> OpticsRow {
    const auto& column = table.columns[static_cast<size_t>(c)];
    return static_cast<size_t>(row) < column.size() ? column[static_cast<size_t>(row)] : OpticsRow{};
  };
  // The orbit rows are scaled by 1000 to mm and mrad, so a stored 0.0012 shows as 1.2; apart from
  // "curly H", the other rows show the stored value.
  const LocationRowSpec locationRows[] = {
      {"Position", "m", [](const OpticsRow& r) { return r[kRowS]; }, 9, 3, Class::kOther},
      {"BetaX", "m", [](const OpticsRow& r) { return r[kRowBetaX]; }, 9, 3, Class::kHorizontal},
      {"AlphaX", "", [](const OpticsRow& r) { return r[kRowAlphaX]; }, 9, 4, Class::kHorizontal},
      {"BetaY", "m", [](const OpticsRow& r) { return r[kRowBetaY]; }, 9, 3, Class::kVertical},
      {"AlphaY", "", [](const OpticsRow& r) { return r[kRowAlphaY]; }, 9, 4, Class::kVertical},
      {"Disp.", "m", [](const OpticsRow& r) { return r[kRowEtaX]; }, 9, 4, Class::kOther},
      {"dD/ds", "rad", [](const OpticsRow& r) { return r[kRowEtaXP]; }, 9, 4, Class::kOther},
      {"PhiX/2pi", "", [](const OpticsRow& r) { return r[kRowPhaseX]; }, 9, 4,
       Class::kHorizontal},
      {"PhiY/2pi", "", [](const OpticsRow& r) { return r[kRowPhaseY]; }, 9, 4, Class::kVertical},
      {"curly H", "m", CurlyHOfRow, 9, 6, Class::kOther},
      {"Orbit X", "mm", [](const OpticsRow& r) { return 1000.0 * r[kRowOrbitX]; }, 9, 4,
       Class::kHorizontal},
      {"Orbit X'", "mrad", [](const OpticsRow& r) { return 1000.0 * r[kRowOrbitXP]; }, 9, 4,
       Class::kHorizontal},
  };
  for (const LocationRowSpec& spec : locationRows) {
    addRow(spec.label, spec.unit, spec.rowClass, true,
           [&](int c) { return FormatFixed(spec.value(rowOf(c)), spec.precision, spec.decimals); });
  }
  return rows;
}

// Takes the numbers from the same functions as the table, but without rounding them to text.
// Labels and units point to string literals, so they stay valid after the summary and the model
// are gone.
std::vector<ParameterValue> ParameterValues(const LatticeSummary& summary, const LatticeModel& model) {
  std::vector<ParameterValue> values{{"Periods", "", static_cast<double>(model.glob.periods)},
                                     {"dp/p", "[%]", summary.dp}};
  for (const SummaryRowSpec& spec : kSummaryRows) {
    values.push_back({spec.label, spec.unit, spec.value(summary, model.glob)});
  }
  return values;
}

}  // namespace zan
