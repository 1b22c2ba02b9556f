// push, xpush, pull and putmat: the matrices on combination arcs applied to the primitives below
// (push), the same with numbered copies of objects reached along several paths (xpush),
// positioning moved up from the primitives into the arcs (pull), and the matrix of one arc printed
// or replaced (putmat).
//
// The walks of these commands do not descend into a member that already lies on their current
// path, so a cyclic tree ends them instead of recursing without end.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/argv.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"
#include "../push_private.h"

namespace {

// The opening shared by the four commands: GED_OK to go on, else the flags to return in *flags.
int open_cmd(struct ged *gedp, int argc, const char *argv[], const char *usage, int *flags) {
    if (_ged_check_writable(gedp) != GED_OK) {
        *flags = GED_ERROR;
        return GED_ERROR;
    }
    // The clearing waits until the writability check has passed, so whatever that check put into
    // the result survives the early return.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) {
        *flags = GED_CMD_NAME_MISSING(gedp);
        return GED_ERROR;
    }
    // The command name alone asks for help and returns with GED_HELP in the flags. Wrong counts
    // beyond that are left to each command.
    if (argc == 1) {
        *flags = _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
        return GED_ERROR;
    }
    return GED_OK;
}

using Path = std::vector<struct directory *>;

bool on_path(const Path &p, const struct directory *dp) {
    // Entries are compared by directory pointer, so two names never match by spelling. The linear
    // search costs one pass over the current depth.
    for (const struct directory *e : p)
        if (e == dp) return true;
    return false;
}

// Calls f with each existing member entry of a combination's stored tree (lookup noisy or
// quiet) and the arc; false when the combination cannot be read.
template <class F>
bool each_member(struct db_i *dbip, struct directory *dp, int noisy, F f) {
    struct rt_db_internal intern;
    // treewalk ignores this false, so there an unreadable combination counts as one without
    // members and is still visited itself. ged_xpush_core stops on it when it counts references.
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return false;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    // The leaf handed to f belongs to the internal form freed below, so f must not keep the
    // pointer, and a change made to the leaf is not written back. A member name without a
    // directory entry is skipped.
    _ged_push_tree_leaves(comb->tree, "push", [&](union tree *leaf) {
        if (struct directory *m = db_lookup(dbip, leaf->tr_l.tl_name, noisy)) f(m, leaf);
    });
    rt_db_free_internal(&intern);
    return true;
}

// Visits every object below dp depth first, members before their combination, never descending
// into a member already on the path.
template <class Prim, class Comb>
void treewalk(struct db_i *dbip, struct directory *dp, Path &path, Prim prim, Comb comb) {
    if (!(dp->d_flags & RT_DIR_COMB)) {
        prim(dp);
        return;
    }
    path.push_back(dp);
    each_member(dbip, dp, 0, [&](struct directory *m, union tree *) {
        if (!on_path(path, m)) treewalk(dbip, m, path, prim, comb);
    });
    path.pop_back();
    comb(dp);
}

// ---- push ----

struct PushId {
    struct directory *dp;
    mat_t mat;
};

// One instance is shared by the leaf callbacks of a whole walk, which may run on several
// processors. push_leaf changes ids and error only while it holds RT_SEM_WORKER. error is 1 after
// a matrix mismatch and -1 after a failed read, and any nonzero value makes the command return
// GED_ERROR.
struct PushData {
    struct ged *gedp;
    std::vector<PushId> ids;
    int error = 0;
    const struct zn_tol *tol;
};

union tree *push_region_end(struct db_tree_state *, const struct db_full_path *, union tree *curtree,
                            void *) {
    return curtree;
}

