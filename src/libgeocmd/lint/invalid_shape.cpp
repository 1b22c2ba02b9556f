// The invalid-shape check: ARBs, BoTs and B-reps that fail their validity criteria; solid BoTs
// that are closed go on to the ray-traced checks.

#include <string>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/search.h>
#include <zg/trimesh.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "lint_private.h"

namespace {

using Checks = std::map<std::string, std::set<std::string>>;

// Whether the test `name` of the type `key` is selected.
bool selected(const Checks &checks, const char *key, const char *name) {
    // No selection at all means that every test runs.
    if (checks.empty()) return true;
    auto it = checks.find(key);
    return it != checks.end() && it->second.count(name);
}

void check_arb(lint_data &ld, struct directory *dp, const struct rt_db_internal &intern) {
    // With a selection that has no "arb" key, the costlier validation is skipped altogether.
    if (!ld.checks.empty() && !ld.checks.count("arb")) return;
    struct zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    tol.dist = 0.0005;
    tol.dist_sq = 2.5e-7;
    tol.perp = 1e-6;
    tol.para = 0.999999;
    // A positive tolerance replaces the distance and its square together, since the two must
    // agree, as the defaults do: 0.0005 squared is 2.5e-7. The angular limits stay fixed.
    if (ld.ftol > 0) {
        tol.dist = ld.ftol;
        tol.dist_sq = ld.ftol * ld.ftol;
    }
    struct zu_vls log;
    zu_vls_init(&log);
    int flags = 0;
    rt_arb_validate(&log, static_cast<const struct rt_arb_internal *>(intern.idb_ptr), &tol,
                    &flags);
    static const struct {
        int bit;
        const char *name;
    } kinds[] = {{RT_ARB_NONSTANDARD, "non_standard_ordering"},
                 {RT_ARB_NONPLANAR, "non_coplanar_face"},
                 {RT_ARB_CONCAVE, "concave"},
                 {RT_ARB_TWISTED, "twisted"}};
    // The flags form a bit mask, so one arb can yield several records, each carrying the same
    // complete log.
    for (const auto &k : kinds)
        if ((flags & k.bit) && lint_check_enabled(ld.checks, k.name))
            ld.add({{"problem_type", k.name},
                    {"object_type", "arb"},
                    {"object_name", dp->d_namep},
                    {"verbose_log", zu_vls_cstr(&log)}});
    zu_vls_free(&log);
}

// The tests run from cheap to costly, and each failure ends the function, because the next test
// presumes what the last one established: faces exist, the mesh claims to be solid, and it is
// closed.
void check_bot(lint_data &ld, struct directory *dp, const struct rt_db_internal &intern) {
    if (!ld.checks.empty() && !ld.checks.count("bot")) return;
    auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
    auto record = [&](const char *type) {
        ld.add({{"problem_type", type}, {"object_type", "bot"}, {"object_name", dp->d_namep}});
    };
    if (!bot->num_faces) {
        if (selected(ld.checks, "bot", "empty")) record("empty");
        return;
    }
    if (bot->bot_mode != RT_BOT_SOLID) return;
    // A nonzero result means that the mesh is not closed.
    if (zg_trimesh_solid2(static_cast<int>(bot->num_vertices), static_cast<int>(bot->num_faces),
                          bot->vertices, bot->faces, nullptr)) {
        if (selected(ld.checks, "bot", "not_solid")) record("not_solid");
        return;
    }
    // Reached even if just "bot:empty" was selected; each ray check looks itself up in the
    // selection before shooting.
    lint_bot_ray_checks(ld, dp, bot);
}

void check_brep(lint_data &ld, struct directory *dp, const struct rt_db_internal &intern) {
    // Having the "brep" key is enough here; the test names stored under it are not looked at.
    if (!ld.checks.empty() && !ld.checks.count("brep")) return;
    struct zu_vls log;
    zu_vls_init(&log);
    if (!rt_brep_valid(&log, &intern, 0))
        ld.add({{"problem_type", "opennurbs_invalid"},
                {"object_type", "brep"},
                {"object_name", dp->d_namep},
                {"verbose_log", zu_vls_cstr(&log)}});
    zu_vls_free(&log);
}

}  // namespace

int lint_check_enabled(const Checks &checks, const char *name) {
    // Looks under the "arb" key alone: with a selection of just bot:empty, every name gives 0.
    return selected(checks, "arb", name) ? 1 : 0;
}

int lint_invalid_shape_check(lint_data &ld) {
    struct db_i *dbip = ld.gedp->dbip;
    const std::string expr = "! -type comb " + ld.filter;
    struct zu_ptbl found;
    zu_ptbl_init(&found, 8, "lint shapes");
    // Asking for unique objects keeps a shape that is used in several combinations from being
    // checked once for each use.
    if (db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, expr.c_str(), ld.argc, ld.dpa, dbip, nullptr,
                  nullptr, nullptr) < 0) {
        zu_ptbl_free(&found);
        return 1;
    }
    for (int64_t i = 0; i < found.count; i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&found, i));
        if (!dp || (dp->d_flags & RT_DIR_HIDDEN) || dp->d_addr == RT_DIR_PHONY_ADDR) continue;
        struct rt_db_internal intern;
        // An object that cannot be read is passed over, so one bad record does not end the check.
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) continue;
        // The minor type is meaningful just within its major type, and the check functions use
        // idb_ptr without a null test of their own.
        if (intern.idb_major_type == DB5_MAJORTYPE_ZARVIK && intern.idb_ptr) {
            switch (intern.idb_minor_type) {
                case ID_ARB8: check_arb(ld, dp, intern); break;
                case ID_BOT: check_bot(ld, dp, intern); break;
                case ID_BREP: check_brep(ld, dp, intern); break;
                default: break;
            }
        }
        // The check functions borrow the shape from intern, so it is released after they return;
        // what they record must not point into it.
        rt_db_free_internal(&intern);
    }
    zu_ptbl_free(&found);
    return 0;
}
