// Ray-trace validation: every object below the roots, members before their combinations, is
// measured by Crofton ray sampling and compared with its analytic area and volume (primitives)
// or with the mesh that the facetize command makes of it (combinations).

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/crofton.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zg/trimesh.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include "lint_private.h"

using nlohmann::json;

namespace {

// Validation outcomes.
enum : int {
    // The state before an object has been measured. In a cyclic pair where a holds b and b holds
    // a, b is handled first and finds a still at this value, which does not count as a failed
    // child.
    kNotYet = 0,
    kPassed = 1,
    kMismatch = 2,
    kFacetizeFailed = 3,
    kUnbounded = 4,
    // Set without measuring when a direct member failed. It counts as a failure for the next level
    // too, so one bad primitive marks the whole chain of combinations above it.
    kChildFailed = 5,
    kCroftonFailed = 6
};

// The counter of temporary object names: atomic, so that two contexts never form one name.
std::atomic<uint32_t> lint_rt_tmp_counter{0};

}  // namespace

/// What is known of one object of the universe.
struct lint_rt_info {
    bool is_comb = false;
    // Direct members only. Being a set, it holds a member that the tree uses several times just
    // once, and it may hold names that no database object carries.
    std::set<std::string> children;
    // For a combination this covers its whole subtree, not just the direct members.
    bool has_halfspace = false;
    int status = kNotYet;
    // In all the measures below, -1 means that no value was obtained, which keeps it apart from a
    // real zero.
    fastf_t analytic_sa = -1, analytic_vol = -1;
    fastf_t crofton_sa = -1, crofton_vol = -1;
    // The values that the Crofton estimates were compared with: the analytic ones for a primitive,
    // those of the facetized mesh for a combination.
    fastf_t ref_sa = -1, ref_vol = -1;
    // Errors in percent of the reference, whereas the tolerance is a fraction: 0.1 there
    // corresponds to 10 here. They stay at -1 when no comparison took place.
    fastf_t sa_err = -1, vol_err = -1;
};

using Universe = std::map<std::string, lint_rt_info>;

namespace {

// Walks the boolean tree recursively and appends the leaf names, right branch first. Repeated
// names are kept here; the caller's set removes them.
void collect_members(const union tree *tp, std::vector<std::string> &out) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            collect_members(tp->tr_b.tb_right, out);
            collect_members(tp->tr_b.tb_left, out);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            collect_members(tp->tr_b.tb_left, out);
            return;
        case OP_DB_LEAF:
            if (tp->tr_l.tl_name) out.emplace_back(tp->tr_l.tl_name);
            return;
        // An unknown node kind contributes no names and is not fatal here, unlike in
        // lint_missing_members, which stops with zu_bomb.
        default:
            return;
    }
}

// Member names of a combination's tree, or false when it cannot be read or has no tree.
bool comb_members(struct db_i *dbip, struct directory *dp, std::vector<std::string> &out) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return false;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    // Kept in a local because comb belongs to intern and must not be read once that is freed.
    const bool has_tree = comb && comb->tree;
    if (has_tree) collect_members(comb->tree, out);
    rt_db_free_internal(&intern);
    return has_tree;
}

// The combination flag is tested first, so the minor type is compared for non-combinations only.
bool is_halfspace(const struct directory *dp) {
    return !(dp->d_flags & RT_DIR_COMB) && dp->d_minor_type == ID_HALF;
}

const char *type_word(const lint_rt_info &info) {
    return info.is_comb ? "comb" : "primitive";
}

// Runs fn under a recovery point; false when a fatal error inside it jumped back.
template <class F>
bool guarded(F &&fn) {
    // The cast forwards fn with its original value category, as std::forward would.
    return zu_recovering(static_cast<F &&>(fn));
}

// Accepts null, so a lookup result can be passed straight in. The entry must not be used after
// this call.
void delete_object(struct db_i *dbip, struct directory *dp) {
    if (!dp) return;
    db_delete(dbip, dp);
    db_dirdelete(dbip, dp);
}