// Records the accumulated matrix of each primitive the first time it is reached and compares later
// arrivals with that record. Nothing is written to the database here, so ged_push_core can still
// give up after the whole walk.
union tree *push_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                      struct rt_db_internal *ip, void *client_data) {
    auto *pd = static_cast<PushData *>(client_data);
    struct directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    char *ps = db_path_to_string(pathp);
    // The semaphore covers the search and the append together. Without it two workers could both
    // miss the same object and add it twice, or one could append while another iterates.
    zu_semaphore_acquire(RT_SEM_WORKER);
    if (rt_debug & RT_DEBUG_TREEWALK)
        zu_vls_printf(pd->gedp->ged_result, "push_leaf(%s) path='%s'\n",
                      ip && ip->idb_functab ? ip->idb_functab->ft_label : "", ps ? ps : "");
    bool found = false;
    for (const PushId &id : pd->ids) {
        if (id.dp != dp) continue;
        found = true;
        // A primitive is stored once, so it can absorb only one matrix. Reached twice with a shift
        // of 5 in x it keeps one entry; reached with 5 and then 7 it is a mismatch. The walk goes
        // on, so further conflicts are reported too.
        if (!zn_mat_is_equal(id.mat, tsp->ts_mat, pd->tol)) {
            zu_vls_printf(pd->gedp->ged_result,
                          "push_leaf: matrix mismatch between '%s' and prior reference.\n",
                          ps ? ps : "");
            pd->error = 1;
        }
        break;
    }
    if (!found) {
        PushId id;
        id.dp = dp;
        MAT_COPY(id.mat, tsp->ts_mat);
        pd->ids.push_back(id);
    }
    zu_semaphore_release(RT_SEM_WORKER);
    zu_free(ps, "path string");
    // The walker expects a tree for the leaf. An OP_NOP node satisfies it without any geometry,
    // since the matrices in ids are the only product wanted from the walk.
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// Gives every arc below the combination an explicit identity matrix.
void identity_pass(struct ged *gedp, struct directory *dp, Path &path) {
    if (!(dp->d_flags & RT_DIR_COMB)) return;
    struct db_i *dbip = gedp->dbip;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting\n");
        return;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    path.push_back(dp);
    _ged_push_tree_leaves(comb->tree, "identity_pass", [&](union tree *leaf) {
        // The reset comes before the lookup, so an arc whose member does not exist, or closes a
        // cycle, becomes identity as well.
        if (!leaf->tr_l.tl_mat)
            leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "tl_mat"));
        MAT_IDN(leaf->tr_l.tl_mat);
        struct directory *m = db_lookup(dbip, leaf->tr_l.tl_name, 1);
        if (m && !on_path(path, m)) identity_pass(gedp, m, path);
    });
    path.pop_back();
    // No free follows a put in these commands, whereas the routes that load an internal form and
    // skip the put release it themselves. Keep that pairing when adding an exit.
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0)
        zu_vls_printf(gedp->ged_result, "Cannot write modified combination (%s) to database\n",
                      dp->d_namep);
}

// ---- xpush ----

struct Use {
    struct directory *dp;
    mat_t mat;
    bool used = false;
};

// Maps each original object to its planned uses. plan fills the lists before any tree is edited,
// copy_tree and its helpers consume them, and free_uses drops the remainder. The methods rely on
// d_uses and d_nref holding final path counts.
struct Xpush {
    struct ged *gedp;
    struct db_i *dbip;
    const struct zn_tol *tol;
    std::map<struct directory *, std::vector<Use>> uses;

