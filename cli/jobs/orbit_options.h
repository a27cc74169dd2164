// The misalignment and correction options of `zan orbit`, shared with `zan ensemble`: declared
// once (names, units), read once (one set of checks and messages).
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "studies/orbit/orbit_misalignment.h"

namespace zan::cli {

// The options in micrometres or microradians and where they go.
struct MicroOption {
  const char* name;
  double MisalignmentInputs::*field;
};
inline constexpr MicroOption kElementErrorOptions[] = {
    {"--element-dx", &MisalignmentInputs::elementDx},  {"--element-dy", &MisalignmentInputs::elementDy},
    {"--element-roll", &MisalignmentInputs::elementRoll}, {"--girder-dx", &MisalignmentInputs::girderDx},
    {"--girder-dy", &MisalignmentInputs::girderDy},    {"--girder-roll", &MisalignmentInputs::girderRoll},
    {"--joint-dx", &MisalignmentInputs::jointDx},      {"--joint-dy", &MisalignmentInputs::jointDy},
};
struct KindOption {
  const char* prefix;
  int kind;
  const char* name;  // of the class in study files
};
inline constexpr KindOption kKindErrorOptions[] = {
    {"--quad", kQuadrupole, "quad"}, {"--bend", kBending, "bend"}, {"--sext", kSextupole, "sext"}};
inline constexpr const char* kKindErrorFields[] = {"-dx", "-dy", "-roll"};

// Every misalignment option (the seed excluded), --exclude-bpms and the correction options.
std::vector<OptionSpec> MisalignmentOptions();
std::vector<OptionSpec> CorrectionOptions();

// A number option of `command` into `value` (left alone when absent); false after a message.
bool NumberOption(const ParsedArgs& args, const std::string& command, const std::string& name, double& value,
                  std::ostream& err);

// The misalignments the options ask for (seed 0 unless `withSeed` reads --seed).
std::optional<MisalignmentInputs> ReadMisalignmentOptions(const ParsedArgs& args, const std::string& command,
                                                          bool withSeed, std::ostream& err);

// --iterations and --singular-values NX,NY; false after a message.
bool ReadCorrectionOptions(const ParsedArgs& args, const std::string& command, int& iterations,
                           std::array<int, 2>& singularValues, std::ostream& err);

}  // namespace zan::cli
