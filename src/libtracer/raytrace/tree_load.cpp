// Tree loading: walks named objects of the database into regions and prepared solids of an
// instance, sharing a solid between leaves that place the same primitive the same way, then
// drops dead solids, empty subtrees and subtractors that cannot touch what they cut, and grows
// the model box.

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <vector>

#include "cache_private.h"
#include "raytrace_private.h"

namespace {

#define CK_RTI(p) ZU_CK_MAGIC(p, RTI_MAGIC, "struct rt_i")
#define CK_SOLTAB(p) ZU_CK_MAGIC(p, RT_SOLTAB_MAGIC, "struct soltab")
#define CK_REGION(p) ZU_CK_MAGIC(p, RT_REGION_MAGIC, "struct region")

// Above this many uses of a primitive, leaves no longer look for a solid to share.
constexpr int64_t kMaxSharedUses = 99;

// What the leaf callback receives: the preparation cache of a v5 database (or none) and the
// attributes wanted on regions.
struct leaf_args {
    // Null selects direct preparation through rt_obj_prep in the leaf callback.
    struct rt_cache *cache;
    const char **attrs;  // names of the attributes copied onto regions, null-terminated, or null
};

// The record is zero-filled, so the fields the caller does not set start out null.
union tree *new_node(int op) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// Frees an operator node whose children have been taken elsewhere or freed.
void free_shell(union tree *tp) {
    // The operand pointers and the operator are cleared first, so that db_free_tree releases this
    // record alone and does not descend into children that now live elsewhere.
    tp->tr_b.tb_left = nullptr;
    tp->tr_b.tb_right = nullptr;
    tp->tr_op = OP_NOP;
    db_free_tree(tp);
}

// Moves the contents of child into tp and frees the child's record.
void take_child(union tree *tp, union tree *child) {
    *tp = *child;
    // The copy has made tp the owner of the child's operands or solid, so just the record is
    // freed. The caller must already have saved or freed tp's own operands, since the copy
    // overwrites them. Clearing the magic makes a stale pointer to the child fail the tree check.
    child->magic = 0;
    zu_free(child, "union tree");
}

// Frees both operands and makes tp an empty node.
void become_nop(union tree *tp) {
    db_free_tree(tp->tr_b.tb_left);
    // The unary operators keep their one operand on the left, so the right side is freed for
    // binary operators only.
    if (tp->tr_op != OP_NOT && tp->tr_op != OP_UNARY_G && tp->tr_op != OP_UNARY_X)
        db_free_tree(tp->tr_b.tb_right);
    tp->tr_b.tb_left = nullptr;
    tp->tr_b.tb_right = nullptr;
    tp->tr_op = OP_NOP;
}

bool debug(uint32_t bits) {
    return (rt_debug & bits) != 0;
}

// Region start: air regions are skipped unless the instance keeps air.
int region_start(struct db_tree_state *tsp, const struct db_full_path *,
                 const struct rt_comb_internal *, void *) {
    struct rt_i *rtip = tsp->ts_rti;
    CK_RTI(rtip);
    // With rti_use_air at 0, a region of air code 0 goes on and one of air code 1 returns -1. The
    // discard counter is shared by the walk's threads, hence the semaphore.
    if (!rtip->rti_use_air && tsp->ts_aircode != 0) {
        zu_semaphore_acquire(RT_SEM_RESULTS);
        rtip->i->rti_air_discards++;
        zu_semaphore_release(RT_SEM_RESULTS);
        return -1;
    }
    return 0;
}

// Region end: the walked tree becomes a new region of the instance.
union tree *region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                       union tree *curtree, void *client_data) {
    const auto *args = static_cast<const struct leaf_args *>(client_data);
    struct rt_i *rtip = tsp->ts_rti;
    CK_RTI(rtip);
    RT_CK_TREE(curtree);
    // An empty tree goes back to the walk unchanged: no region is made and no region bit is used
    // up.
    if (curtree->tr_op == OP_NOP) return curtree;

    struct directory *dp = pathp ? DB_FULL_PATH_CUR_DIR(pathp) : nullptr;
    if (!dp) {
        // The walk drops what a region end returns null for; the tree is ours to release.
        db_free_tree(curtree);
        return nullptr;
    }

    auto *rp = static_cast<struct region *>(zu_calloc(1, sizeof(struct region), "struct region"));
    rp->l.magic = RT_REGION_MAGIC;
    rp->reg_regionid = tsp->ts_regionid;
    rp->reg_is_fastgen = (short)tsp->ts_fastgen;
    rp->reg_aircode = tsp->ts_aircode;
    rp->reg_gmater = tsp->ts_gmater;
    rp->reg_los = tsp->ts_los;

