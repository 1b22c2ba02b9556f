// The plug-in's manifest: the brep and dplot commands.

#include <geocmd/plugin.h>

#include "brep_private.h"

namespace {

const ged_plugin_cmd kCommands[] = {{"brep", brep_command}, {"dplot", dplot_command}};

const ged_plugin_manifest kManifest = {"libgeocmd_brep", 1, 2, kCommands, GED_PLUGIN_ABI_VERSION,
                                       sizeof(ged_plugin_manifest)};

}  // namespace

// extern "C" keeps the symbol name unmangled and the attribute exports it even under hidden
// visibility. The manifest has static storage, so callers must not free it.
extern "C" __attribute__((visibility("default"))) const ged_plugin_manifest *ged_plugin_info() {
    return &kManifest;
}
