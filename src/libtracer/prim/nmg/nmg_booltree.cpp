// Boolean trees whose leaves are NMG regions, evaluated with the NMG boolean engine into one
// region, and the leaf callback that turns primitives into regions with exact trimmed-NURBS
// faces.

#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/tol.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "../../raytrace/leaf_models_private.h"

extern "C" {

// Read at each nmg_booltree_evaluate call and passed on to rt_booltree_eval, so it must be set
// before the evaluation starts.
int nmg_bool_eval_silent = 0;

// Builds the leaf's region inside the model *tsp->ts_m and wraps it in a tree node named after the
// last element of the path. That path must not be empty, because its last entry is checked and
// supplies the name.
union tree *nmg_booltree_leaf_tnurb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                    struct rt_db_internal *ip, void *) {
    NMG_CK_MODEL(*tsp->ts_m);
    ZN_CK_TOL(tsp->ts_dist_tol);
    ZG_CK_TESS_TOL(tsp->ts_tess_tol);
    RT_CK_DB_INTERNAL(ip);
    RT_CK_FULL_PATH(pathp);
    const directory *dp = pathp->fp_len ? pathp->fp_names[pathp->fp_len - 1] : nullptr;
    RT_CK_DIR(dp);

    // Only some rows offer the exact form; any other leaf fails as a refused conversion does.
    nmgregion *r = nullptr;
    // The tests run from left to right: the table and its entry are known to exist before the
    // call, and r is looked at only afterwards. A conversion that reports success but gives no
    // region still counts as a failure.
    if (!ip->idb_functab || !ip->idb_functab->ft_tnurb ||
        ip->idb_functab->ft_tnurb(&r, *tsp->ts_m, ip, tsp->ts_dist_tol) < 0 || !r) {
        zu_log("nmg_booltree_leaf_tnurb(%s): CSG to t-NURB conversation failure\n", dp->d_namep);
        return nullptr;
    }
    NMG_CK_REGION(r);
    if (nmg_debug & NMG_DEBUG_VERIFY) nmg_vshell(&r->s_hd, r);

    union tree *tp = rt_tess_leaf_node(dp->d_namep, r);
    if (rt_debug & RT_DEBUG_TREEWALK) zu_log("nmg_booltree_leaf_tnurb(%s) OK\n", dp->d_namep);
    return tp;
}

// Combines the regions of tl and tr and leaves the result in tp. Both operands must be closed; an
// open one ends the process before anything is merged.
int rt_nmg_do_bool(union tree *tp, union tree *tl, union tree *tr, int op, struct zu_list *vlfree,
                   const struct zn_tol *tol, void *) {
    // Any operator other than subtract and intersect is carried out as a union.
    const int code = op == OP_SUBTRACT ? NMG_BOOL_SUBTRACT : op == OP_INTERSECT ? NMG_BOOL_INTERSECT : NMG_BOOL_UNION;
    nmgregion *rl = tl->tr_d.td_r, *rr = tr->tr_d.td_r;
    NMG_CK_REGION(rl);
    NMG_CK_REGION(rr);

    if (nmg_ck_closed_region(rr, tol) != 0) zu_bomb("rt_nmg_do_bool(): ERROR, non-closed shell (r)\n");
    if (nmg_ck_closed_region(rl, tol) != 0) zu_bomb("rt_nmg_do_bool(): ERROR, non-closed shell (l)\n");
    nmg_r_radial_check(rr, vlfree, tol);
    nmg_r_radial_check(rl, vlfree, tol);

    if (nmg_debug & NMG_DEBUG_BOOL) {
        zu_log("Before model fuse\nShell A:\n");
        nmg_pr_s_briefly(reinterpret_cast<const shell *>(rl->s_hd.forw), "");
        zu_log("Shell B:\n");
        nmg_pr_s_briefly(reinterpret_cast<const shell *>(rr->s_hd.forw), "");
    }

    model *ml = rl->m_p;
    // The engine works within one model, so the right one is merged into the left unless the two
    // regions already share it.
    if (ml != rr->m_p) {
        model *mr = rr->m_p;
        nmg_merge_models(ml, mr);
        // mr no longer exists after the merge, so the record of leaf models must stop naming it.
        rt_leaf_model_forget(mr);
    }

    // Both operand regions are consumed; when nothing is left, the left model stays (empty)
    // with its owner.
    nmgregion *result = nmg_do_bool(rl, rr, code, vlfree, tol);
    // Cleared before the result is tested, because the regions are used up even when nothing is
    // left; a later release of the tree must not reach them.
    tl->tr_d.td_r = nullptr;
    tr->tr_d.td_r = nullptr;
    if (!result) return -1;
    NMG_CK_REGION(result);
    nmg_r_radial_check(result, vlfree, tol);
    // tp turns from an operator into a leaf that holds the result, which is how the operator above
    // it finds its operand.
    tp->tr_op = OP_TESS;
    tp->tr_d.td_name = nullptr;
    tp->tr_d.td_r = result;
    if (nmg_debug & NMG_DEBUG_VERIFY) nmg_vshell(&result->s_hd, result);
    return 0;
}

// The tree is evaluated in place: operator nodes are rewritten as leaves, and nmg_boolean expects
// the root itself back.
union tree *nmg_booltree_evaluate(union tree *tp, struct zu_list *vlfree, const struct zn_tol *tol) {
    return rt_booltree_eval(tp, vlfree, tol, rt_nmg_do_bool, nmg_bool_eval_silent, nullptr);
}

// Evaluates the tree and brings the resulting region into m. Returns 0 on success and 1 when there
// is no region to deliver; in both cases the tree has been worked on and cannot be evaluated
// afresh.
int nmg_boolean(union tree *tp, struct model *m, struct zu_list *vlfree, const struct zn_tol *tol) {
    RT_CK_TREE(tp);
    NMG_CK_MODEL(m);
    ZN_CK_TOL(tol);
    const bool trace = (nmg_debug & (NMG_DEBUG_BOOL | NMG_DEBUG_BASIC)) != 0;
    if (trace) zu_log("\n\nnmg_boolean(tp=%p, m=%p) START\n", (void *)tp, (void *)m);

    int ret;
    union tree *result = nmg_booltree_evaluate(tp, vlfree, tol);
    if (!result) {
        zu_log("nmg_boolean(): result of nmg_booltree_evaluate() is NULL\n");
        rt_pr_tree(tp, 0);
        ret = 1;
    } else if (result != tp) {
        zu_bomb("nmg_boolean(): result of nmg_booltree_evaluate() isn't tp\n");
    } else if (tp->tr_op != OP_TESS) {
        zu_log("nmg_boolean(): result of nmg_booltree_evaluate() op != OP_TESS\n");
        rt_pr_tree(tp, 0);
        ret = 1;
    } else if (!tp->tr_d.td_r) {
        // A leaf without a region means that the expression left nothing; this is reported through
        // the result alone, without a message.
        ret = 1;
    } else {
        model *from = tp->tr_d.td_r->m_p;
        // The result lives in the model of some leaf, which need not be m. Merging moves the
        // region over, so td_r stays usable, and a model is never merged into itself.
        if (from != m) {
            nmg_merge_models(m, from);
            rt_leaf_model_forget(from);
        }
        ret = 0;
    }

    if (trace) zu_log("nmg_boolean(tp=%p, m=%p) END, ret=%d\n\n", (void *)tp, (void *)m, ret);
    return ret;
}

}  // extern "C"
