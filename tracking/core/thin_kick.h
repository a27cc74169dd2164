// The thin nonlinear kicks of the tracking records, written once per particle so that the
// one-particle and the batch loops run the same arithmetic (and round identically).
#pragma once

#include <complex>

#include "numerics/matrix5.h"

namespace zan {

// Corrector: x' += k (or y' += k for a vertical one).
inline void CorrectorKick(double k, double& xp) { xp += k; }

// Sextupole: x' -= k (x^2 - y^2), y' += 2 k x y.
inline void SextupoleKick(double k, double x, double y, double& xp, double& yp) {
  xp -= k * (x * x - y * y);
  yp += 2.0 * k * x * y;
}

// Octupole: x' += k x (3 y^2 - x^2), y' += k y (3 x^2 - y^2).
inline void OctupoleKick(double k, double x, double y, double& xp, double& yp) {
  const double x2 = x * x, y2 = y * y;
  xp += k * x * (3.0 * y2 - x2);
  yp += k * y * (3.0 * x2 - y2);
}

// Decapole: x' -= k (x^4 - 6 x^2 y^2 + y^4), y' += 4 k x y (x^2 - y^2).
inline void DecapoleKick(double k, double x, double y, double& xp, double& yp) {
  const double x2 = x * x, y2 = y * y;
  xp -= k * (x2 * x2 - 6.0 * x2 * y2 + y2 * y2);
  yp += 4.0 * k * x * y * (x2 - y2);
}

// Any other order n: w = k (x + i y)^(n-1), x' -= Re w, y' += Im w; the power by repeated
// squaring (n - 1 <= 0 gives 1).
inline void MultipoleKick(int order, double k, double x, double y, double& xp, double& yp) {
  std::complex<double> z(x, y);
  std::complex<double> power(1.0, 0.0);
  for (int n = order - 1; n > 0; n >>= 1) {
    if ((n & 1) != 0) power *= z;
    z *= z;
  }
  const std::complex<double> w = k * power;
  xp -= w.real();
  yp += w.imag();
}

// The kick of a record of the given type and strength on (x, x', y, y'). Type -1 is the
// vertical corrector (y' += k); a change of frame (type -2) moves the positions too and is made
// by the caller.
inline void ThinKick(int type, double k, double x, double y, double& xp, double& yp) {
  switch (type) {
    case 0:
    case -2:
      return;
    case -1:
      CorrectorKick(k, yp);
      return;
    case 1:
      CorrectorKick(k, xp);
      return;
    case 3:
      SextupoleKick(k, x, y, xp, yp);
      return;
    case 4:
      OctupoleKick(k, x, y, xp, yp);
      return;
    case 5:
      DecapoleKick(k, x, y, xp, yp);
      return;
    default:
      MultipoleKick(type, k, x, y, xp, yp);
      return;
  }
}

// The same on a particle (x, x', y, y', dp/p).
inline void ThinKick(Vector5& particle, int type, double k) {
  ThinKick(type, k, particle[0], particle[2], particle[1], particle[3]);
}

}  // namespace zan
