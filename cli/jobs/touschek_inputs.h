// The Touschek inputs 2..12 as options, shared by `zan touschek` and the commands that compute
// its lifetime as one of their results (`zan moga`).
#pragma once

#include <ostream>
#include <string>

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

// Reads the input options into `inputs`, clamped to their ranges (with a note on `err`); false
// after "zan COMMAND: --name needs a number" on `err`.
bool ReadTouschekInputs(const ParsedArgs& args, TouschekInputs& inputs, double circumference,
                        const std::string& command, std::ostream& err);

}  // namespace zan::cli