    zu_avs_init_empty(&rp->attr_values);
    size_t nattrs = 0;
    if (args && args->attrs)
        while (args->attrs[nattrs]) nattrs++;
    // If the attributes cannot be read, the region keeps the empty set made above, so attr_values
    // is initialised on every path.
    if (nattrs > 0) {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(tsp->ts_dbip, &avs, dp) == 0) {
            zu_avs_init(&rp->attr_values, nattrs, "avs in region");
            for (size_t i = nattrs; i-- > 0;) {
                const char *name = args->attrs[i];
                zu_avs_add(&rp->attr_values, name, zu_avs_get(&avs, name));
            }
        }
        zu_avs_free(&avs);
    }

    const struct mater_state *ms = &tsp->ts_mater;
    for (int k = 0; k < 3; k++) rp->reg_mater.ma_color[k] = ms->ma_color[k];
    rp->reg_mater.ma_temperature = ms->ma_temperature;
    rp->reg_mater.ma_color_valid = ms->ma_has_color;
    rp->reg_mater.ma_cinherit = ms->ma_color_inherit;
    rp->reg_mater.ma_minherit = ms->ma_shader_inherit;
    // The shader string is duplicated because the region outlives the tree state it comes from.
    rp->reg_mater.ma_shader =
        (ms->ma_shader && ms->ma_shader[0]) ? zu_strdupm(ms->ma_shader, "ma_shader") : nullptr;

    {
        struct zu_vls path = ZU_VLS_EMPTY;
        db_path_to_vls(&path, pathp);
        if (zu_vls_strlen(&path) > 0)
            rp->reg_name = zu_strdupm(zu_vls_cstr(&path), "region name str");
        zu_vls_free(&path);
    }
    if (debug(RT_DEBUG_TREEWALK)) {
        zu_log("_rt_gettree_region_end() %s\n", rp->reg_name ? rp->reg_name : "");
        rt_pr_tree(curtree, 0);
    }

    rp->reg_treetop = curtree;
    // This is worked out on the tree as walked, before dead solids and unreachable subtractors are
    // dropped from it.
    rp->reg_all_unions = (short)db_is_tree_all_unions(curtree);
    rp->reg_mfuncs = nullptr;
    rp->reg_udata = nullptr;
    // The database's colour table is consulted only when the walk brought no colour of its own.
    if (!rp->reg_mater.ma_color_valid) db_mater_color_region(tsp->ts_dbip, rp);

    // The region is filled in before this point, so other threads never find a half-built one in
    // the list. The use count, the list and the region count change under one hold. The old values
    // become the numbers: the first two uses of an object get reg_instnum 0 and 1, and the first
    // region of an instance gets reg_bit 0.
    zu_semaphore_acquire(RT_SEM_RESULTS);
    rp->reg_instnum = (long)dp->d_uses++;
    zu_list_insert(&rtip->rti_regions, &rp->l);
    ZU_ASSERT((void *)((&rp->l)->back) != (void *)NULL);
    rp->reg_bit = (int)rtip->stats.nregions++;
    zu_semaphore_release(RT_SEM_RESULTS);

    // The callback runs outside the semaphore, on a region that is already listed but whose tree
    // has not been pruned yet.
    if (rtip->rti_region_callback) rtip->rti_region_callback(rtip, tsp, rp);
    if (debug(RT_DEBUG_REGIONS))
        zu_log("Add Region %s instnum %ld\n", rp->reg_name ? rp->reg_name : "", rp->reg_instnum);
    // The tree now belongs to the region, so null is returned and the walk keeps no hold on it.
    return nullptr;
}

// l2 lies inside the solid, so its offset must be subtracted. The main link l is instead cast
// straight to the solid elsewhere in this file, which requires l to stay the first member.
struct soltab *soltab_of_use(struct zu_list *lp) {
    return reinterpret_cast<struct soltab *>(reinterpret_cast<char *>(lp) -
                                             offsetof(struct soltab, l2));
}

// A solid of this instance made from dp under the same placement, or null.
struct soltab *find_shared(struct rt_i *rtip, struct directory *dp, bool identity,
                           const fastf_t *mat) {
    // The caller must hold the primitive's semaphore, since other leaves insert into this list.
    // The null test covers a list head that was never initialised.
    for (struct zu_list *lp = dp->d_use_list.forw; lp && lp != &dp->d_use_list; lp = lp->forw) {
        struct soltab *stp = soltab_of_use(lp);
        CK_SOLTAB(stp);
        // The use list hangs on the directory entry, not on the instance, so it can hold solids of
        // other instances.
        if (stp->st_rtip != rtip) continue;
        // An unplaced solid stores no matrix, so a null st_matp stands for identity. An identity
        // leaf matches only such solids, and a placed leaf only those whose matrix agrees within
        // the instance's tolerance.
        if (identity) {
            if (!stp->st_matp) return stp;
        } else if (stp->st_matp && zn_mat_is_equal(stp->st_matp, mat, &rtip->rti_tol)) {
            return stp;
        }
    }
    return nullptr;
}

