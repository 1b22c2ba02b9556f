// bev: evaluates a boolean expression of existing objects, left to right without precedence,
// into one new NMG object, optionally triangulated.

#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/vls.h>

#include <cstring>
#include <mutex>

#include "../facetize/old_facetize/old_facetize_private.h"
#include "../ged_checks_private.h"

namespace {

const char *kUsage = "[-t] new_obj obj1 op obj2 op obj3 ...";

// The state of one run; the run lock makes it one run at a time.
struct BevState {
    int triangulate;
    struct model *model;
    union tree *walk_result;  // union of the regions of the current operand's walk
    union tree *expr;         // the expression tree built so far
};
BevState bev_state;

void free_tree(union tree *&t, struct model *keep) {
    old_facetize_free_tree(t, keep);
    t = nullptr;
}

// Ends a failed run: frees the trees and the model.
int fail(BevState &s) {
    free_tree(s.walk_result, s.model);
    free_tree(s.expr, s.model);
    if (s.model) nmg_km(s.model);
    s.model = nullptr;
    return GED_ERROR;
}

int bev_run(struct ged *gedp, int argc, const char *argv[]) {
    BevState &s = bev_state;
    s = BevState{};
    const char *cmd = argv[0];
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "t")) != -1) {
        if (c == 't')
            s.triangulate = 1;
        else
            zu_vls_printf(gedp->ged_result, "%s: option '%c' unknown\n", cmd, c);
    }
    argc -= zu_optind;
    argv += zu_optind;
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "%s: Nothing to evaluate!!!\n", cmd);
        return GED_ERROR;
    }
    const char *newname = argv[0];
    if (db_lookup(gedp->dbip, newname, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", newname);
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    const struct zn_tol *tol = &wdbp->wdb_tol;
    zu_vls_printf(gedp->ged_result,
                  "%s:  tessellating primitives with tolerances a=%g, r=%g, n=%g\n", argv[1],
                  wdbp->wdb_ttol.abs, wdbp->wdb_ttol.rel, wdbp->wdb_ttol.norm);
    s.walk_result = nullptr;
    s.model = nmg_mm();
    wdbp->wdb_initial_tree_state.ts_m = &s.model;
    wdbp->wdb_initial_tree_state.ts_tess_tol = &wdbp->wdb_ttol;
    wdbp->wdb_initial_tree_state.ts_dist_tol = &wdbp->wdb_tol;

    const char *op = nullptr;
    for (int i = 1; i < argc; i++) {
        // Operands and operators alternate: argv[i] is an operand, argv[i + 1] the next operator.
        const char *one[2] = {argv[i], nullptr};
        int rc = db_walk_tree(dbip, 1, one, 1, &wdbp->wdb_initial_tree_state, nullptr,
                              bev_facetize_region_end, rt_booltree_leaf_tess, gedp);
        if (rc < 0) {
            zu_vls_printf(gedp->ged_result, "%s: error in db_walk_tree()\n", cmd);
            wdbp->wdb_initial_tree_state.ts_m = nullptr;
            return fail(s);
        }
        if (i == 1) {
            s.expr = s.walk_result;
            s.walk_result = nullptr;
        } else if (s.expr) {
            // Only the three operator letters of the expression language count here.
            int node_op = 0;
            const bool letter = op && op[0] && !op[1] && std::strchr("u+-", op[0]);
            switch (letter ? db_str2op(op) : DB_OP_NULL) {
                case DB_OP_UNION:
                    node_op = OP_UNION;
                    break;
                case DB_OP_INTERSECT:
                    node_op = OP_INTERSECT;
                    break;
                case DB_OP_SUBTRACT:
                    node_op = OP_SUBTRACT;
                    break;
                default:
                    zu_vls_printf(gedp->ged_result, "%s: Unrecognized operator: (%c)\nAborting\n",
                                  cmd, op ? op[0] : ' ');
                    wdbp->wdb_initial_tree_state.ts_m = nullptr;
                    return fail(s);
            }
            auto *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
            node->magic = RT_TREE_MAGIC;
            node->tr_op = node_op;
            node->tr_b.tb_regionp = nullptr;
            node->tr_b.tb_left = s.expr;
            node->tr_b.tb_right = s.walk_result;
            s.expr = node;
            s.walk_result = nullptr;
        }
        // With no expression yet the operator goes unused and the walk result keeps growing.
        if (i + 1 < argc) op = argv[++i];
    }
    wdbp->wdb_initial_tree_state.ts_m = nullptr;

    if (!s.expr) {
        zu_vls_printf(gedp->ged_result, "%s: no resulting region, aborting\n", cmd);
        return fail(s);
    }
    zu_vls_printf(gedp->ged_result, "%s: evaluating boolean expressions\n", cmd);
    volatile int status = 1;
    union tree *expr = s.expr;
    struct model *m = s.model;
    if (!old_facetize_guarded([&] { status = nmg_boolean(expr, m, &rt_vlfree, tol); })) {
        zu_vls_printf(gedp->ged_result, "%s: WARNING: Boolean evaluation failed!!!\n", cmd);
        return fail(s);
    }
    if (status) {
        zu_vls_printf(gedp->ged_result, "%s: no resulting region, aborting\n", cmd);
        return fail(s);
    }
    if (s.expr->tr_op != OP_TESS || !s.expr->tr_d.td_r ||
        s.expr->tr_d.td_r->l.magic != NMG_REGION_MAGIC) {
        zu_vls_printf(gedp->ged_result, "%s: no resulting region, aborting\n", cmd);
        return fail(s);
    }
    zu_vls_printf(gedp->ged_result, "%s: facetize %s\n", cmd,
                  s.expr->tr_d.td_name ? s.expr->tr_d.td_name : "");
    nmg_vmodel(s.model);
    if (s.triangulate) {
        zu_vls_printf(gedp->ged_result, "%s: triangulating resulting object\n", cmd);
        if (!old_facetize_guarded([&] { nmg_triangulate_model(m, &rt_vlfree, tol); })) {
            zu_vls_printf(gedp->ged_result, "%s: WARNING: Triangulation failed!!!\n", cmd);
            return fail(s);
        }
    }
    zu_vls_printf(gedp->ged_result, "%s: converting NMG to database format\n", cmd);
    // The result region stays in the model, which the object now owns.
    s.expr->tr_d.td_r = nullptr;
    free_tree(s.expr, s.model);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = ID_NMG;
    intern.idb_functab = &OBJ[ID_NMG];
    intern.idb_ptr = s.model;
    s.model = nullptr;
    unsigned char type = ID_NMG;
    struct directory *dp = db_diradd(dbip, newname, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &type);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", newname);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    return GED_OK;
}

}  // namespace