// The measures of the mesh that facetize wrote under tmp (then deleted); false when there is
// no solid BoT to measure.
bool measure_mesh(struct db_i *dbip, const std::string &tmp, fastf_t *sa, fastf_t *vol) {
    struct directory *t = db_lookup(dbip, tmp.c_str(), 0);
    if (!t) return false;
    struct directory *m = t;
    // The result may be a combination wrapped around the mesh. When its tree is a single leaf
    // naming a non-combination, that leaf is measured instead; with any other tree m stays on the
    // combination and the result is false.
    if (t->d_flags & RT_DIR_COMB) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, t, dbip, nullptr) >= 0) {
            auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
            if (comb && comb->tree && comb->tree->tr_op == OP_DB_LEAF) {
                struct directory *leaf = db_lookup(dbip, comb->tree->tr_l.tl_name, 0);
                if (leaf && !(leaf->d_flags & RT_DIR_COMB)) m = leaf;
            }
            rt_db_free_internal(&intern);
        }
    }
    bool ok = false;
    if (!(m->d_flags & RT_DIR_COMB)) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, m, dbip, nullptr) >= 0) {
            if (intern.idb_major_type == DB5_MAJORTYPE_ZARVIK && intern.idb_minor_type == ID_BOT &&
                intern.idb_ptr) {
                auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
                if (bot->bot_mode == RT_BOT_SOLID) {
                    // A solid BoT without faces or vertices still counts as measured, with zero
                    // area and volume. The caller can then tell an empty result from a failed one.
                    ok = true;
                    if (bot->num_faces && bot->num_vertices) {
                        // The vertices are stored as a flat array of coordinates, three to a
                        // vertex, and are viewed here as an array of points.
                        auto *pts = reinterpret_cast<const point_t *>(bot->vertices);
                        *sa = zg_trimesh_area(bot->faces, bot->num_faces, pts, bot->num_vertices);
                        *vol = zg_trimesh_volume(bot->faces, bot->num_faces, pts,
                                                 bot->num_vertices);
                    } else {
                        *sa = *vol = 0;
                    }
                }
            }
            rt_db_free_internal(&intern);
        }
    }
    // Clean-up runs whether or not a mesh was measured, and only after the internals have been
    // freed. The leaf goes separately, because deleting the wrapping combination does not remove
    // its member.
    if (m != t) delete_object(dbip, m);
    delete_object(dbip, t);
    return ok;
}

