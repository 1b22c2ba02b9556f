// The graph command: the graph layout needs the Adaptagrams library, which is not part of the
// system, so the command checks its context and reports that it is disabled.

#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <zu/log.h>
#include <zu/vls.h>

namespace {

int graph_command(ged *gedp, int argc, const char *argv[]) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return 1;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return 1;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv)
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      "src/libgeocmd/graph/graph", 1056);
    else
        zu_vls_printf(gedp->ged_result,
                      "%s : ERROR This command is disabled due to the absence of Adaptagrams library",
                      argv[0]);
    return 1;
}

const ged_plugin_cmd kCommands[] = {{"graph", graph_command}};

const ged_plugin_manifest kManifest = {"libgeocmd_graph", 1, 1, kCommands, GED_PLUGIN_ABI_VERSION,
                                       sizeof(ged_plugin_manifest)};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ged_plugin_manifest *ged_plugin_info() {
    return &kManifest;
}
