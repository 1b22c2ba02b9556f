// gdiff: compares two objects by ray tracing (drawing the differing segments) or by walking
// their trees side by side.

#include <cmath>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <measure/rays.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/diff.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "../ged_analysis_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"

namespace {

// The structure comparison: once the flag is set, comparing stops.
struct tree_diff {
    struct db_i *dbip;
    // Borrowed from the database handle that structure_diff opens, and used for both the matrix
    // comparison and db_diff_dp.
    const struct zn_tol *tol;
    int diff = 0;
    // Holds at most one line, because the first message also sets diff and compare_paths then
    // returns early. It can stay empty although diff is 1: mismatched operators, matrices or
    // unreadable records set the flag alone.
    std::string msgs;
};

// Declared ahead because the two functions call each other: walk_trees hands each pair of members
// to compare_paths, which opens combinations and calls walk_trees on their trees.
void compare_paths(tree_diff &st, struct db_full_path *a, struct db_full_path *b);

// A null matrix means no transformation, so it counts the same as a stored identity.
bool no_matrix(const matp_t m) { return !m || zn_mat_is_identity(m); }

// Compares node by node in stored order, so the same members in another order or grouping can
// count as different. Left operands recurse and right operands continue the loop. Member names are
// not compared. Both paths are shared by all levels of the recursion and have their entry lengths
// again on return.
void walk_trees(tree_diff &st, const union tree *ta, const union tree *tb, struct db_full_path *pa,
                struct db_full_path *pb) {
    while (!st.diff) {
        if (!ta && !tb) return;
        if (!ta || !tb || ta->tr_op != tb->tr_op) {
            st.diff = 1;
            return;
        }
        switch (ta->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                // If the left operands differ, the continue below tests st.diff again and the
                // right operands are skipped.
                walk_trees(st, ta->tr_b.tb_left, tb->tr_b.tb_left, pa, pb);
                ta = ta->tr_b.tb_right;
                tb = tb->tr_b.tb_right;
                continue;
            // The unary nodes compare their operands; other node kinds count as a difference.
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                ta = ta->tr_b.tb_left;
                tb = tb->tr_b.tb_left;
                continue;
            case OP_DB_LEAF: {
                const matp_t ma = ta->tr_l.tl_mat, mb = tb->tr_l.tl_mat;
                // A null matrix against a translation fails both halves: the second is not an
                // identity, and the tolerance test needs two stored matrices.
                const bool same = (no_matrix(ma) && no_matrix(mb)) ||
                                  (ma && mb && zn_mat_is_equal(ma, mb, st.tol));
                if (!same) {
                    st.diff = 1;
                    return;
                }
                struct directory *da = db_lookup(st.dbip, ta->tr_l.tl_name, 0);
                struct directory *db = db_lookup(st.dbip, tb->tr_l.tl_name, 0);
                // Two members missing from the database have nothing more to compare.
                if (!da && !db) return;
                // Remembered so that the member can be taken off again before its siblings are
                // compared.
                const size_t la = pa->fp_len, lb = pb->fp_len;
                // With a member missing on one side, only the other path grows, say to 1 and 2
                // entries, and compare_paths reports the difference as one of length.
                if (da) db_add_node_to_full_path(pa, da);
                if (db) db_add_node_to_full_path(pb, db);
                // A member that leads back into its own path ends the walk there.
                const int ca = da ? db_full_path_cyclic(pa, nullptr, 0) : 0;
                const int cb = db ? db_full_path_cyclic(pb, nullptr, 0) : 0;
                // Descending into a cycle would recurse without end. Two cyclic members count as
                // equal here; a cycle on one side alone is a difference.
                if (ca || cb) {
                    if (ca != cb) st.diff = 1;
                } else {
                    compare_paths(st, pa, pb);
                }
                // Setting the length back drops the added member, which the next leaf would
                // otherwise inherit as a parent.
                pa->fp_len = la;
                pb->fp_len = lb;
                return;
            }
            default:
                st.diff = 1;
                return;
        }
    }
}

// Compares the objects at the ends of the two paths; the rest of each path serves for messages,
// the length check and cycle detection. A combination is judged by its directory flags and its
// tree, any other object by its parameters and attributes.
void compare_paths(tree_diff &st, struct db_full_path *a, struct db_full_path *b) {
    const bool ha = a && a->fp_len > 0, hb = b && b->fp_len > 0;
    if ((!ha && !hb) || st.diff) return;
    if (!ha || !hb) {
        st.diff = 1;
        return;
    }
    // The format must take exactly two strings, left path first. Calling this also ends the whole
    // comparison, since it sets st.diff.
    auto message = [&](const char *fmt) {
        char *sa = db_path_to_string(a);
        char *sb = db_path_to_string(b);
        struct zu_vls m;
        zu_vls_init(&m);
        zu_vls_printf(&m, fmt, sa, sb);
        st.msgs += zu_vls_cstr(&m);
        zu_vls_free(&m);
        zu_free(sa, "path string");
        zu_free(sb, "path string");
        st.diff = 1;
    };
    if (a->fp_len != b->fp_len) {
        message("%s and %s have different lengths - tree difference found.\n");
        return;
    }
    struct directory *da = DB_FULL_PATH_CUR_DIR(a), *db = DB_FULL_PATH_CUR_DIR(b);
    // Checked before the type, so past this point both objects are combinations or neither is, and
    // testing da alone is enough.
    if (da->d_flags != db->d_flags) {
        message("%s and %s have flag differences.\n");
        return;
    }
    if (da->d_flags & RT_DIR_COMB) {
        struct rt_db_internal ia, ib;
        // A record that cannot be read counts as a difference, without a message.
        if (rt_db_get_internal5(&ia, da, st.dbip, nullptr) < 0) {
            st.diff = 1;
            return;
        }
        if (rt_db_get_internal5(&ib, db, st.dbip, nullptr) < 0) {
            rt_db_free_internal(&ia);
            st.diff = 1;
            return;
        }
        walk_trees(st, static_cast<struct rt_comb_internal *>(ia.idb_ptr)->tree,
                   static_cast<struct rt_comb_internal *>(ib.idb_ptr)->tree, a, b);
        // The trees and the leaf names in them belong to these records, so they are freed after
        // the walk. Each level of nesting therefore keeps two records open.
        rt_db_free_internal(&ia);
        rt_db_free_internal(&ib);
        return;
    }
    if (db_diff_dp(st.dbip, st.dbip, da, db, st.tol, DIFF_PARAMETERS | DIFF_ATTRIBUTES, nullptr) != DIFF_SAME)
        message("%s and %s differ.\n");
}

// Returns GED_OK whether or not the objects differ; the verdict is the 0 or 1 that ends the result
// text, after the message if there is one. An unknown object gives GED_ERROR.
int structure_diff(struct ged *gedp, const char *left, const char *right) {
    struct directory *dl = db_lookup(gedp->dbip, left, 0);
    struct directory *dr = db_lookup(gedp->dbip, right, 0);
    if (!dl || !dr) return GED_ERROR;
    tree_diff st;
    st.dbip = gedp->dbip;
    st.tol = &wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT)->wdb_tol;
    struct db_full_path pa, pb;
    db_full_path_init(&pa);
    db_full_path_init(&pb);
    // The paths start with one entry each, because compare_paths takes two empty paths as equal.
    db_add_node_to_full_path(&pa, dl);
    db_add_node_to_full_path(&pb, dr);
    compare_paths(st, &pa, &pb);
    db_free_full_path(&pa);
    db_free_full_path(&pb);
    if (!st.msgs.empty()) zu_vls_printf(gedp->ged_result, "%s\n", st.msgs.c_str());
    zu_vls_printf(gedp->ged_result, "%d", st.diff);
    return GED_OK;
}

