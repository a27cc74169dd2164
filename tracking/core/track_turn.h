// One ring turn of one particle through the compiled kick records.
#pragma once

#include "numerics/matrix5.h"
#include "tracking/core/track_steps.h"

namespace zan {

// Passes the records `periods` times: per record the linear step, the kick and the loss test.
// Returns true when the particle is lost; it then holds its coordinates at the record where it
// was lost and the turn ends there.
bool TrackOneTurn(const TrackSteps& steps, Vector5& particle);

}  // namespace zan
