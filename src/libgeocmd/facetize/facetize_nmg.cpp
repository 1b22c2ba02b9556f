// NMG output of facetize (-n) and NMG boolean evaluation into a BoT (--nmg-booleval): each leaf
// primitive becomes an NMG region in this process, the region trees are united and evaluated
// with the NMG booleans, and the result is written as one NMG object or one BoT.
//
// The NMG code reports trouble through the log and through fatal errors; while a tree is
// evaluated the log and fatal-error hooks go into a capture record that is dropped afterwards,
// standard error goes to the null device, and a fatal error is caught and counted as a failure.
//
// An object of the output name is deleted first, so that an in-place conversion writes under
// the name itself instead of the directory renaming the taken name.

#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <cstring>

#include "facetize_nmg.h"

namespace {

// Runs fn under the calling thread's fatal-error trap; false when a fatal error came back.
template <typename F>
bool trapped(F &&fn) {
    // Only success or failure comes back, so callers pass lambdas that store their result in a
    // captured local and read it after the trap.
    return zu_recovering(static_cast<F &&>(fn));
}

// Both hooks end here, so log and fatal-error messages share one text in order of arrival. A null
// message adds an empty line, and without a capture record nothing is written.
int capture_message(struct _ged_facetize_state *s, const char *msg) {
    if (!s || !s->log_state) return 0;
    struct _ged_facetize_logging_state *ls = s->log_state;
    // The header goes out once, just before the first message, so an evaluation that reports
    // nothing leaves the capture empty. With header H and messages a and b, the text becomes the
    // lines H, a, b.
    if (ls->header_pending) {
        zu_vls_printf(&ls->capture, "%s\n", zu_vls_cstr(&ls->header));
        ls->header_pending = 0;
    }
    zu_vls_printf(&ls->capture, "%s\n", msg ? msg : "");
    return 0;
}

// Drops the captured text and the saved hook lists. It has to follow nmg_capture_restore, which
// still reads those lists and the saved descriptor from this record.
void free_capture(struct _ged_facetize_state *s) {
    struct _ged_facetize_logging_state *ls = s->log_state;
    if (!ls) return;
    zu_vls_free(&ls->capture);
    zu_vls_free(&ls->header);
    if (ls->saved_log_hooks) {
        zu_hook_delete_all(ls->saved_log_hooks);
        zu_free(ls->saved_log_hooks, "saved log hooks");
    }
    if (ls->saved_bomb_hooks) {
        zu_hook_delete_all(ls->saved_bomb_hooks);
        zu_free(ls->saved_bomb_hooks, "saved bomb hooks");
    }
    zu_free(ls, "_ged_facetize_logging_state");
    s->log_state = nullptr;
}

void capture_start(struct _ged_facetize_state *s) {
    struct _ged_facetize_logging_state *ls = s->log_state;
    // Here -1 means that nothing was redirected; nmg_capture_restore tests null_fd for it before
    // it touches any descriptor.
    ls->null_fd = -1;
    ls->saved_stderr = -1;
    ls->stderr_fd = -1;
    // Without a usable standard error no hooks are swapped either. Both list pointers then stay
    // null from the zeroed allocation, and free_capture skips them.
    if (!stderr || fileno(stderr) < 0) return;
    const int fd = open(zu_file_null(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        // Text already buffered belongs to the real standard error, so it is flushed before the
        // descriptor is pointed elsewhere.
        fflush(stderr);
        ls->stderr_fd = fileno(stderr);
        ls->saved_stderr = dup(ls->stderr_fd);
        // The redirect is tried only once a duplicate of the old descriptor exists, since there
        // would be no way back otherwise.
        if (ls->saved_stderr >= 0 && dup2(fd, ls->stderr_fd) >= 0) {
            // From here on null_fd is just a mark that the redirect is in force; the descriptor it
            // names is closed a few lines below.
            ls->null_fd = fd;
        } else if (ls->saved_stderr >= 0) {
            // The redirect failed, so the duplicate is given up and null_fd stays -1, which makes
            // the restore leave standard error alone.
            close(ls->saved_stderr);
            ls->saved_stderr = -1;
        }
        // After dup2 standard error holds its own reference to the null device, so this descriptor
        // is no longer needed.
        close(fd);
    }
    ls->saved_log_hooks = static_cast<struct zu_hook_list *>(
        zu_calloc(1, sizeof(struct zu_hook_list), "saved log hooks"));
    ls->saved_bomb_hooks = static_cast<struct zu_hook_list *>(
        zu_calloc(1, sizeof(struct zu_hook_list), "saved bomb hooks"));
    // Both hook lists are saved before either is cleared; with the order reversed, the caller's
    // hooks would be lost.
    zu_log_hook_save_all(ls->saved_log_hooks);
    zu_bomb_save_all_hooks(ls->saved_bomb_hooks);
    zu_log_hook_delete_all();
    zu_log_add_hook(nmg_capture_log, s);
    zu_bomb_delete_all_hooks();
    zu_bomb_add_hook(nmg_capture_bomb, s);
}

void drop_bool_tree(struct _ged_facetize_state *s) {
    if (s->bool_tree) db_free_tree(s->bool_tree);
    s->bool_tree = nullptr;
}

}  // namespace

int nmg_capture_log(void *data, void *msg) {
    return capture_message(static_cast<struct _ged_facetize_state *>(data),
                           static_cast<const char *>(msg));
}

int nmg_capture_bomb(void *data, void *msg) {
    return capture_message(static_cast<struct _ged_facetize_state *>(data),
                           static_cast<const char *>(msg));
}

// Undoes capture_start but keeps the record, so free_capture must still be called afterwards.
void nmg_capture_restore(struct _ged_facetize_state *s) {
    if (!s || !stderr || fileno(stderr) < 0 || !s->log_state) return;
    struct _ged_facetize_logging_state *ls = s->log_state;
    if (ls->null_fd != -1) {
        // Flushed while the descriptor still points at the null device, so noise left in the
        // buffer does not surface on the real standard error.
        fflush(stderr);
        dup2(ls->saved_stderr, ls->stderr_fd);
        close(ls->saved_stderr);
        ls->saved_stderr = -1;
        ls->null_fd = -1;
    }
    if (ls->saved_bomb_hooks) {
        // The capture hooks are removed first, otherwise they would stay installed beside the
        // restored ones.
        zu_bomb_delete_all_hooks();
        zu_bomb_restore_hooks(ls->saved_bomb_hooks);
    }
    if (ls->saved_log_hooks) {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(ls->saved_log_hooks);
    }
}

// Gathers the finished region trees in s->bool_tree. Returning null tells the walker that the tree
// now belongs to the state; an OP_NOP tree carries no geometry and is handed back.
union tree *nmg_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data) {
    if (tsp) RT_CK_DBTS(tsp);
    if (pathp) RT_CK_FULL_PATH(pathp);
    auto *s = static_cast<struct _ged_facetize_state *>(client_data);
    if (!curtree || !s) return nullptr;
    if (curtree->tr_op == OP_NOP) return curtree;
    if (!s->bool_tree) {
        s->bool_tree = curtree;
    } else {
        // The union grows to the left: regions A, B and C end as ((A u B) u C). The new node owns
        // both operands, so freeing the root frees them all.
        auto *u = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        u->magic = RT_TREE_MAGIC;
        u->tr_op = OP_UNION;
        u->tr_b.tb_left = s->bool_tree;
        u->tr_b.tb_right = curtree;
        s->bool_tree = u;
    }
    return nullptr;
}

