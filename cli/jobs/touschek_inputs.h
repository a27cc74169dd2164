// The Touschek inputs 2..12 as options, shared by `zan touschek` and the commands that compute
// its lifetime as one of their results (`zan moga`).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "tracking/touschek/touschek_fields.h"

namespace zan::cli {

// The options of the inputs 2..12, in the order they are applied (the harmonic number before
// the bunches, which may not exceed it).
struct TouschekInputOption {
  const char* name;
  int input;
};
inline constexpr TouschekInputOption kTouschekInputOptions[] = {
    {"--coupling", kTouschekCoupling}, {"--current", kTouschekCurrent},
    {"--voltage", kTouschekVoltage},   {"--harmonic", kTouschekHarmonic},
    {"--bunches", kTouschekBunches},   {"--ds", kTouschekDs},
    {"--dpp-resolution", kTouschekResolution}, {"--turns", kTouschekTurns},
    {"--gas-z", kTouschekGasZ},        {"--gas-n", kTouschekGasN},
    {"--pressure", kTouschekPressure},
};

// The RF options no default suits (every ring has its own bucket, which decides the acceptance
// and the bunch length): true when --voltage and --harmonic are both given, else false after
// "zan COMMAND: --voltage and --harmonic are required..." on `err`; `when` names the case that
// needs them ("" for a command that always does).
bool HasRfInputs(const ParsedArgs& args, const std::string& command, const std::string& when, std::ostream& err);
// The outputs of the study in SI (fractions for the energy spread and the acceptance), the
// twins of the window's labelled outputs: the "parameters" of zan touschek --json and of the
// Python method. Lifetimes are given in hours under their own keys.
struct TouschekSiOutput {
  const char* key;
  int output;   // index into kTouschekOutputs
  double toSi;  // SI value = displayed value * toSi
};
inline constexpr TouschekSiOutput kTouschekSiOutputs[] = {
    {"periods", 0, 1.0},           {"circumference", 1, 1.0},         {"energy_loss_eV", 2, 1e6},
    {"energy_spread", 3, 0.01},    {"emittance_x", 4, 1e-9},          {"emittance_y", 5, 1e-9},
    {"bunch_charge", 6, 1e-9},     {"bunch_length", 7, 1e-3},         {"momentum_acceptance", 8, 0.01},
    {"synchrotron_tune", 9, 1.0},
};

// The declarations of the input options (finite numbers; values outside an input's range are
// brought into it when read), in the order of kTouschekInputOptions.
std::vector<OptionSpec> TouschekInputOptionSpecs();

// Reads the input options into `inputs`, clamped to their ranges (with a note on `err`); false
// after "zan COMMAND: --name needs a number" on `err`.
bool ReadTouschekInputs(const ParsedArgs& args, TouschekInputs& inputs, double circumference,
                        const std::string& command, std::ostream& err);

}  // namespace zan::cli
