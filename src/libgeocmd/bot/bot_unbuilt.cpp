// The stand-alone mesh commands that this build does not carry yet: each answers --print-help
// and --print-purpose with its usage line and otherwise says it is not available.

#include <cstring>

#include "bot_private.h"

namespace {

// Shared body of all the commands generated below. The documentation flags are recognised only as
// the sole argument; with anything else present the command answers that it is not available and
// returns 1. argv[0] is printed, hence the demand for at least one argument.
int unbuilt(struct ged *gedp, int argc, const char *argv[], const char *usage) {
    if (!gedp || argc < 1 || !argv) return 1;
    // Clears earlier text so the reply stands alone.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 2 && (std::strcmp(argv[1], "--print-help") == 0 ||
                      std::strcmp(argv[1], "--print-purpose") == 0)) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s\n", argv[0], usage);
        return 0;
    }
    zu_vls_printf(gedp->ged_result, "%s: not available in this build", argv[0]);
    return 1;
}

}  // namespace

// Defines one command with C linkage, so its symbol name is not mangled. The usage string must
// leave out the command name, since unbuilt prints argv[0] before it.
#define BOT_UNBUILT(fn, usage)                                          \
    extern "C" int fn(struct ged *gedp, int argc, const char *argv[]) { \
        return unbuilt(gedp, argc, argv, usage);                        \
    }

// No semicolon follows these lines because each expands to a complete function definition.
BOT_UNBUILT(bot_condense_unbuilt, "new_bot old_bot")
BOT_UNBUILT(bot_decimate_unbuilt,
            "-f feature_size (to use the newer GCT decimator)\nOR: -c maximum_chord_error -n "
            "maximum_normal_error -e minimum_edge_length new_bot_name current_bot_name")
BOT_UNBUILT(bot_exterior_unbuilt, "[options] input_bot [output_name]")
BOT_UNBUILT(bot_face_fuse_unbuilt, "new_bot old_bot")
BOT_UNBUILT(bot_face_sort_unbuilt, "triangles_per_piece bot_solid1 [bot_solid2 bot_solid3 ...]")
BOT_UNBUILT(bot_flip_unbuilt, "bot [bot2 bot3 ...]")
BOT_UNBUILT(bot_fuse_unbuilt, "[-s|-p] new_bot old_bot")
BOT_UNBUILT(bot_merge_unbuilt, "bot_dest bot1_src [botn_src]")
BOT_UNBUILT(bot_smooth_unbuilt, "[-t angle_tolerance] new_bot old_bot")
BOT_UNBUILT(bot_split_unbuilt, "bot [bot2 bot3 ...]")
BOT_UNBUILT(bot_sync_unbuilt, "bot [bot2 bot3 ...]")
BOT_UNBUILT(bot_vertex_fuse_unbuilt, "new_bot old_bot")
