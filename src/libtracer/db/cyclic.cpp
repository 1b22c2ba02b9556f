// Cyclic references: combinations that contain themselves through their members.

#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/tree.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

namespace {

// Finds combinations that contain themselves by walking member trees depth first, counting the
// loops and, if a table is given, recording their paths. scan_comb loads the combination at the
// end of the path, and scan_tree walks its tree, adds each leaf's directory entry to the path and
// calls scan_comb again. One path is shared by the whole walk from a start, so each addition is
// undone on the way back.
struct CycleSearch {
    const struct db_i *dbip;
    struct directory *start;
    struct zu_ptbl *table;
    int found;
};

void scan_comb(CycleSearch *cs, struct db_full_path *path);

void scan_tree(CycleSearch *cs, const union tree *tp, struct db_full_path *path) {
    if (!tp) return;
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            scan_tree(cs, tp->tr_b.tb_right, path);
            scan_tree(cs, tp->tr_b.tb_left, path);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            scan_tree(cs, tp->tr_b.tb_left, path);
            return;
        case OP_DB_LEAF: {
            struct directory *mdp = db_lookup(cs->dbip, tp->tr_l.tl_name, 0);
            if (!mdp) return;
            db_add_node_to_full_path(path, mdp);
            // With start a, the path a/b/a is counted. With start x, x/a/b/a ends the descent
            // uncounted, as that loop belongs to the walk that starts at a.
            if (db_full_path_cyclic(path, nullptr, 0)) {
                if (mdp == cs->start) {
                    cs->found++;
                    if (cs->table) {
                        auto *copy = (struct db_full_path *)zu_malloc(sizeof(struct db_full_path),
                                                                      "db_full_path");
                        db_full_path_init(copy);
                        // path keeps changing as the walk goes on, so the table gets its own copy,
                        // which the caller must free.
                        db_dup_full_path(copy, path);
                        zu_ptbl_ins(cs->table, copy);
                    }
                }
            } else {
                scan_comb(cs, path);
            }
            // Drops the member added above, for both branches, so the next sibling sees the path
            // this one started with.
            path->fp_len--;
            return;
        }
        default:
            zu_log("db_functree_subtree: unrecognized operator %d\n", tp->tr_op);
            zu_bomb("db_functree_subtree: unrecognized operator\n");
    }
}

void scan_comb(CycleSearch *cs, struct db_full_path *path) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(path);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, cs->dbip, nullptr) < 0) {
        rt_db_free_internal(&in);
        return;
    }
    if (in.idb_type == ID_COMBINATION && in.idb_ptr) {
        auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
        RT_CK_COMB(comb);
        scan_tree(cs, comb->tree, path);
    }
    // Freed only after the walk below it, since comb->tree belongs to in; one loaded combination
    // per level stays in memory.
    rt_db_free_internal(&in);
}

int cycles_from(const struct db_i *dbip, struct directory *start, struct zu_ptbl *table) {
    if (!(start->d_flags & RT_DIR_COMB)) return 0;
    CycleSearch cs{dbip, start, table, 0};
    struct db_full_path path;
    db_full_path_init(&path);
    db_add_node_to_full_path(&path, start);
    scan_comb(&cs, &path);
    db_free_full_path(&path);
    return cs.found;
}

}  // namespace

// Without sdp every combination is a start, so a loop between a and b counts twice, as a/b/a and
// b/a/b.
extern "C" int db_cyclic_paths(struct zu_ptbl *cyclic_paths, const struct db_i *dbip,
                               struct directory *sdp) {
    if (!dbip) return 0;
    RT_CK_DBI(dbip);
    // A table already initialised is appended to, not emptied.
    if (cyclic_paths && cyclic_paths->l.magic != ZU_PTBL_MAGIC)
        zu_ptbl_init(cyclic_paths, 8, "cyclic paths");
    if (sdp) {
        RT_CK_DIR(sdp);
        return cycles_from(dbip, sdp, cyclic_paths);
    }
    int total = 0;
    for (int k = RT_DBNHASH - 1; k >= 0; k--)
        for (struct directory *dp = db_dirptr(dbip, k); dp; dp = dp->d_next)
            if (dp->d_flags & RT_DIR_COMB) total += cycles_from(dbip, dp, cyclic_paths);
    return total;
}