    // Plans the uses of one object reached from the xpushed object.
    void plan(struct directory *dp) {
        std::vector<Use> &list = uses[dp];
        // The walk calls this once per path to the object, and a filled list shows that an earlier
        // call has done the planning.
        if (!list.empty()) return;
        // With a single use and no reference from elsewhere no copy is needed. The list stays
        // empty and take hands out the object itself.
        if (dp->d_uses <= 1 && dp->d_uses == dp->d_nref) return;
        // This is the digit count of d_uses plus one, used as the zero-padded width of the suffix.
        // For 3 uses it is 2, giving "_01"; for 12 uses it is 3, giving "_001".
        const int digits = (int)log10((double)dp->d_uses) + 2;
        long counter = 0;
        for (int64_t i = 0; i < dp->d_uses; ++i) {
            ++counter;
            Use u;
            MAT_ZERO(u.mat);
            // Equal counts mean that no path from outside the xpushed object leads here, so the
            // original may serve as the last use. With 3 uses and 3 references two copies are
            // made; with 3 uses and 4 references, three. Its place at the end matters: copies are
            // read from the original, and overwriting it sooner would change what later copies
            // read.
            if (i == dp->d_uses - 1 && dp->d_uses == dp->d_nref) {
                u.dp = dp;
                list.push_back(u);
                continue;
            }
            std::string name;
            // The counter moves past names already in the directory and is not reset between uses.
            // If s_01 exists, the first two copies of s become s_02 and s_03.
            for (;; ++counter) {
                std::string buf = std::to_string(counter);
                buf = "_" + std::string(buf.size() < (size_t)digits ? digits - buf.size() : 0, '0') + buf;
                if (db_version(dbip) < 5) {
                    // For older databases the base name is cut to leave room for the suffix. With
                    // a width of 2, 12 characters are kept and "_01" brings the name to 15.
                    const size_t keep = std::min(strlen(dp->d_namep), (size_t)std::max(0, 14 - digits));
                    name = std::string(dp->d_namep, keep) + buf;
                } else {
                    name = std::string(dp->d_namep) + buf;
                }
                if (!db_lookup(dbip, name.c_str(), 0)) break;
            }
            unsigned char minor = dp->d_minor_type;
            // The phony address marks an entry with no stored record yet. Adding it now reserves
            // the name, so the lookup above finds it when the next name is chosen, and free_uses
            // can tell it from an object that was written.
            u.dp = db_diradd(dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, dp->d_flags, &minor);
            if (!u.dp) {
                zu_vls_printf(gedp->ged_result,
                              "\nAn error has occurred while adding a new object to the "
                              "database.\n");
                return;
            }
            u.dp->d_major_type = dp->d_major_type;
            u.dp->d_minor_type = dp->d_minor_type;
            list.push_back(u);
        }
    }

    Use *equal_use(struct directory *dp, const mat_t m) {
        // The used test is needed because unused entries carry a zero matrix rather than a real
        // placement.
        for (Use &u : uses[dp])
            if (u.used && zn_mat_is_equal(u.mat, m, tol)) return &u;
        return nullptr;
    }
    Use *free_use(struct directory *dp) {
        for (Use &u : uses[dp])
            if (!u.used) return &u;
        return nullptr;
    }
    // The first free use filled with m, or the object itself when it is used once only.
    struct directory *take(struct directory *dp, const mat_t m) {
        // Uses are handed out in list order, which keeps the original, when it was planned, until
        // the copies are gone.
        if (Use *u = free_use(dp)) {
            MAT_COPY(u->mat, m);
            u->used = true;
            return u->dp;
        }
        if (dp->d_uses == 1 && dp->d_nref == 1) return dp;
        return nullptr;
    }

