// What the off-momentum window keeps between sessions: its range, steps, fit order, plot mode,
// table units and placement under "tshift/", and the target polynomials of the tunes and the
// path length under "tmom/" (A1 ... A12 of QX, QY and Dpath).
#pragma once

#include "core/settings/settings.h"
#include "optics/momentum/momentum_text.h"

namespace zan {

// Most steps a scan takes from the window or the settings: more would only exhaust memory.
inline constexpr int kMaxMomentumSteps = 100000;

// A range the scan can use: above 0 and at most 100 %.
inline bool UsableMomentumRange(double percent) { return percent > 0.0 && percent <= 100.0; }

struct MomentumWindowSettings {
  double rangePercent = 3.0;
  int steps = 50;
  int order = 2;  // 0 ... 12
  int mode = 0;   // plot mode 0 ... 19
  MomentumTableUnits units = MomentumTableUnits::kLikePlot;
  int left = 50, top = 50;        // window position
  int width = 400, height = 550;  // client size
};

// The stored values brought into range: a range outside (0, 100] becomes 3, steps are
// clamped to 0 ... 100000, order to 0 ... 12, mode and units outside their range
// become 0, a negative position becomes 50, a size that is not positive or larger than the
// screen becomes 400 x 550.
MomentumWindowSettings ReadMomentumSettings(const SettingsStore& store, int screenWidth, int screenHeight);
void WriteMomentumSettings(const MomentumWindowSettings& settings, SettingsStore& store);

// The quantities whose targets are stored: name compared without case and blanks with the key
// names "qx", "qy", "dpath".
bool HasStoredTargets(int q);
// A1 ... A12 of the stored quantities from "tmom/" + name + k; A0 is left alone.
void ReadStoredTargets(MomentumTargets& targets, const SettingsStore& store);
void WriteStoredTargets(const MomentumTargets& targets, SettingsStore& store);

}  // namespace zan