union tree *bev_facetize_region_end(struct db_tree_state *, const struct db_full_path *pathp,
                                    union tree *curtree, void *client_data) {
    auto *gedp = static_cast<struct ged *>(client_data);
    if (rt_debug & RT_DEBUG_TREEWALK) {
        char *text = db_path_to_string(pathp);
        zu_vls_printf(gedp->ged_result, "bev_facetize_region_end() path='%s'\n", text ? text : "");
        zu_free(text, "db_path_to_string");
    }
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;
    zu_semaphore_acquire(RT_SEM_MODEL);
    if (!bev_state.walk_result) {
        bev_state.walk_result = curtree;
    } else {
        auto *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        node->magic = RT_TREE_MAGIC;
        node->tr_op = OP_UNION;
        node->tr_b.tb_left = bev_state.walk_result;
        node->tr_b.tb_right = curtree;
        bev_state.walk_result = node;
    }
    zu_semaphore_release(RT_SEM_MODEL);
    return nullptr;
}

int ged_bev_core(struct ged *gedp, int argc, const char *argv[]) {
    std::lock_guard<std::mutex> hold(old_facetize_run_lock());
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) {
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      "src/libgeocmd/bev/bev", 102);
        return GED_ERROR;
    }
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_ERROR;
    }
    return bev_run(gedp, argc, argv);
}
