// Decimation plug-in: "Decimate" reduces the triangle count of every named BoT mesh in place,
// the feature size being the run's distance tolerance.

#include <conv/gcv.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/log.h>

namespace {

// Works through the named objects in order and returns 0 at the first failure; meshes handled
// before it have by then been written back in reduced form. With no objects it returns 1.
int decimate(gcv_context *context, const gcv_opts *opts, const void *, const char *) {
    db_i *dbip = context->dbip;
    for (size_t i = 0; i < opts->num_objects; ++i) {
        const char *name = opts->object_names[i];
        db_full_path path;
        db_full_path_init(&path);
        // A path that parses but ends in no directory entry is refused as well, because dp is
        // dereferenced below for its name.
        if (db_string_to_path(&path, dbip, name) || !DB_FULL_PATH_CUR_DIR(&path)) {
            zu_log("db_string_to_path() failed: '%s'\n", name);
            db_free_full_path(&path);
            return 0;
        }
        // The entry is read out of the path before the path is released; afterwards the path's
        // contents may no longer be used.
        directory *dp = DB_FULL_PATH_CUR_DIR(&path);
        db_free_full_path(&path);
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) {
            zu_log("rt_db_get_internal() failed: '%s'\n", dp->d_namep);
            return 0;
        }
        // The cast below holds for BoT data alone, so this test must stay ahead of it.
        if (ip.idb_minor_type != ID_BOT) {
            zu_log("object is not a BoT mesh: '%s'\n", dp->d_namep);
            rt_db_free_internal(&ip);
            return 0;
        }
        auto *bot = static_cast<rt_bot_internal *>(ip.idb_ptr);
        if (opts->verbosity_level) zu_log("decimating: '%s'\n", dp->d_namep);
        // The mesh is reduced in place, so the old count has to be saved first; after the call
        // num_faces is the new count.
        const size_t before = bot->num_faces;
        const size_t removed = rt_bot_decimate_gct(bot, opts->calculational_tolerance.dist);
        if (opts->verbosity_level) {
            zu_log("\toriginal face count = %zu\n", before);
            zu_log("\tedges removed = %zu\n", removed);
            zu_log("\tnew face count = %zu\n", bot->num_faces);
        }
        if (rt_db_put_internal(dp, dbip, &ip, nullptr) < 0) {
            zu_log("rt_db_put_internal() failed: '%s'\n", dp->d_namep);
            rt_db_free_internal(&ip);
            return 0;
        }
    }
    return 1;
}

const gcv_filter decimate_filter = {"Decimate", GCV_FILTER_FILTER, 30,  // ZU_MIME_MODEL_UNKNOWN
                                    nullptr, nullptr, nullptr, decimate};
const gcv_filter *const filters[] = {&decimate_filter, nullptr};
const gcv_plugin plugin = {filters};

}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
