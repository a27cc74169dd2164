// Which buttons and menu entries of the main window are enabled when, and which tool window
// each of them opens. One table, read by TMenu::UpdateMainControls and by the wiring of clicks.
#pragma once

#include <span>

#include "core/model/lattice_model.h"

namespace zan {

// The tool windows the main window opens. An entry whose window has no opener registered yet
// stays disabled ("not available in this version").
enum class ToolWindow {
  kNone,  // the control opens no tool window
  kLatticeEditor,
  kTextEditor,
  kLgbEditor,
  kOptics,
  kSextupoles,
  kPhaseSpace,
  kOffMomentum,
  kDynamicAperture,
  kTouschek,
  kOrbit,
  kInjection,
  kGeometry,
  kCurrents,
  kCouplingTest,
  kEnsemble,
  kNonlinearOptimisation,
};

enum class EnableRule {
  kAlways,
  kLatticeValid,
  kPeriodicFound,
  kLatticeWithMonitors,
  kLatticeWithKickers,
  kCurrentsAvailable,
};

struct MainControl {
  const char* objectName;  // a button or a menu entry of TMenu
  EnableRule rule;
  ToolWindow window;
};

// Every button and menu entry whose state UpdateMainControls sets.
std::span<const MainControl> MainControls();

bool RuleHolds(EnableRule rule, const LatticeFlags& flags);

inline constexpr const char* kNotAvailableTip = "not available in this version";

}  // namespace zan