// Validates one combination in three steps: a Crofton estimate, a facetized mesh under a temporary
// name, and the comparison of the two. Each way out sets info.status and adds exactly one record,
// and lint_raytrace counts by that status.
void lint_rt_comb(lint_data &ld, const std::string &name, struct directory *, lint_rt_info &info) {
    struct db_i *dbip = ld.gedp->dbip;
    json rec = {{"object_name", name}, {"object_type", "comb"}};
    // The estimate comes first, so a combination that cannot be ray traced is never facetized.
    if (lint_crofton_measure(dbip, name.c_str(), &info.crofton_sa, &info.crofton_vol) < 0) {
        info.status = kCroftonFailed;
        rec["problem_type"] = "raytrace_skip";
        rec["reason"] = "crofton_prep_failed";
        ld.add(std::move(rec));
        return;
    }
    rec["crofton_sa"] = info.crofton_sa;
    rec["crofton_vol"] = info.crofton_vol;

    std::string tmp;
    // The counter keeps names apart within the process, while the lookup passes over names already
    // in the database, such as a leftover from an earlier run.
    do {
        tmp = "_lint_rt_tmp_" + std::to_string(++lint_rt_tmp_counter);
    } while (db_lookup(dbip, tmp.c_str(), 0));

    // facetize's own messages never show in lint's result.
    const std::string saved = zu_vls_cstr(ld.gedp->ged_result);
    zu_vls_trunc(ld.gedp->ged_result, 0);
    // The vector holds bare pointers into name and tmp, so both strings must stay unchanged until
    // the command returns.
    std::vector<const char *> av = {"facetize"};
    if (!ld.do_perturb) av.push_back("--no-perturb");
    av.push_back(name.c_str());
    av.push_back(tmp.c_str());
    const int fret = vud_odov(ld.gedp, static_cast<int>(av.size()), av.data());
    zu_vls_trunc(ld.gedp->ged_result, 0);
    zu_vls_strcat(ld.gedp->ged_result, saved.c_str());

    fastf_t bot_sa = -1, bot_vol = -1;
    bool made = false;
    // Even a failed run may have left an object under the temporary name, so it is looked up and
    // removed.
    if (fret & GED_ERROR) {
        delete_object(dbip, db_lookup(dbip, tmp.c_str(), 0));
    } else {
        made = measure_mesh(dbip, tmp, &bot_sa, &bot_vol);
    }
    // Covers three cases alike: the command failed, it produced no solid BoT, or a measure came
    // out negative. Past this point both reference values are zero or more.
    if (!made || bot_sa < 0 || bot_vol < 0) {
        info.status = kFacetizeFailed;
        rec["problem_type"] = "raytrace_facetize_failed";
        rec["reason"] = "facetize_failed_or_non_solid_result";
        ld.add(std::move(rec));
        return;
    }
    info.ref_sa = bot_sa;
    info.ref_vol = bot_vol;
    rec["bot_sa"] = bot_sa;
    rec["bot_vol"] = bot_vol;
    zu_log("[RAYTRACE_CHECK] obj=%-30s  crofton_SA=%.4f  bot_SA=%.4f  ratio=%.3f  crofton_vol=%.4f"
           "  bot_vol=%.4f\n",
           name.c_str(), info.crofton_sa, bot_sa, bot_sa > 0 ? bot_sa / info.crofton_sa : 0.0,
           info.crofton_vol, bot_vol);

    // An empty mesh is settled before the relative errors, which would have nothing to divide by.
    // It passes only when the Crofton estimates are zero within the same 1e-9; otherwise both
    // errors are set to 100 percent.
    if (std::fabs(bot_sa) <= 1e-9 && std::fabs(bot_vol) <= 1e-9) {
        if (std::fabs(info.crofton_sa) <= 1e-9 && std::fabs(info.crofton_vol) <= 1e-9) {
            info.sa_err = info.vol_err = 0;
            info.status = kPassed;
            rec["problem_type"] = "raytrace_ok";
            rec["reason"] = "empty_csg_and_empty_bot";
        } else {
            info.sa_err = info.vol_err = 100;
            info.status = kMismatch;
            rec["problem_type"] = "raytrace_mismatch";
            rec["reason"] = "Facetized BoT is empty but CSG Crofton is non-empty";
        }
        ld.add(std::move(rec));
        return;
    }

    // Relative to the mesh, not to the estimate: a Crofton area of 108 against a mesh area of 100
    // gives 0.08, or 8 percent. If just one reference is zero, its fraction is set to 1.0 to avoid
    // the division.
    const fastf_t sa_frac = bot_sa > 0 ? std::fabs(info.crofton_sa - bot_sa) / bot_sa : 1.0;
    const fastf_t vol_frac = bot_vol > 0 ? std::fabs(info.crofton_vol - bot_vol) / bot_vol : 1.0;
    info.sa_err = sa_frac * 100;
    info.vol_err = vol_frac * 100;
    rec["sa_err_pct"] = info.sa_err;
    rec["vol_err_pct"] = info.vol_err;
    // The comparison is strict, so an error exactly at the tolerance passes. With the default of
    // 0.1, a fraction of 0.08 passes and 0.15 is a mismatch.
    const bool sa_bad = sa_frac > ld.raytrace_tol, vol_bad = vol_frac > ld.raytrace_tol;
    if (!sa_bad && !vol_bad) {
        info.status = kPassed;
        rec["problem_type"] = "raytrace_ok";
    } else {
        info.status = kMismatch;
        rec["problem_type"] = "raytrace_mismatch";
        const char *reason;
        // Perturbation changes only the wording here, not the verdict: a mismatch that remains
        // with it points to the geometry, while one found without it may be a coplanar-face
        // artifact.
        if (ld.do_perturb) {
            if (sa_bad && vol_bad)
                reason = "persistent SA and volume mismatch under perturbation; probable coplanar "
                         "sub-sub or sub-base interface - geometry correction required (see lint "
                         "man page)";
            else if (sa_bad)
                reason = "persistent SA mismatch under perturbation; probable coplanar sub-sub or "
                         "sub-base interface - geometry correction required (see lint man page)";
            else
                reason = "persistent volume mismatch under perturbation; possible incorrect "
                         "boolean evaluation result";
        } else {
            if (sa_bad && vol_bad)
                reason = "CSG Crofton SA and volume disagree with BoT mesh; coplanar-face "
                         "artifact possible - re-run with --perturb to distinguish artifact from "
                         "modeling issue";
            else if (sa_bad)
                reason = "CSG Crofton SA disagrees with BoT mesh; coplanar-face artifact possible "
                         "- re-run with --perturb to distinguish artifact from modeling issue";
            else
                reason = "CSG Crofton volume disagrees with BoT mesh";
        }
        rec["reason"] = reason;
    }
    ld.add(std::move(rec));
}

