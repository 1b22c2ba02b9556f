// The stand-alone mesh commands that this build does not carry yet: each answers --print-help
// and --print-purpose with its usage line and otherwise says it is not available.

#include <cstring>

#include "bot_private.h"

namespace {

int unbuilt(struct ged *gedp, int argc, const char *argv[], const char *usage) {
    if (!gedp || argc < 1 || !argv) return 1;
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

#define BOT_UNBUILT(fn, usage)                                          \
    extern "C" int fn(struct ged *gedp, int argc, const char *argv[]) { \
        return unbuilt(gedp, argc, argv, usage);                        \
    }

BOT_UNBUILT(find_bot_edge_unbuilt, "bot view_xyz")
BOT_UNBUILT(find_bot_pnt_unbuilt, "bot view_xyz")
BOT_UNBUILT(get_bot_edges_unbuilt, "bot")
