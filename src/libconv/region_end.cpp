// Region-end evaluation for tessellating writers: a region's boolean tree evaluated over the NMG
// tessellations of its leaves, or the region sampled anew by marching cubes, handed to the
// writer's callback and thrown away. A fatal error inside the NMG code or the writer is caught
// through the worker's recovery point, so that one bad region does not end a whole export.

#include <conv/gcv.h>
#include <setjmp.h>
#include <string.h>

#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_recover.h>
#include <tracer/fullpath.h>
#include <tracer/prim/marching_cubes.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include "conv_private.h"

namespace {

void log_path(const char *fmt, const db_full_path *pathp) {
    char *name = db_path_to_string(pathp);
    zu_log(fmt, name);
    zu_free(name, "db_path_to_string");
}

// The tree state's model is given up after a failure inside the NMG code: a new empty one takes
// its place.
void replace_model(db_tree_state *tsp) {
    model *m = *tsp->ts_m;
    if (m && m->magic == NMG_MODEL_MAGIC)
        nmg_km(m);
    else
        zu_log("WARNING: tsp->ts_m pointer corrupted, ignoring it.\n");
    *tsp->ts_m = nmg_mm();
}

// Clears the leaves' references to the region r (to every region for null).
void clear_region_refs(union tree *tp, const nmgregion *r) {
    rt_tree_each_tess_leaf(tp, [r](union tree *leaf) {
        if (!r || leaf->tr_d.td_r == r) leaf->tr_d.td_r = nullptr;
    });
}

// The leaf tessellator gives every leaf a model of its own; the region's leaves are gathered
// into the tree state's model first, where the evaluation and its clean-up find them.
void gather_leaf_models(union tree *tp, model *into) {
    rt_tree_each_tess_leaf(tp, [into](union tree *leaf) {
        if (leaf->tr_d.td_r && leaf->tr_d.td_r->m_p != into) nmg_merge_models(into, leaf->tr_d.td_r->m_p);
    });
}

void check_state(const db_tree_state *tsp, const db_full_path *pathp, const union tree *curtree) {
    RT_CK_FULL_PATH(pathp);
    if (curtree) RT_CK_TREE(curtree);
    ZG_CK_TESS_TOL(tsp->ts_tess_tol);
    ZN_CK_TOL(tsp->ts_dist_tol);
    NMG_CK_MODEL(tsp->ts_m ? *tsp->ts_m : nullptr);
}

// Removes cracks and the shells they empty; false when the region is left without shells.
bool clean_region(nmgregion *r) {
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    while (&s->l != &r->s_hd) {
        shell *next = reinterpret_cast<shell *>(s->l.forw);
        if (nmg_kill_cracks(s) && nmg_ks(s)) return false;
        s = next;
    }
    return true;
}

}  // namespace

bool gcv_recovering(void (*fn)(void *), void *data) {
    return nmg_recovering([&] { fn(data); });
}

union tree *gcv_new_nop_tree() {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

namespace {

struct Evaluation {
    union tree *tree;
    zu_list *vlfree;
    const zn_tol *tol;
    union tree *result;
};

struct Writing {
    const gcv_region_end_data *data;
    nmgregion *r;
    const db_full_path *pathp;
    const db_tree_state *tsp;
};

void evaluate(void *p) {
    auto *e = static_cast<Evaluation *>(p);
    e->result = nmg_booltree_evaluate(e->tree, e->vlfree, e->tol);
}

void write(void *p) {
    auto *w = static_cast<Writing *>(p);
    w->data->write_region(w->r, w->pathp, w->tsp, w->data->client_data);
}

// Hands a cleaned region to the writer; false when the writer failed (the state's model is
// then replaced when it held the region).
bool write_cleaned(nmgregion *r, const db_full_path *pathp, db_tree_state *tsp,
                   const gcv_region_end_data *data) {
    Writing w{data, r, pathp, tsp};
    if (gcv_recovering(write, &w)) return true;
    log_path("FAILED in triangulator: %s\n", pathp);
    nmg_isect2d_final_cleanup();
    replace_model(tsp);
    return false;
}

}  // namespace

extern "C" {

union tree *gcv_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data) {
    if (!tsp || !pathp || !curtree || !client_data) {
        zu_log("INTERNAL ERROR: gcv_region_end missing parameters\n");
        return nullptr;
    }
    auto *data = static_cast<const gcv_region_end_data *>(client_data);
    if (!data->write_region) {
        zu_log("INTERNAL ERROR: gcv_region_end missing conversion callback function\n");
        return nullptr;
    }
    check_state(tsp, pathp, curtree);
    if (curtree->tr_op == OP_NOP) return curtree;

