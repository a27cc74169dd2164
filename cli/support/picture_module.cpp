/*
 * Describes the Qt picture module to the general module loader and hands back its entry point as a
 * callable picture writer.
 */
#include "cli/support/picture_module.h"

#include "core/modules/loadable_module.h"

namespace zan::cli {

ModulePictureWriter* LoadPictureWriter(std::string& error) {
  // Qt is loaded with the module and stays for the rest of the process.
  static const ModuleDescription kModule = {"picture",
                                            kPictureModuleFileName,
                                            "ZAN_PICTURE_MODULE",
#ifdef ZAN_PICTURE_MODULE_BUILD_PATH
                                            ZAN_PICTURE_MODULE_BUILD_PATH,
#else
                                            "",
#endif
                                            ZAN_PICTURE_MODULE_VERSION,
                                            kPictureModuleVersionEntry,
                                            kPictureModuleEntry};
  // The compiler cannot check this cast: the exported function must have exactly the
  // ModulePictureWriter signature, so a change to one needs the other.
  return reinterpret_cast<ModulePictureWriter*>(LoadModuleEntry(kModule, error));
}

}  // namespace zan::cli