// Validates one primitive against the area and volume functions of its type. As with combinations,
// each way out sets the status and adds one record.
void lint_rt_primitive(lint_data &ld, struct directory *dp, lint_rt_info &info, fastf_t tol) {
    struct db_i *dbip = ld.gedp->dbip;
    fastf_t area = -1, vol = -1;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) >= 0) {
        const int type = intern.idb_minor_type;
        // The type is used as an index into OBJ, so it is range-checked first; a type outside the
        // range leaves both analytic values at -1.
        if (type >= 0 && type <= ID_MATERIAL) {
            const struct rt_functab &ft = OBJ[type];
            const bool ok = guarded([&] {
                // A type may lack either function, and its value then stays at -1.
                if (ft.ft_surf_area) ft.ft_surf_area(&area, &intern);
                if (ft.ft_volume) ft.ft_volume(&vol, &intern);
            });
            // A fatal error may strike after the area was already written, so both values are
            // dropped together.
            if (!ok) area = vol = -1;
        }
        rt_db_free_internal(&intern);
    }
    fastf_t csa = -1, cvol = -1;
    const int measured = lint_crofton_measure(dbip, dp->d_namep, &csa, &cvol);
    info.analytic_sa = area;
    info.analytic_vol = vol;
    info.crofton_sa = csa;
    info.crofton_vol = cvol;

    json rec = {{"object_name", dp->d_namep}, {"object_type", "primitive"}};
    if (measured < 0) {
        info.status = kCroftonFailed;
        rec["problem_type"] = "raytrace_skip";
        rec["reason"] = "crofton_prep_failed";
        ld.add(std::move(rec));
        return;
    }
    rec["crofton_sa"] = csa;
    rec["crofton_vol"] = cvol;
    // Without both analytic values there is nothing to compare, and the primitive passes so that
    // the combinations using it are still checked. The negated form also catches NaN, which a test
    // for <= 0 would let through.
    if (!(area > 0) || !(vol > 0)) {
        info.status = kPassed;
        rec["problem_type"] = "raytrace_ok";
        rec["reason"] = "no_analytic_reference";
        ld.add(std::move(rec));
        return;
    }
    const fastf_t sa_frac = std::fabs(csa - area) / area;
    const fastf_t vol_frac = std::fabs(cvol - vol) / vol;
    info.ref_sa = area;
    info.ref_vol = vol;
    info.sa_err = sa_frac * 100;
    info.vol_err = vol_frac * 100;
    rec["analytic_sa"] = area;
    rec["analytic_vol"] = vol;
    rec["sa_err_pct"] = info.sa_err;
    rec["vol_err_pct"] = info.vol_err;
    const bool sa_bad = sa_frac > tol, vol_bad = vol_frac > tol;
    if (!sa_bad && !vol_bad) {
        info.status = kPassed;
        rec["problem_type"] = "raytrace_ok";
    } else {
        info.status = kMismatch;
        rec["problem_type"] = "raytrace_mismatch";
        rec["reason"] = sa_bad && vol_bad ? "Crofton SA and volume disagree with analytic formula"
                        : sa_bad          ? "Crofton SA disagrees with analytic formula"
                                          : "Crofton volume disagrees with analytic formula";
    }
    ld.add(std::move(rec));
}

