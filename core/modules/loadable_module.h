// ZAN's optional modules: shared libraries holding what only some runs need (the Qt picture
// writers, the optimiser over pagmo), opened on first use so that every other run starts
// without loading them. A module exports the version of the build it belongs to and one entry
// symbol; a module of another build is refused rather than called, since C++ types pass
// between it and the program.
#pragma once

#include <string>
#include <vector>

namespace zan {

struct ModuleDescription {
  std::string what;          // names the module in messages ("picture", "optimisation")
  std::string fileName;      // "zan_pictures.so"
  std::string environment;   // variable that, when set, names the one file to open
  std::string buildPath;     // where this build made the module; "" when not known
  std::string version;       // the version the module must report
  std::string versionEntry;  // exported function `const char* ()` giving the module's version
  std::string entry;         // the exported symbol wanted
};

// Where the module is looked for, in order: the file named by the environment variable alone
// when it is set; otherwise beside the program or shared library that holds this code (zan,
// zan-mpi, a test program, the Python module), in ../lib/zan/ from there (the installed
// layout) and where this build made it.
std::vector<std::string> ModuleCandidates(const ModuleDescription& module);

// The address of the module's entry symbol; the module stays loaded for the rest of the
// process (neither Qt nor pagmo may be unloaded from a running process). Nothing, with `error`
// set to a message for the user, when the module is missing, cannot be loaded or belongs to
// another build.
void* LoadModuleEntry(const ModuleDescription& module, std::string& error);

}  // namespace zan
