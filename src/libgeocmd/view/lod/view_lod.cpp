// view lod: switches mesh and CSG level-of-detail drawing of the current view, sets its scale
// factors and BoT threshold, and fills, clears or checks the mesh level-of-detail cache.

#include <string.h>
#include <strings.h>

#include <vector>

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <nurbsolid/brep_cdt_fast.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/wdb.h>
#include <zu/env.h>
#include <zu/external.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/lod.h>
#include <zv/view.h>

#include "../../ged_view_cmds_private.h"
#include "../faceplate/settings_private.h"

namespace {

// Handles the level-of-detail command on one view's settings and on the mesh cache kept for the
// open database. ged_view_lod_row strips options, checks the view, then matches the first
// remaining word: switches go through switch_flags, which redraws on a change, factors go through
// factor, and cache words lead to the build, clear and exists paths. The cache paths walk the
// database directory and link each object name to a key for its cached mesh data. The view is
// checked before all of these, so even the cache commands need one.
const char *kUsage =
    "view lod [csg|mesh] [0|1]\nview lod cache [clear [all_files] | exists] \nview lod scale "
    "[factor]\nview lod point_scale [factor]\nview lod curve_scale [factor]\nview lod "
    "bot_threshold [face_cnt]\n";

// Runs the redraw command through its own entry point and ignores the outcome, so a switch still
// counts as successful if drawing fails.
void redraw(struct ged *gedp) {
    const char *av[] = {"redraw", nullptr};
    (void)vud_odov(gedp, 1, av);
}

// Every directory entry with a file location, buckets from the last to the first.
template <typename F>
void walk_stored(struct db_i *dbip, F f) {
    // The link to the next entry is read after f returns, so f must not remove the entry it is
    // given. Entries with the phony address have no data in the file to load and are passed over.
    for (int i = RT_DBNHASH - 1; i >= 0; i--)
        for (struct directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next)
            if (dp->d_addr != RT_DIR_PHONY_ADDR) f(dp);
}

// Tells which objects the cache deals with. cache_build has a branch for each of these two types,
// so a type added here needs one there as well.
bool is_mesh(const struct directory *dp) {
    return dp->d_minor_type == ID_BOT || dp->d_minor_type == ID_BREP;
}

// The return code is the answer and nothing is printed. A database without mesh objects gives
// GED_OK, because no object lacks a key.
int cache_exists(struct ged *gedp) {
    if (!gedp->dbip) return GED_OK;
    bool all = true;
    walk_stored(gedp->dbip, [&](struct directory *dp) {
        // Testing all first avoids further key lookups after the first miss; the walk itself has
        // no early exit.
        if (all && is_mesh(dp) && zv_mesh_lod_key_get(gedp->ged_lod_ctx, dp->d_namep) == 0)
            all = false;
    });
    return all ? GED_OK : GED_ERROR;
}

// Rebuilds in two walks, the first only to get the total for the progress lines. Objects that
// cannot be loaded or meshed are skipped without failing the command, so the last line logged may
// read "7 of 9".
int cache_build(struct ged *gedp) {
    const int64_t start = zu_gettime();
    struct db_i *dbip = gedp->dbip;
    if (!dbip) return GED_ERROR;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    struct zv_mesh_lod_context *ctx = gedp->ged_lod_ctx;
    // Without a cache of this database there is nothing to clear or fill.
    if (ctx) zv_mesh_lod_clear_cache(ctx, 0);
    int total = 0;
    walk_stored(dbip, [&](struct directory *dp) {
        if (is_mesh(dp)) total++;
    });
    int count = 0;
    walk_stored(dbip, [&](struct directory *dp) {
        if (dp->d_minor_type == ID_BOT) {
            struct rt_db_internal intern;
            // A return inside this lambda leaves only the current object; the walk goes on with
            // the next.
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return;
            if (intern.idb_minor_type != ID_BOT || !intern.idb_ptr) {
                rt_db_free_internal(&intern);
                return;
            }
            auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
            // Counted only once the object has loaded, so skipped ones do not advance the number.
            count++;
            zu_log("Caching BoT %s (%d of %d)\n", dp->d_namep, count, total);
            const uint64_t key = zv_mesh_lod_cache(
                ctx, reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices, nullptr,
                bot->faces, bot->num_faces, 0, 0.66);
            // A zero key means nothing was cached, so no name is linked to it and cache_exists
            // will report the object as missing.
            if (key) zv_mesh_lod_key_put(ctx, dp->d_namep, key);
            rt_db_free_internal(&intern);
        } else if (dp->d_minor_type == ID_BREP) {
            struct zu_external ext = {};
            if (db_get_external(&ext, dp, dbip) < 0) return;
            // The hash is taken from the object's stored bytes, not from the generated triangles,
            // and is handed to the cache call below. The raw copy is released before the zero test
            // so that both paths free it.
            const uint64_t hash = zu_data_hash(ext.ext_buf, ext.ext_nbytes);
            zu_free_external(&ext);
            if (!hash) return;
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return;
            auto *bi = static_cast<struct rt_brep_internal *>(intern.idb_ptr);
            if (intern.idb_minor_type != ID_BREP || !bi || !bi->brep) {
                rt_db_free_internal(&intern);
                return;
            }
            count++;
            zu_log("Caching BRep %s (%d of %d)\n", dp->d_namep, count, total);
            int *faces = nullptr, face_cnt = 0, pntcnt = 0;
            double *normals = nullptr, *pnts = nullptr;
            // The tolerances come from wdbp, so without it no meshing is attempted. On either
            // failure the arrays may be partly filled, hence the separate null tests before
            // freeing.
            if (!wdbp || brep_cdt_fast(&faces, &face_cnt, &normals, &pnts, &pntcnt, bi->brep, -1,
                                       &wdbp->wdb_ttol, &wdbp->wdb_tol) != 0) {
                if (faces) zu_free(faces, "faces");
                if (normals) zu_free(normals, "normals");
                if (pnts) zu_free(pnts, "pnts");
                rt_db_free_internal(&intern);
                return;
            }
            const uint64_t key = zv_mesh_lod_cache(
                ctx, reinterpret_cast<const point_t *>(pnts), (size_t)pntcnt,
                reinterpret_cast<const vect_t *>(normals), faces, (size_t)face_cnt, hash, 1.0);
            if (key) zv_mesh_lod_key_put(ctx, dp->d_namep, key);
            // The loaded object and the three mesh arrays are separate allocations owned here, and
            // all are released once the cache call has returned.
            rt_db_free_internal(&intern);
            zu_free(faces, "faces");
            zu_free(normals, "normals");
            zu_free(pnts, "pnts");
        }
    });
    // Microseconds to whole seconds. For 3725 seconds the parts are 1 hour, 62 - 60 = 2 minutes
    // and 5 seconds, printed as 01:02:05.
    const long long s = (long long)((zu_gettime() - start) / 1000000);
    zu_vls_printf(gedp->ged_result, "Caching complete (Elapsed time: %02d:%02d:%02d)\n",
                  (int)(s / 3600), (int)(s / 60 - 60 * (s / 3600)), (int)(s % 60));
    return GED_OK;
}

// Sets one flag (or both) and redraws when that changed anything.
int switch_flags(struct ged *gedp, int *a, int *b, int value) {
    // With mesh at 1 and CSG at 0, "lod 1" still redraws because the second flag differs;
    // repeating it does nothing. A null b means that only one flag is concerned.
    if (*a == value && (!b || *b == value)) return GED_OK;
    *a = value;
    if (b) *b = value;
    redraw(gedp);
    return GED_OK;
}

// Here vals[0] is the setting's name and n counts it, so n == 1 is a query and vals[1] is the new
// value. Storing a factor does not redraw.
int factor(struct ged *gedp, const char *name, double *field, int n, const char **vals) {
    if (n == 1) {
        zu_vls_printf(gedp->ged_result, "%g\n", *field);
        return GED_OK;
    }
    double d = 0;
    if (!view_settings::read_fastf(vals[1], &d)) {
        zu_vls_printf(gedp->ged_result, "unknown argument to %s: %s\n", name, vals[1]);
        return GED_ERROR;
    }
    *field = d;
    return GED_OK;
}

}  // namespace