    // Copies the members of a tree under the current matrix.
    void copy_tree(union tree *tp, const mat_t curr, Path &path) {
        // Each arc is edited in the loaded tree only; the caller has to write the combination
        // afterwards. A missing member, or one already on the path, keeps its name and matrix.
        _ged_push_tree_leaves(tp, "xpush", [&](union tree *leaf) {
            struct directory *dp = db_lookup(dbip, leaf->tr_l.tl_name, 0);
            if (!dp || on_path(path, dp)) return;
            mat_t m;
            if (leaf->tr_l.tl_mat)
                zn_mat_mul(m, curr, leaf->tr_l.tl_mat);
            else
                MAT_COPY(m, curr);
            bool unchanged = false;
            struct directory *taken = (dp->d_flags & RT_DIR_COMB)
                                          ? copy_comb(dp, m, path, &unchanged)
                                          : copy_prim(dp, m);
            if (unchanged) return;
            if (!taken) {
                zu_vls_printf(gedp->ged_result, "Failed to copy object %s", dp->d_namep);
                return;
            }
            // The tree owns its member name, so the old string is released and a fresh duplicate
            // put in its place. The name in the directory entry must not be shared with the leaf.
            zu_free(leaf->tr_l.tl_name, "tl_name");
            leaf->tr_l.tl_name = zu_strdupm(taken->d_namep, "tl_name");
            if (!leaf->tr_l.tl_mat)
                leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "tl_mat"));
            // The placement now lives in the object the arc names, so leaving the old matrix here
            // would apply it twice.
            MAT_IDN(leaf->tr_l.tl_mat);
        });
    }

    struct directory *copy_prim(struct directory *dp, const mat_t m) {
        // Under an identity matrix the original already has the right geometry. It is claimed
        // without being rewritten, so later copies can still be read from it even though it was
        // taken out of turn.
        if (zn_mat_is_identity(m)) {
            for (Use &u : uses[dp]) {
                if (!u.used && u.dp == dp) {
                    u.used = true;
                    MAT_IDN(u.mat);
                    return dp;
                }
            }
        }
        // A placement already produced is shared instead of copied again, which can leave planned
        // uses untaken for free_uses to remove.
        if (Use *u = equal_use(dp, m)) return u->dp;
        struct directory *taken = take(dp, m);
        if (!taken) {
            zu_vls_printf(gedp->ged_result, "Ran out of uses for solid %s\n", dp->d_namep);
            return nullptr;
        }
        struct rt_db_internal intern;
        // Importing with m applies the placement to the geometry, so the write below stores the
        // moved shape under the taken name with no matrix left over.
        if (rt_db_get_internal(&intern, dp, dbip, m) < 0) {
            zu_vls_printf(gedp->ged_result, "Cannot import solid %s\n", dp->d_namep);
            return nullptr;
        }
        if (rt_db_put_internal(taken, dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Cannot write copy solid (%s) to database\n",
                          taken->d_namep);
            return nullptr;
        }
        return taken;
    }

    // A combination that cannot be read stays on its arc unchanged (*unchanged set).
    struct directory *copy_comb(struct directory *dp, const mat_t m, Path &path, bool *unchanged) {
        // A match reuses the finished combination with everything below it. There is no descent,
        // so uses planned for its members may also stay untaken.
        if (Use *u = equal_use(dp, m)) return u->dp;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            *unchanged = true;
            return nullptr;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        path.push_back(dp);
        // The members are redirected first, because the edited tree is what gets stored under the
        // taken name. The matrix itself goes down to the primitives; for the combination it is
        // only recorded, so that equal_use can find it.
        copy_tree(comb->tree, m, path);
        path.pop_back();
        struct directory *taken = take(dp, m);
        if (!taken) {
            zu_vls_printf(gedp->ged_result, "Ran out of uses for combination %s\n", dp->d_namep);
            rt_db_free_internal(&intern);
            return nullptr;
        }
        if (rt_db_put_internal(taken, dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "rt_db_put_internal failed for %s\n", taken->d_namep);
            return nullptr;
        }
        return taken;
    }

    // Every use never taken loses its object.
    void free_uses() {
        // The original is among the planned uses when its two counts were equal, so it too is
        // deleted here if nothing took it. db_delete runs only for entries that have a stored
        // record, while the directory entry goes in either case.
        for (auto &e : uses) {
            for (Use &u : e.second) {
                if (u.used || !u.dp) continue;
                if (u.dp->d_addr != RT_DIR_PHONY_ADDR && db_delete(dbip, u.dp) != 0)
                    zu_log("Free_uses: db_delete failure!\n");
                if (db_dirdelete(dbip, u.dp) != 0) zu_log("Free_uses: db_dirdelete failure!\n");
            }
        }
        uses.clear();
    }
};

template <class F>
void each_object(struct db_i *dbip, F f) {
    // The entries are gathered before f is called, so the hash chains are not being followed while
    // f runs. Objects that are neither solids nor combinations are left out, and their counters
    // stay untouched.
    std::vector<struct directory *> all;
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (struct directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next)
            if (dp->d_flags & (RT_DIR_SOLID | RT_DIR_COMB)) all.push_back(dp);
    for (struct directory *dp : all) f(dp);
}

// ---- pull ----

struct Pull {
    struct ged *gedp;
    struct db_i *dbip;
    mat_t curr;

