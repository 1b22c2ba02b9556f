// Bounding boxes of database objects and of prepared regions, without ray tracing them.

#include <math.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/vls.h>
#include <zv/vlist.h>

namespace {

// The text after the last '/', or the whole text when it has none.
const char *last_component(const char *path) {
    // A path that ends in '/' yields an empty string.
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The inverted box is the neutral start for merge: the first finite box merged into it replaces
// every bound.
void set_empty(fastf_t *lo, fastf_t *hi) {
    for (int k = 0; k < 3; k++) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
}

void merge(fastf_t *lo, fastf_t *hi, const fastf_t *a_lo, const fastf_t *a_hi) {
    for (int k = 0; k < 3; k++) {
        if (a_lo[k] < lo[k]) lo[k] = a_lo[k];
        if (a_hi[k] > hi[k]) hi[k] = a_hi[k];
    }
}

// The neutral start for an intersection, where an unbounded operand cuts nothing away.
void set_infinite(fastf_t *lo, fastf_t *hi) {
    for (int k = 0; k < 3; k++) {
        lo[k] = -INFINITY;
        hi[k] = INFINITY;
    }
}

// Declared early because it and traverse_db_leaf call each other as combinations nest. Returns 0
// or -1. It can succeed without writing the box, for OP_NOP or an empty combination, so callers
// must set lo and hi to a suitable start first.
int traverse_tree(struct rt_i *rtip, const union tree *tp, fastf_t *lo, fastf_t *hi);

// A database leaf of a combination: the instance's solid of that name, else the combination
// of that name traversed in its turn.
int traverse_db_leaf(struct rt_i *rtip, const union tree *tp, fastf_t *lo, fastf_t *hi) {
    const char *name = tp->tr_l.tl_name;
    if (struct soltab *stp = rt_find_solid(rtip, name)) {
        // A radius of zero or less marks a dead solid, which fails the whole traversal. An
        // infinite one gives an unbounded box without reading st_min and st_max.
        if (stp->st_aradius <= 0) {
            zu_log("rt_traverse_tree: encountered dead solid '%s'\n", name);
            return -1;
        }
        if (stp->st_aradius >= INFINITY) {
            set_infinite(lo, hi);
            return 0;
        }
        for (int k = 0; k < 3; k++) {
            lo[k] = stp->st_min[k];
            hi[k] = stp->st_max[k];
        }
        return 0;
    }
    struct directory *dp = db_lookup(rtip->rti_db, name, 0);
    if (!dp) {
        zu_log("rt_traverse_tree: db_lookup(%s) failed", name);
        return -1;
    }
    struct rt_db_internal intern;
    // Here 0 means failure; any other result is the object's type.
    if (rt_db_lookup_internal(rtip->rti_db, name, &dp, &intern, 1) == 0) {
        zu_log("rt_db_lookup_internal() Failed to get internal form of object '%s'\n", name);
        zu_log("rt_traverse_tree: rt_db_lookup_internal(%s) failed to get the internal form", name);
        return -1;
    }
    // Failure is the starting assumption. A combination without a tree succeeds and leaves the
    // caller's box alone: an empty start then adds nothing to a union, and an infinite one cuts
    // nothing from an intersection.
    int ret = -1;
    if (intern.idb_type == ID_COMBINATION) {
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        if (comb->tree && traverse_tree(rtip, comb->tree, lo, hi) == 0)
            ret = 0;
        else if (!comb->tree)
            ret = 0;
        else
            zu_log("rt_traverse_tree: rt_bound_tree() failed\n");
    } else {
        // A primitive that gets here was not found among the instance's solids, so there is no
        // prepared box to use and the leaf fails.
        zu_log("rt_traverse_tree: WARNING : rt_db_lookup_internal(%s) got the internal form of a "
               "primitive when it should not, the bounds may not be correct", name);
    }
    // The combination's tree belongs to this internal, so it is released only after the traversal.
    rt_db_free_internal(&intern);
    return ret;
}

// The box of a boolean tree whose leaves are prepared solids or database leaves.
int traverse_tree(struct rt_i *rtip, const union tree *tp, fastf_t *lo, fastf_t *hi) {
    vect_t r_lo, r_hi;
    switch (tp->tr_op) {
        case OP_SOLID:
            return rt_bound_tree(tp, lo, hi);
        case OP_DB_LEAF:
            return traverse_db_leaf(rtip, tp, lo, hi);
        case OP_UNION:
        case OP_XOR:
            // The left box goes straight into the result and the right one into its own pair, so
            // neither branch overwrites the other. Left 0..4 and right 2..9 give 0..9. Exclusive
            // or shares this case because its result lies within the two operands.
            if (traverse_tree(rtip, tp->tr_b.tb_left, lo, hi) < 0) return -1;
            set_empty(r_lo, r_hi);
            if (traverse_tree(rtip, tp->tr_b.tb_right, r_lo, r_hi) < 0) return -1;
            merge(lo, hi, r_lo, r_hi);
            return 0;
        case OP_INTERSECT:
            if (traverse_tree(rtip, tp->tr_b.tb_left, lo, hi) < 0) return -1;
            set_infinite(r_lo, r_hi);
            if (traverse_tree(rtip, tp->tr_b.tb_right, r_lo, r_hi) < 0) return -1;
            // Keeps the higher minimum and the lower maximum: 0..4 and 2..9 give 2..4. Operands
            // that do not meet leave a minimum above the maximum, as 0..1 and 3..4 give 3..1.
            for (int k = 0; k < 3; k++) {
                if (r_lo[k] > lo[k]) lo[k] = r_lo[k];
                if (r_hi[k] < hi[k]) hi[k] = r_hi[k];
            }
            return 0;
        // Subtraction can only remove material, so the left box is kept as a bound. The right
        // side's box is dropped, but its traversal still counts, since a failure there fails the
        // tree.
        case OP_SUBTRACT:
            if (traverse_tree(rtip, tp->tr_b.tb_left, lo, hi) < 0) return -1;
            set_infinite(r_lo, r_hi);
            if (traverse_tree(rtip, tp->tr_b.tb_right, r_lo, r_hi) < 0) return -1;
            return 0;
        case OP_NOP:
            return 0;
        default:
            zu_log("rt_traverse_tree(%p): unknown op=x%x\n", (const void *)tp, tp->tr_op);
            return -1;
    }
}

// True when v is within 1e-77 of zero or infinite.
bool suspicious(fastf_t v) { return fabs(v) < 1.0e-77 || isinf(v); }

// The region of rtip named exactly `name`, a leading slash of the region's name ignored when
// `name` has none.
bool region_name_equal(const char *reg_name, const char *name) {
    // The leading slash is checked before stepping past it, so the pointer reaches at most the
    // terminator.
    if (strcmp(reg_name, name) == 0) return true;
    return name[0] != '/' && reg_name[0] == '/' && strcmp(reg_name + 1, name) == 0;
}

// True when the region's name begins with the given name; as for equality, the region name's
// leading slash is passed over when the given name has none, so "all" takes "/all/a.r".
bool region_name_begins(const char *reg_name, const char *name, size_t len) {
    if (strncmp(reg_name, name, len) == 0) return true;
    return name[0] != '/' && reg_name[0] == '/' && strncmp(reg_name + 1, name, len) == 0;
}

}  // namespace

// Finds a region already loaded in the instance and returns 1 with its box, or 0 when there is
// none or it cannot be bounded; note that success is 1 here and 0 in the functions below.
int rt_rpp_region(struct rt_i *rtip, const char *name, fastf_t *min_rpp, fastf_t *max_rpp) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    if (!name || !min_rpp || !max_rpp) return 0;
    const char *base = last_component(name);
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
        if (!regp->reg_name) continue;
        // Either side may carry the longer path: region "a.r" answers to "all/a.r" by the first
        // test, and region "/all/a.r" answers to "a.r" by the second.
        if (strcmp(regp->reg_name, base) != 0 &&
            strcmp(last_component(regp->reg_name), name) != 0)
            continue;
        // The first match decides; later regions of the same name are not tried. Without a tree
        // the caller's corners are left untouched.
        if (!regp->reg_treetop) return 0;
        set_empty(min_rpp, max_rpp);
        if (rt_bound_tree(regp->reg_treetop, min_rpp, max_rpp) < 0) return 0;
        return 1;
    }
    return 0;
}

