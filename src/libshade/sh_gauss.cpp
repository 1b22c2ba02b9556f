// The gauss shader: a region made of ellipsoids drawn as a soft cloud. Every ellipsoid is a
// three-dimensional Gaussian density blob; the density is sampled along the part of the ray inside
// each ellipsoid, and the summed density takes away transmission before the ray goes on. It reads
// every segment of the ray, so the instance must keep air regions.

#include <math.h>
#include <stddef.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/struct.h>

#include "shade_private.h"

// Setup walks the region's tree and turns each ellipsoid leaf into a record holding its geometry
// and scaled axes, linked into a list owned by the shader's own record. Render then goes over the
// ray's segments, keeps those that belong to the partition being shaded, and finds the blob of
// each by comparing solid pointers. The densities are summed, taken from full transmission, and
// rr_render carries on with what is left. The list is built once in setup, only read while
// rendering, and taken apart in gauss_free.
#define GAUSS_MAGIC 0x6a05u
#define REG_DB_INTERNALS_MAGIC 0xdecca

namespace {

// The record owns the list: its nodes are allocated by assign_leaf and released by gauss_free.
struct gauss_specific {
    uint32_t magic;
    double sigma;               // standard deviations spanned by a semi-axis
    struct zu_list ellipsoids;  // reg_db_internals, the last ellipsoid met first
};

// The list link must stay the first member, because the code casts between a zu_list pointer and a
// pointer to the whole record.
struct reg_db_internals {
    struct zu_list l;  // magic REG_DB_INTERNALS_MAGIC
    struct rt_db_internal ip;
    // This pointer is the key by which a ray segment finds its blob; the solid is not owned and is
    // not freed with the record.
    struct soltab *st_p;
    double one_sigma[3];  // |A| / sigma, |B| / sigma, |C| / sigma
    mat_t ell2model;      // unit axes as columns, centre as translation
    mat_t model2ell;
};

// What the tree walk needs besides the tree itself. It lives on gauss_setup's stack and is used
// only during the walk, so no blob may keep a pointer to it.
struct tree_walk_data {
    struct db_i *dbip;
    struct zu_list *headp;
    const char *reg_name;
    gauss_specific *gs;
};

#define GAUSS_O(m) offsetof(gauss_specific, m)

const struct zu_structparse gauss_print_tab[] = {
    {"%g", 1, "sigma", GAUSS_O(sigma), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The first entry carries the address of the print table in its offset field, chaining the two
// tables, so the long name sigma is accepted besides the short s.
const struct zu_structparse gauss_parse_tab[] = {
    {"%p", 1, "gauss_print_tab", reinterpret_cast<size_t>(gauss_print_tab), nullptr, nullptr,
     nullptr},
    {"%g", 1, "s", GAUSS_O(sigma), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

void print_vec(const char *label, const double *v) {
    zu_log("%s (%g, %g, %g)\n", label, v[0], v[1], v[2]);
}

// One leaf of the region's tree: an ellipsoid becomes a density blob, anything else is dropped.
void assign_leaf(const union tree *tp, tree_walk_data *twd, int parent_op) {
    struct soltab *stp = tp->tr_a.tu_stp;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "soltab");
    auto *dbint = static_cast<reg_db_internals *>(
        zu_calloc(1, sizeof(reg_db_internals), "gauss reg_db_internals"));
    // The link points to itself until it is appended, so the node is well formed while it belongs
    // to no list.
    dbint->l.forw = dbint->l.back = &dbint->l;
    dbint->l.magic = REG_DB_INTERNALS_MAGIC;
    RT_DB_INTERNAL_INIT(&dbint->ip);

    // A solid without a matrix of its own is read with the identity, so the ellipsoid comes out in
    // model coordinates either way.
    const fastf_t *mat = stp->st_matp ? stp->st_matp : zn_mat_identity;
    if (rt_db_get_internal(&dbint->ip, stp->st_dp, twd->dbip, mat) < 0) {
        zu_log("Failure reading %s object from database.\n",
               stp->st_dp ? stp->st_dp->d_namep : "?");
        // The record is not in the list yet, so it has to be freed here; the other leaves of the
        // region are still processed.
        zu_free(dbint, "gauss reg_db_internals");
        return;
    }
    dbint->st_p = stp;
    const long type = dbint->ip.idb_type;
    if (type < 0 || type > ID_MAXIMUM) {
        zu_log("Primitive ID %ld out of bounds\n", type);
        zu_bomb("");
    }
    if (type != ID_ELL) {
        // The parent operator decides only whether this message appears. A box joined by union is
        // reported, a box that is subtracted is dropped silently, and an ellipsoid is kept under
        // any operator.
        if (parent_op == OP_UNION)
            zu_log("Non-ellipse \"union\" primitive of \"%s\" being ignored\n", twd->reg_name);
        if (trace())
            zu_log(" got a primitive type %ld \"%s\".  This primitive ain't no ellipse bucko!\n",
                   type, OBJ[type].ft_name);
        // The geometry that was read goes first, since the pointer to it is inside the record
        // freed next.
        rt_db_free_internal(&dbint->ip);
        zu_free(dbint, "gauss reg_db_internals");
        return;
    }
    auto *ell = static_cast<struct rt_ell_internal *>(dbint->ip.idb_ptr);
    ZU_CK_MAGIC(ell, RT_ELL_INTERNAL_MAGIC, "rt_ell_internal");
    if (trace()) {
        zu_log(" got a primitive type %ld \"%s\"\n", type, OBJ[type].ft_name);
        print_vec("point", ell->V);
        print_vec("a", ell->A);
        print_vec("b", ell->B);
        print_vec("c", ell->C);
    }

    const double *axes[3] = {ell->A, ell->B, ell->C};
    // Starting from the identity leaves the bottom row at 0 0 0 1, which the loop does not write.
    MAT_IDN(dbint->ell2model);
    for (int c = 0; c < 3; c++) {
        double u[3] = {axes[c][0], axes[c][1], axes[c][2]};
        shade::unitize(u);
        // Matrices are stored row by row, so element 4 * r + c is row r of column c: axis c fills
        // a column, and the centre goes into the fourth column.
        for (int r = 0; r < 3; r++) dbint->ell2model[4 * r + c] = u[r];
        dbint->ell2model[4 * c + 3] = ell->V[c];
    }
    zn_mat_inv(dbint->model2ell, dbint->ell2model);

    // With the default sigma of 4, a semi-axis of length 8 gives 8 / 4 = 2.
    for (int c = 0; c < 3; c++) dbint->one_sigma[c] = MAGNITUDE(axes[c]) / twd->gs->sigma;
    if (trace()) print_vec("sigma", dbint->one_sigma);

    // From here on the list owns the record, and gauss_free releases it.
    zu_list_append(twd->headp, &dbint->l);
}

}  // namespace

// The setup's walk of a region's tree: left operands by recursion, right and unary operands in
// the loop.
extern "C" SH_EXPORT void rt_tree_region_assign(union tree *tp, void *data, int parent_op) {
    auto *twd = static_cast<tree_walk_data *>(data);
    // Only left operands use the stack; the right one replaces tp and the loop goes round again,
    // so a long chain to the right costs no recursion depth.
    for (;;) {
        ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
        switch (tp->tr_op) {
            case OP_SOLID:
                assign_leaf(tp, twd, parent_op);
                return;
            case OP_UNION:
                rt_tree_region_assign(tp->tr_b.tb_left, data, OP_UNION);
                tp = tp->tr_b.tb_right;
                break;
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                // Both operands are visited with this node's operator, which is how assign_leaf
                // can tell a subtracted leaf from a united one.
                rt_tree_region_assign(tp->tr_b.tb_left, data, tp->tr_op);
                parent_op = tp->tr_op;
                tp = tp->tr_b.tb_right;
                break;
            case OP_NOP:
                // An empty node contributes no blobs and ends this branch.
                return;
            case OP_NOT:
                zu_log("Warning: 'Not' region operator in %s\n", twd->reg_name);
                // A unary node keeps its single operand in the left slot. The operator is only
                // reported, and parent_op stays that of the node above.
                tp = tp->tr_b.tb_left;
                break;
            case OP_UNARY_G:
                zu_log("Warning: 'Guard' region operator in %s\n", twd->reg_name);
                tp = tp->tr_b.tb_left;
                break;
            case OP_UNARY_X:
                zu_log("Warning: 'XNOP' region operator in %s\n", twd->reg_name);
                tp = tp->tr_b.tb_left;
                break;
            default:
                zu_bomb("rt_tree_region_assign: bad op\n");
        }
    }
}

namespace {

void gauss_free(void *cp) {
    if (!cp) return;
    auto *gs = static_cast<gauss_specific *>(cp);
    // The list is walked only if its head was initialised; a zeroed head has null links that must
    // not be followed.
    if (gs->ellipsoids.magic == ZU_LIST_HEAD_MAGIC) {
        while (gs->ellipsoids.forw != &gs->ellipsoids) {
            struct zu_list *lp = gs->ellipsoids.forw;
            // The node is checked before it is unlinked and cast: it must point back to the head
            // and carry the record's magic, or the free calls would work on the wrong memory.
            if (!lp || lp->back != &gs->ellipsoids || lp->magic != REG_DB_INTERNALS_MAGIC)
                zu_bomb("gauss_free: broken ellipsoid list\n");
            zu_list_dequeue(lp);
            auto *dbint = reinterpret_cast<reg_db_internals *>(lp);
            rt_db_free_internal(&dbint->ip);
            zu_free(dbint, "gauss reg_db_internals");
        }
    }
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "gauss_specific");
}

int gauss_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    if (trace()) zu_log("gauss_setup(%s)\n", rp->reg_name);
    // The shader works on air regions, and without this option the ray tracer does not keep them,
    // so the run stops here rather than draw nothing.
    if (rtip->rti_use_air == 0) zu_bomb("gauss shader used and useair not set\n");

    auto *gs =
        static_cast<gauss_specific *>(zu_calloc(1, sizeof(gauss_specific), "gauss_specific"));
    *dpp = gs;
    gs->magic = GAUSS_MAGIC;
    gs->sigma = 4.0;
    // The head is needed before the tree walk appends to it. If the parse fails the list is still
    // empty, so freeing the record alone is enough.
    ZU_LIST_INIT(&gs->ellipsoids);
    if (zu_struct_parse(matparm, gauss_parse_tab, gs, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(gs, "gauss_specific");
        *dpp = nullptr;
        return -1;
    }

    tree_walk_data twd = {rtip->rti_db, &gs->ellipsoids, rp->reg_name, gs};
    // The root counts as a union operand, so a region consisting of one solid that is not an
    // ellipsoid is reported too.
    rt_tree_region_assign(rp->reg_treetop, &twd, OP_UNION);
    if (trace()) zu_struct_print(" Parameters:", gauss_print_tab, gs);
    return 1;
}

void gauss_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, gauss_print_tab, dp);
}

// The density a segment adds, from the first blob of the same solid; 0 without one.
double segment_density(const gauss_specific *gs, const struct seg *segp, const struct xray *rayp) {
    const reg_db_internals *dbint = nullptr;
    for (const struct zu_list *lp = gs->ellipsoids.forw; lp != &gs->ellipsoids; lp = lp->forw) {
        const auto *d = reinterpret_cast<const reg_db_internals *>(lp);
        // Solids are compared by address. If one solid stands twice in the tree it has two nodes,
        // and stopping at the first keeps the segment from counting twice.
        if (d->st_p == segp->seg_stp) {
            dbint = d;
            break;
        }
    }
    // A segment of a solid that assign_leaf dropped has no blob and adds nothing.
    if (!dbint) return 0.0;
    const auto *ell = static_cast<const struct rt_ell_internal *>(dbint->ip.idb_ptr);
    const double in = segp->seg_in.hit_dist, out = segp->seg_out.hit_dist;
    const double span = out - in;
    // About one sample for every 100 units, rounded: a span of 1000 gives 10.5, hence 10 steps of
    // 100, and a span of 50 gives 1, raised to 2 steps of 25.
    const double want = span / 100.0 + 0.5;
    // At most kMaxSteps, so that a degenerate segment cannot stall the render.
    constexpr int kMaxSteps = 1 << 20;
    // The limit is compared as a double before the cast, since converting a value too large for
    // int is undefined.
    int steps = want < kMaxSteps ? (int)want : kMaxSteps;
    if (!(steps > 2)) steps = 2;
    const double step = span / steps;
    if (trace()) {
        zu_log("Evaluating Segment:\n");
        zu_log("dist_in:%g dist_out:%g span:%g step_dist:%g steps:%d\n", in, out, span, step,
               steps);
    }
    double total = 0.0;
    // Counted steps, so that a step too small to move t still ends.
    for (int i = 0; i < steps; i++) {
        const double t = in + i * step;
        // Also ends the loop at once for an empty or reversed segment, which then adds 0.
        if (!(t < out)) break;
        double p[3];
        for (int k = 0; k < 3; k++) p[k] = rayp->r_pt[k] + t * rayp->r_dir[k];
        double q = 0;
        for (int k = 0; k < 3; k++) {
            const double d = p[k] - ell->V[k];
            q += d * d / dbint->one_sigma[k];
        }
        const double value = exp(-0.5 * q * q);
        if (trace()) zu_log("pt(%g %g %g) term2:%g val:%g\n", p[0], p[1], p[2], q * q, value);
        total += value;
    }
    return total;
}

int gauss_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                 void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, GAUSS_MAGIC, "gauss_specific");
    const auto *gs = static_cast<const gauss_specific *>(dp);
    ZU_CK_MAGIC(swp->sw_seg_list, ZU_LIST_HEAD_MAGIC, "zu_list");
    ZU_CK_MAGIC(&gs->ellipsoids, ZU_LIST_HEAD_MAGIC, "zu_list");
    if (trace()) {
        zu_struct_print("gauss_render Parameters:", gauss_print_tab, gs);
        zu_log("r_pt(%g %g %g) r_dir(%g %g %g)\n", ap->a_ray.r_pt[0], ap->a_ray.r_pt[1],
               ap->a_ray.r_pt[2], ap->a_ray.r_dir[0], ap->a_ray.r_dir[1], ap->a_ray.r_dir[2]);
    }

    double density = 0.0;
    const struct zu_list *head = &swp->sw_seg_list->l;
    for (const struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        // Valid because the list link is the first member of a segment.
        const auto *segp = reinterpret_cast<const struct seg *>(lp);
        if (trace()) zu_log("seg %g -> %g\n", segp->seg_in.hit_dist, segp->seg_out.hit_dist);
        ZU_CK_MAGIC(segp, RT_SEG_MAGIC, "seg");
        ZU_CK_MAGIC(segp->seg_stp, RT_SOLTAB_MAGIC, "soltab");
        // The list holds the segments of the whole ray, while pt_seglist names those that formed
        // this partition; without the test, segments elsewhere along the ray would be counted here
        // as well.
        if (zu_ptbl_locate(&pp->pt_seglist, segp) == -1) {
            if (trace()) zu_log("gauss_render() bittest failed\n");
            continue;
        }
        // Overlapping ellipsoids each contribute, so the densities simply add up where blobs
        // cross.
        density += segment_density(gs, segp, &ap->a_ray);
    }
    if (trace()) zu_log("Optical Density %g\n", density);
    swp->sw_transmit = 1.0 - density;
    // A density of 0.3 leaves 0.7 to transmit and the ray goes on. At 1 or more nothing is left,
    // and the ray ends here unless the surface reflects.
    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
struct mfuncs gauss_mfuncs[] = {{MF_MAGIC, "gauss", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0,
                                 gauss_setup, gauss_render, gauss_print, gauss_free},
                                {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