// The path a solid keeps: the whole path without instancing, else the tail below the nearest
// region (nothing when the leaf sits right under its region).
void set_solid_path(struct soltab *stp, const struct db_full_path *pathp, int no_instancing) {
    if (no_instancing) {
        db_full_path_init(&stp->st_path);
        db_dup_full_path(&stp->st_path, pathp);
        return;
    }
    const size_t len = pathp->fp_len;
    // A path of one name leaves st_path zeroed. The leaf callback tests st_path.magic to tell
    // whether a path was kept.
    if (len < 2) return;
    const struct directory *parent = pathp->fp_names[len - 2];
    if (parent && (parent->d_flags & RT_DIR_REGION)) return;
    long start = 0;
    // The search goes upwards from the leaf's parent. For all/r/c/s with r a region, len is 4, i
    // starts at 2, names[1] is r, and the kept tail is c/s. With no region above, start stays 0
    // and the whole path is kept. Stopping at 1 keeps the unsigned index from wrapping.
    for (size_t i = len - 2; i >= 1; i--) {
        const struct directory *up = pathp->fp_names[i - 1];
        if (up && (up->d_flags & RT_DIR_REGION)) {
            start = (long)i;
            break;
        }
    }
    db_full_path_init(&stp->st_path);
    db_dup_path_tail(&stp->st_path, pathp, start);
}

// Leaf: the primitive at the end of the path becomes an OP_SOLID node of a shared or new solid.
union tree *leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                 struct rt_db_internal *ip, void *client_data) {
    if (!client_data) zu_bomb("missing argument");
    const auto *args = static_cast<const struct leaf_args *>(client_data);
    if (!pathp || pathp->fp_len == 0) return nullptr;
    struct rt_i *rtip = tsp->ts_rti;
    CK_RTI(rtip);
    RT_CK_DB_INTERNAL(ip);
    struct directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    if (!dp) return nullptr;
    RT_CK_DIR(dp);

    // The tolerance is the one find_shared compares with, so the choice between "no matrix" and
    // "matrix" is made by the same measure as the match.
    const bool identity = zn_mat_is_equal(tsp->ts_mat, zn_mat_identity, &rtip->rti_tol) != 0;
    const int sem = rt_tree_semaphore(dp);
    if (dp->d_use_list.forw == nullptr) ZU_LIST_INIT(&dp->d_use_list);

