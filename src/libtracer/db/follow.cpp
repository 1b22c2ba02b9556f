// Following paths: applying every combination and member arc along a path to a walk state.

#include <string.h>
#include <tracer/anim.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/vls.h>

#include <string>

#include "walk_private.h"

namespace {

std::string path_text(const struct db_full_path *pathp) {
    struct zu_vls v;
    zu_vls_init(&v);
    db_path_to_vls(&v, pathp);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

bool is_binary_op(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT || op == OP_XOR;
}

// Runs the root animations whose path begins with the top object `top`.
void apply_root_anims(struct db_tree_state *tsp, struct directory *top) {
    struct animate *anp = *db_root_anims_head(tsp->ts_dbip);
    if (!anp) return;
    mat_t stack, arc;
    MAT_COPY(stack, tsp->ts_mat);
    MAT_IDN(arc);
    for (; anp; anp = anp->an_next) {
        RT_CK_ANIMATE(anp);
        if (anp->an_path.fp_len < 1 || anp->an_path.fp_names[0] != top) continue;
        db_do_anim(anp, stack, arc, &tsp->ts_mater);
    }
    zn_mat_mul(tsp->ts_mat, stack, arc);
}

}  // namespace

int _db_follow_member(struct db_tree_state *tsp, struct db_full_path *pathp, const char *name,
                      int sofar, const union tree *tp, int instance,
                      struct db_name_counts *counts) {
    RT_CK_TREE(tp);
    if (is_binary_op(tp->tr_op)) {
        int r = _db_follow_member(tsp, pathp, name, sofar, tp->tr_b.tb_left, instance, counts);
        if (r != 0) return r;
        int add = tp->tr_op == OP_SUBTRACT    ? TS_SOFAR_MINUS
                  : tp->tr_op == OP_INTERSECT ? TS_SOFAR_INTER
                                              : 0;
        return _db_follow_member(tsp, pathp, name, sofar | add, tp->tr_b.tb_right, instance,
                                 counts);
    }
    // Stored combinations may hold complement nodes; the search passes through to the operand.
    if (tp->tr_op == OP_NOT || tp->tr_op == OP_UNARY_G || tp->tr_op == OP_UNARY_X)
        return tp->tr_b.tb_left
                   ? _db_follow_member(tsp, pathp, name, sofar, tp->tr_b.tb_left, instance, counts)
                   : 0;
    if (tp->tr_op != OP_DB_LEAF) {
        zu_log("db_apply_state_from_one_member: bad op %d\n", tp->tr_op);
        zu_bomb("db_apply_state_from_one_member\n");
    }
    const int use_ids = db_use_instance_ids(tsp->ts_dbip);
    int count = 0;
    if (use_ids && counts) count = counts->bump(tp->tr_l.tl_name);
    if (!tp->tr_l.tl_name || strcmp(tp->tr_l.tl_name, name) != 0) return 0;
    if (use_ids && counts && count - 1 != instance) return 0;
    tsp->ts_sofar |= sofar;
    if (_db_apply_member_counted(tsp, pathp, tp, counts) < 0) return -1;
    return 1;
}

extern "C" {

int db_follow_path(struct db_tree_state *tsp, struct db_full_path *total_path,
                   const struct db_full_path *new_path, int noisy, long pdepth) {
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    RT_CK_FULL_PATH(total_path);
    RT_CK_FULL_PATH(new_path);
    struct db_i *dbip = tsp->ts_dbip;
    const bool trace = (rt_debug & RT_DEBUG_TREEWALK) != 0;
    if (trace) {
        std::string t = path_text(total_path), n = path_text(new_path);
        zu_log("db_follow_path() total_path='%s', tsp=%p, new_path='%s', noisy=%d, depth=%ld\n",
               t.c_str(), (void *)tsp, n.c_str(), noisy, pdepth);
    }
    if (new_path->fp_len == 0) return 0;

    const long n = (long)new_path->fp_len;
    long last;
    if (pdepth < 0) {
        last = n - 1 + pdepth;
        if (last < 0) zu_bomb("db_follow_path() depth exceeded provided path\n");
    } else if (pdepth == 0 || pdepth >= n) {
        last = n - 1;
    } else {
        last = pdepth;
    }

    const int use_ids = db_use_instance_ids(dbip);
    db_name_counts counts;
    long i;
    struct directory *parent;
    auto succeed = [&]() {
        if (trace) {
            std::string t = path_text(total_path);
            zu_log("db_follow_path() returns total_path='%s'\n", t.c_str());
        }
        return 0;
    };
    auto leaf_check = [&](long idx) {
        if (idx == n - 1) return succeed();
        if (noisy) {
            std::string t = path_text(total_path), np = path_text(new_path);
            zu_log(
                "db_follow_path() ERROR: path ended in leaf at '%s', additional path "
                "specified '%s'\n",
                t.c_str(), np.c_str());
        }
        return -1;
    };

    if (total_path->fp_len == 0) {
        struct directory *top = new_path->fp_names[0];
        RT_CK_DIR(top);
        apply_root_anims(tsp, top);
        db_add_node_to_full_path(total_path, top);
        total_path->fp_cinst[total_path->fp_len - 1] = 0;
        if (!(top->d_flags & RT_DIR_COMB)) return leaf_check(0);
        parent = top;
        i = 1;
    } else {
        parent = DB_FULL_PATH_CUR_DIR(total_path);
        i = 0;
    }

    for (; i <= last; i++) {
        struct directory *child = new_path->fp_names[i];
        RT_CK_DIR(child);
        int want = use_ids ? new_path->fp_cinst[i] : 0;
        if (!parent || !(parent->d_flags & RT_DIR_COMB)) {
            zu_log("db_follow_path() %s isn't combination\n", parent ? parent->d_namep : "(null)");
            return -1;
        }
        if (trace) zu_log("db_follow_path() at %s/%s\n", parent->d_namep, child->d_namep);
        struct rt_db_internal in;
        if (rt_db_get_internal(&in, parent, dbip, nullptr) < 0) return -1;
        if (in.idb_type != ID_COMBINATION || !in.idb_ptr) {
            rt_db_free_internal(&in);
            return -1;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
        db_apply_state_from_comb(tsp, total_path, comb);
        if (use_ids) counts.clear();
        int r = comb->tree ? _db_follow_member(tsp, total_path, child->d_namep, 0, comb->tree, want,
                                               &counts)
                           : 0;
        if (r < 1) {
            zu_log("db_follow_path() ERROR: unable to apply member %s state\n", child->d_namep);
            rt_db_free_internal(&in);
            return -1;
        }
        rt_db_free_internal(&in);
        if (!(child->d_flags & RT_DIR_COMB)) return leaf_check(i);
        parent = child;
    }
    return succeed();
}

int db_follow_path_for_state(struct db_tree_state *tsp, struct db_full_path *total_path,
                             const char *orig_str, int noisy) {
    RT_CK_DBTS(tsp);
    if (!orig_str || orig_str[0] == '\0') return 0;
    struct db_full_path new_path;
    if (db_string_to_path(&new_path, tsp->ts_dbip, orig_str) < 0) {
        db_free_full_path(&new_path);
        return -1;
    }
    if (new_path.fp_len == 0) {
        db_free_full_path(&new_path);
        return 0;
    }
    int ret = db_follow_path(tsp, total_path, &new_path, noisy, 0);
    db_free_full_path(&new_path);
    return ret;
}

}  // extern "C"