int ray_diff(struct ged *gedp, const char *left, const char *right, fastf_t spacing, int grazing, int view_left,
             int view_both, int view_right) {
    struct db_i *dbip = gedp->dbip;
    if (!db_lookup(dbip, left, 0) || !db_lookup(dbip, right, 0)) return GED_ERROR;
    // A spacing of practically zero means none was given, so it becomes a hundredth of the
    // diagonal of the box around both objects. A box of 300 by 400 by 0 has a diagonal of 500 and
    // gives 5.
    if (std::fabs(spacing) < 1e-8) {
        point_t lo, hi, omin, omax;
        // The box starts inside out so that the first bounds replace it. If neither object yields
        // bounds, lo stays above hi and the spacing becomes 0.
        VSETALL(lo, INFINITY);
        VSETALL(hi, -INFINITY);
        for (const char *name : {left, right}) {
            const char *objs[] = {name};
            if (rt_obj_bounds(nullptr, dbip, 1, objs, 0, omin, omax) == 0) {
                VMINMAX(lo, hi, omin);
                VMINMAX(lo, hi, omax);
            }
        }
        spacing = (lo[X] <= hi[X]) ? DIST_PNT_PNT(lo, hi) / 100 : 0;
    }
    struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    // The grid spacing reaches analyze_raydiff as the distance tolerance, replacing the initial
    // 0.0005.
    tol.dist = spacing;
    struct analyze_raydiff_results *results = nullptr;
    analyze_raydiff(&results, dbip, left, right, &tol, !grazing);

    // Segments common to both objects do not affect the verdict, and neither do the view options.
    const bool have_left = results && results->left && (size_t)results->left->count > 0;
    const bool have_right = results && results->right && (size_t)results->right->count > 0;
    zu_vls_printf(gedp->ged_result, "%s", (have_left || have_right) ? "1" : "0");
    if (!view_left && !view_both && !view_right) view_left = view_right = 1;

    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    struct zv_vlblock *vbp = zv_vlblock_init(&vlfree, 32);
    // The suffixes are the three colours below in hexadecimal without leading zeros: 0,0,255 is ff
    // and 255,0,0 is ff0000. Erasing them first keeps an earlier run's segments from staying on
    // display.
    for (const char *old : {"diff_visualff", "diff_visualff0000", "diff_visualffffff"})
        if (db_lookup(dbip, old, 0)) dl_erasePathFromDisplay(gedp, old, 0);
    struct Shown {
        int on;
        struct zu_ptbl *segs;
        int r, g, b;
    };
    const Shown shown[3] = {
        {view_left, results ? results->left : nullptr, 255, 0, 0},
        {view_both, results ? results->both : nullptr, 255, 255, 255},
        {view_right, results ? results->right : nullptr, 0, 0, 255},
    };
    for (const Shown &s : shown) {
        if (!s.on || !s.segs || (size_t)s.segs->count == 0) continue;
        struct zu_list *chain = zv_vlblock_find(vbp, s.r, s.g, s.b);
        for (size_t i = 0; i < (size_t)s.segs->count; i++) {
            const auto *seg = static_cast<const struct diff_seg *>(ZU_PTBL_GET(s.segs, i));
            // A move followed by a draw keeps each segment separate instead of joining it to the
            // previous one.
            zv_vlist_append(&vlfree, chain, seg->in_pt, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&vlfree, chain, seg->out_pt, ZV_VLIST_LINE_DRAW);
        }
    }
    if (gedp->ged_new_draw) {
        if (gedp->ged_current_view) zv_vlblock_obj(vbp, gedp->ged_current_view, "gdiff");
    } else {
        _ged_cvt_vlblock_to_solids(gedp, vbp, "diff_visual", 0);
    }
    // Freeing the block hands its vector lists to vlfree, so the cleanup has to come second.
    zv_vlblock_free(vbp);
    zv_vlist_cleanup(&vlfree);
    analyze_raydiff_results_free(results);
    return GED_OK;
}

}  // namespace

