// The plug-in's manifest: the facetize command.

#include <geocmd/plugin.h>

#include "facetize_private.h"

namespace {

// Exports a one-entry command table through ged_plugin_info, whose unmangled name lets a loader
// find the static manifest that ties "facetize" to facetize_command.
const ged_plugin_cmd kCommands[] = {{"facetize", facetize_command}};

const ged_plugin_manifest kManifest = {
    "libgeocmd_facetize", 1, 1, kCommands, GED_PLUGIN_ABI_VERSION, sizeof(ged_plugin_manifest)};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ged_plugin_manifest *ged_plugin_info() {
    return &kManifest;
}