    void prim_pass(struct directory *dp) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, curr) < 0) {
            zu_log("Database read error, aborting\n");
            return;
        }
        struct zn_tol tol = {ZN_TOL_MAGIC, 0.0, 0.0, 0.0, 1.0};
        point_t lo, hi;
        if (intern.idb_functab && intern.idb_functab->ft_bbox &&
            intern.idb_functab->ft_bbox(&intern, &lo, &hi, &tol) == 0) {
            MAT_IDN(curr);
            // Elements 3, 7 and 11 are the translation column. A box from 2 to 6 in x puts -4 into
            // element 3, the shift that would bring its centre to the origin. If the type has no
            // box routine or the routine fails, curr keeps its earlier value.
            for (int k = 0; k < 3; ++k) curr[3 + 4 * k] = (lo[k] + hi[k]) / -2.0;
        }
        rt_db_free_internal(&intern);
    }

    void comb_pass(struct directory *dp, const mat_t down, Path &path) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            zu_log("Database read error, aborting\n");
            return;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        path.push_back(dp);
        _ged_push_tree_leaves(comb->tree, "pull", [&](union tree *leaf) {
            struct directory *m = db_lookup(dbip, leaf->tr_l.tl_name, 1);
            if (!m) return;
            mat_t inv;
            const bool had = leaf->tr_l.tl_mat != nullptr;
            if (had) {
                // A matrix without an inverse leaves this arc as it was, and the walk does not go
                // below it.
                if (!zn_mat_inverse(inv, leaf->tr_l.tl_mat)) return;
            } else {
                MAT_IDN(inv);
                leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "tl_mat"));
            }
            // The new arc is down times the inverse of the old one. With down shifting x by -4 and
            // an old arc shifting it by 10, the inverse shifts by -10 and the arc ends at -14. An
            // arc without a matrix simply takes down.
            zn_mat_mul(leaf->tr_l.tl_mat, down, inv);
            if (had && (m->d_flags & RT_DIR_COMB) && !on_path(path, m)) {
                mat_t next;
                MAT_COPY(next, leaf->tr_l.tl_mat);
                comb_pass(m, next, path);
            }
        });
        path.pop_back();
        if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0)
            zu_log("Cannot write modified combination (%s) to database\n", dp->d_namep);
    }
};

}  // namespace

int ged_push_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "object(s)";
    int flags = GED_OK;
    if (open_cmd(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    struct db_i *dbip = gedp->dbip;
    int ncpu = 1;
    const unsigned int saved_debug = rt_debug;
    // The option parser keeps its position in globals, so it is reset for this argument list. Its
    // own messages are switched off for the loop and the former setting is put back afterwards.
    zu_optind = 1;
    const int opterr = zu_opterr;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "P:d")) != -1) {
        if (c == 'P') {
            // Values below 2, as well as text that atoi reads as 0, fall back to one processor.
            ncpu = atoi(zu_optarg);
            if (ncpu < 2) ncpu = 1;
        } else if (c == 'd') {
            rt_debug |= RT_DEBUG_TREEWALK;
        } else {
            zu_vls_printf(gedp->ged_result,
                          "ged_push_core: usage push [-P processors] [-d] root [root2 ...]\n");
        }
    }
    zu_opterr = opterr;
    const int nroots = argc - zu_optind;
    const char **roots = argv + zu_optind;
    if (nroots < 1) {
        // The -d option sets a bit in the global rt_debug, so the saved value has to be restored
        // on this exit as well as after the walk.
        rt_debug = saved_debug;
        return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    }
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    PushData pd;
    pd.gedp = gedp;
    pd.tol = &wdbp->wdb_tol;
    struct db_tree_state init = wdbp->wdb_initial_tree_state;
    init.ts_dbip = dbip;
    const int walked = db_walk_tree(dbip, nroots, roots, ncpu, &init, nullptr, push_region_end,
                                    push_leaf, &pd);
    rt_debug = saved_debug;
    // No object has been written up to here, so a conflict found anywhere under the roots stops
    // the command before its first change.
    if (walked < 0 || pd.error) {
        zu_vls_printf(gedp->ged_result,
                      "ged_push_core:\tdb_walk_tree failed or there was a solid moving\n\tin two "
                      "or more directions");
        return GED_ERROR;
    }
    for (PushId &id : pd.ids) {
        struct rt_db_internal intern;
        // The read applies the recorded matrix to the geometry and the put stores the result. A
        // sphere centred at x = 1 under a shift of 5 is stored at x = 6.
        if (rt_db_get_internal(&intern, id.dp, dbip, id.mat) < 0) {
            zu_vls_printf(gedp->ged_result, "ged_push_core: Read error fetching '%s'\n",
                          id.dp->d_namep);
            pd.error = -1;
            continue;
        }
        if (rt_db_put_internal(id.dp, dbip, &intern, nullptr) < 0)
            zu_vls_printf(gedp->ged_result, "ged_push_core(%s): solid export failure\n",
                          id.dp->d_namep);
    }
    // The arcs are reset only now because the walk above needed their matrices; clearing them
    // earlier would lose the placement.
    for (int i = 0; i < nroots; ++i) {
        struct directory *dp = db_lookup(dbip, roots[i], 0);
        Path path;
        if (dp) identity_pass(gedp, dp, path);
    }
    return pd.error ? GED_ERROR : GED_OK;
}