union tree *nmg_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                          struct rt_db_internal *ip, void *client_data) {
    union tree *t = rt_booltree_leaf_tess(tsp, pathp, ip, nullptr);
    auto *s = static_cast<struct _ged_facetize_state *>(client_data);
    // With failures tolerated, the lost leaf is put on record here; null goes back to the walker
    // either way.
    if (!t && s && pathp && s->tolerate_failures) {
        char *path = db_path_to_string(pathp);
        facetize_tolerated(s,
                           "NMG leaf tessellation failed for '%s'; leaf will be omitted from "
                           "boolean evaluation",
                           path ? path : "(unknown)");
        if (path) zu_free(path, "path string");
    }
    return t;
}

// Must run before the tree is freed, so that freeing the tree cannot reach a region the returned
// model still needs.
void nmg_take_region(union tree *tp) {
    RT_CK_TREE(tp);
    struct nmgregion *r = tp->tr_d.td_r;
    if (!r || r->l.magic != NMG_REGION_MAGIC)
        zu_badmagic(r, NMG_REGION_MAGIC, "region", __FILE__, __LINE__);
    tp->tr_d.td_r = nullptr;  // the region stays in the model
}

struct model *nmg_evaluate_tree(struct _ged_facetize_state *s, int argc, const char **argv) {
    if (!s || !s->dbip) return nullptr;
    struct rt_wdb *wdbp = wdb_dbopen(s->dbip, 0);
    if (!wdbp) return nullptr;
    // The record has to exist before capture_start, which fills it in through the state. Zeroed
    // memory also means that no header is pending.
    s->log_state = static_cast<struct _ged_facetize_logging_state *>(
        zu_calloc(1, sizeof(struct _ged_facetize_logging_state),
                  "_ged_facetize_logging_state"));
    zu_vls_init(&s->log_state->capture);
    zu_vls_init(&s->log_state->header);
    capture_start(s);

