// The mesh command plug-in's manifest: bot, the mesh dump commands and the stand-alone mesh
// commands.

#include <geocmd/plugin.h>

#include "bot_edit.h"
#include "bot_private.h"

namespace {

// Tells the host which mesh commands this plug-in offers: a constant table pairs each command name
// with its entry function, a manifest record wraps the table, and the exported function returns
// its address.
const ged_plugin_cmd kCommands[] = {{"bot", bot_command},
                                    {"bot_condense", ged_bot_condense_core},
                                    {"bot_decimate", ged_bot_decimate_core},
                                    {"bot_dump", ged_bot_dump_core},
                                    {"bot_exterior", ged_bot_exterior_core},
                                    {"bot_face_fuse", ged_bot_face_fuse_core},
                                    {"bot_face_sort", ged_bot_face_sort_core},
                                    {"bot_flip", ged_bot_flip_core},
                                    {"bot_fuse", ged_bot_fuse_core},
                                    {"bot_merge", ged_bot_merge_core},
                                    {"bot_smooth", ged_bot_smooth_core},
                                    {"bot_split", ged_bot_split_core},
                                    {"bot_sync", ged_bot_sync_core},
                                    {"bot_vertex_fuse", ged_bot_vertex_fuse_core},
                                    {"dbot_dump", ged_dbot_dump_core},
                                    {"find_bot_edge", ged_find_bot_edge_core},
                                    {"find_bot_pnt", ged_find_bot_pnt_core},
                                    {"get_bot_edges", ged_get_bot_edges_core}};

// The count is written by hand, so a new row in the table means changing 18 here and in the
// assertion below.
const ged_plugin_manifest kManifest = {
    "libgeocmd_bot", 1, 18, kCommands, GED_PLUGIN_ABI_VERSION, sizeof(ged_plugin_manifest)};

static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == 18, "the manifest lists 18 commands");
// Stops the build when the record's layout changes, for instance on a platform with other pointer
// sizes.
static_assert(sizeof(ged_plugin_manifest) == 40, "the manifest record is 40 bytes");

}  // namespace

// C linkage keeps the symbol name unmangled and default visibility keeps it exported. The record
// is static, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const ged_plugin_manifest *ged_plugin_info() {
    return &kManifest;
}