int ged_xpush_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "object";
    int flags = GED_OK;
    if (open_cmd(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    if (argc != 2) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    struct directory *old_dp = db_lookup(dbip, argv[1], 1);
    if (!old_dp) return GED_ERROR;
    if (!(old_dp->d_flags & RT_DIR_COMB)) {
        zu_log("Attempt to xpush a primitive, aborting.\n");
        return GED_ERROR;
    }

    // Use counts: paths from the xpushed object; reference counts: paths from any top.
    each_object(dbip, [](struct directory *dp) { dp->d_uses = dp->d_nref = 0; });
    auto count_uses = [](struct directory *dp) { dp->d_uses++; };
    Path path;
    treewalk(dbip, old_dp, path, count_uses, count_uses);
    bool read_failed = false;
    // This pass counts direct references, merely to find the combinations that nothing refers to.
    each_object(dbip, [&](struct directory *dp) {
        if (read_failed || !(dp->d_flags & RT_DIR_COMB)) return;
        if (!each_member(dbip, dp, 0, [](struct directory *m, union tree *) { m->d_nref++; }))
            read_failed = true;
    });
    if (read_failed) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting.\n");
        return GED_ERROR;
    }
    std::vector<struct directory *> top_combs;
    each_object(dbip, [&](struct directory *dp) {
        if ((dp->d_flags & RT_DIR_COMB) && dp->d_nref == 0) top_combs.push_back(dp);
    });
    // Direct counts cannot be compared with d_uses, which counts paths. If A holds B twice and B
    // holds s twice, s has 2 direct references but 4 paths, hence the second count from the tops.
    each_object(dbip, [](struct directory *dp) { dp->d_nref = 0; });
    auto count_refs = [](struct directory *dp) { dp->d_nref++; };
    for (struct directory *dp : top_combs) treewalk(dbip, dp, path, count_refs, count_refs);

    Xpush x{gedp, dbip, &wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT)->wdb_tol, {}};
    auto plan = [&](struct directory *dp) { x.plan(dp); };
    // Planning must follow both counts, since it compares them. The walk also reaches old_dp; a
    // use planned for it is never taken, because copy_tree starts with old_dp on the path.
    treewalk(dbip, old_dp, path, plan, plan);

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, old_dp, dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: cannot load %s feom the database!!!\n",
                      old_dp->d_namep);
        zu_vls_printf(gedp->ged_result, "\tNothing has been changed!!\n");
        x.free_uses();
        return GED_ERROR;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (!comb->tree) {
        rt_db_free_internal(&intern);
        x.free_uses();
        return GED_OK;
    }
    mat_t idn;
    MAT_IDN(idn);
    // Starting with old_dp on the path keeps an arc that leads back to it from being copied.
    path.assign(1, old_dp);
    x.copy_tree(comb->tree, idn, path);
    // The xpushed object keeps its own name and is rewritten last, once the objects its arcs now
    // name have been handled.
    if (rt_db_put_internal(old_dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_db_put_internal failed for %s\n", old_dp->d_namep);
        x.free_uses();
        return GED_ERROR;
    }
    x.free_uses();
    return GED_OK;
}

