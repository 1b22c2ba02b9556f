// Tessellated boolean trees: each primitive leaf of a tree walk becomes an OP_TESS leaf holding
// the primitive's region in a model of its own, and the tree is then reduced bottom-up, empty
// operands folded away and the rest combined by the caller's routine.

#include <setjmp.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_recover.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/tol.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/str.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "leaf_models_private.h"

namespace {

// Claimed leaf models and their claims; leaf callbacks run on tree-walk threads.
std::mutex leaf_models_lock;  // guards leaf_models and last_token
std::unordered_map<model *, uint64_t> *leaf_models = nullptr;
uint64_t last_token = 0;

void verify_shells(const nmgregion *r) {
    if ((nmg_debug & NMG_DEBUG_VERIFY) && r) nmg_vshell(&r->s_hd, r);
}

// Frees node tp alone: its payload was handed on or is not to be released.
void free_bare_node(union tree *tp) {
    tp->tr_op = OP_NOP;
    tp->tr_b.tb_regionp = nullptr;
    tp->tr_b.tb_left = nullptr;
    tp->tr_b.tb_right = nullptr;
    db_free_tree(tp);
}

// tp takes over the kind and the payload of its operand `from`, which is freed.
void take_over(union tree *tp, union tree *from) {
    tp->tr_op = from->tr_op;
    tp->tr_b.tb_regionp = from->tr_b.tb_regionp;
    tp->tr_b.tb_left = from->tr_b.tb_left;
    tp->tr_b.tb_right = from->tr_b.tb_right;
    free_bare_node(from);
}

void make_nop(union tree *tp) {
    tp->tr_op = OP_NOP;
    tp->tr_b.tb_regionp = nullptr;
    tp->tr_b.tb_left = nullptr;
    tp->tr_b.tb_right = nullptr;
}

// An OP_TESS operand whose region the combining routine has taken (or used up): only its name
// and record are freed.
void free_consumed_leaf(union tree *tp) {
    tp->tr_d.td_r = nullptr;
    db_free_tree(tp);
}

}  // namespace

uint64_t rt_leaf_models_token() {
    std::lock_guard<std::mutex> hold(leaf_models_lock);
    return ++last_token;
}

void rt_leaf_model_claim(model *m, uint64_t token) {
    if (!m) return;
    std::lock_guard<std::mutex> hold(leaf_models_lock);
    if (!leaf_models) leaf_models = new std::unordered_map<model *, uint64_t>;
    (*leaf_models)[m] = token;
}

void rt_leaf_model_forget(model *m) {
    std::lock_guard<std::mutex> hold(leaf_models_lock);
    if (leaf_models) leaf_models->erase(m);
}

void rt_leaf_models_release(uint64_t token, bool kill) {
    std::vector<model *> claimed;
    {
        std::lock_guard<std::mutex> hold(leaf_models_lock);
        if (!leaf_models) return;
        for (auto it = leaf_models->begin(); it != leaf_models->end();) {
            if (it->second == token) {
                claimed.push_back(it->first);
                it = leaf_models->erase(it);
            } else {
                ++it;
            }
        }
    }
    if (kill)
        for (model *m : claimed) nmg_km(m);
}

union tree *rt_tess_leaf_node(const char *name, nmgregion *r) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_TESS;
    tp->tr_d.td_name = zu_strdupm(name, "region name");
    tp->tr_d.td_r = r;
    return tp;
}

extern "C" {

union tree *rt_booltree_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                  struct rt_db_internal *ip, void *) {
    if (!tsp || !pathp || !ip) return nullptr;
    RT_CK_DB_INTERNAL(ip);
    RT_CK_FULL_PATH(pathp);
    const directory *dp = pathp->fp_len ? pathp->fp_names[pathp->fp_len - 1] : nullptr;
    RT_CK_DIR(dp);

    if (!ip->idb_functab || !ip->idb_functab->ft_tessellate) {
        zu_log("ERROR(%s): tessellation support not available\n", dp->d_namep);
        return nullptr;
    }
    if (tsp->ts_m) NMG_CK_MODEL(*tsp->ts_m);
    ZN_CK_TOL(tsp->ts_dist_tol);
    ZG_CK_TESS_TOL(tsp->ts_tess_tol);

