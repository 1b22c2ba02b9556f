// A whole combination tessellated into one NMG region: every primitive of its tree becomes a
// region of its own, the regions of the tree's regions are gathered under unions, and the NMG
// boolean reduces the lot into the caller's model.

#include <setjmp.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_recover.h>
#include <tracer/booltree.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/tol.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include "../raytrace/leaf_models_private.h"

namespace {

// The walk's client data: the gathered tree and the claim under which its leaves' models are
// kept until the tessellation is done.
struct Gathering {
    union tree *tree = nullptr;
    uint64_t token = rt_leaf_models_token();
};

// Tessellates a primitive leaf into a model of its own, claimed for this tessellation.
union tree *claimed_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                         struct rt_db_internal *ip, void *client_data) {
    union tree *tp = rt_booltree_leaf_tess(tsp, pathp, ip, nullptr);
    if (tp && tp->tr_d.td_r)
        rt_leaf_model_claim(tp->tr_d.td_r->m_p, static_cast<Gathering *>(client_data)->token);
    return tp;
}

// Joins each region's tree to the gathered result under a union; empty trees are handed back.
union tree *gather_region(struct db_tree_state *, const struct db_full_path *, union tree *curtree,
                          void *client_data) {
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;
    union tree **gathered = &static_cast<Gathering *>(client_data)->tree;
    if (!*gathered) {
        *gathered = curtree;
        return nullptr;
    }
    auto *u = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    u->magic = RT_TREE_MAGIC;
    u->tr_op = OP_UNION;
    u->tr_b.tb_left = *gathered;
    u->tr_b.tb_right = curtree;
    *gathered = u;
    return nullptr;
}

}  // namespace

extern "C" int rt_comb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    if (!r || !m || !ip || !ttol || !tol) return -1;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_COMBINATION) zu_bomb("rt_comb_tess() type not ID_COMBINATION");
    auto *comb = static_cast<rt_comb_internal *>(ip->idb_ptr);
    RT_CK_COMB(comb);
    if (!comb->src_objname) {
        zu_log("rt_comb_tess() - comb object name not defined in rt_comb_internal, cannot perform "
               "database db_walk_tree");
        return -1;
    }
    if (!comb->src_dbip || comb->src_dbip->magic != DBI_MAGIC) {
        zu_log("rt_comb_tess(): no database\n");
        return -1;
    }

    db_tree_state state;
    db_init_db_tree_state(&state, comb->src_dbip);
    state.ts_tess_tol = ttol;
    state.ts_dist_tol = tol;
    state.ts_m = &m;

    // Every leaf's model is claimed: what the boolean does not merge into m (leaves folded away,
    // operands of a boolean that left nothing) is killed once the tree is gone.
    Gathering gathering;
    union tree *&gathered = gathering.tree;
    int walked = -1;
    const char *names[1] = {comb->src_objname};
    const bool walk_ok = nmg_recovering([&] {
        walked = db_walk_tree(comb->src_dbip, 1, names, 1, &state, nullptr, gather_region,
                              claimed_leaf, &gathering);
    });
    zu_avs_free(&state.ts_attrs);
    int ret = -1;
    bool intact = true;
    if (!walk_ok || walked < 0 || !gathered) {
        db_free_tree(gathered);
    } else {
        int failed = 1;
        intact = nmg_recovering([&] { failed = nmg_boolean(gathered, m, &rt_vlfree, tol); });
        if (intact && !failed) {
            *r = gathered->tr_d.td_r;
            gathered->tr_d.td_r = nullptr;
            ret = 0;
        }
        // A boolean cut short leaves the tree and the models it worked on in no state to be
        // walked again: they are given up.
        if (intact) db_free_tree(gathered);
    }
    rt_leaf_models_release(gathering.token, intact);
    return ret;
}
