/*
 * Ties the object names of buttons and menu entries to an enabling rule and a tool window in one
 * constant table, and evaluates a rule against the lattice flags. The names are matched as strings
 * with the widgets' object names, so a control renamed there needs its row here changed too. Two
 * rows may share a window, as ButOp and Optics1 do.
 */
#include "ui/main/main_controls.h"

#include <array>

namespace zan {
namespace {

using enum EnableRule;
using W = ToolWindow;

// Controls outside the enabling rule proper (Editor, the elegant and BMAD exports, LGB Editor,
// "(Test)") are listed as always enabled so that their availability is handled alike.
constexpr std::array kControls{
    MainControl{"ButOp", kLatticeValid, W::kOptics},
    MainControl{"Optics1", kLatticeValid, W::kOptics},
    MainControl{"Chromaticity1", kLatticeValid, W::kOffMomentum},
    MainControl{"tm_geo", kLatticeValid, W::kGeometry},
    MainControl{"ButSx", kPeriodicFound, W::kSextupoles},
    MainControl{"ButTr", kPeriodicFound, W::kPhaseSpace},
    MainControl{"Sextupoles1", kPeriodicFound, W::kSextupoles},
    MainControl{"PhaseSpace1", kPeriodicFound, W::kPhaseSpace},
    MainControl{"DynamicAperture1", kPeriodicFound, W::kDynamicAperture},
    MainControl{"TouschekLifetime1", kPeriodicFound, W::kTouschek},
    MainControl{"NonlinearOpt1", kPeriodicFound, W::kNonlinearOptimisation},
    MainControl{"tm_ens", kPeriodicFound, W::kEnsemble},
    MainControl{"tm_orb", kLatticeWithMonitors, W::kOrbit},
    MainControl{"tm_inj", kLatticeWithKickers, W::kInjection},
    MainControl{"tm_cur", kCurrentsAvailable, W::kCurrents},
    MainControl{"New1", kAlways, W::kNone},
    MainControl{"Open1", kAlways, W::kNone},
    MainControl{"Save1", kAlways, W::kNone},
    MainControl{"Saveas1", kAlways, W::kNone},
    MainControl{"tm_tracy", kAlways, W::kNone},
    MainControl{"tm_mad", kAlways, W::kNone},
    MainControl{"TextEdit1", kAlways, W::kTextEditor},
    MainControl{"ZANEdit1", kAlways, W::kLatticeEditor},
    MainControl{"ButEdit", kAlways, W::kLatticeEditor},
    MainControl{"LGBEditor1", kAlways, W::kLgbEditor},
    MainControl{"tm_test", kAlways, W::kCouplingTest},
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it.
std::span<const MainControl> MainControls() { return kControls; }

// The monitor and kicker rules also need a valid lattice: with hasMonitors set but latticeValid
// false, tm_orb stays disabled.
bool RuleHolds(EnableRule rule, const LatticeFlags& flags) {
  switch (rule) {
    case kAlways: return true;
    case kLatticeValid: return flags.latticeValid;
    case kPeriodicFound: return flags.periodicFound;
    case kLatticeWithMonitors: return flags.latticeValid && flags.hasMonitors;
    case kLatticeWithKickers: return flags.latticeValid && flags.hasKickers;
    case kCurrentsAvailable: return flags.currentsAvailable;
  }
  // Reached only by a value outside the enumerators; leaving out a default case lets compilers
  // warn about an enumerator not handled.
  return false;
}

}  // namespace zan
