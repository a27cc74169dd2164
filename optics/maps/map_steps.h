// The steps every element map is built from: the orbit and coupled-matrix pass through the
// element matrix E, the accumulation M := E M, and the propagation of Twiss, dispersion and
// phase from the start of the pass to the element exit. Shared by the maps in optics/.
#pragma once

#include "numerics/matrix5.h"
#include "optics/maps/misalignment.h"
#include "optics/solution/optics_state.h"

namespace zan {

// Coupled product C := E C for an uncoupled E, and orbit out := E orbit in.
void PassCoupledAndOrbit(OpticsState& st);

// M := E M (uncoupled); with kPropagateOptics B1 := M B0 M^T, D1 := M D0, the phase advance
// of E (unless kPropagateWithoutPhase), and the exit values become the entry values; finally
// orbit in := orbit out.
void AccumulateAndPropagate(OpticsState& st, int flags);

// B1 := M B0 M^T, D1 := M D0, the phase advance of E when asked (thin elements have none),
// then the exit values become the entry values of the next element.
void PropagateOptics(OpticsState& st, bool withPhase);

// After a thin element changed only M's dispersion column: D1 := M D0, D := D1.
void PropagateDispersion(OpticsState& st);

// Misalignment transforms of the common frame, with kPropagateOrbit only. The exit transform
// brings the orbit back into the lattice frame in both orbit in and orbit out.
void MisalignEntry(OpticsState& st, int flags, const Misalignment& mis, double angle);
void MisalignExit(OpticsState& st, int flags, const Misalignment& mis, double angle);

// Fills the 2x2 block of plane o (0 horizontal, 2 vertical) of E with the matrix of constant
// focusing k over length L: cos form for k > 0, cosh form for k < 0, a drift for k = 0.
void FillFocusingBlock(Matrix5& e, int o, double k, double length);

// Entry and exit values of an element, kept for the contributions computed after it.
struct ElementEntry {
  Matrix5 twiss;
  Vector5 dispersion;
  Vector5 orbit;
};
inline ElementEntry SaveEntry(const OpticsState& st) {
  return {st.twiss, st.dispersion, st.orbitIn};
}

// Thin-lens change of M by a gradient kick: row 1 += gx row 0 and row 3 += gy row 2 over the
// blocks, and M(1,4) += gx M(0,4) + r26.
void ThinKickAccumulated(OpticsState& st, double gx, double gy, double r26);

}  // namespace zan
