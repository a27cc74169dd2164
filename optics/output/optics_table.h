// The optics along the lattice: one row of 18 values after every lattice position, in up to
// three columns (the three momenta of the momentum mode, or the current run and the two
// before it), each column with the lattice summary of its run.
#pragma once

#include <array>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/parameters/lattice_summary.h"
#include "optics/solution/optics_state.h"

namespace zan {

// Indices of the values of an OpticsRow.
enum OpticsRowIndex : int {
  kRowS = 0,          // position along the lattice [m]
  kRowBetaX = 1,
  kRowBetaY = 2,
  kRowAlphaX = 3,
  kRowAlphaY = 4,
  kRowEtaX = 5,       // [m]
  kRowEtaXP = 6,
  kRowEtaY = 7,
  kRowEtaYP = 8,
  kRowPhaseX = 9,     // from the lattice start [2 pi]
  kRowPhaseY = 10,
  kRowPathLength = 11,  // path-length difference of the orbit from the lattice start [m]
  kRowOrbitX = 12,    // [m]
  kRowOrbitXP = 13,   // [rad]
  kRowOrbitY = 14,
  kRowOrbitYP = 15,
  kRowDpp = 16,
  kRowOrbitXOverDpp = 17,  // x; in off-momentum columns x / dpp (the dispersion the orbit sees)
};
inline constexpr int kOpticsRowSize = 18;
inline constexpr int kOpticsColumns = 3;

struct OpticsRow {
  std::array<double, kOpticsRowSize> v{};
  double& operator[](int i) { return v[static_cast<size_t>(i)]; }
  double operator[](int i) const { return v[static_cast<size_t>(i)]; }
};

struct OpticsTable {
  // Row j of a column holds the values after lattice position j; row 0 the lattice start.
  std::array<std::vector<OpticsRow>, kOpticsColumns> columns;
  std::array<LatticeSummary, kOpticsColumns> summaries;
  int historyCount = 0;  // valid columns of the normal mode, 1..3
  int columnCount = 1;   // 3 in momentum mode
  bool computed = false;
};

// Makes column 0 LatticeCount() + 1 empty rows and empties the other two, which a run sizes
// when it fills them (a row missing there reads as an empty one); keeps the counts.
void AllocateOpticsTable(OpticsTable& table, const LatticeModel& model);

// Moves the previous runs one column on (with history count h >= 2: column j := column j-1
// for j = h-1 down to 1, summaries alike) so that column 0 can take the new run.
void ShiftHistory(OpticsTable& table);

// The row of the state's exit values: s, Twiss and dispersion after the element, phases,
// path length, orbit out and its x.
OpticsRow MakeOpticsRow(const OpticsState& st);

// Stores the state's row as row `row` of column `column` (growing the column when needed).
void StoreOpticsRow(const OpticsState& st, OpticsTable& table, int column, int row);

}  // namespace zan
