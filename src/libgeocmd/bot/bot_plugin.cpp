// The mesh command plug-in's manifest: bot, the mesh dump commands and the stand-alone mesh
// commands.

#include <geocmd/plugin.h>

#include "bot_private.h"

namespace {

const ged_plugin_cmd kCommands[] = {{"bot", bot_command},
                                    {"bot_condense", bot_condense_unbuilt},
                                    {"bot_decimate", bot_decimate_unbuilt},
                                    {"bot_dump", ged_bot_dump_core},
                                    {"bot_exterior", bot_exterior_unbuilt},
                                    {"bot_face_fuse", bot_face_fuse_unbuilt},
                                    {"bot_face_sort", bot_face_sort_unbuilt},
                                    {"bot_flip", bot_flip_unbuilt},
                                    {"bot_fuse", bot_fuse_unbuilt},
                                    {"bot_merge", bot_merge_unbuilt},
                                    {"bot_smooth", bot_smooth_unbuilt},
                                    {"bot_split", bot_split_unbuilt},
                                    {"bot_sync", bot_sync_unbuilt},
                                    {"bot_vertex_fuse", bot_vertex_fuse_unbuilt},
                                    {"dbot_dump", ged_dbot_dump_core},
                                    {"find_bot_edge", ged_find_bot_edge_core},
                                    {"find_bot_pnt", ged_find_bot_pnt_core},
                                    {"get_bot_edges", ged_get_bot_edges_core}};

const ged_plugin_manifest kManifest = {
    "libgeocmd_bot", 1, 18, kCommands, GED_PLUGIN_ABI_VERSION, sizeof(ged_plugin_manifest)};

static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == 18, "the manifest lists 18 commands");
static_assert(sizeof(ged_plugin_manifest) == 40, "the manifest record is 40 bytes");

}  // namespace

extern "C" __attribute__((visibility("default"))) const ged_plugin_manifest *ged_plugin_info() {
    return &kManifest;
}
