// The generic subcommands that apply a matrix, perturb shapes and manage the buffered session
// (mat, perturb, checkpoint, revert, reset), the point and keypoint readers of the others, and
// the table of all nine.

#include <geocmd/dbi_state.h>
#include <geocmd/edit.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <zn/mat.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <cmath>
#include <cstring>

#include "edit_private.h"
#include "edit_subcmds.h"

// Each exec calls this first and returns GED_ERROR on null, before it writes anything to the
// result. The cast is unchecked, so ctx must point to a ged_edit_ctx. argv[0] is the subcommand
// word itself; the operands start at argv[1].
ged_edit_ctx *edit_subcmd_ctx(struct ged *gedp, void *ctx, int argc, const char **argv) {
    auto *ec = static_cast<ged_edit_ctx *>(ctx);
    if (!gedp || !ec || !argv || argc < 1 || !ec->dp) return nullptr;
    return ec;
}

// Uses gedp without a test, so call it only after edit_subcmd_ctx has accepted the call.
int edit_subcmd_usage(struct ged *gedp, ged_subcmd *cmd) {
    zu_vls_printf(gedp->ged_result, "%s\n", cmd->usage().c_str());
    return GED_ERROR;
}

// Returns how many arguments the point used (1 to 3), or -1, so that a caller can step its index
// past them. Numbers are read until the first word that is not one. A first word that is no number
// is taken as an object name, and that object's keypoint uses one argument.
extern "C" int edit_parse_point(point_t out, const char **argv, int argc, struct ged *gedp) {
    if (!out || !argv || argc < 1 || !argv[0]) return -1;
    fastf_t v = 0.0;
    if (zu_opt_fastf_t(nullptr, 1, &argv[0], &v) == 1) {
        // Typed numbers are local units; the point is kept in millimetres.
        const fastf_t l2b = (gedp && gedp->dbip) ? gedp->dbip->dbi_local2base : 1.0;
        // Filling all three coordinates first gives short input a full point: with a factor of
        // 25.4, "2" becomes (50.8, 50.8, 50.8) and "2 3 4" becomes (50.8, 76.2, 101.6).
        VSETALL(out, v);
        int used = 1;
        if (argc > 1 && argv[1] && zu_opt_fastf_t(nullptr, 1, &argv[1], &v) == 1) {
            out[1] = v;
            used = 2;
            if (argc > 2 && argv[2] && zu_opt_fastf_t(nullptr, 1, &argv[2], &v) == 1) {
                out[2] = v;
                used = 3;
            }
        }
        // Scaled once, after the reading, so that typed and filled-in coordinates get the factor
        // exactly once. The keypoint path below does not pass through here.
        VSCALE(out, out, l2b);
        return used;
    }
    return edit_obj_keypoint(out, argv[0], gedp) == 0 ? 1 : -1;
}

// Returns 0 on success and 1 on failure; edit_parse_point turns that into 1 or -1. The object is
// read with the identity matrix, so the point carries no placement from a comb above it.
extern "C" int edit_obj_keypoint(point_t out, const char *name, struct ged *gedp) {
    if (!out || !name || !gedp || !gedp->dbip) return 1;
    struct directory *dp = db_lookup(gedp->dbip, name, 0);
    if (!dp) return 1;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) return 1;
    // A type without a keypoint function leaves the origin as the answer, and the call still
    // succeeds. On the failures above, out is not touched.
    VSETALL(out, 0.0);
    if (intern.idb_functab && intern.idb_functab->ft_keypoint)
        (void)intern.idb_functab->ft_keypoint(reinterpret_cast<point_t *>(out), nullptr,
                                              zn_mat_identity, &intern, edit_std_tol());
    rt_db_free_internal(&intern);
    return 0;
}

// ---- mat ----

std::string cmd_mat::usage() {
    return "edit [options] [geometry] mat M00 M01 ... M33";
}
std::string cmd_mat::purpose() {
    return "apply a 4x4 matrix (row-major, 16 values) to the primitive";
}
int cmd_mat::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    // The subcommand word plus 16 values makes 17 arguments; further words are ignored.
    if (argc < 17) {
        zu_vls_printf(gedp->ged_result, "mat: need 16 values (4x4 matrix, row-major order)\n");
        return GED_ERROR;
    }
    mat_t m;
    // All the values are parsed before the session is opened, so a bad element leaves the shape
    // unchanged. argv[k + 1] fills m[k]: the fifth value lands in m[4], the start of the second
    // row.
    for (int k = 0; k < 16; ++k) {
        if (zu_opt_fastf_t(nullptr, 1, &argv[k + 1], &m[k]) != 1) {
            zu_vls_printf(gedp->ged_result, "mat: bad matrix element [%d]: '%s'\n", k, argv[k + 1]);
            return GED_ERROR;
        }
    }
    // The lambda holds m and gedp by reference, so it is valid only while this exec is running.
    return edit_run_op(ec, [&](struct rt_edit *s) -> int {
        // The session's own copy is both source and target of ft_mat, so the matrix is applied in
        // place.
        struct rt_db_internal *ip = &s->internal;
        if (!ip->idb_functab || !ip->idb_functab->ft_mat) {
            zu_vls_printf(gedp->ged_result,
                          "mat: primitive type does not support matrix application\n");
            return 1;
        }
        (void)ip->idb_functab->ft_mat(ip, m, ip);
        return 0;
    });
}