bool lint_rt_has_halfspace(struct db_i *dbip, struct directory *dp, std::set<std::string> &visited) {
    // Ends the descent on cyclic references and avoids searching shared members again. Returning
    // false for a known name loses nothing, since the search stops everywhere at the first
    // half-space found.
    if (!visited.insert(dp->d_namep).second) return false;
    if (!(dp->d_flags & RT_DIR_COMB)) return is_halfspace(dp);
    std::vector<std::string> members;
    if (!comb_members(dbip, dp, members)) return false;
    for (const std::string &m : members) {
        struct directory *mdp = db_lookup(dbip, m.c_str(), 0);
        if (mdp && lint_rt_has_halfspace(dbip, mdp, visited)) return true;
    }
    return false;
}

void lint_rt_universe(struct db_i *dbip, struct directory *dp, Universe &universe) {
    // An object reachable by several paths is recorded once, with the first visit.
    if (universe.count(dp->d_namep)) return;
    lint_rt_info info;
    info.is_comb = (dp->d_flags & RT_DIR_COMB) != 0;
    if (info.is_comb) {
        std::vector<std::string> members;
        comb_members(dbip, dp, members);
        info.children.insert(members.begin(), members.end());
        // Starts with the object's own name, so that a cycle leading back to it ends there. The
        // set is shared by all children: whatever an earlier child reached held no half-space, or
        // the loop would have ended.
        std::set<std::string> visited = {dp->d_namep};
        for (const std::string &c : info.children) {
            struct directory *cdp = db_lookup(dbip, c.c_str(), 0);
            if (cdp && lint_rt_has_halfspace(dbip, cdp, visited)) {
                info.has_halfspace = true;
                break;
            }
        }
    } else {
        info.has_halfspace = is_halfspace(dp);
    }
    // Copied because info is moved into the map on the next line, and the loop below still needs
    // the names.
    const std::set<std::string> children = info.children;
    // The entry must exist before the recursion, because it is what stops a cyclic reference from
    // recursing forever.
    universe.emplace(dp->d_namep, std::move(info));
    for (const std::string &c : children)
        if (struct directory *cdp = db_lookup(dbip, c.c_str(), 0)) lint_rt_universe(dbip, cdp, universe);
}

// Depth-first walk that appends a name after its children. If a holds b and c, and b holds c, the
// order becomes c, b, a. In a cycle the name entered first comes last, so one of its members
// precedes its own child.
void lint_rt_order(const std::string &name, const Universe &universe,
                   std::set<std::string> &visited, std::vector<std::string> &order) {
    if (!visited.insert(name).second) return;
    auto it = universe.find(name);
    if (it != universe.end())
        for (const std::string &c : it->second.children) lint_rt_order(c, universe, visited, order);
    // Names without a universe entry, such as missing members, are appended too; the main loop
    // passes over them.
    order.push_back(name);
}

}  // namespace

int lint_crofton_measure(struct db_i *dbip, const char *name, fastf_t *sa, fastf_t *vol) {
    *sa = *vol = -1;
    struct rt_i *rtip = rt_i_create(dbip);
    if (!rtip) return -1;
    if (rt_gettree(rtip, name) < 0) {
        rt_i_destroy(rtip);
        return -1;
    }
    rt_prep(rtip);
    const struct rt_crofton_params params = {0, 0.05, 2000};
    // Results go to locals first, so a failed shoot leaves the caller's values at -1.
    fastf_t a = -1, v = -1;
    const int r = rt_crofton_shoot(&a, &v, rtip, &params, nullptr, nullptr);
    // The ray-trace instance is created for this one measurement and destroyed on each path after
    // its creation, before the result is examined.
    rt_i_destroy(rtip);
    if (r < 0) return -1;
    *sa = a;
    *vol = v;
    return 0;
}

