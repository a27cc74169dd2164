// The NSGA-II module. pagmo2's library copies some 16 MB of tables in its static initialisers,
// about 10 ms at every start of a program that links it; so the code over pagmo is a module of
// its own (zan_nsga2.so, from studies/moga/pagmo/) that is opened only when an optimisation
// runs, and every other command starts without it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "studies/moga/nsga2_run.h"

namespace zan {

// What the module gives: the functions of nsga2_run.h that need pagmo. Module and library
// come from one build, so C++ types pass between them.
struct Nsga2Functions {
  Nsga2Result (*run)(const Nsga2Problem& problem, const Nsga2Options& options,
                     const std::optional<Nsga2Generation>& resume);
  std::vector<size_t> (*nonDominated)(const std::vector<std::vector<double>>& points);
  double (*hypervolume)(const std::vector<std::vector<double>>& points, const std::vector<double>& reference);
};

// The module's file name and its two entries: the table of functions, and the build it
// belongs to, so that a module of another ZAN build is refused rather than called.
inline constexpr const char* kNsga2ModuleFileName = "zan_nsga2.so";
inline constexpr const char* kNsga2ModuleEntry = "zan_nsga2_functions";
inline constexpr const char* kNsga2ModuleVersionEntry = "zan_nsga2_module_version";

// The module's functions, looked for as core/modules/loadable_module.h says (the environment
// variable ZAN_NSGA2_MODULE names the file) and loaded on first use; nothing, with `error` set
// to a message for the user, when it is missing, cannot be loaded or is of another build.
const Nsga2Functions* LoadNsga2Module(std::string& error);

}  // namespace zan