    struct soltab *stp = nullptr;
    bool is_new = false;
    // The search and the insertion below happen under one hold. Otherwise two threads placing the
    // same primitive alike could both find nothing and each make a solid.
    zu_semaphore_acquire(sem);
    // With no earlier use there is nothing to find. From 1 to 99 uses the list is searched, and at
    // 100 the leaf makes its own solid, which bounds the length of this linear search.
    if (dp->d_uses >= 1 && dp->d_uses <= kMaxSharedUses && !rtip->rti_no_instancing)
        stp = find_shared(rtip, dp, identity, tsp->ts_mat);
    if (stp) {
        // A solid marked -1 has failed preparation. It gains no reference, because the leaf gets
        // no node for it below.
        if (stp->st_aradius > -1) stp->st_uses++;
        if (debug(RT_DEBUG_SOLIDS)) {
            if (identity)
                zu_log("%s re-referenced %ld (identity mat)\n", dp->d_namep, stp->st_uses);
            else
                zu_log("%s re-referenced %ld\n", dp->d_namep, stp->st_uses);
        }
        zu_semaphore_release(sem);
    } else {
        // The zeroed record has st_id 0, which marks it as not yet prepared. It joins both lists
        // before preparation, so other leaves can share it while this thread still works on it.
        is_new = true;
        stp = static_cast<struct soltab *>(zu_calloc(1, sizeof(struct soltab), "struct soltab"));
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->l2.magic = RT_SOLTAB2_MAGIC;
        stp->st_rtip = rtip;
        stp->st_dp = dp;
        dp->d_uses++;
        stp->st_uses = 1;
        // Leaving st_matp null for identity is what find_shared relies on.
        if (!identity) {
            stp->st_matp = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "st_matp"));
            MAT_COPY(stp->st_matp, tsp->ts_mat);
        }
        // The chain is picked by the hash of the primitive's name, and rt_find_solid must use the
        // same hash to find the solid again.
        zu_list_insert(&rtip->i->rti_solidheads[db_dirhash(dp->d_namep)], &stp->l);
        ZU_ASSERT((void *)((&(stp->l))->back) != (void *)NULL);
        zu_list_insert(&dp->d_use_list, &stp->l2);
        ZU_ASSERT((void *)((&(stp->l2))->back) != (void *)NULL);
        zu_semaphore_release(sem);

        // The solid count belongs to the whole instance, while `sem` is chosen per primitive, so
        // the numbering takes a semaphore common to all leaves.
        zu_semaphore_acquire(ZU_SEM_GENERAL);
        stp->st_bit = (long)rtip->stats.nsolids++;
        zu_semaphore_release(ZU_SEM_GENERAL);
        zu_ptbl_init(&stp->st_regions, 7, "st_regions ptbl");
    }

    // A sharing leaf does not wait for the thread that prepares the solid. If that preparation
    // fails later, this leaf's node already exists, and kill_dead_solid_refs removes it after the
    // walk.
    if (!is_new || stp->st_id != 0) {
        // Prepared (or being prepared) through another leaf.
        if (stp->st_aradius <= -1) return nullptr;
    } else {
        stp->st_id = ip->idb_type;
        stp->st_meth = &OBJ[stp->st_id];
        // The box starts inverted, so the first point merged into it sets both corners.
        VSETALL(stp->st_min, INFINITY);
        VSETALL(stp->st_max, -INFINITY);
        // Through the preparation cache when there is one: loaded, or prepared and stored.
        const int ret = args->cache ? rt_cache_prep(args->cache, stp, ip, rtip)
                                    : rt_obj_prep(stp, ip, rtip);
        // On failure the solid is only marked dead and this leaf's reference dropped. It is not
        // freed, because other leaves may already point to it. It stays in the hash table until
        // rt_gettrees_and_attrs cleans up.
        if (ret != 0) {
            zu_log("_rt_gettree_leaf(%s):  prep failure\n", dp->d_namep);
            zu_semaphore_acquire(sem);
            stp->st_aradius = -1;
            stp->st_uses--;
            zu_semaphore_release(sem);
            return nullptr;
        }
    }

    // Only the leaf that made the solid sets its path. Leaves that share it later leave that path
    // alone, so a shared solid names just one of its places.
    if (is_new) {
        set_solid_path(stp, pathp, rtip->rti_no_instancing);
        if (debug(RT_DEBUG_TREEWALK) && stp->st_path.magic) {
            char *s = db_path_to_string(&stp->st_path);
            zu_log("_rt_gettree_leaf() st_path=%s\n", s ? s : "");
            if (s) zu_free(s, "path string");
        }
        if (debug(RT_DEBUG_SOLIDS)) {
            zu_log("\n---Primitive %ld: %s\n", stp->st_bit, dp->d_namep);
            struct zu_vls str = ZU_VLS_EMPTY;
            if (rt_obj_describe(&str, ip, 1, 1.0) < 0)
                zu_log("_rt_gettree_leaf(%s):  solid describe failure\n", dp->d_namep);
            zu_log("%s:  %s", dp->d_namep, zu_vls_cstr(&str));
            zu_vls_free(&str);
        }
    }

    // The node stands for one reference counted in st_uses, which is given back through
    // rt_free_soltab. Its region stays null until assign_region runs on the finished tree.
    union tree *tp = new_node(OP_SOLID);
    tp->tr_a.tu_stp = stp;
    tp->tr_a.tu_regionp = nullptr;
    if (debug(RT_DEBUG_TREEWALK)) {
        char *s = db_path_to_string(pathp);
        zu_log("_rt_gettree_leaf() %s\n", s ? s : "");
        if (s) zu_free(s, "path string");
    }
    return tp;
}

