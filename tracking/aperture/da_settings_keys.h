// The dynamic-aperture settings as the dynamic-aperture window keeps them in the settings store
// (plane, turns, momentum range, grid exponents, global apertures), for every window that runs
// the study with the user's choices.
#pragma once

#include "core/settings/settings.h"
#include "tracking/aperture/da_study.h"

namespace zan {

// The settings' values, the exponents and the plane brought into their ranges; no momentum
// offset, element apertures on.
DaSettings DaSettingsFromSettings(const SettingsStore& settings);

}  // namespace zan
