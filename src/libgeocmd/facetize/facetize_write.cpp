// Writing a facetize result BoT (marked "facetized" = "1"), the ray-sampled volume probe that
// tells a truly empty result from a degenerate one, and the removal of thin faces from a
// written result when that still gives a closed mesh.
//
// A result replaces an object of the same name in the target database: that object is deleted
// first, so that an in-place conversion writes under the name itself instead of the directory
// renaming the taken name.

#include <tracer/attr.h>
#include <tracer/crofton.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>

#include "facetize_pipeline.h"

namespace {

constexpr double kThinTol = 1.1920928955078125e-07;
constexpr const char *kCheckName = "__facetize_repair_check.bot__";

void delete_object(struct db_i *dbip, const char *name) {
    if (struct directory *dp = db_lookup(dbip, name, 0)) {
        db_delete(dbip, dp);
        db_dirdelete(dbip, dp);
    }
}

void bot_free(struct rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// Runs the thin-face check of bot against the object name, traced alone; the face indices go
// into faces.
void thin_check(struct db_i *dbip, const char *name, struct rt_bot_internal *bot,
                struct zu_ptbl *faces) {
    struct rt_i *rtip = rt_i_create(dbip);
    if (!rtip) return;
    if (rt_gettree(rtip, name) == 0) {
        rt_prep(rtip);
        rt_bot_thin_check(faces, bot, rtip, 0, kThinTol);
    }
    rt_i_destroy(rtip);
}

}  // namespace

int facetize_write_bot(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                       int verbosity) {
    if (!dbip || !bot || !name) return 1;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = bot;
    zu_avs_add(&intern.idb_attrs, "facetized", "1");

    delete_object(dbip, name);
    struct directory *dp =
        db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &intern.idb_minor_type);
    if (!dp) {
        if (verbosity >= 0) zu_log("Cannot add %s to directory\n", name);
        zu_avs_free(&intern.idb_attrs);
        return 1;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        if (verbosity >= 0) zu_log("Failed to write %s to database\n", name);
        rt_db_free_internal(&intern);
        return 1;
    }
    return 0;
}

int crofton_volume(struct db_i *dbip, const char *name, double *volume) {
    if (volume) *volume = -1.0;
    if (!dbip || !name || !volume) return 1;
    point_t mn = {0, 0, 0}, mx = {0, 0, 0};
    bool box = false;
    if (struct directory *dp = db_lookup(dbip, name, 0)) {
        if (rt_bound_internal(dbip, dp, mn, mx) == 0) {
            box = true;
            for (int k = 0; k < 3; k++)
                if (!(mx[k] - mn[k] > 0) || !std::isfinite(mn[k]) || !std::isfinite(mx[k]))
                    box = false;
        }
    }
    struct rt_i *rtip = rt_i_create(dbip);
    if (!rtip) return 1;
    if (rt_gettree(rtip, name) != 0) {
        rt_i_destroy(rtip);
        return 1;
    }
    rt_prep_parallel(rtip, 1);
    struct rt_crofton_params params = {800, 0, 0};
    fastf_t area = 0, vol = 0;
    const int ret = rt_crofton_shoot(&area, &vol, rtip, &params, box ? mn : nullptr,
                                     box ? mx : nullptr);
    rt_i_destroy(rtip);
    if (ret < 0) return 1;
    *volume = vol;
    return 0;
}

struct rt_bot_internal *bot_thin_repair(struct _ged_facetize_state *s, struct db_i *dbip,
                                        struct directory *dp, const char *name) {
    if (!dp || !dbip || !name) return nullptr;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return nullptr;
    auto *bot = static_cast<struct rt_bot_internal *>(in.idb_ptr);
    if (in.idb_minor_type != ID_BOT || !bot || bot->num_faces == 0) {
        rt_db_free_internal(&in);
        return nullptr;
    }
    struct zu_ptbl thin;
    zu_ptbl_init(&thin, 64, "thin faces");
    thin_check(dbip, name, bot, &thin);
    if (thin.count == 0) {
        zu_ptbl_free(&thin);
        rt_db_free_internal(&in);
        return nullptr;
    }
    const int64_t nthin = thin.count;
    struct rt_bot_internal *nbot = rt_bot_remove_faces(&thin, bot);
    rt_db_free_internal(&in);
    if (!nbot || nbot->num_faces == 0) {
        bot_free(nbot);
        facetize_log(s, 2, "\t%s: all %zd faces flagged as thin; retaining original manifold result.\n",
                     name, static_cast<ssize_t>(nthin));
        zu_ptbl_free(&thin);
        return nullptr;
    }
    struct rt_bot_repair_settings rs = {};
    rs.max_hole_area = 0;
    rs.max_hole_percent = 5;
    struct rt_bot_internal *rbot = nullptr;
    int r = rt_bot_repair(&rbot, nbot, &rs);
    if (r < 0) {
        rbot = nullptr;
        rs = {};
        rs.max_hole_percent = 30;
        r = rt_bot_repair(&rbot, nbot, &rs);
    }
    if (r < 0 || !rbot || rbot->num_faces == 0) {
        facetize_log(s, 2,
                     "\t%s attempted to remove %zd thin faces, but unable to produce a new "
                     "manifold BoT.  Retaining original manifold result.\n",
                     name, static_cast<ssize_t>(nthin));
        bot_free(rbot);
        bot_free(nbot);
        zu_ptbl_free(&thin);
        return nullptr;
    }
    bot_free(nbot);

    delete_object(dbip, kCheckName);
    if (facetize_write_bot(dbip, rt_bot_dup(rbot), kCheckName, 0) != 0) {
        bot_free(rbot);
        zu_ptbl_free(&thin);
        return nullptr;
    }
    zu_ptbl_reset(&thin);
    thin_check(dbip, kCheckName, rbot, &thin);
    delete_object(dbip, kCheckName);
    const int64_t again = thin.count;
    zu_ptbl_free(&thin);
    if (again > 0) {
        facetize_log(s, 2,
                     "\t%s removed %zd thin faces, but new manifold did not pass "
                     "rt_bot_thin_check - %zd thin faces were found after repair attempt.  "
                     "Retaining original manifold result.\n",
                     name, static_cast<ssize_t>(nthin), static_cast<ssize_t>(again));
        bot_free(rbot);
        return nullptr;
    }
    facetize_log(s, 1, "\t%s removed %zd thin faces, new manifold BoT created.\n", name,
                 static_cast<ssize_t>(nthin));
    return rbot;
}
