// Change callbacks of a database and the recount of references between objects.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/log.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "dir_private.h"

namespace {

const char kChangedLabel[] = "dbi_changed_clbk";
const char kNrefLabel[] = "dbi_update_nref_clbk";

// Removes the records of `f` (and `u_data` when non-null) from a table of callback records.
template <typename Record, typename Func>
int remove_records(struct zu_ptbl *tbl, Func f, void *u_data, const char *label) {
    int removed = 0;
    int64_t i = 0;
    while (i < tbl->count) {
        Record *r = (Record *)ZU_PTBL_GET(tbl, i);
        if (r && r->f == f && (!u_data || r->u_data == u_data)) {
            for (int64_t j = i; j + 1 < tbl->count; j++) tbl->buffer[j] = tbl->buffer[j + 1];
            tbl->count--;
            zu_free(r, label);
            removed++;
        } else {
            i++;
        }
    }
    return removed;
}

void run_nref_clbks(struct db_i *dbip, struct directory *parent, struct directory *child,
                    const char *name, int op, const fastf_t *mat) {
    struct zu_ptbl *tbl = &dbip->i->dbi_update_nref_clbks;
    if (tbl->l.magic != ZU_PTBL_MAGIC) return;
    for (int64_t i = 0; i < tbl->count; i++) {
        struct dbi_update_nref_clbk *r = (struct dbi_update_nref_clbk *)ZU_PTBL_GET(tbl, i);
        if (r && r->f) r->f(dbip, parent, child, name, op, mat, r->u_data);
    }
}

// Counts one reference of a combination's member and reports it.
void count_leaf(struct db_i *dbip, struct rt_comb_internal *comb, union tree *leaf, void *parent,
                void *, void *, void *) {
    (void)comb;
    struct directory *child = db_lookup(dbip, leaf->tr_l.tl_name, 0);
    if (child) child->d_nref++;
    run_nref_clbks(dbip, (struct directory *)parent, child, leaf->tr_l.tl_name, 'u',
                   leaf->tr_l.tl_mat);
}

// Visits the members of a tree left to right, as db_tree_funcleaf does, but also through
// complements: a stored combination may hold them, and the count runs on every open, so it must
// not end the process on a tree that the file format allows.
void visit_members(struct db_i *dbip, struct rt_comb_internal *comb, union tree *tp,
                   struct directory *parent) {
    if (!tp) return;
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            count_leaf(dbip, comb, tp, parent, NULL, NULL, NULL);
            return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            visit_members(dbip, comb, tp->tr_b.tb_left, parent);
            visit_members(dbip, comb, tp->tr_b.tb_right, parent);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            visit_members(dbip, comb, tp->tr_b.tb_left, parent);
            return;
        default:
            return;  // no members below
    }
}

void count_comb_refs(struct db_i *dbip, struct directory *dp) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, NULL) < 0) return;
    if (intern.idb_type == ID_COMBINATION) {
        struct rt_comb_internal *comb = (struct rt_comb_internal *)intern.idb_ptr;
        if (comb) visit_members(dbip, comb, comb->tree, dp);
    } else {
        zu_log("NOTICE: %s was marked a combination, but isn't one?  Clearing flag\n",
               dp->d_namep);
        dp->d_flags &= ~RT_DIR_COMB;
    }
    rt_db_free_internal(&intern);
}

}  // namespace

extern "C" {

int db_add_changed_clbk(struct db_i *dbip, dbi_changed_t c, void *u_data) {
    if (!dbip || !c) return -1;
    RT_CK_DBI(dbip);
    struct dbi_changed_clbk *r =
        (struct dbi_changed_clbk *)zu_calloc(1, sizeof(struct dbi_changed_clbk), kChangedLabel);
    r->f = c;
    r->u_data = u_data;
    zu_ptbl_ins(&dbip->i->dbi_changed_clbks, r);
    return 0;
}

int db_rm_changed_clbk(struct db_i *dbip, dbi_changed_t c, void *u_data) {
    if (!dbip || !c) return -1;
    RT_CK_DBI(dbip);
    return remove_records<struct dbi_changed_clbk>(&dbip->i->dbi_changed_clbks, c, u_data,
                                                   kChangedLabel);
}

int db_add_update_nref_clbk(struct db_i *dbip, dbi_update_nref_t c, void *u_data) {
    if (!dbip || !c) return -1;
    RT_CK_DBI(dbip);
    struct dbi_update_nref_clbk *r = (struct dbi_update_nref_clbk *)zu_calloc(
        1, sizeof(struct dbi_update_nref_clbk), kNrefLabel);
    r->f = c;
    r->u_data = u_data;
    zu_ptbl_ins(&dbip->i->dbi_update_nref_clbks, r);
    return 0;
}

int db_rm_update_nref_clbk(struct db_i *dbip, dbi_update_nref_t c, void *u_data) {
    if (!dbip || !c) return -1;
    RT_CK_DBI(dbip);
    return remove_records<struct dbi_update_nref_clbk>(&dbip->i->dbi_update_nref_clbks, c,
                                                       u_data, kNrefLabel);
}

void db_run_changed_clbks(struct db_i *dbip, struct directory *dp, int mode) {
    struct zu_ptbl *tbl = &dbip->i->dbi_changed_clbks;
    if (tbl->l.magic != ZU_PTBL_MAGIC) return;
    for (int64_t i = 0; i < tbl->count; i++) {
        struct dbi_changed_clbk *r = (struct dbi_changed_clbk *)ZU_PTBL_GET(tbl, i);
        if (r && r->f) r->f(dbip, dp, mode, r->u_data);
    }
}

void db_update_nref(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    // One pass over the entry blocks in memory order clears the counts and tells whether any
    // entry can refer to others; the chains are walked only when one can.
    bool any_referrer = false;
    const struct zu_ptbl *blocks = &dbip->i->dbi_directory_blocks;
    for (int64_t b = 0; b < blocks->count; b++) {
        struct directory *block = (struct directory *)ZU_PTBL_GET(blocks, b);
        for (size_t k = 0; k < kDirBlockEntries; k++) {
            struct directory *dp = &block[k];
            if (!dp->d_namep) continue;  // free entry
            dp->d_nref = 0;
            if (rt_dir_may_refer(dp->d_major_type, dp->d_minor_type, dp->d_flags))
                any_referrer = true;
        }
    }

    run_nref_clbks(dbip, NULL, NULL, NULL, 'u', NULL);
    for (int i = any_referrer ? RT_DBNHASH - 1 : -1; i >= 0; i--) {
        for (struct directory *dp = dbip->i->dbi_hash[i]; dp; dp = dp->d_next) {
            // Primitives that name another object (displacement maps, extrusions and
            // revolutions) count here once their kinds can be read; until then reading them
            // fails and they are skipped like any unreadable object.
            if (dp->d_flags & RT_DIR_COMB) count_comb_refs(dbip, dp);
        }
    }
    run_nref_clbks(dbip, NULL, NULL, NULL, '-', NULL);
}

}  // extern "C"