// Replaces leaves of dead solids by empty nodes, dropping their references.
void kill_dead_solid_refs(union tree *tp) {
    switch (tp->tr_op) {
        case OP_SOLID: {
            struct soltab *stp = tp->tr_a.tu_stp;
            CK_SOLTAB(stp);
            // Zero counts as dead too, as does the -1 of a failed preparation.
            if (stp->st_aradius <= 0) {
                if (debug(RT_DEBUG_TREEWALK))
                    zu_log("encountered dead solid '%s' stp=%p, tp=%p\n",
                           stp->st_dp ? stp->st_dp->d_namep : "", (void *)stp, (void *)tp);
                // The message above reads the solid, so it has to come before the reference is
                // dropped, which may free the solid.
                rt_free_soltab(stp);
                tp->tr_a.tu_stp = nullptr;
                tp->tr_op = OP_NOP;
            }
            return;
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            kill_dead_solid_refs(tp->tr_b.tb_left);
            kill_dead_solid_refs(tp->tr_b.tb_right);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            kill_dead_solid_refs(tp->tr_b.tb_left);
            return;
        case OP_NOP:
            return;
        default:
            zu_log("_rt_tree_kill_dead_solid_refs(%p): unknown op=%x\n", (void *)tp, tp->tr_op);
            return;
    }
}

// One infinite or NaN coordinate is enough to refuse the box.
bool box_finite(const point_t lo, const point_t hi) {
    for (int k = 0; k < 3; k++)
        if (!isfinite(lo[k]) || !isfinite(hi[k])) return false;
    return true;
}

// Drops the parts of a subtractor that cannot reach the box lo..hi of what it is subtracted
// from; returns what is left, or null when nothing is.
union tree *prune_subtractor(union tree *tp, const point_t lo, const point_t hi) {
    // tp may be freed, so the caller must replace its pointer with the result.
    point_t slo, shi;
    VSETALL(slo, INFINITY);
    VSETALL(shi, -INFINITY);
    // A subtractor that cannot be bounded, or whose box is not finite, is kept whole.
    if (rt_bound_tree(tp, slo, shi) == 0 && box_finite(slo, shi)) {
        bool disjoint = false;
        for (int k = 0; k < 3; k++)
            if (slo[k] >= hi[k] || shi[k] <= lo[k]) disjoint = true;
        if (disjoint) {
            if (debug(RT_DEBUG_TREEWALK))
                zu_log("rt_tree_prune_subtractor: pruned disjoint subtractor branch\n");
            db_free_tree(tp);
            return nullptr;
        }
        // Only these two can be thinned operand by operand, since an operand that is absent inside
        // the box does not change their result there. With kept box 0 to 10, a union of parts at 0
        // to 2 and 20 to 22 overlaps as a whole, yet loses its second part. Other operators stay
        // whole once their box overlaps.
        if (tp->tr_op == OP_UNION || tp->tr_op == OP_XOR) {
            union tree *l = prune_subtractor(tp->tr_b.tb_left, lo, hi);
            union tree *r = prune_subtractor(tp->tr_b.tb_right, lo, hi);
            tp->tr_b.tb_left = l;
            tp->tr_b.tb_right = r;
            if (!l && !r) {
                free_shell(tp);
                return nullptr;
            }
            if (!l || !r) {
                // The surviving operand replaces the operator, whose record alone is freed.
                union tree *keep = l ? l : r;
                free_shell(tp);
                return keep;
            }
        }
    }
    return tp;
}

// Removes subtractors that cannot touch what they are subtracted from; the new subtree or null.
union tree *shake_subs(union tree *tp) {
    // The result may be a different node from tp, so each caller stores it back.
    if (!tp) return nullptr;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_XOR:
            tp->tr_b.tb_left = shake_subs(tp->tr_b.tb_left);
            tp->tr_b.tb_right = shake_subs(tp->tr_b.tb_right);
            return tp;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            tp->tr_b.tb_left = shake_subs(tp->tr_b.tb_left);
            return tp;
        case OP_SUBTRACT:
            break;
        default:
            return tp;
    }
    // Both operands are reduced first, so the box below is taken from a left side that has already
    // been shaken.
    union tree *left = shake_subs(tp->tr_b.tb_left);
    union tree *right = shake_subs(tp->tr_b.tb_right);
    tp->tr_b.tb_left = left;
    tp->tr_b.tb_right = right;
    // Nothing minus something is nothing, so the subtractor goes as well.
    if (!left) {
        db_free_tree(right);
        free_shell(tp);
        return nullptr;
    }
    if (!right) {
        free_shell(tp);
        return left;
    }
    point_t lo, hi;
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    // Pruning needs a bounded, non-empty box on the left. If bounding fails, an upper corner is
    // infinite, or the box is still inverted from its start values, the subtraction is kept as it
    // is.
    if (rt_bound_tree(left, lo, hi) < 0) return tp;
    if (hi[X] >= INFINITY || hi[Y] >= INFINITY || hi[Z] >= INFINITY) return tp;
    if (hi[X] < lo[X]) return tp;
    // The old right operand may be gone by now, so the link is overwritten at once.
    tp->tr_b.tb_right = prune_subtractor(right, lo, hi);
    if (!tp->tr_b.tb_right) {
        if (debug(RT_DEBUG_TREEWALK)) zu_log("rt_tree_shake_subs: subtractor fully pruned\n");
        // A subtraction with nothing left to subtract equals its left operand, which takes the
        // operator's place.
        free_shell(tp);
        return left;
    }
    return tp;
}