int ged_view_lod_row(void *ds, int argc, const char **argv) {
    auto *st = static_cast<struct view_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (view_settings::help_words(gedp, argc, argv, "view [options] lod [subcommand] [vals]",
                                  "manage Level of Detail drawing settings"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    int help = 0;
    struct zu_opt_desc d[] = {{"h", "help", "", nullptr, &help, "Print help"},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // A copy is needed because option parsing rearranges the array. The remaining words are then
    // the first n entries, so later code must test n and not vals.size().
    std::vector<const char *> vals(argv + 1, argv + argc);
    int n = vals.empty() ? 0 : zu_opt_parse(nullptr, vals.size(), vals.data(), d);
    if (n < 0) n = 0;
    if (help) {
        zu_vls_printf(gedp->ged_result, "Usage:\n%s", kUsage);
        return GED_HELP;
    }
    // The longest valid form, "cache clear all_files", has three words.
    if (n >= 4) {
        zu_vls_printf(gedp->ged_result, "Usage:\n%s", kUsage);
        return GED_ERROR;
    }
    struct zview *v = st->gv;
    if (!v || !v->gv_settings) {
        zu_vls_printf(gedp->ged_result, "no current view defined\n");
        return GED_ERROR;
    }
    struct zv_settings *s = v->gv_settings;
    if (n == 0) {
        zu_vls_printf(gedp->ged_result, "enabled(mesh/csg): %d/%d\n", s->lod_mesh, s->lod_other);
        zu_vls_printf(gedp->ged_result, "scale: %g\n", s->lod_scale);
        zu_vls_printf(gedp->ged_result, "point_scale: %g\n", s->point_scale);
        zu_vls_printf(gedp->ged_result, "curve_scale: %g\n", s->curve_scale);
        zu_vls_printf(gedp->ged_result, "bot_threshold: %zd\n", (ssize_t)s->bot_threshold);
        return GED_OK;
    }
    const char *w = vals[0];
    // A bare 1 or 0 sets the mesh and CSG flags together, while "mesh" or "csg" before it sets
    // one.
    if (!strcasecmp(w, "1")) return switch_flags(gedp, &s->lod_mesh, &s->lod_other, 1);
    if (!strcasecmp(w, "0")) return switch_flags(gedp, &s->lod_mesh, &s->lod_other, 0);
    if (!strcmp(w, "csg") || !strcmp(w, "mesh")) {
        // Only "csg" and "mesh" get this far, so the first letter is enough to choose.
        int *flag = w[0] == 'c' ? &s->lod_other : &s->lod_mesh;
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d\n", *flag);
            return GED_OK;
        }
        if (!strcmp(vals[1], "1")) return switch_flags(gedp, flag, nullptr, 1);
        if (!strcmp(vals[1], "0")) return switch_flags(gedp, flag, nullptr, 0);
        zu_vls_printf(gedp->ged_result, "Error - invalid arg: \"%s\".  Valid args are 0 or 1",
                      vals[1]);
        return GED_ERROR;
    }
    if (!strcmp(w, "scale")) return factor(gedp, "scale", &s->lod_scale, n, vals.data());
    if (!strcmp(w, "point_scale"))
        return factor(gedp, "point_scale", &s->point_scale, n, vals.data());
    if (!strcmp(w, "curve_scale"))
        return factor(gedp, "curve_scale", &s->curve_scale, n, vals.data());
    if (!strcmp(w, "bot_threshold")) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%zd\n", (ssize_t)s->bot_threshold);
            return GED_OK;
        }
        int t = 0;
        // The sign is checked before the cast below, since -1 as a size_t would become the largest
        // possible threshold.
        if (!view_settings::read_int(vals[1], &t) || t < 0) {
            zu_vls_printf(gedp->ged_result, "unknown argument to bot_threshold: %s\n", vals[1]);
            return GED_ERROR;
        }
        s->bot_threshold = (size_t)t;
        return GED_OK;
    }
    if (!strcmp(w, "cache")) {
        // The bare word starts a full rebuild, which clears the existing cache first.
        if (n == 1) return cache_build(gedp);
        if (n == 2) {
            if (!strcmp(vals[1], "clear")) {
                // A context without a cache of its own has nothing to clear; a null context
                // would mean every database's cache.
                if (gedp->ged_lod_ctx) zv_mesh_lod_clear_cache(gedp->ged_lod_ctx, 0);
                return GED_OK;
            }
            if (!strcmp(vals[1], "exists")) return cache_exists(gedp);
            zu_vls_printf(gedp->ged_result, "unknown argument to cache: %s\n", vals[1]);
            return GED_ERROR;
        }
        // Exactly three words remain at this point, so vals[2] is valid.
        if (!strcmp(vals[1], "clear") && !strcmp(vals[2], "all_files")) {
            // The null context is deliberate here: it extends the clearing to every database's
            // cache, which the two-word form guards against.
            zv_mesh_lod_clear_cache(nullptr, 0);
            return GED_OK;
        }
        zu_vls_printf(gedp->ged_result, "unknown argument to cache: %s\n", vals[1]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "unknown subcommand: %s\n", w);
    return GED_ERROR;
}