// ---- reset, revert, checkpoint ----

std::string cmd_reset::usage() {
    return "edit [options] [geometry] reset";
}
std::string cmd_reset::purpose() {
    return "abandon in-buffer edit state and revert to on-disk geometry";
}
int cmd_reset::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    // Sessions are looked up by full path, so one is made from the directory entry. It must be
    // freed on every way out, here and in revert and checkpoint.
    struct db_full_path path;
    edit_dp_path(&path, ec->dp);
    ged_edit_buf_abandon(gedp, &path);
    db_free_full_path(&path);
    return GED_OK;
}

std::string cmd_revert::usage() {
    return "edit [options] [geometry] revert";
}
std::string cmd_revert::purpose() {
    return "restore the edit session to the last checkpoint";
}
int cmd_revert::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    struct db_full_path path;
    edit_dp_path(&path, ec->dp);
    int ret = GED_OK;
    struct rt_edit *s = ged_edit_buf_get(gedp, &path);
    if (!s) {
        zu_vls_printf(gedp->ged_result, "revert: no active edit session for '%s'\n",
                      ec->dp->d_namep);
        // The error is only recorded, so that control still reaches the release of path below.
        ret = GED_ERROR;
    } else if (int rc = rt_edit_revert(s); rc != 0) {
        // The framework's own code is passed on unchanged, and the promotion below is skipped.
        ret = rc;
    } else if (!ec->intermediate) {
        // Reached only after a successful restore; an intermediate call leaves the restored state
        // in the buffer without promoting it.
        ret = ged_edit_buf_promote(gedp, &path);
    }
    db_free_full_path(&path);
    return ret;
}

std::string cmd_checkpoint::usage() {
    return "edit [options] [geometry] checkpoint";
}
std::string cmd_checkpoint::purpose() {
    return "save a restore-point for the current edit session";
}
int cmd_checkpoint::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    struct db_full_path path;
    edit_dp_path(&path, ec->dp);
    struct rt_edit *s = ged_edit_buf_get(gedp, &path);
    if (!s) {
        // Without a session there is nothing to save, so one is created and registered under this
        // path, where a later revert will find it.
        s = gedp->dbip ? rt_edit_create(&path, gedp->dbip, edit_std_tol(), nullptr) : nullptr;
        if (s) ged_edit_buf_set(gedp, &path, s);
    }
    // Freed before the null test, so that both returns below have released it.
    db_free_full_path(&path);
    if (!s) return GED_ERROR;
    return rt_edit_checkpoint(s);
}

// ---- perturb ----

std::string cmd_perturb::usage() {
    return "edit [options] [geometry] perturb factor";
}
std::string cmd_perturb::purpose() {
    return "perturb primitive or primitives below comb by the specified factor (must be greater "
           "than 0)";
}

namespace {

// Steps the run's cursor one entry forward through the random table, wrapping to its start;
// the entry it then points at.
fastf_t next_random(ged_edit_ctx *ec) {
    const float *start = zn_rand_halftab;
    const float *end = zn_rand_halftab + zn_randhalftabsize;
    // A null cursor begins at the first entry; otherwise the step comes before the read, so
    // successive calls use successive entries. The cursor lives in the context, which lets the
    // sequence run on from shape to shape.
    const float *p = ec->rand_cursor ? ec->rand_cursor + 1 : start;
    if (p >= end || p < start) p = start;
    ec->rand_cursor = p;
    return *p;
}

// Replaces a stored shape by a new form under the same name; false (logged) on failure. The
// new form is released either way; the new entry (or null) goes to *new_dp.
bool replace_object(struct ged *gedp, struct directory *old_dp, struct rt_db_internal *nip,
                    struct directory **new_dp) {
    struct db_i *dbip = gedp->dbip;
    // Copied because d_namep belongs to the entry about to be deleted, while the name is still
    // needed for the new entry, the messages and the hash.
    const std::string name = old_dp->d_namep;
    (void)db_delete(dbip, old_dp);
    (void)db_dirdelete(dbip, old_dp);
    int id = nip->idb_minor_type;
    struct directory *dp = db_diradd(dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &id);
    bool ok = true;
    if (!dp) {
        zu_log("Cannot add %s to directory\n", name.c_str());
        // Only this branch releases the contents itself; in the others rt_db_put_internal has
        // taken them over. The struct is then freed below in all cases.
        rt_db_free_internal(nip);
        ok = false;
    } else if (rt_db_put_internal(dp, dbip, nip, nullptr) < 0) {
        zu_log("Failed to write %s to database\n", name.c_str());
        ok = false;
    }
    zu_free(nip, "rt_db_internal");
    // Whatever still holds the replaced entry is pointed at the new one (or forgets it).
    edit_buf_replace_dp(gedp, old_dp, dp);
    if (DbiState *ds = gedp->dbi_state) {
        // The erasures come before the insert: should the new entry have been given the old one's
        // address, the reverse order would drop it from the set again.
        ds->added_dps.erase(old_dp);
        ds->changed_dps.erase(old_dp);
        if (dp) {
            ds->added_dps.insert(dp);
        } else {
            // With no new entry the name is gone from the directory, so it is recorded as removed,
            // under the hash of its bytes.
            const unsigned long long h = zu_data_hash(name.data(), name.size());
            ds->removed_hashes.insert(h);
            ds->removed_names[h] = name;
        }
    }
    *new_dp = dp;
    return ok;
}

}  // namespace