// Operator nodes receive the region as well as solid leaves. This runs after shaking, so that just
// the nodes that remain are visited.
void assign_region(union tree *tp, struct region *regp) {
    switch (tp->tr_op) {
        case OP_NOP:
            return;
        case OP_SOLID:
            tp->tr_regionp = regp;
            return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            tp->tr_regionp = regp;
            assign_region(tp->tr_b.tb_left, regp);
            assign_region(tp->tr_b.tb_right, regp);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            tp->tr_regionp = regp;
            assign_region(tp->tr_b.tb_left, regp);
            return;
        default:
            zu_bomb("_rt_tree_region_assign: bad op\n");
    }
}

void check_region_trees(struct rt_i *rtip) {
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        CK_REGION(regp);
        if (regp->reg_treetop) db_ck_tree(regp->reg_treetop);
    }
}

}  // namespace

extern "C" {

// Returns 0 when something is left under tp and -1 when it is empty. The tree is edited in place,
// so tp itself remains valid for the caller in either case.
int rt_tree_elim_nops(union tree *tp) {
    // After a child is pulled up, tp holds a new operator and is examined again. For a union of
    // two empty nodes, the right one is pulled up and the next pass returns -1.
    for (;;) {
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_SOLID:
                return 0;
            case OP_NOP:
                return -1;
            case OP_UNION:
            case OP_XOR: {
                // Both sides are simplified before either is judged, so the operand that is kept
                // is already free of empty nodes.
                const bool lempty = rt_tree_elim_nops(tp->tr_b.tb_left) < 0;
                const bool rempty = rt_tree_elim_nops(tp->tr_b.tb_right) < 0;
                if (lempty) {
                    union tree *keep = tp->tr_b.tb_right;
                    db_free_tree(tp->tr_b.tb_left);
                    take_child(tp, keep);
                    continue;
                }
                if (rempty) {
                    union tree *keep = tp->tr_b.tb_left;
                    db_free_tree(tp->tr_b.tb_right);
                    take_child(tp, keep);
                    continue;
                }
                return 0;
            }
            case OP_INTERSECT: {
                const bool lempty = rt_tree_elim_nops(tp->tr_b.tb_left) < 0;
                const bool rempty = rt_tree_elim_nops(tp->tr_b.tb_right) < 0;
                // An intersection with nothing is nothing, so the other operand is discarded too.
                if (lempty || rempty) {
                    become_nop(tp);
                    return -1;
                }
                return 0;
            }
            case OP_SUBTRACT: {
                const bool lempty = rt_tree_elim_nops(tp->tr_b.tb_left) < 0;
                const bool rempty = rt_tree_elim_nops(tp->tr_b.tb_right) < 0;
                // The sides differ here: empty minus B is empty and frees B, while A minus empty
                // becomes A.
                if (lempty) {
                    become_nop(tp);
                    return -1;
                }
                if (rempty) {
                    union tree *keep = tp->tr_b.tb_left;
                    db_free_tree(tp->tr_b.tb_right);
                    take_child(tp, keep);
                    continue;
                }
                return 0;
            }
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                // A unary operator over an empty operand counts as empty, OP_NOT included.
                if (rt_tree_elim_nops(tp->tr_b.tb_left) < 0) {
                    become_nop(tp);
                    return -1;
                }
                return 0;
            default:
                zu_log("rt_tree_elim_nops(%p): unknown op=%x\n", (void *)tp, tp->tr_op);
                return -1;
        }
    }
}

