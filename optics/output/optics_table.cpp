#include "optics/output/optics_table.h"

#include <utility>

namespace zan {

void AllocateOpticsTable(OpticsTable& table, const LatticeModel& model) {
  const size_t rows = static_cast<size_t>(model.LatticeCount()) + 1;
  table.columns[0].assign(rows, OpticsRow{});
  // Not sized ahead: a large lattice's columns are megabytes that a normal run never fills.
  for (size_t c = 1; c < table.columns.size(); ++c) table.columns[c].clear();
}

void ShiftHistory(OpticsTable& table) {
  // Column 0 is overwritten completely by the new run, so the oldest column can be recycled.
  for (int j = table.historyCount - 1; j >= 1; --j) {
    std::swap(table.columns[static_cast<size_t>(j)], table.columns[static_cast<size_t>(j - 1)]);
    table.summaries[static_cast<size_t>(j)] = table.summaries[static_cast<size_t>(j - 1)];
  }
}

OpticsRow MakeOpticsRow(const OpticsState& st) {
  OpticsRow r;
  r[kRowS] = st.s;
  r[kRowBetaX] = BetaX(st.exitTwiss);
  r[kRowBetaY] = BetaY(st.exitTwiss);
  r[kRowAlphaX] = AlphaX(st.exitTwiss);
  r[kRowAlphaY] = AlphaY(st.exitTwiss);
  r[kRowEtaX] = st.exitDispersion[0];
  r[kRowEtaXP] = st.exitDispersion[1];
  r[kRowEtaY] = st.exitDispersion[2];
  r[kRowEtaYP] = st.exitDispersion[3];
  r[kRowPhaseX] = static_cast<double>(st.phaseX);
  r[kRowPhaseY] = static_cast<double>(st.phaseY);
  r[kRowPathLength] = st.pathLength;
  for (int i = 0; i < 5; ++i) r[kRowOrbitX + i] = st.orbitOut[i];
  r[kRowOrbitXOverDpp] = st.orbitOut[0];
  return r;
}

void StoreOpticsRow(const OpticsState& st, OpticsTable& table, int column, int row) {
  std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(column)];
  if (rows.size() <= static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row) + 1);
  rows[static_cast<size_t>(row)] = MakeOpticsRow(st);
}

}  // namespace zan
