// The inputs and outputs of the Touschek lifetime study: the twelve numbers a user gives
// (beam, RF, sampling, tracking and residual gas), with their ranges, display formats and
// settings keys, and the thirteen numbers the study reports.
#pragma once

#include <array>
#include <string_view>

#include "core/settings/settings.h"

namespace zan {

// Input numbers, 1-based as the window's fields.
enum TouschekInput : int {
  kTouschekEnergy = 1,       // [GeV]
  kTouschekCoupling = 2,     // [%]
  kTouschekCurrent = 3,      // total beam current [mA]
  kTouschekBunches = 4,
  kTouschekVoltage = 5,      // total cavity voltage [MV]
  kTouschekHarmonic = 6,
  kTouschekDs = 7,           // longitudinal resolution [m]
  kTouschekResolution = 8,   // momentum resolution of the acceptance search [%]
  kTouschekTurns = 9,
  kTouschekGasZ = 10,
  kTouschekGasN = 11,
  kTouschekPressure = 12,    // gas partial pressure [pbar]
};
inline constexpr int kTouschekInputCount = 12;
inline constexpr int kTouschekOutputCount = 13;

struct TouschekFieldInfo {
  std::string_view label;
  double min, max;
  int precision, decimals;  // fixed-point display; decimals < 0: exponent form with `precision` digits
  std::string_view key;     // settings key, empty for the energy
};

inline constexpr std::array<TouschekFieldInfo, kTouschekInputCount> kTouschekInputs{{
    {"Energy [GeV]", 1e-06, 1e6, 6, 3, ""},
    {"Coupling [%]", 0.0, 100.0, 6, 3, "trackt/coup"},
    {"Total beam current [mA]", 1e-12, 1e20, 6, 1, "trackt/itot"},
    {"Number of bunches", 1.0, 1e20, 6, 0, "trackt/nbun"},
    {"Total cavity voltage [MV]", 1e-12, 1e20, 6, 2, "trackt/volt"},
    {"Harmonic number", 1.0, 1e20, 6, 0, "trackt/harm"},
    {"Longitudinal resolution ds [m]", 1e-12, 1e20, 6, 4, "trackt/dels"},
    {"Momentum resolution dp/p [%]", 1e-06, 1.0, 2, -1, "trackt/delp"},
    {"Number of turns to track", 1.0, 10000.0, 6, 0, "trackt/ntur"},
    {"Gas atomic number Z", 1.0, 99.0, 2, 0, "trackt/gasz"},
    {"Gas atoms/molecule N ", 1.0, 99.0, 2, 0, "trackt/gasn"},
    {"Gas partial pressure [pbar]", 1e-12, 1e12, 6, 3, "trackt/gasp"},
}};

struct TouschekOutputInfo {
  std::string_view label;
  int precision, decimals;
};

inline constexpr std::array<TouschekOutputInfo, kTouschekOutputCount> kTouschekOutputs{{
    {"Periodicity", 6, 0},
    {"Circumference", 8, 3},
    {"Energy loss per turn [MeV]", 6, 3},
    {"rms energy spread [%]", 6, 4},
    {"Horizontal emittance [nm rad]", 7, 3},
    {"Vertical emittance [nm rad]", 7, 5},
    {"Charge per bunch [nC]", 6, 3},
    {"rms bunch length [mm]", 6, 2},
    {"Momentum acceptance [%]", 6, 3},
    {"Synchrotron Tune", 7, 5},
    {"Gas elastic scattering T [h]", 7, 3},
    {"Gas bremsstrahlung T [h]", 7, 3},
    {"Touschek scattering T [h]", 7, 3},
}};

// The twelve input values, index k - 1 for input k.
struct TouschekInputs {
  std::array<double, kTouschekInputCount> values{1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                 0.1, 1e-06, 100.0, 1.0, 1.0, 1.0};
  double operator[](int k) const { return values[static_cast<size_t>(k - 1)]; }
  double& operator[](int k) { return values[static_cast<size_t>(k - 1)]; }
};

// Inputs 2..12 from their settings keys, the energy from the lattice.
TouschekInputs TouschekInputsFromSettings(const SettingsStore& settings, double energy);
// Writes inputs 2..12 back to their keys.
void StoreTouschekInputs(const TouschekInputs& inputs, SettingsStore& settings);

// Input k's value brought into its range: the table's bounds, at most the harmonic number for
// the bunches, at least circumference/50000 for ds. Not a number gives the lower bound.
double ClampTouschekInput(int k, double value, const TouschekInputs& inputs, double circumference);

// The field text of input k's value: fixed point, or the exponent form for the resolution.
std::string TouschekInputText(int k, double value);

}  // namespace zan