int rt_gettrees_and_attrs(struct rt_i *rtip, const char **attrs, int argc, const char **argv,
                          int ncpus) {
    // The order of the stages matters: the walk builds regions and solids, dead leaves are
    // emptied, empty nodes are removed, dead solids are freed, and only then are trees shaken,
    // assigned and bounded.
    CK_RTI(rtip);
    struct db_i *dbip = rtip->rti_db;
    RT_CK_DBI(dbip);
    // Loading is allowed any number of times before preparation, but not after it.
    if (!rtip->rti_needprep) {
        zu_log("ERROR: rt_gettree() called again after rt_prep!\n");
        return -1;
    }
    if (argc < 1 || !argv) return -1;
    // Kept to tell at the end whether this call added any solid.
    const uint64_t prev_sol_count = rtip->stats.nsolids;

    struct db_tree_state tree_state;
    db_init_db_tree_state(&tree_state, dbip);
    tree_state.ts_rti = rtip;
    // White is only a starting value. With ma_has_color at 0 and no colour found on the way down,
    // region_end turns to the colour table.
    VSETALL(tree_state.ts_mater.ma_color, 1.0);
    tree_state.ts_mater.ma_temperature = -1.0;
    tree_state.ts_mater.ma_shader = nullptr;
    tree_state.ts_mater.ma_has_color = 0;
    tree_state.ts_fastgen = 0;
    tree_state.ts_tess_tol = nullptr;
    tree_state.ts_dist_tol = nullptr;
    const char **wanted = nullptr;
    if (attrs) {
        if (db_version(dbip) >= 5) {
            wanted = attrs;
            size_t n = 0;
            while (attrs[n]) n++;
            zu_avs_free(&tree_state.ts_attrs);
            zu_avs_init(&tree_state.ts_attrs, n, "avs in tree_state");
            // The set carries names without values; region_end later reads the values from the
            // region's own object.
            for (size_t k = 0; k < n; k++) zu_avs_add(&tree_state.ts_attrs, attrs[k], nullptr);
        } else {
            zu_log("WARNING: requesting attributes from an old database version (ignored)\n");
        }
    }

    // Only version 5 databases are prepared through the on-disk cache.
    struct leaf_args args = {db_version(dbip) >= 5 ? rt_cache_open() : nullptr, wanted};

    int walk_result;
    if (dbip->i->dbi_use_comb_instance_ids) {
        // Only names that are unioned into their parents are walked.
        std::vector<const char *> kept;
        for (int k = 0; k < argc; k++) {
            // Null names are skipped in this branch, and the names kept still point into argv, so
            // argv must last through the walk.
            if (!argv[k]) continue;
            struct db_full_path path;
            db_full_path_init(&path);
            if (db_string_to_path(&path, dbip, argv[k]) == 0 &&
                db_fp_op(&path, dbip, 0) == OP_UNION)
                kept.push_back(argv[k]);
            db_free_full_path(&path);
        }
        // With no name left the walk is skipped and counts as failed, but the steps below still
        // run.
        walk_result = kept.empty()
                          ? -1
                          : db_walk_tree(dbip, (int)kept.size(), kept.data(), ncpus, &tree_state,
                                         region_start, region_end, leaf, &args);
    } else {
        walk_result = db_walk_tree(dbip, argc, argv, ncpus, &tree_state, region_start, region_end,
                                   leaf, &args);
    }

    // The leaf callbacks use the cache during the walk, so it is closed only once the walk has
    // returned.
    rt_cache_close(args.cache);
    db_free_db_tree_state(&tree_state);

    struct region *regp;
    check_region_trees(rtip);
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        if (!regp->reg_treetop) continue;
        // Emptying dead leaves must come first, because rt_tree_elim_nops recognises only OP_NOP
        // as empty. A region whose whole tree vanishes keeps an OP_NOP root and stays in the list,
        // so the region numbers have no gaps.
        kill_dead_solid_refs(regp->reg_treetop);
        rt_tree_elim_nops(regp->reg_treetop);
    }

    // Usually no solid died and nothing is traced: then one walk of the hash table finds the
    // solids split into pieces, in hash order, and the two walks below are not needed.
    bool walked = false;
    if (!debug(RT_DEBUG_SOLIDS)) {
        std::vector<struct soltab *> pieced;
        bool any_dead = false;
        for (int i = 0; i < RT_DBNHASH && !any_dead; i++) {
            struct zu_list *head = &rtip->i->rti_solidheads[i];
            for (struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
                auto *stp = reinterpret_cast<struct soltab *>(lp);
                // Written as a negation so that a NaN radius counts as dead too.
                if (!(stp->st_aradius > 0)) {
                    any_dead = true;
                    break;
                }
                if (stp->st_npieces > 1) pieced.push_back(stp);
            }
        }
        if (!any_dead) {
            // Boxes and numbers are changed only after the whole table has proved clean. A scan
            // broken off at a dead solid therefore leaves nothing behind for the slower walks to
            // count twice.
            for (struct soltab *stp : pieced) {
                VMIN(rtip->rti_model_min, stp->st_min);
                VMAX(rtip->rti_model_max, stp->st_max);
                // The old count becomes the solid's number: starting from 0, three solids in
                // pieces get 0, 1 and 2.
                stp->st_piecestate_num = (long)rtip->i->rti_nsolids_with_pieces++;
            }
            walked = true;
        }
    }

    for (int i = 0; i < RT_DBNHASH && !walked; i++) {
        struct zu_list *head = &rtip->i->rti_solidheads[i];
        bool again = true;
        // rt_free_soltab can unlink and free the solid that holds lp, so its forw must not be read
        // afterwards. The chain is searched again from its head until a pass finds no dead solid.
        while (again) {
            again = false;
            for (struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
                auto *stp = reinterpret_cast<struct soltab *>(lp);
                if (stp->st_aradius > 0) continue;
                zu_log("rt_gettrees() cleaning up dead solid '%s'\n",
                       stp->st_dp ? stp->st_dp->d_namep : "");
                rt_free_soltab(stp);
                again = true;
                break;
            }
        }
    }

    // Numbering waits until every chain is clean, so only surviving solids get a piece-state
    // number, in the same hash order as the quick walk.
    for (int i = 0; i < RT_DBNHASH && !walked; i++) {
        struct zu_list *head = &rtip->i->rti_solidheads[i];
        for (struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
            auto *stp = reinterpret_cast<struct soltab *>(lp);
            if (stp->st_npieces > 1) {
                VMIN(rtip->rti_model_min, stp->st_min);
                VMAX(rtip->rti_model_max, stp->st_max);
                stp->st_piecestate_num = (long)rtip->i->rti_nsolids_with_pieces++;
            }
            if (debug(RT_DEBUG_SOLIDS)) rt_pr_soltab(stp);
        }
    }

    // Shaking, region assignment, bounding and the closing check touch one region's tree each,
    // so they run region by region in one pass over the list.
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        if (regp->reg_treetop) regp->reg_treetop = shake_subs(regp->reg_treetop);
        // A region always ends up with a tree, if only an empty node, so the steps below need no
        // null test.
        if (!regp->reg_treetop) regp->reg_treetop = new_node(OP_NOP);
        CK_REGION(regp);
        assign_region(regp->reg_treetop, regp);
        point_t lo, hi;
        VSETALL(lo, INFINITY);
        VSETALL(hi, -INFINITY);
        // A tree that cannot be bounded stops the program, since the model box could not be
        // trusted to enclose it.
        if (rt_bound_tree(regp->reg_treetop, lo, hi) < 0) {
            zu_log("rt_gettrees() %s\n", regp->reg_name ? regp->reg_name : "");
            zu_bomb("rt_gettrees(): rt_bound_tree() fail\n");
        }
        // A region whose upper X bound is infinite does not stretch the model box. A box still
        // inverted from its start values passes the test but changes nothing in the minimum and
        // maximum.
        if (hi[X] < INFINITY) {
            VMIN(rtip->rti_model_min, lo);
            VMAX(rtip->rti_model_max, hi);
        }
        db_ck_tree(regp->reg_treetop);
    }

    // A failed walk is reported only here, after the regions and solids that did load have been
    // cleaned, assigned and bounded.
    if (walk_result < 0) return walk_result;
    // Finding no new solid is only a warning. It also appears when every leaf shared a solid from
    // an earlier call.
    if (rtip->stats.nsolids <= prev_sol_count)
        zu_log("rt_gettrees(%s) warning:  no primitives found\n", argv[0] ? argv[0] : "");
    return 0;
}