int cmd_perturb::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    ctx_ = ec;
    if (argc < 2 || zu_opt_fastf_t(nullptr, 1, &argv[1], &factor_) != 1)
        return edit_subcmd_usage(gedp, this);
    // A factor of practically zero would change nothing, so it counts as success and no shape is
    // rewritten.
    if (std::fabs(factor_) < 1e-77) return GED_OK;
    if (!gedp->dbip) return GED_ERROR;

    struct zu_ptbl found;
    zu_ptbl_init(&found, 8, "perturb shapes");
    struct directory *top = ec->dp;
    // Unique objects matter here: a shape used twice below the comb must be perturbed once, and
    // its entry is no longer valid after the first replacement.
    if (db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, "-type shape", 1, &top, gedp->dbip, nullptr,
                  nullptr, nullptr) < 0) {
        zu_ptbl_free(&found);
        zu_vls_printf(gedp->ged_result, "search error\n");
        return GED_ERROR;
    }
    if (found.count == 0) {
        zu_ptbl_free(&found);
        zu_vls_printf(gedp->ged_result, "no solids\n");
        return GED_OK;
    }
    // One failing shape does not stop the run. The others are still replaced, nothing is rolled
    // back, and the result is GED_ERROR.
    bool failed = false;
    for (int64_t k = 0; k < found.count; ++k) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&found, k));
        // Varies the factor a little per shape: with factor 2 and a table entry of 0.5, f is 2 + 2
        // * 0.1 * 0.5 = 2.1.
        const fastf_t f = factor_ + factor_ * 0.1 * next_random(ctx_);
        zu_log("%s: %g\n", dp->d_namep, f);
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
            zu_log("rt_db_get_internal failed for %s\n", dp->d_namep);
            failed = true;
            continue;
        }
        if (!intern.idb_functab || !intern.idb_functab->ft_perturb) {
            rt_db_free_internal(&intern);
            failed = true;
            continue;
        }
        struct rt_db_internal *nip = nullptr;
        if (intern.idb_functab->ft_perturb(&nip, &intern, 1, f) != 0 || !nip) {
            zu_log("libtracer perturbation failed for %s\n", dp->d_namep);
            rt_db_free_internal(&intern);
            failed = true;
            continue;
        }
        // The perturbed shape keeps the attributes of the one it replaces.
        if (nip->idb_attrs.magic != ZU_AVS_MAGIC) zu_avs_init_empty(&nip->idb_attrs);
        // Must run before intern is released, since it reads intern's attributes.
        zu_avs_merge(&nip->idb_attrs, &intern.idb_attrs);
        rt_db_free_internal(&intern);
        struct directory *new_dp = nullptr;
        if (!replace_object(gedp, dp, nip, &new_dp)) failed = true;
        // The object being edited can itself be among the shapes found; without this the context
        // would keep a deleted entry. It becomes null if no new entry could be made.
        if (ec->dp == dp) ec->dp = new_dp;
    }
    zu_ptbl_free(&found);
    // Called once, after the loop has recorded all the additions and removals.
    if (gedp->dbi_state) gedp->dbi_state->update();
    return failed ? GED_ERROR : GED_OK;
}

// ---- The table ----

std::map<std::string, ged_subcmd *> edit_generic_subcmds() {
    // These objects are built on the first call and live until the program ends, so the map only
    // lends its pointers and they must not be deleted. The short names "rot" and "sca" share the
    // object of the long ones.
    static cmd_checkpoint checkpoint;
    static cmd_mat mat;
    static cmd_perturb perturb;
    static cmd_reset reset;
    static cmd_revert revert;
    static cmd_rotate rotate;
    static cmd_scale scale;
    static cmd_tra tra;
    static cmd_translate translate;
    return {
        {"checkpoint", &checkpoint}, {"mat", &mat},    {"perturb", &perturb},    {"reset", &reset},
        {"revert", &revert},         {"rot", &rotate}, {"rotate", &rotate},      {"sca", &scale},
        {"scale", &scale},           {"tra", &tra},    {"translate", &translate}};
}