    struct model *m = nmg_mm();
    struct db_tree_state init;
    db_init_db_tree_state(&init, s->dbip);
    init.ts_tess_tol = &wdbp->wdb_ttol;
    init.ts_dist_tol = &wdbp->wdb_tol;
    // Every leaf is tessellated into this one model, as the booleans work on regions of the same
    // model.
    init.ts_m = &m;
    // nmg_region_end unites with whatever it finds here, so a tree from an earlier evaluation must
    // not remain.
    s->bool_tree = nullptr;

    // Written inside the trapped call and read after it; volatile keeps the stored value
    // dependable if a fatal error leaves the call by a jump.
    volatile int wret = 0;
    const bool walked = trapped([&] {
        // One CPU keeps the walk in the thread whose trap is set, and lets nmg_region_end change
        // s->bool_tree without a lock.
        wret = db_walk_tree(s->dbip, argc, argv, 1, &init, nullptr, nmg_region_end,
                            nmg_leaf_tess, s);
    });
    if (!walked || wret < 0) {
        nmg_capture_restore(s);
        free_capture(s);
        drop_bool_tree(s);
        // After a fatal error the model may be half built; it is left alone rather than walked
        if (walked) nmg_km(m);
        return nullptr;
    }

    struct model *result = nullptr;
    if (s->bool_tree) {
        volatile int bret = 1;
        union tree *tp = s->bool_tree;
        const bool ok = trapped([&] { bret = nmg_boolean(tp, m, rt_vlfree_list(), &wdbp->wdb_tol); });
        // As after a fatal error in the walk, the model is not freed here; only the tree and the
        // capture are cleaned up.
        if (!ok) {
            nmg_capture_restore(s);
            free_capture(s);
            drop_bool_tree(s);
            return nullptr;
        }
        // Zero is success. The region is detached, the tree goes, and the model passes to the
        // caller, who must free it or hand it on.
        if (bret == 0) {
            nmg_take_region(tp);
            drop_bool_tree(s);
            result = m;
        }
    }
    // Reached when the walk collected no region or when the boolean returned nonzero; in both
    // cases the model was not handed out and is destroyed here.
    if (!result) {
        if (s->tolerate_failures)
            facetize_tolerated(s, "NMG boolean evaluation failed after leaf tessellation; no "
                                  "partial NMG result could be generated for this tree");
        drop_bool_tree(s);
        nmg_km(m);
    }
    nmg_capture_restore(s);
    free_capture(s);
    return result;
}

int nmg_output(struct _ged_facetize_state *s, int argc, const char **argv, const char *newname) {
    if (!s || !s->dbip || !newname) return 1;
    struct model *m = nmg_evaluate_tree(s, argc, argv);
    if (!m) {
        if (s->verbosity >= 2) zu_log("NMG(%s):  no resulting region, aborting\n", newname);
        if (s->verbosity >= 0) zu_log("NMG: failed to generate %s\n", newname);
        return 1;
    }

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    if (s->make_nmg) {
        intern.idb_minor_type = ID_NMG;
        intern.idb_functab = &OBJ[ID_NMG];
        // The internal record takes over the model here, whereas the BoT branch frees the model
        // once the mesh has been built from it.
        intern.idb_ptr = m;
    } else {
        struct rt_wdb *wdbp = wdb_dbopen(s->dbip, 0);
        struct rt_bot_internal *volatile bot = nullptr;
        const bool ok = wdbp && trapped([&] {
            bot = nmg_mdl_to_bot(m, rt_vlfree_list(), &wdbp->wdb_tol);
        });
        nmg_km(m);
        if (!ok) return 1;
        if (!bot) {
            if (s->verbosity >= 0) zu_log("NMG: failed to generate %s\n", newname);
            return 1;
        }
        intern.idb_minor_type = ID_BOT;
        intern.idb_functab = &OBJ[ID_BOT];
        intern.idb_ptr = bot;
    }

    // Done only once a result is in hand, so a failed evaluation or conversion leaves the existing
    // object in place.
    if (struct directory *old = db_lookup(s->dbip, newname, 0)) {
        db_delete(s->dbip, old);
        // The directory entry goes last, because db_delete still works from it.
        db_dirdelete(s->dbip, old);
    }
    struct directory *dp =
        db_diradd(s->dbip, newname, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &intern.idb_minor_type);
    if (!dp) {
        if (s->verbosity >= 1) zu_log("Cannot add %s to directory\n", newname);
        rt_db_free_internal(&intern);
    } else if (rt_db_put_internal(dp, s->dbip, &intern, nullptr) < 0) {
        if (s->verbosity >= 1) zu_log("Failed to write %s to database\n", newname);
        rt_db_free_internal(&intern);
    } else {
        return 0;
    }
    if (s->verbosity >= 0) zu_log("NMG: failed to generate %s\n", newname);
    return 1;
}
