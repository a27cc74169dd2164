/*
 * Copies rows of the run's first column into the marker elements at the given positions, first
 * into the working element and from there into the definitions sharing its name. Positions are
 * handled in order, so when two refer to the same element the later one wins.
 */
#include "optics/view/marker_overwrite.h"

namespace zan {

namespace {

// The old record comes in by value, and fields not assigned here pass through unchanged.
MarkerOptics MarkerFromRow(MarkerOptics m, const OpticsRow& row, double orientation, double dpp) {
  m.betax = row[kRowBetaX];
  m.alphax = orientation * row[kRowAlphaX];
  m.betay = row[kRowBetaY];
  m.alphay = orientation * row[kRowAlphaY];
  m.etax = row[kRowEtaX];
  m.etaxp = orientation * row[kRowEtaXP];
  m.orbitx = row[kRowOrbitX];
  m.orbitxp = orientation * row[kRowOrbitXP];
  m.orbity = row[kRowOrbitY];
  m.orbityp = orientation * row[kRowOrbitYP];
  m.dpp = dpp;
  return m;
}

}  // namespace

void OverwriteMarkers(LatticeModel& model, const OpticsTable& table, std::span<const int> positions) {
  const std::vector<OpticsRow>& rows = table.columns[0];
  // The summary holds the deviation in percent, the marker a fraction: 2 becomes 0.02.
  const double dpp = 0.01 * table.summaries[0].dp;
  for (const int p : positions) {
    // Lattice positions start at 1, since row 0 is the start of the lattice.
    if (p < 1 || p > model.LatticeCount() || p >= static_cast<int>(rows.size())) continue;
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(p)];
    if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) continue;
    Element& working = model.latticeElements[static_cast<size_t>(entry.element)];
    if (working.kind != kOpticsMarker) continue;
    working.markerOptics = MarkerFromRow(working.markerOptics, rows[static_cast<size_t>(p)],
                                         entry.orientation < 0 ? -1.0 : 1.0, dpp);
    for (Element& definition : model.definedElements) {
      if (definition.name == working.name && definition.kind == kOpticsMarker) {
        definition.markerOptics = working.markerOptics;
      }
    }
  }
}

}  // namespace zan
