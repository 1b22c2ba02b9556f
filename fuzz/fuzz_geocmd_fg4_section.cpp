// importFg4Section on the input as one FASTGEN4 section, into an in-memory database. A run
// that answers 0 must leave a BoT whose faces index its vertices; any other answer must leave
// nothing.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/vls.h>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    if (size > 64 * 1024) return 0;
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *argv[] = {"importFg4Section", "sec", text.c_str(), nullptr};
    const int ret = vud_odov(gedp, 3, argv);
    struct directory *dp = db_lookup(gedp->dbip, "sec", 0);
    if (ret == GED_OK) {
        struct rt_db_internal in;
        if (!dp || rt_db_get_internal(&in, dp, gedp->dbip, nullptr) != ID_BOT) __builtin_trap();
        const auto *bot = static_cast<const rt_bot_internal *>(in.idb_ptr);
        for (size_t i = 0; i < 3 * bot->num_faces; ++i)
            if (bot->faces[i] < 0 || static_cast<size_t>(bot->faces[i]) >= bot->num_vertices) __builtin_trap();
        rt_db_free_internal(&in);
    } else if (dp) {
        __builtin_trap();
    }
    ged_close(gedp);
    return 0;
}