int rt_gettrees(struct rt_i *rtip, int argc, const char **argv, int ncpus) {
    const int ret = rt_gettrees_and_attrs(rtip, nullptr, argc, argv, ncpus);
    // A result of -2 counts as success here, while rt_gettrees_and_attrs passes it on. Other
    // failures become -1.
    return (ret == 0 || ret == -2) ? 0 : -1;
}

int rt_gettree(struct rt_i *rtip, const char *node) {
    const char *argv[1] = {node};
    // A single name is walked with ncpus 1.
    const int ret = rt_gettrees_and_attrs(rtip, nullptr, 1, argv, 1);
    return (ret == 0 || ret == -2) ? 0 : -1;
}

struct soltab *rt_find_solid(const struct rt_i *rtip, const char *name) {
    CK_RTI(rtip);
    if (!name) return nullptr;
    struct directory *dp = db_lookup(rtip->rti_db, name, 0);
    if (!dp) return nullptr;
    // This must be the chain the leaf callback inserted into, hence the same hash of the entry's
    // own name.
    const struct zu_list *head = &rtip->i->rti_solidheads[db_dirhash(dp->d_namep)];
    for (const struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        auto *stp = reinterpret_cast<struct soltab *>(const_cast<struct zu_list *>(lp));
        // Entries are compared by address, as different names can share a chain. If the primitive
        // is placed several ways, the first solid on the chain is returned. st_uses is not raised,
        // so the caller holds no reference.
        if (stp->st_dp == dp) return stp;
    }
    return nullptr;
}

}  // extern "C"
