/*
 * Reads the stored trackd/ and trackp/ values into a DaSettings; missing integers get fixed
 * defaults, and out-of-range exponents or planes are clamped, not rejected.
 */
#include "tracking/aperture/da_settings_keys.h"

#include <algorithm>

namespace zan {

DaSettings DaSettingsFromSettings(const SettingsStore& st) {
  DaSettings s;
  s.dppRange = st.GetSetting("trackd/dppr");
  // Left unclamped because a count below 1 has a meaning: DaStudy::Run then tracks until loss or
  // stop.
  s.turns = st.GetSettingInt("trackd/ntur").value_or(100);
  s.aperxMm = st.GetSetting("trackp/aperx");
  s.aperyMm = st.GetSetting("trackp/apery");
  s.exponentX = std::clamp(st.GetSettingInt("trackd/ngrx").value_or(5), kMinGridExponent, kMaxGridExponent);
  s.exponentY = std::clamp(st.GetSettingInt("trackd/ngry").value_or(4), kMinGridExponent, kMaxGridExponent);
  s.exponentP = std::clamp(st.GetSettingInt("trackd/ngrp").value_or(3), kMinGridExponent, kMaxGridExponent);
  s.plane = static_cast<DaPlane>(std::clamp(st.GetSettingInt("trackd/dmode").value_or(0), 0, 2));
  s.dppOffset = 0.0;
  s.elementApertures = true;
  return s;
}

}  // namespace zan