int lint_raytrace(lint_data &ld) {
    struct db_i *dbip = ld.gedp->dbip;
    std::vector<std::string> roots;
    if (ld.argc && ld.dpa) {
        for (int i = 0; i < ld.argc; i++) roots.emplace_back(ld.dpa[i]->d_namep);
    } else {
        // Without object arguments, the top-level objects serve as roots. The names are copied out
        // because the array is freed right after.
        struct directory **dpv = nullptr;
        const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &dpv);
        for (size_t i = 0; i < n; i++) roots.emplace_back(dpv[i]->d_namep);
        zu_free(dpv, "directory pointer array");
    }
    if (roots.empty()) {
        zu_log("lint --raytrace: no objects to check\n");
        return 0;
    }

    Universe universe;
    for (const std::string &r : roots)
        if (struct directory *dp = db_lookup(dbip, r.c_str(), 0)) lint_rt_universe(dbip, dp, universe);
    std::set<std::string> visited;
    std::vector<std::string> order;
    for (const std::string &r : roots) lint_rt_order(r, universe, visited, order);
    for (const auto &entry : universe) lint_rt_order(entry.first, universe, visited, order);
    if (ld.verbosity > 0)
        zu_log("lint --raytrace: universe has %zu objects, order has %zu entries\n",
               universe.size(), order.size());

    // Only mismatches count as failed. Objects that could not be measured or facetized are counted
    // as skipped, together with those never tried.
    int passed = 0, failed = 0, skipped = 0;
    for (const std::string &name : order) {
        auto it = universe.find(name);
        if (it == universe.end()) {
            if (ld.verbosity > 0) zu_log("lint --raytrace: skipping %s (not in universe)\n", name.c_str());
            continue;
        }
        struct directory *dp = db_lookup(dbip, name.c_str(), 0);
        if (!dp) {
            if (ld.verbosity > 0) zu_log("lint --raytrace: skipping %s (not found in db)\n", name.c_str());
            continue;
        }
        // A reference into the map, so the status written here is what later combinations read for
        // their children.
        lint_rt_info &info = it->second;
        if (ld.verbosity > 0)
            zu_log("lint --raytrace: processing %s (is_comb=%d has_halfspace=%d)\n", name.c_str(),
                   info.is_comb ? 1 : 0, info.has_halfspace ? 1 : 0);
        auto skip = [&](int status, const char *reason) {
            info.status = status;
            ld.add({{"problem_type", "raytrace_skip"},
                    {"object_name", name},
                    {"object_type", type_word(info)},
                    {"reason", reason}});
            skipped++;
        };
        // Tested before the children. A combination above a half-space carries the flag itself,
        // which is why kUnbounded is not among the failing child statuses below.
        if (info.has_halfspace) {
            skip(kUnbounded, "contains_unbounded_primitive");
            continue;
        }
        bool child_failed = false;
        // Relies on the order built above, with members handled before their combinations. Members
        // missing from the database have no entry and do not block the combination.
        for (const std::string &c : info.children) {
            auto cit = universe.find(c);
            if (cit == universe.end()) continue;
            const int s = cit->second.status;
            if (s == kMismatch || s == kFacetizeFailed || s == kChildFailed || s == kCroftonFailed) {
                child_failed = true;
                break;
            }
        }
        if (child_failed) {
            skip(kChildFailed, "child_validation_failed");
            continue;
        }
        if (info.is_comb)
            lint_rt_comb(ld, name, dp, info);
        else
            lint_rt_primitive(ld, dp, info, ld.raytrace_tol);
        if (info.status == kPassed)
            passed++;
        else if (info.status == kMismatch)
            failed++;
        else
            skipped++;
    }
    zu_log("Raytrace validation: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
    return failed;
}
