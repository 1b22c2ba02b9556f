// The plain depth-first visit of every object below a directory entry.

#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/walk.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <string>

namespace {

// Visits every object reachable from a directory entry, members before the combination that holds
// them. db_treewalk_basic reads a combination's members, either from version 4 member records or
// from the version 5 tree, and calls itself on each one; visit_subtree handles the tree form and
// comes back to db_treewalk_basic at each leaf. The two recurse into each other, passing both
// callbacks and client_data along unchanged. An object used in several places is visited once per
// use, and a member name that is not in the directory is skipped.
void visit_subtree(struct db_i *dbip, const union tree *tp, db_treewalk_func_t comb_func,
                   db_treewalk_func_t leaf_func, void *client_data) {
    if (!tp) return;
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_DB_LEAF: {
            struct directory *dp = db_lookup(dbip, tp->tr_l.tl_name, 1);
            if (dp) db_treewalk_basic(dbip, dp, comb_func, leaf_func, client_data);
            return;
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            visit_subtree(dbip, tp->tr_b.tb_left, comb_func, leaf_func, client_data);
            visit_subtree(dbip, tp->tr_b.tb_right, comb_func, leaf_func, client_data);
            return;
        // Stored combinations may hold complement nodes; the visit passes through to the operand.
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            visit_subtree(dbip, tp->tr_b.tb_left, comb_func, leaf_func, client_data);
            return;
        default:
            zu_log("db_functree_subtree: unrecognized operator %d\n", tp->tr_op);
            zu_bomb("db_functree_subtree: unrecognized operator\n");
    }
}

}  // namespace

extern "C" {

// Either callback may be null, which leaves that kind of object unreported while the descent goes
// on; with both null nothing is read.
void db_treewalk_basic(struct db_i *dbip, struct directory *dp, db_treewalk_func_t comb_func,
                       db_treewalk_func_t leaf_func, void *client_data) {
    if (!dp || (!comb_func && !leaf_func)) return;
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_treewalk_basic(%s) %p, %p, comb=0x%lx, leaf=0x%lx, client_data=%p\n",
               dp->d_namep, (void *)dbip, (void *)dp, (unsigned long)(uintptr_t)comb_func,
               (unsigned long)(uintptr_t)leaf_func, client_data);

    if (dp->d_flags & RT_DIR_COMB) {
        if (db_version(dbip) < 5) {
            union v4_record *rp = db_getmrec(dbip, dp);
            if (!rp) return;
            // Record 0 is the combination itself, so an entry of length 4 has its members in
            // records 1 to 3.
            for (size_t i = 1; i < dp->d_len; i++) {
                char name[V4_NAMESIZ + 1];
                // A name that fills all V4_NAMESIZ bytes has no terminator in the record, hence
                // the extra byte.
                memcpy(name, rp[i].M.m_instname, V4_NAMESIZ);
                name[V4_NAMESIZ] = '\0';
                struct directory *mdp = db_lookup(dbip, name, 1);
                if (mdp) db_treewalk_basic(dbip, mdp, comb_func, leaf_func, client_data);
            }
            zu_free(rp, "db_functree record[]");
        } else {
            struct rt_db_internal in;
            // A combination that cannot be read is given up whole: neither its members nor the
            // combination itself reaches a callback.
            if (rt_db_get_internal5(&in, dp, dbip, nullptr) < 0) {
                rt_db_free_internal(&in);
                return;
            }
            if (in.idb_type == ID_COMBINATION && in.idb_ptr) {
                auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
                RT_CK_COMB(comb);
                visit_subtree(dbip, comb->tree, comb_func, leaf_func, client_data);
            }
            // The tree belongs to this internal, so it is released only after the visit below it
            // has returned.
            rt_db_free_internal(&in);
        }
        if (comb_func) comb_func(dbip, dp, client_data);
        return;
    }
    // Either bit of 0x18 in the major type is enough to make an entry a leaf, even without the
    // solid flag.
    if ((dp->d_flags & RT_DIR_SOLID) || (dp->d_major_type & 0x18)) {
        if (leaf_func) leaf_func(dbip, dp, client_data);
        return;
    }
    zu_log("db_treewalk_basic:  %s is neither COMB nor SOLID?\n", dp->d_namep);
}

void db_functree(struct db_i *dbip, struct directory *dp, db_treewalk_func_t comb_func,
                 db_treewalk_func_t leaf_func, void *ignored, void *client_data) {
    (void)ignored;
    db_treewalk_basic(dbip, dp, comb_func, leaf_func, client_data);
}

}  // extern "C"