int ged_gdiff_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    int help = 0, view_left = 0, view_both = 0, view_right = 0, grazing = 0, structure = 0;
    fastf_t spacing = 0;
    struct zu_opt_desc d[8] = {
        {"h", "help", "", nullptr, &help, "Print help."},
        {"g", "grid-spacing", "#", zu_opt_fastf_t, &spacing, "Controls spacing of test ray grids (units are mm.)"},
        {"l", "view-left", "", nullptr, &view_left, "Visualize volumes occurring only in the left object"},
        {"b", "view-both", "", nullptr, &view_both, "Visualize volumes common to both objects"},
        {"r", "view-right", "", nullptr, &view_right, "Visualize volumes occurring only in the right object"},
        {"G", "grazing", "", nullptr, &grazing, "Report differences in grazing hits"},
        {"S", "structure", "", nullptr, &structure,
         "Do a diff of tree structures (matrices and objects, ignoring object names.)  This mode is not raytrace based."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // The parser works on a copy without the command name; the operands it leaves are read from
    // the front as av[0] and av[1].
    std::vector<const char *> av(argv + 1, argv + argc);
    const int n = zu_opt_parse(nullptr, av.size(), av.data(), d);
    zu_vls_trunc(gedp->ged_result, 0);
    // Copied into a std::string and freed at once, so the later returns have nothing to release.
    char *desc = zu_opt_describe(d, nullptr);
    const std::string options = desc ? desc : "";
    if (desc) zu_free(desc, "gdiff options");
    // Tested before the operand count, so asking for help succeeds without naming objects.
    if (help) {
        zu_vls_printf(gedp->ged_result, "Usage: gdiff [opts] left_obj right_obj\n");
        zu_vls_printf(gedp->ged_result, "Options:\n%s\n", options.c_str());
        zu_vls_printf(gedp->ged_result,
                      "When visualizing raytrace based diff results, red segments are those generated\n"
                      "only from intersections with \"left_obj\" while blue segments represent\n"
                      "intersections unique to \"right_obj\".  White segments represent intersections\n"
                      "common to both objects. By default, in raytracing mode, segments unique to left "
                      "and right objects are displayed.  ");
        zu_vls_printf(gedp->ged_result,
                      "If no tolerance is given, a default of 100mm is used.\n\n Be careful of using too "
                      "fine a grid - finer grides will (up to a point) yield better visuals, but too fine "
                      "a grid can cause very long raytracing times.");
        return GED_OK;
    }
    // Also catches a failed parse, whose return value is not 2.
    if (n != 2) {
        zu_vls_printf(gedp->ged_result, "wrong number of args.\nUsage: gdiff [opts] left_obj right_obj\nOptions:\n%s",
                      options.c_str());
        return GED_ERROR;
    }
    // Structure mode takes precedence; the spacing, grazing and view options are then accepted but
    // have no effect.
    if (structure) return structure_diff(gedp, av[0], av[1]);
    return ray_diff(gedp, av[0], av[1], spacing, grazing, view_left, view_both, view_right);
}
