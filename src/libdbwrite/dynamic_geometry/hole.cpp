// Holes: a right circular cylinder written under a fresh name and subtracted from stored
// combinations or from regions already prepared for ray tracing.

#include <math.h>

#include <dbwrite/wdb.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

// The first of make_hole_0, make_hole_1, ... that names no object of the database.
void free_hole_name(struct zu_vls *name, const struct db_i *dbip) {
    for (size_t n = 0;; n++) {
        zu_vls_sprintf(name, "make_hole_%zu", n);
        if (!db_lookup(dbip, zu_vls_cstr(name), 0)) return;
    }
}

union tree *new_node(int op) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// tree - cylinder, for the stored tree of a combination.
union tree *subtract_member(union tree *tree, const char *cylinder) {
    union tree *leaf = new_node(OP_DB_LEAF);
    leaf->tr_l.tl_name = zu_strdupm(cylinder, "tl_name");
    union tree *node = new_node(OP_SUBTRACT);
    node->tr_b.tb_left = tree;
    node->tr_b.tb_right = leaf;
    return node;
}

int write_cylinder(struct rt_wdb *wdbp, const char *name, const point_t start,
                   const vect_t depth, fastf_t radius) {
    if (mk_rcc(wdbp, name, start, depth, radius) != 0) {
        zu_log("Failed to create hole cylinder!!!\n");
        return 2;
    }
    return 0;
}

}  // namespace

extern "C" {

int make_hole(struct rt_wdb *wdbp, const point_t hole_start, const vect_t hole_depth,
              fastf_t hole_radius, int num_objs, struct directory **dp) {
    RT_CK_WDB(wdbp);
    struct db_i *dbip = wdbp->wdb_dbip;

    // Every object is checked before anything is written.
    for (int i = 0; i < num_objs; i++) {
        RT_CK_DIR(dp[i]);
        if (!(dp[i]->d_flags & RT_DIR_COMB)) {
            zu_log("make_hole(): can only make holes in combinations\n");
            zu_log("\t%s is not a combination\n", dp[i]->d_namep);
            return 4;
        }
    }

    struct zu_vls name;
    zu_vls_init(&name);
    free_hole_name(&name, dbip);
    if (write_cylinder(wdbp, zu_vls_cstr(&name), hole_start, hole_depth, hole_radius) != 0) {
        zu_vls_free(&name);
        return 2;
    }

    for (int i = 0; i < num_objs; i++) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp[i], dbip, nullptr) < 0) {
            zu_log("Failed to get %s\n", dp[i]->d_namep);
            zu_vls_free(&name);
            return 3;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        RT_CK_COMB(comb);
        // A combination without members has nothing to drill: it is left as it is.
        if (!comb->tree) {
            rt_db_free_internal(&intern);
            continue;
        }
        comb->tree = subtract_member(comb->tree, zu_vls_cstr(&name));
        // The record is already in database units.
        (void)wdb_put_internal(wdbp, dp[i]->d_namep, &intern, 1.0);
    }
    zu_vls_free(&name);
    return 0;
}

int make_hole_in_prepped_regions(struct rt_wdb *wdbp, struct rt_i *rtip, const point_t hole_start,
                                 const vect_t hole_depth, fastf_t radius,
                                 struct zu_ptbl *regions) {
    RT_CK_WDB(wdbp);
    struct db_i *dbip = wdbp->wdb_dbip;

    struct zu_vls name;
    zu_vls_init(&name);
    free_hole_name(&name, dbip);
    const char *cyl = zu_vls_cstr(&name);
    if (write_cylinder(wdbp, cyl, hole_start, hole_depth, radius) != 0) {
        zu_vls_free(&name);
        return 2;
    }

    // A cylinder just written that cannot be found, read or prepared leaves the instance alone.
    struct directory *dp = db_lookup(dbip, cyl, 1);
    if (!dp) {
        zu_log("Failed to lookup RCC (%s) just made by make_hole_in_prepped_regions()!!!\n", cyl);
        zu_vls_free(&name);
        return 3;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_log("Failed to get internal form of RCC (%s) just made by "
               "make_hole_in_prepped_regions()!!!\n",
               cyl);
        zu_vls_free(&name);
        return 3;
    }

    auto *stp = static_cast<struct soltab *>(zu_calloc(1, sizeof(struct soltab), "struct soltab"));
    stp->l.magic = RT_SOLTAB_MAGIC;
    stp->l2.magic = RT_SOLTAB2_MAGIC;
    stp->st_rtip = rtip;
    stp->st_uses = 1;
    stp->st_dp = dp;
    stp->st_id = intern.idb_type;
    stp->st_meth = intern.idb_functab;
    VSETALL(stp->st_min, INFINITY);
    VSETALL(stp->st_max, -INFINITY);
    const int prepped = intern.idb_functab->ft_prep ? intern.idb_functab->ft_prep(stp, &intern, rtip)
                                                    : -1;
    rt_db_free_internal(&intern);
    if (prepped != 0) {
        zu_log("Failed to prep RCC (%s) just made by make_hole_in_prepped_regions()!!!\n", cyl);
        zu_free(stp, "struct soltab");
        zu_vls_free(&name);
        return 3;
    }
    zu_vls_free(&name);

    const size_t nregions = regions ? (size_t)regions->count : 0;
    zu_ptbl_init(&stp->st_regions, nregions ? nregions : 1, "st_regions ptbl");
    for (size_t i = 0; i < nregions; i++) {
        auto *regp = static_cast<struct region *>(regions->buffer[i]);
        ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
        union tree *leaf = new_node(OP_SOLID);
        leaf->tr_a.tu_regionp = regp;
        leaf->tr_a.tu_stp = stp;
        union tree *node = new_node(OP_SUBTRACT);
        node->tr_b.tb_regionp = regp;
        node->tr_b.tb_left = regp->reg_treetop;
        node->tr_b.tb_right = leaf;
        regp->reg_treetop = node;
        regp->reg_all_unions = 0;
        zu_ptbl_ins(&stp->st_regions, regp);
    }
    // Every solid leaf releases one use when its region is freed, and the instance's list of
    // solids holds the solid until it is cleaned: one use per region, at least one.
    if (nregions > 1) stp->st_uses = (long)nregions;
    zu_list_insert(&rtip->i->rti_solidheads[db_dirhash(dp->d_namep)], &stp->l);
    zu_list_insert(&dp->d_use_list, &stp->l2);

    stp->st_bit = (long)rtip->stats.nsolids++;
    rt_dynamic_add_solid(rtip, stp);
    return 0;
}

}  // extern "C"
