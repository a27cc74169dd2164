// Thin nonlinear kicks: sextupole (thin and sliced), multipole and pulsed kicker.
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "optics/maps/element_maps.h"
#include "optics/maps/map_steps.h"
#include "optics/parameters/optics_integrals.h"

namespace zan {
namespace {

// z^n for n >= 0 by repeated squaring: the order of a multipole is any int, so the power takes
// log2(n) products instead of n.
std::complex<double> IntegerPower(std::complex<double> z, int n) {
  // For n = 5 (binary 101) the loop multiplies in z, skips z^2 and multiplies in z^4. With n = 0
  // it does not run and the result is 1, even for z = 0.
  std::complex<double> result(1.0, 0.0);
  while (n > 0) {
    if ((n & 1) != 0) result *= z;
    z *= z;
    n >>= 1;
  }
  return result;
}

}  // namespace

void SextupoleOrbitKick(OpticsState& st, int flags, double dpp, double c) {
  if (!st.nonlinearKicks) return;
  const double cp = c / (1.0 + dpp);
  const double x = st.orbitIn[0], y = st.orbitIn[2];
  st.orbitOut = st.orbitIn;
  // With cp = 2, x = 0.003 and y = 0.001, x' changes by -2 * 8e-6 = -1.6e-5 and y' by 4 * 3e-6 =
  // 1.2e-5.
  st.orbitOut[1] -= cp * (x * x - y * y);
  st.orbitOut[3] += 2.0 * cp * x * y;
  const double delta = st.orbitOut[1] - st.orbitIn[1];
  st.orbitIn = st.orbitOut;

  // Linearised about the orbit: a thin quadrupole of gradient g = 2 c' x, and the chromatic
  // part of the orbit kick in the dispersion column.
  const double g = 2.0 * cp * x;
  // The kick goes as 1/(1 + dpp), so to first order its change with momentum is minus the kick
  // itself, hence -delta.
  ThinKickAccumulated(st, -g, g, -delta);
  if (!HasFlag(flags, kPropagateOptics)) return;
  // No phase: a thin kick does not set elementMatrix, which still belongs to an earlier element,
  // so asking for the phase would count that element again.
  PropagateOptics(st, false);
  if (HasFlag(flags, kPropagateChromaticity)) {
    // The dispersion term is the gradient 2 c D seen off momentum; the -x term is the weakening of
    // the feed-down gradient 2 c x. The factor 2 turns the usual 1/(4 pi) into 1/(2 pi). A thin
    // kick changes neither beta nor the horizontal dispersion, so the values just propagated also
    // hold at its entry.
    const double feed = c * (st.dispersion[0] - x) / (2.0 * std::numbers::pi);
    st.chromX += feed * BetaX(st.twiss);
    st.chromY -= feed * BetaY(st.twiss);
  }
}

void SextupoleMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double m,
                  int slices, double length) {
  MisalignEntry(st, flags, mis, 0.0);
  if (length != 0.0) {
    // At least one slice, which also keeps the division below valid. Three slices of a 0.6 m
    // magnet give drifts of 0.1, 0.2, 0.2 and 0.1 m with a kick of 0.2 m after each but the last,
    // so both total length and total strength are kept.
    const int n = std::max(1, slices);
    const ElementEntry entry = SaveEntry(st);
    const double ds = length / n;
    DriftMap(st, flags, ds / 2.0);
    SextupoleOrbitKick(st, flags, dpp, m * ds);
    for (int i = 1; i < n; ++i) {
      DriftMap(st, flags, ds);
      SextupoleOrbitKick(st, flags, dpp, m * ds);
    }
    DriftMap(st, flags, ds / 2.0);
    if (HasFlag(flags, kPropagateOptics) && HasFlag(flags, kPropagateRadiationIntegrals)) {
      // Feed-down gradient of the sextupole at the mean orbit through it.
      const double meanX = (entry.orbit[0] + st.orbitIn[0]) / 2.0;
      const double gradient = 2.0 * m * meanX / (1.0 + dpp);
      OrbitBendIntegrals(st.rad, {entry.orbit, st.orbitIn, entry.dispersion, st.dispersion,
                                     entry.twiss, st.twiss, gradient, length});
    }
  } else {
    SextupoleOrbitKick(st, flags, dpp, m);
  }
  MisalignExit(st, flags, mis, 0.0);
}

void MultipoleMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double k,
                  int order) {
  if (!st.nonlinearKicks) {
    DriftMap(st, flags, 0.0);
    return;
  }
  MisalignEntry(st, flags, mis, 0.0);
  const double kp = k / (1.0 + dpp);
  st.orbitOut = st.orbitIn;
  if (order <= 1) {
    st.orbitOut[1] -= kp;
    st.accumulatedMatrix(1, 4) += kp;  // chromatic part of the dipole kick
    st.orbitIn = st.orbitOut;
    if (HasFlag(flags, kPropagateOptics)) PropagateDispersion(st);
  } else {
    const std::complex<double> z(st.orbitIn[0], st.orbitIn[2]);
    // The power n-2 is kept apart because the gradient needs it and one more factor z gives the
    // kick. For order 3, z * z = (x^2 - y^2) + 2ixy, the same pattern as the sextupole kick.
    const std::complex<double> zPow = IntegerPower(z, order - 2);
    const std::complex<double> w = kp * zPow * z;
    st.orbitOut[1] -= w.real();
    st.orbitOut[3] += w.imag();
    st.orbitIn = st.orbitOut;
    // Derivative of the kick at the orbit: order 2 gives g = kp, a plain thin quadrupole, and
    // order 3 gives 2 kp x.
    const double g = (order - 1) * kp * zPow.real();
    ThinKickAccumulated(st, -g, g, 0.0);
    if (HasFlag(flags, kPropagateOptics)) PropagateOptics(st, false);
  }
  MisalignExit(st, flags, mis, 0.0);
}

namespace {

// Shortest text that reads back as the same double; it fits in 32 characters. to_chars writes no
// terminator, so the string ends at result.ptr.
std::string TraceNumber(double x) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

}  // namespace

void KickerMap(OpticsState& st, int flags, const Misalignment& mis, double dpp,
               const KickerParams& kicker, double length, double time) {
  DriftMap(st, flags, length / 2.0);
  const double pulse = kicker.t;
  // The pulse is centred on time 0 and lasts half of T to each side. The strict comparison also
  // rejects T = 0, which keeps the division below valid. With T = 4e-6 and time = 1e-6 the
  // amplitude is cos(pi/4), about 0.71 of the kick; at 2e-6 the kicker is off.
  if (st.kickerOn && pulse / 2.0 > std::abs(time)) {
    const double amplitude = kicker.kick * std::cos(std::numbers::pi * time / pulse) / (1.0 + dpp);
    MisalignEntry(st, flags, mis, 0.0);
    st.orbitOut = st.orbitIn;
    double b = amplitude;
    double g = 0.0;
    const int n = kicker.order;
    // Order 2 or more keeps the exponent n-2 from going negative, and the bound on X keeps u
    // finite. Otherwise the kick stays uniform across the aperture, with no gradient.
    if (n >= 2 && std::abs(kicker.x) > 1e-6) {
      // Transverse profile sin(u x)^(n-1), u = pi / (2 X): full kick at x = X.
      const double x = st.orbitIn[0];
      const double u = (std::numbers::pi / 2.0) / kicker.x;
      const double p = std::sin(u * x);
      b = amplitude * std::pow(p, n - 1);
      // Derivative of b with respect to x. For N = 2 at x = X/3, u x = pi/6, so b is half the
      // amplitude; at x = X the cosine vanishes and so does the gradient.
      g = u * std::cos(u * x) * std::pow(p, n - 2) * amplitude * (n - 1);
      if (st.diagnostics != nullptr) {
        st.diagnostics->WriteLine("kicker " + TraceNumber(kicker.kick) + " " +
                                TraceNumber(kicker.x) + " " + TraceNumber(time) + " " +
                                TraceNumber(pulse) + " | " + TraceNumber(amplitude) + " " +
                                TraceNumber(b) + " " + TraceNumber(g) + " " + TraceNumber(x));
      }
    }
    st.orbitOut[1] += b;
    // The signs are opposite to the sextupole's because this kick is added to x', so a positive g
    // defocuses horizontally.
    ThinKickAccumulated(st, g, -g, 0.0);
    if (HasFlag(flags, kPropagateOptics)) PropagateOptics(st, false);
    // Must precede MisalignExit, which transforms orbitIn and copies it over orbitOut; otherwise
    // the kick would be lost.
    st.orbitIn = st.orbitOut;
    MisalignExit(st, flags, mis, 0.0);
  }
  DriftMap(st, flags, length / 2.0);
}

}  // namespace zan
