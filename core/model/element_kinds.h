// The 17 element kinds: names (also the keywords of the lattice file), short codes,
// whether they have a length, whether they sit on girders, display colour, knob label.
// One table, read everywhere a kind's property is needed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zan {

enum ElementKind : int {
  kDrift = 0,
  kMarker = 1,
  kQuadrupole = 2,
  kBending = 3,
  kSextupole = 4,
  kSolenoid = 5,
  kUndulator = 6,
  kSeptum = 7,
  kKicker = 8,
  kOpticsMarker = 9,
  kCombined = 10,
  kPhotonBeam = 11,
  kGirder = 12,
  kMultipole = 13,
  kMonitor = 14,
  kHCorrector = 15,
  kVCorrector = 16,
};
inline constexpr int kKindCount = 17;

struct KindInfo {
  std::string_view name;       // file keyword, e.g. "Quadrupole"
  std::string_view shortCode;  // two letters, e.g. "QU"
  bool hasLength;
  bool girderMountable;
  std::uint32_t rgb;           // display colour 0xRRGGBB
  std::string_view knobLabel;  // empty: the kind has no knob
};

inline constexpr std::array<KindInfo, kKindCount> kKinds{{
    {"Drift", "DR", true, false, 0x999999, "L [m]"},
    {"Marker", "MK", false, false, 0x555555, ""},
    {"Quadrupole", "QU", true, true, 0xFF0000, "k [1/m2]"},
    {"Bending", "BE", true, true, 0x0000FF, "k [1/m2]"},
    {"Sextupole", "SX", true, true, 0x00FF00, "mL [1/m2]"},
    {"Solenoid", "SO", true, true, 0x00FFFF, "ks [1/m2]"},
    {"Undulator", "UN", true, true, 0x00FF77, ""},
    {"Septum", "SP", true, false, 0xCDAF95, ""},
    {"Kicker", "KI", true, false, 0xFF6103, "kick[mrad]"},
    {"OpticsMarker", "OM", false, false, 0xFFFF00, ""},
    {"Combined", "CO", true, true, 0x7700FF, "factor"},
    {"PhotonBeam", "XB", false, false, 0x00FFFF, ""},
    {"Girder", "GD", false, false, 0x555555, ""},
    {"Multipole", "MP", false, true, 0x885500, "BnL[1/m(n-1)]"},
    {"Monitor", "MO", false, true, 0x008000, ""},
    {"H-Corrector", "CH", false, true, 0x0000FF, "dx' [mrad]"},
    {"V-Corrector", "CV", false, true, 0xFF0000, "dy' [mrad]"},
}};

inline constexpr bool IsValidKind(int kind) { return kind >= 0 && kind < kKindCount; }

// Properties of a kind; the kind must be valid.
inline constexpr const KindInfo& Kind(int kind) { return kKinds[static_cast<size_t>(kind)]; }

// The kind whose name equals `upperName` compared without regard to case, if any.
std::optional<int> KindFromName(std::string_view name);

}  // namespace zan
