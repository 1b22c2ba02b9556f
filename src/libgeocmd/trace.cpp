// The path walk of the path listing and evaluation commands and of the object-bounds helper.

#include <cstring>

#include <geocmd/ged.h>
#include <geocmd/trace.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

namespace {

// Two entries are the same object when their file addresses are equal.
bool same_object(const struct directory *a, const struct directory *b) {
    return a && b && a->d_addr == b->d_addr;
}

// Whether the primitive now at path[pathpos] matches the wanted path.
bool matches(const struct ged_trace_data *gtdp, int pathpos) {
    if (gtdp->mode == GED_TRACE_SUM) {
        // Every element down to the primitive must be the wanted one at its depth.
        for (int j = 0; j <= pathpos; j++)
            if (!same_object(gtdp->path[j], gtdp->wanted[j])) return false;
        return true;
    }
    // The primitive's path must begin with the whole wanted path. Elements below pathpos are
    // left over from branches walked earlier, so a path shorter than the wanted one never
    // matches.
    if (gtdp->wanted_len > pathpos + 1) return false;
    for (int j = 0; j < gtdp->wanted_len; j++)
        if (!same_object(gtdp->path[j], gtdp->wanted[j])) return false;
    return true;
}

// Writes what a match of the paths and evaluate modes reports.
void report_match(struct directory *dp, int pathpos, const mat_t xlate, struct ged_trace_data *gtdp,
                  int verbose) {
    struct ged *gedp = gtdp->gedp;
    for (int j = 0; j < pathpos; j++)
        zu_vls_printf(gedp->ged_result, "/%s", gtdp->path[j]->d_namep);
    if (gtdp->mode == GED_TRACE_PATHS) {
        zu_vls_printf(gedp->ged_result, "/%s:\n", dp->d_namep);
        return;
    }
    zu_vls_printf(gedp->ged_result, "/");
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, xlate) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_db_get_internal(%s) failure", dp->d_namep);
        return;
    }
    zu_vls_printf(gedp->ged_result, "%s:\n", dp->d_namep);
    const struct rt_functab *ft = intern.idb_functab;
    if (!ft || !ft->ft_describe ||
        ft->ft_describe(gedp->ged_result, &intern, verbose, gedp->dbip->dbi_base2local) < 0)
        zu_vls_printf(gedp->ged_result, "%s: describe error\n", dp->d_namep);
    rt_db_free_internal(&intern);
}

// The walk's arguments for the members of one combination.
struct MemberWalk {
    int pathpos;
    const fastf_t *xlate;
    struct ged_trace_data *gtdp;
    int verbose;
};

void walk_member(struct db_i *dbip, struct rt_comb_internal *, union tree *leaf, void *data, void *,
                 void *, void *) {
    const auto *w = static_cast<const MemberWalk *>(data);
    struct directory *member = db_lookup(dbip, leaf->tr_l.tl_name, 1);
    if (!member) return;
    const int next = w->pathpos + 1;
    // Below the wanted path, the sum without member matrices keeps the wanted path's matrix.
    const bool keep =
        !leaf->tr_l.tl_mat || (w->gtdp->mode == GED_TRACE_SUM_NOMAT && next >= w->gtdp->wanted_len);
    if (keep) {
        ged_trace(member, next, w->xlate, w->gtdp, w->verbose);
        return;
    }
    mat_t xlate;
    zn_mat_mul(xlate, w->xlate, leaf->tr_l.tl_mat);
    ged_trace(member, next, xlate, w->gtdp, w->verbose);
}

}  // namespace

extern "C" void ged_trace(struct directory *dp, int pathpos, const mat_t old_xlate,
                          struct ged_trace_data *gtdp, int verbose) {
    if (!dp || !gtdp || !gtdp->gedp || pathpos < 0) return;
    struct ged *gedp = gtdp->gedp;

    if (pathpos >= GED_TRACE_MAX_DEPTH) {
        zu_vls_printf(gedp->ged_result, "nesting exceeds %d levels\n", GED_TRACE_MAX_DEPTH);
        for (int j = 0; j < GED_TRACE_MAX_DEPTH; j++)
            zu_vls_printf(gedp->ged_result, "/%s", gtdp->path[j] ? gtdp->path[j]->d_namep : "");
        zu_vls_printf(gedp->ged_result, "\n");
        return;
    }

    if (dp->d_flags & RT_DIR_COMB) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting");
            return;
        }
        gtdp->path[pathpos] = dp;
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        MemberWalk w = {pathpos, old_xlate, gtdp, verbose};
        if (comb && comb->tree)
            db_tree_funcleaf(gedp->dbip, comb, comb->tree, walk_member, &w, nullptr, nullptr,
                             nullptr);
        rt_db_free_internal(&intern);
        return;
    }

    gtdp->path[pathpos] = dp;
    if (!matches(gtdp, pathpos)) return;
    MAT_COPY(gtdp->matrix, old_xlate);
    gtdp->found = 1;
    if (gtdp->mode == GED_TRACE_SUM || gtdp->mode == GED_TRACE_SUM_NOMAT) return;
    report_match(dp, pathpos, old_xlate, gtdp, verbose);
}
