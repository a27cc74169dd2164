/*
 * Fetches the table of NSGA-II functions from a separately loaded module, describing to the loader
 * where to look and which build to accept.
 */
#include "studies/moga/nsga2_module.h"

#include "core/modules/loadable_module.h"

namespace zan {

const Nsga2Functions* LoadNsga2Module(std::string& error) {
  // pagmo's libraries are loaded with the module and stay for the rest of the process.
  static const ModuleDescription kModule = {"optimisation",
                                            kNsga2ModuleFileName,
                                            "ZAN_NSGA2_MODULE",
#ifdef ZAN_NSGA2_MODULE_BUILD_PATH
                                            ZAN_NSGA2_MODULE_BUILD_PATH,
#else
                                            "",
#endif
                                            ZAN_NSGA2_MODULE_VERSION,
                                            kNsga2ModuleVersionEntry,
                                            kNsga2ModuleEntry};
  using FunctionsFunction = const Nsga2Functions*();
  // The entry is itself a function, so it is called here to get the table. Callers receive null
  // when loading fails.
  void* entry = LoadModuleEntry(kModule, error);
  return entry != nullptr ? reinterpret_cast<FunctionsFunction*>(entry)() : nullptr;
}

}  // namespace zan