int ged_pull_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "object";
    int flags = GED_OK;
    if (open_cmd(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    if (argc != 2) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    struct directory *dp = db_lookup(dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    if (!(dp->d_flags & RT_DIR_COMB)) {
        zu_log("Attempt to pull primitive, aborting.\n");
        return GED_ERROR;
    }
    Pull p{gedp, dbip, {}};
    MAT_IDN(p.curr);
    // comb_pass gets a path of its own, because when it is called the treewalk path still holds
    // the ancestors of m, and they would stop its descent. It is empty again after each call.
    Path path, comb_path;
    treewalk(
        dbip, dp, path, [&](struct directory *m) { p.prim_pass(m); },
        [&](struct directory *m) {
            mat_t down;
            MAT_COPY(down, p.curr);
            p.comb_pass(m, down, comb_path);
        });
    return GED_OK;
}

int ged_putmat_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "a/b I|m0 m1 ... m15";
    int flags = GED_OK;
    if (open_cmd(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    struct db_i *dbip = gedp->dbip;
    if (argc == 2) {
        if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
        const char *path = argv[1];
        while (*path == '/') ++path;
        const char *slash = strchr(path, '/');
        // After leading slashes are dropped, exactly one slash with text on both sides is
        // accepted: "/a/b" passes, while "a", "a/b/" and "a/b/c" are refused.
        if (!slash || slash == path || !slash[1] || strchr(slash + 1, '/')) {
            zu_vls_printf(gedp->ged_result, "%s: bad path specification '%s'", argv[0], argv[1]);
            return GED_ERROR;
        }
        const std::string a(path, slash - path), b(slash + 1);
        struct directory *dp = db_lookup(dbip, a.c_str(), 1);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "%s: Warning - %s not found in database.\n", argv[0],
                          a.c_str());
            return GED_ERROR;
        }
        if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result, "%s: Warning - %s not a combination\n", argv[0],
                          a.c_str());
            return GED_ERROR;
        }
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting");
            return GED_ERROR;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        int ret = GED_OK;
        union tree *leaf = comb->tree ? db_find_named_leaf(comb->tree, b.c_str()) : nullptr;
        if (!comb->tree) {
            zu_vls_printf(gedp->ged_result, "%s: empty combination", a.c_str());
            ret = GED_ERROR;
        } else if (!leaf) {
            zu_vls_printf(gedp->ged_result,
                          "Unable to find instance of '%s' in combination '%s', error", b.c_str(),
                          a.c_str());
            // An arc without a stored matrix means identity, so that is printed instead of an
            // error.
            ret = GED_ERROR;
        } else if (!leaf->tr_l.tl_mat) {
            zu_vls_printf(gedp->ged_result, "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
        } else {
            for (int i = 0; i < 16; ++i)
                zu_vls_printf(gedp->ged_result, "%lf ", leaf->tr_l.tl_mat[i]);
        }
        rt_db_free_internal(&intern);
        return ret;
    }
    if (argc >= 19) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    // Apart from printing, two shapes remain: one argument holding the whole matrix (argc 3), or
    // sixteen separate ones (argc 18).
    if (argc != 3 && argc != 18) {
        zu_vls_printf(gedp->ged_result,
                      "%s: error in matrix specification (wrong number of args)\n", argv[0]);
        return GED_ERROR;
    }
    if (!strchr(argv[1], '/')) {
        zu_vls_printf(gedp->ged_result, "%s: bad path spec '%s'\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    std::string text;
    if (argc == 3) {
        text = strcmp(argv[2], "I") == 0 ? "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 " : argv[2];
    } else {
        // Joining with single spaces brings the separate numbers into the same text form as the
        // one-argument case, so one parser serves both.
        for (int i = 2; i < 18; ++i) text += std::string(i > 2 ? " " : "") + argv[i];
    }
    // The splitter needs writable text, and elems will point into this buffer. It must therefore
    // outlive the vud_odov call below.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char *elems[17] = {nullptr};
    const size_t n = zu_argv_from_string(elems, 16, buf.data());
    if (n < 16) {
        zu_vls_printf(gedp->ged_result, "%s: %s:%d: bad matrix, only got %d elements\n", argv[0],
                      _ged_src_path(__FILE__), __LINE__, (int)n);
        return GED_ERROR;
    }
    const char *av[21] = {"arced", argv[1], "matrix", "rarc"};
    // The four fixed words are followed by the elements in slots 4 to 19, which makes 20 arguments
    // and leaves slot 20 for the closing null. The elements go on as text; this function does not
    // check that they are numbers.
    for (int i = 0; i < 16; ++i) av[4 + i] = elems[i];
    av[20] = nullptr;
    return vud_odov(gedp, 20, av);
}