    model *m = nmg_mm();
    nmgregion *r = nullptr;
    int made = -1;
    // Under a caller's recovery point, a fatal error inside the tessellation first frees the
    // model it was building here, then goes on to that point as it would have, so that a caller
    // that survives a bad leaf does not keep the leaf's model for good.
    const int id = zu_parallel_id();
    if (!zu_setjmp_valid[id]) {
        made = ip->idb_functab->ft_tessellate(&r, m, ip, tsp->ts_tess_tol, tsp->ts_dist_tol);
    } else if (!nmg_recovering([&] {
                   made = ip->idb_functab->ft_tessellate(&r, m, ip, tsp->ts_tess_tol, tsp->ts_dist_tol);
               })) {
        nmg_km(m);
        longjmp(zu_jmpbuf[id], 1);
    }
    if (made < 0 || !r) {
        zu_log("ERROR(%s): tessellation failure\n", dp->d_namep);
        nmg_km(m);
        return nullptr;
    }
    NMG_CK_REGION(r);
    verify_shells(r);

    union tree *tp = rt_tess_leaf_node(dp->d_namep, r);
    if (rt_debug & RT_DEBUG_TREEWALK) zu_log("booltree_leaf_tess(%s) OK\n", dp->d_namep);
    return tp;
}

union tree *rt_booltree_eval(union tree *tp, struct zu_list *vlfree, const struct zn_tol *tol,
                             rt_booltree_func_t reg_func, int verbose, void *data) {
    if (!reg_func) {
        tp->tr_op = OP_NOP;
        return nullptr;
    }
    RT_CK_TREE(tp);
    if (tol) ZN_CK_TOL(tol);

    const char *op_str;
    switch (tp->tr_op) {
        case OP_NOP:
            return nullptr;
        case OP_TESS:
            verify_shells(tp->tr_d.td_r);
            return tp;
        case OP_UNION:
            op_str = " u ";
            break;
        case OP_INTERSECT:
            op_str = " + ";
            break;
        case OP_SUBTRACT:
            op_str = " - ";
            break;
        default:
            zu_bomb("rt_booltree_evaluate(): bad op\n");
    }

    union tree *tl = rt_booltree_eval(tp->tr_b.tb_left, vlfree, tol, reg_func, verbose, data);
    union tree *tr = rt_booltree_eval(tp->tr_b.tb_right, vlfree, tol, reg_func, verbose, data);
    if (tl && tl != tp->tr_b.tb_left) zu_bomb("rt_booltree_evaluate(): tl != tp->tr_b.tb_left\n");
    if (tr && tr != tp->tr_b.tb_right) zu_bomb("rt_booltree_evaluate(): tr != tp->tr_b.tb_right\n");

    if (!tl && !tr) {
        db_free_tree(tp->tr_b.tb_left);
        db_free_tree(tp->tr_b.tb_right);
        make_nop(tp);
        return nullptr;
    }
    if (tl && !tr) {
        db_free_tree(tp->tr_b.tb_right);
        if (tp->tr_op == OP_INTERSECT) {
            db_free_tree(tl);
            make_nop(tp);
            return nullptr;
        }
        take_over(tp, tl);
        return tp;
    }
    if (!tl) {
        db_free_tree(tp->tr_b.tb_left);
        if (tp->tr_op == OP_UNION) {
            take_over(tp, tr);
            return tp;
        }
        if (tp->tr_op == OP_SUBTRACT || tp->tr_op == OP_INTERSECT) {
            db_free_tree(tr);
            make_nop(tp);
            return nullptr;
        }
        zu_bomb("rt_booltree_evaluate(): error, unknown operation\n");
    }

    if (tl->tr_op != OP_TESS) zu_bomb("rt_booltree_evaluate(): bad left tree\n");
    if (tr->tr_op != OP_TESS) zu_bomb("rt_booltree_evaluate(): bad right tree\n");
    const char *lname = tl->tr_d.td_name ? tl->tr_d.td_name : "";
    const char *rname = tr->tr_d.td_name ? tr->tr_d.td_name : "";
    if (verbose) zu_log(" {%s}%s{%s}\n", lname, op_str, rname);

    const int op = tp->tr_op;
    if (reg_func(tp, tl, tr, op, vlfree, tol, data) != 0) {
        // The routine may have used up the operands' regions: their nodes go without them.
        make_nop(tp);
        free_consumed_leaf(tl);
        free_consumed_leaf(tr);
        return nullptr;
    }

    const size_t len = strlen(lname) + strlen(rname) + 6;
    auto *name = static_cast<char *>(zu_malloc(len, "rt_booltree_evaluate name"));
    snprintf(name, len, "(%s%s%s)", lname, op_str, rname);
    tp->tr_d.td_name = name;
    free_consumed_leaf(tl);
    free_consumed_leaf(tr);
    return tp;
}

union tree *rt_booltree_evaluate(union tree *tp, struct zu_list *vlfree, const struct zn_tol *tol,
                                 struct resource *, rt_booltree_func_t reg_func, int verbose,
                                 void *data) {
    return rt_booltree_eval(tp, vlfree, tol, reg_func, verbose, data);
}

}  // extern "C"