// Bounds one object with the given matrix, without building a ray-tracing instance. The type's own
// bbox slot is tried first, then its wireframe. Returns 0 on success and -1 otherwise, in which
// case the corners are not to be used.
int rt_bound_instance(point_t *bmin, point_t *bmax, const struct directory *dp, struct db_i *dbip,
                      const struct zg_tess_tol *ttol, const struct zn_tol *tol, const mat_t mat) {
    if (!bmin || !bmax || !dp || !dbip) return -1;
    set_empty(*bmin, *bmax);

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, mat) < 0) return -1;

    int ret = -1;
    const struct rt_functab *ftp = intern.idb_functab;
    if (ftp && ftp->ft_bbox && ftp->ft_bbox(&intern, bmin, bmax, tol) >= 0) {
        ret = 0;
    } else if (ftp && ftp->ft_plot) {
        // Fall back to the box of the object's wireframe; a failed bbox slot may have left
        // the corners half-written, so start again from the empty box.
        set_empty(*bmin, *bmax);
        struct zu_list vhead;
        ZU_LIST_INIT(&vhead);
        ftp->ft_plot(&vhead, &intern, ttol, tol, NULL);
        size_t len = 0;
        int disp = 0;
        zv_vlist_bbox(&vhead, *bmin, *bmax, &len, &disp);
        zv_vlist_cleanup(&vhead);
        // The plot's return value is not looked at; the box tells the outcome. If nothing was
        // drawn it is still inverted and the call fails, while a flat drawing with equal bounds on
        // an axis passes.
        if ((*bmin)[0] <= (*bmax)[0] && (*bmin)[1] <= (*bmax)[1] && (*bmin)[2] <= (*bmax)[2])
            ret = 0;
    }
    rt_db_free_internal(&intern);
    return ret;
}