    gather_leaf_models(curtree, *tsp->ts_m);
    // The walk's tree shares its regions with the copy that is evaluated; it is freed without
    // them, as the walker keeps nothing of it.
    union tree *copy = db_dup_subtree(curtree);
    clear_region_refs(curtree, nullptr);
    db_free_tree(curtree);
    const uint32_t saved_nmg_debug = nmg_debug;

    Evaluation e{copy, data->vlfree, tsp->ts_dist_tol, nullptr};
    if (!gcv_recovering(evaluate, &e)) {
        log_path("FAILED in boolean evaluation: %s\n", pathp);
        nmg_isect2d_final_cleanup();
        replace_model(tsp);
        // An evaluation cut short leaves the copy in no state to be walked: it is given up
        // with the model it worked on.
        nmg_debug = saved_nmg_debug;
        return gcv_new_nop_tree();
    }

    nmgregion *r = e.result ? e.result->tr_d.td_r : nullptr;
    if (r) {
        if (!clean_region(r)) {
            nmg_kr(r);
        } else if (nmg_kill_zero_length_edgeuses(*tsp->ts_m)) {
            // the region went with the model's last faces
        } else if (write_cleaned(r, pathp, tsp, data)) {
            nmg_kr(r);
        }
        clear_region_refs(copy, r);
    }
    nmg_debug = saved_nmg_debug;
    db_free_tree(copy);
    return gcv_new_nop_tree();
}

union tree *gcv_region_end_mc(struct db_tree_state *tsp, const struct db_full_path *pathp,
                              union tree *curtree, void *client_data) {
    if (!tsp || !pathp || !client_data) {
        zu_log("INTERNAL ERROR: gcv_region_end_mc missing parameters\n");
        return nullptr;
    }
    auto *data = static_cast<const gcv_region_end_data *>(client_data);
    if (!data->write_region) {
        zu_log("INTERNAL ERROR: gcv_region_end missing conversion callback function\n");
        return nullptr;
    }
    check_state(tsp, pathp, curtree);
    // The walker keeps nothing of the region's tree: the region is sampled afresh.
    db_free_tree(curtree);
    const uint32_t saved_nmg_debug = nmg_debug;

    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    // The walker hands every region a copy of its initial state, so an instance stored in it
    // would reach no later region: one made here serves this region alone and goes with it.
    // A caller's instance in the initial state is used as it is.
    rt_i *own = tsp->ts_rti ? nullptr : rt_i_create(tsp->ts_dbip);
    rt_i *rtip = own ? own : tsp->ts_rti;

    const int count = nmg_mc_evaluate(s, rtip, pathp, tsp->ts_tess_tol, tsp->ts_dist_tol);
    if (own) rt_free_rti(own);
    if (count == 0) {
        log_path("Region %s appears to be empty.\n", pathp);
        nmg_km(m);
        nmg_debug = saved_nmg_debug;
        return nullptr;
    }

    bool intact = true;
    if (clean_region(r) && !nmg_kill_zero_length_edgeuses(m)) intact = write_cleaned(r, pathp, tsp, data);
    // A writer cut short may have left the sampled model in no state to be released.
    if (intact) nmg_km(m);
    nmg_debug = saved_nmg_debug;
    return gcv_new_nop_tree();
}

}  // extern "C"
