/*
 * Walks the optics state through the lattice and stores one table row per element boundary, row j
 * being the exit of element j. From a start position inside the lattice, a backward pass fills the
 * rows down to 0 and a forward pass fills the rest, both sharing the accumulators of one state.
 * The backward pass must run first, because its totals of length and phase are the offsets from
 * which the forward pass continues. The values reached at the two ends are written back into the
 * model.
 */
#include "optics/solution/propagation.h"

#include <algorithm>

#include "optics/maps/apply_element.h"

namespace zan {

namespace {

// Start values of a pass in the lattice frame.
struct StartValues {
  TwissValues twiss;
  OrbitValues orbit;
};

StartValues StartValuesAt(const LatticeModel& model, int p) {
  const OpticalFunctions& io = model.glob.initialOptics;
  if (p <= 0) return {io.initial, io.orbitInitial};
  if (p >= model.LatticeCount()) return {io.final, io.orbitFinal};
  const LatticeEntry& entry = model.lattice[static_cast<size_t>(p)];
  const bool valid =
      entry.element >= 0 && entry.element < static_cast<int>(model.latticeElements.size());
  if (!valid || model.latticeElements[static_cast<size_t>(entry.element)].kind != kOpticsMarker) {
    return {io.initial, io.orbitInitial};  // not a marker: nothing stored here
  }
  const MarkerOptics& m = model.latticeElements[static_cast<size_t>(entry.element)].markerOptics;
  // With orientation -1 the marker is passed from its other side: beta, dispersion and position
  // stay, while a stored alpha of 1.5 becomes -1.5.
  const double o = entry.orientation;
  StartValues v;
  v.twiss = {m.betax, o * m.alphax, m.betay, o * m.alphay, m.etax, o * m.etaxp, m.etay, o * m.etayp};
  v.orbit = {m.orbitx, o * m.orbitxp, m.orbity, o * m.orbityp};
  return v;
}

// Entry and exit quantities start out equal, so ReadState returns the start values unchanged if no
// element is applied. Length, phases and the other accumulators are not touched.
void LoadState(OpticsState& st, const TwissValues& t, const OrbitValues& o, double dpp) {
  st.startTwiss = MakeTwissMatrix(t.betax, t.alphax, t.betay, t.alphay);
  st.twiss = st.exitTwiss = st.startTwiss;
  st.startDispersion = Vector5{{t.etax, t.etaxp, t.etay, t.etayp, 1.0}};
  st.dispersion = st.exitDispersion = st.startDispersion;
  st.orbitIn = Vector5{{o.x, o.xp, o.y, o.yp, dpp}};
  st.orbitOut = st.orbitIn;
  st.elementMatrix = st.accumulatedMatrix = st.coupledTransferMatrix = Matrix5::Identity();
}

// The lattice's values at the end of a pass: Twiss and dispersion after the last element and
// the orbit there, with the signs of a backward pass undone when `sign` is -1.
void ReadState(const OpticsState& st, double sign, TwissValues& t, OrbitValues& o) {
  // Reversing the direction of travel changes the sign of everything differentiated along s, but
  // not of beta, dispersion or position.
  t.betax = BetaX(st.exitTwiss);
  t.alphax = sign * AlphaX(st.exitTwiss);
  t.betay = BetaY(st.exitTwiss);
  t.alphay = sign * AlphaY(st.exitTwiss);
  t.etax = st.exitDispersion[0];
  t.etaxp = sign * st.exitDispersion[1];
  t.etay = st.exitDispersion[2];
  t.etayp = sign * st.exitDispersion[3];
  o.x = st.orbitOut[0];
  o.xp = sign * st.orbitOut[1];
  o.y = st.orbitOut[2];
  o.yp = sign * st.orbitOut[3];
}

}  // namespace

void ResetOpticsState(OpticsState& st, const GlobType& glob) {
  const OpticalFunctions& io = glob.initialOptics;
  LoadState(st, io.initial, io.orbitInitial, io.dpp);
  st.s = 0.0;
  st.angleSum = st.absAngleSum = 0.0;
  st.pathLength = 0.0;
  st.phaseX = st.phaseY = 0.0L;
  st.chromX = st.chromY = 0.0;
  st.photonBeamTable.clear();
}

void SetStartConditions(OpticsState& st, const LatticeModel& model, int p, int direction) {
  StartValues v = StartValuesAt(model, p);
  if (direction < 0) {
    TwissValues& t = v.twiss;
    t.alphax = -t.alphax;
    t.alphay = -t.alphay;
    t.etaxp = -t.etaxp;
    t.etayp = -t.etayp;
    v.orbit.xp = -v.orbit.xp;
    v.orbit.yp = -v.orbit.yp;
  }
  // The orbit's momentum component comes from the model's dpp, not from the dpp argument of the
  // passes, so a caller has to keep the two equal.
  LoadState(st, v.twiss, v.orbit, model.glob.initialOptics.dpp);
  st.phaseX = st.phaseY = 0.0L;
}

void PropagateBackward(OpticsState& st, const LatticeModel& model, std::vector<OpticsRow>& rows,
                       int p, int flags, double dpp, BackwardConversion conversion) {
  SetStartConditions(st, model, p, -1);
  rows[static_cast<size_t>(p)] = MakeOpticsRow(st);
  for (int j = p; j >= 1; --j) {
    // Reversed traversal: the element's exit edge comes first.
    ApplyElementOriented(st, model, j, -model.lattice[static_cast<size_t>(j)].orientation, flags,
                         dpp);
    // Crossing element j backwards ends at its entry, which is the exit of element j - 1.
    rows[static_cast<size_t>(j - 1)] = MakeOpticsRow(st);
  }
  const bool optics = conversion == BackwardConversion::kOptics;
  // Lengths and phases were counted from p, so each is subtracted from the total, known only after
  // the loop above. With 10 m between start and p, row p changes from 0 to 10 and row 0 from 10 to
  // 0.
  for (int j = 0; j <= p; ++j) {
    OpticsRow& r = rows[static_cast<size_t>(j)];
    r[kRowOrbitXP] = -r[kRowOrbitXP];
    r[kRowOrbitYP] = -r[kRowOrbitYP];
    r[kRowS] = st.s - r[kRowS];
    r[kRowPathLength] = st.pathLength - r[kRowPathLength];
    if (optics) {
      r[kRowAlphaX] = -r[kRowAlphaX];
      r[kRowAlphaY] = -r[kRowAlphaY];
      r[kRowEtaXP] = -r[kRowEtaXP];
      r[kRowEtaYP] = -r[kRowEtaYP];
      r[kRowPhaseX] = static_cast<double>(st.phaseX) - r[kRowPhaseX];
      r[kRowPhaseY] = static_cast<double>(st.phaseY) - r[kRowPhaseY];
    }
  }
}

void PropagateForward(OpticsState& st, const LatticeModel& model, std::vector<OpticsRow>& rows,
                      int p, int flags, double dpp) {
  // SetStartConditions zeroes the phases, so they are saved around it; s and the path length
  // survive it by themselves. Row p is written a second time here, now from the forward state.
  const long double phaseX = st.phaseX, phaseY = st.phaseY;
  SetStartConditions(st, model, p, 1);
  st.phaseX = phaseX;  // continue from the phases of the backward pass
  st.phaseY = phaseY;
  rows[static_cast<size_t>(p)] = MakeOpticsRow(st);
  for (int j = p + 1; j <= model.LatticeCount(); ++j) {
    ApplyElement(st, model, j, flags, dpp);
    rows[static_cast<size_t>(j)] = MakeOpticsRow(st);
  }
}

void PropagateAndTabulate(OpticsState& st, OpticsTable& table, LatticeModel& model, int column,
                          int p, int flags, double dpp, bool solved) {
  const int n = model.LatticeCount();
  p = std::clamp(p, 0, n);
  // The shift has to come before the rows are overwritten, or the previous run would be lost from
  // the history.
  ShiftHistory(table);
  std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(column)];
  rows.resize(static_cast<size_t>(n) + 1);
  // Cleared once for both passes and not between them, so chromaticities and radiation integrals
  // add up over the whole lattice.
  st.s = 0.0;
  st.pathLength = 0.0;
  st.angleSum = st.absAngleSum = 0.0;
  st.lostOrbit = false;
  st.phaseX = st.phaseY = 0.0L;
  st.chromX = st.chromY = 0.0;
  st.rad = RadiationIntegralSums{};

  OpticalFunctions& io = model.glob.initialOptics;
  if (p > 0) {
    PropagateBackward(st, model, rows, p, flags, dpp, BackwardConversion::kOptics);
    // Must precede the forward pass, which reloads the state. The values a pass started from are
    // not rewritten: p = 0 leaves the initial values alone, p = N the final ones.
    ReadState(st, -1.0, io.initial, io.orbitInitial);
  }
  if (p < n || n == 0) {  // an empty lattice still gets its row 0
    PropagateForward(st, model, rows, p, flags, dpp);
    ReadState(st, 1.0, io.final, io.orbitFinal);
  }
  LatticeSummary summary = ComputeLatticeSummary(st, model.glob.energy, model.glob.periods);
  summary.solved = solved;
  // Stored in percent: dpp = 0.01 gives 1.
  summary.dp = 100.0 * dpp;
  table.summaries[static_cast<size_t>(column)] = summary;
  table.computed = true;
}

}  // namespace zan