// Loads the object into a temporary instance and walks its stored tree, using that instance's
// solids for the leaves. Returns 0 or -1, and every path after creation must destroy the instance.
int rt_bound_internal(struct db_i *dbip, struct directory *dp, point_t rpp_min, point_t rpp_max) {
    for (int k = 0; k < 3; k++) {
        // A combination without a tree returns 0 with these values still in place, so a caller can
        // meet a minimum above the maximum.
        rpp_min[k] = 1.0e73;
        rpp_max[k] = -1.0e73;
    }
    struct rt_i *rtip = rt_i_create(dbip);
    if (!rtip) {
        zu_log("rt_bound_internal: rt_i_create() failure while getting bb for %s\n", dp->d_namep);
        return -1;
    }
    // This must come before the traversal, which looks up the solids that loading puts into the
    // instance.
    if (rt_gettree(rtip, dp->d_namep) < 0) {
        zu_log("rt_bound_internal: rt_gettree('%s') failed\n", dp->d_namep);
        rt_i_destroy(rtip);
        return -1;
    }

    // A read failure returns -1 instead of ending the process: the object came from a file.
    struct rt_db_internal intern;
    struct directory *found = dp;
    const int id = rt_db_lookup_internal(dbip, dp->d_namep, &found, &intern, 1);
    if (id == 0) {
        zu_log("rt_db_lookup_internal() Failed to get internal form of object '%s'\n", dp->d_namep);
        zu_log("rt_bound_internal: rt_db_lookup_internal(%s) failed to get the internal form\n",
               dp->d_namep);
        rt_i_destroy(rtip);
        return -1;
    }

    int ret;
    if (intern.idb_type == ID_COMBINATION) {
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        ret = comb->tree ? traverse_tree(rtip, comb->tree, rpp_min, rpp_max) : 0;
    } else {
        // A single primitive is wrapped in a one-leaf tree on the stack, so it takes the same
        // route as a combination. If the instance has no solid of that name the result is -1.
        union tree leaf;
        memset(&leaf, 0, sizeof(leaf));
        leaf.magic = RT_TREE_MAGIC;
        leaf.tr_op = OP_SOLID;
        leaf.tr_a.tu_stp = rt_find_solid(rtip, dp->d_namep);
        ret = leaf.tr_a.tu_stp ? traverse_tree(rtip, &leaf, rpp_min, rpp_max) : -1;
    }
    // Released before ret is tested, so success and failure both free it; the tree is no longer
    // needed by then.
    rt_db_free_internal(&intern);
    if (ret < 0) {
        zu_log("rt_bound_internal: rt_bound_tree() failed\n");
        rt_i_destroy(rtip);
        return -1;
    }

    bool all_suspicious = true;
    // One ordinary value among the six is enough to prevent the warning: 0,0,0 to 0,0,5 passes
    // quietly, while a box infinite on every side is reported. The result is 0 in both cases.
    for (int k = 0; k < 3; k++)
        if (!suspicious(rpp_min[k]) || !suspicious(rpp_max[k])) all_suspicious = false;
    if (all_suspicious)
        zu_log("rt_bound_internal: Warning : The returned bounds of the model may not be correct\n");
    rt_i_destroy(rtip);
    return 0;
}

