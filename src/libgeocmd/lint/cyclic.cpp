// The cyclic-path check: combinations that contain themselves somewhere below.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "lint_private.h"

// Finds reference cycles by walking combination trees depth first along one shared path.
// lint_cyclic_check puts a start object on the path, and lint_cyclic_comb then loads the last
// node's tree and hands it to lint_cyclic_walk. That function pushes each member it finds, tests
// the path and calls back here to go deeper. A node that is not a combination ends the descent.
// Whoever pushes a node must pop it again, because the caller keeps using the same path.
void lint_cyclic_comb(struct db_full_path *path, lint_data &ld) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(path);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, ld.gedp->dbip, nullptr) < 0) return;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (comb) lint_cyclic_walk(path, OP_UNION, comb->tree, ld);
    rt_db_free_internal(&intern);
}

void lint_cyclic_walk(struct db_full_path *path, int op, union tree *tp, lint_data &ld) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
            // The right operand takes this node's operator and the left one counts as a union: for
            // A - B, B is recorded with OP_SUBTRACT and A with OP_UNION.
            lint_cyclic_walk(path, tp->tr_op, tp->tr_b.tb_right, ld);
            lint_cyclic_walk(path, OP_UNION, tp->tr_b.tb_left, ld);
            return;
        case OP_XOR:
            lint_cyclic_walk(path, op, tp->tr_b.tb_right, ld);
            lint_cyclic_walk(path, OP_UNION, tp->tr_b.tb_left, ld);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            lint_cyclic_walk(path, OP_UNION, tp->tr_b.tb_left, ld);
            return;
        case OP_DB_LEAF: {
            // A member that does not exist is the missing-reference check's to report.
            struct directory *mdp = db_lookup(ld.gedp->dbip, tp->tr_l.tl_name, 0);
            if (!mdp) return;
            db_add_node_to_full_path(path, mdp);
            path->fp_bool[path->fp_len - 1] = op;
            // The test must come before the descent. If a holds b and b holds a, the path a/b/a is
            // reported here, where going deeper would recurse without end.
            if (db_full_path_cyclic(path, nullptr, 0)) {
                char *text = db_path_to_string(path);
                ld.add({{"problem_type", "cyclic_path"}, {"path", text ? text : ""}});
                zu_free(text, "path string");
            } else {
                lint_cyclic_comb(path, ld);
            }
            // Both branches leave the member on the path, so this one pop restores the parent's
            // path for the next sibling.
            path->fp_len--;
            return;
        }
        default:
            // Trees read from a database hold no other node kinds.
            zu_log("db_functree_subtree: unrecognized operator %d\n", tp->tr_op);
            zu_bomb("db_functree_subtree: unrecognized operator\n");
    }
}

int lint_cyclic_check(lint_data &ld) {
    struct db_full_path path;
    db_full_path_init(&path);
    auto start = [&](struct directory *dp) {
        db_add_node_to_full_path(&path, dp);
        lint_cyclic_comb(&path, ld);
        path.fp_len--;
    };
    if (!ld.argc || !ld.dpa) {
        for (int i = RT_DBNHASH - 1; i >= 0; i--)
            for (struct directory *dp = db_dirptr(ld.gedp->dbip, i); dp; dp = dp->d_next) start(dp);
    } else {
        for (int i = 0; i < ld.argc; i++) start(ld.dpa[i]);
    }
    db_free_full_path(&path);
    return 0;
}
