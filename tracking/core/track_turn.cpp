/*
 * Carries one particle through the compiled steps in local copies of its coordinates, writing them
 * back once at the end, whether it survived or not.
 */
#include "tracking/core/track_turn.h"

#include "tracking/core/thin_kick.h"

namespace zan {

bool TrackOneTurn(const TrackSteps& steps, Vector5& particle) {
  double x = particle[0], xp = particle[1], y = particle[2], yp = particle[3];
  const double d = particle[4];
  bool lost = false;
  // The break below leaves only the inner loop; !lost stops the remaining periods.
  for (int p = 0; p < steps.periods && !lost; ++p) {
    for (const TrackStep& s : steps.steps) {
      LinearStep(s, x, xp, y, yp, d);
      if (s.extra >= 0) StepErrors(steps, s, x, xp, y, yp);
      ThinKick(s.type, s.k, x, y, xp, yp);
      if (Outside(s, x, y)) {
        lost = true;
        break;
      }
    }
  }
  particle[0] = x;
  particle[1] = xp;
  particle[2] = y;
  particle[3] = yp;
  return lost;
}

}  // namespace zan