// Works in two passes: all the named objects are loaded, the instance is prepared once, and then
// the boxes of the matching regions are merged. Returns 0, or 1 on the first failure, with the
// reason in msgs.
int rt_obj_bounds(struct zu_vls *msgs, struct db_i *dbip, int argc, const char *argv[], int use_air,
                  point_t rpp_min, point_t rpp_max) {
    // With a null msgs the reasons are dropped but the return values stay the same.
    auto say = [msgs](const char *fmt, const char *arg) {
        if (msgs) zu_vls_printf(msgs, fmt, arg);
    };
    struct rt_i *rtip = rt_i_create(dbip);
    if (!rtip) {
        say("rt_i_create failure for %s\n", dbip ? dbip->dbi_filename : "");
        return 1;
    }
    rtip->rti_use_air = use_air;

    for (int i = 0; i < argc; i++) {
        struct db_full_path path;
        db_full_path_init(&path);
        if (db_string_to_path(&path, dbip, argv[i])) {
            say("db_string_to_path failed for %s\n", argv[i]);
            db_free_full_path(&path);
            rt_i_destroy(rtip);
            return 1;
        }
        // Skip an object whose top object is already loaded as the top of some region.
        bool loaded = false;
        struct region *regp;
        ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
            if (!regp->reg_name) continue;
            struct db_full_path rpath;
            db_full_path_init(&rpath);
            // Only the first components are compared, after checking that both paths have one.
            if (db_string_to_path(&rpath, dbip, regp->reg_name) == 0 && rpath.fp_len > 0 &&
                path.fp_len > 0 && DB_FULL_PATH_GET(&rpath, 0) == DB_FULL_PATH_GET(&path, 0))
                loaded = true;
            db_free_full_path(&rpath);
            if (loaded) break;
        }
        // Released before the skip below, so both the skipped and the loaded arguments free their
        // path.
        db_free_full_path(&path);
        if (loaded) continue;
        if (rt_gettree(rtip, argv[i]) < 0) {
            say("rt_gettree failed for %s\n", argv[i]);
            rt_i_destroy(rtip);
            return 1;
        }
    }

    // Bounding the region trees relies on the prepared solids, so this follows the last load.
    rt_prep_parallel(rtip, 1);
    for (int k = 0; k < 3; k++) {
        rpp_min[k] = INFINITY;
        rpp_max[k] = -INFINITY;
    }

    for (int i = 0; i < argc; i++) {
        // An exact match shuts out the prefix rule. With regions /all/a.r and /all/b.r, "all/a.r"
        // takes the first alone, while "all" matches neither exactly and takes both.
        struct region *exact = nullptr, *regp;
        ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
            if (regp->reg_name && region_name_equal(regp->reg_name, argv[i])) {
                exact = regp;
                break;
            }
        }
        const size_t len = strlen(argv[i]);
        ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
            if (!regp->reg_name) continue;
            // An argument that matches no region adds nothing and is not reported; if none match,
            // the call returns 0 with the box still empty.
            if (exact ? regp != exact : !region_name_begins(regp->reg_name, argv[i], len)) continue;
            vect_t lo, hi;
            set_empty(lo, hi);
            // Each region is bounded in its own box before merging. A failure ends the call, and
            // the result then holds only the regions merged so far.
            if (!regp->reg_treetop || rt_bound_tree(regp->reg_treetop, lo, hi) < 0) {
                say("rt_bound_tree failed for %s\n", regp->reg_name);
                rt_i_destroy(rtip);
                return 1;
            }
            merge(rpp_min, rpp_max, lo, hi);
        }
    }
    rt_i_destroy(rtip);
    return 0;
}
