// Point clouds traced as spheres, one per point with a positive radius, and drawn as spheres or
// small crosses.

#include <math.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include "../marker_private.h"
#include "pnts_private.h"

namespace {

// Preparation turns a point cloud into parallel arrays of sphere centres and radii hung on
// st_specific, and the shot solves a quadratic against each of those spheres. The index of the
// sphere struck travels in hit_surfno, from which the normal routine finds the centre again, so
// the arrays must stay unchanged between the two calls. Plotting reads the cloud's own record and
// needs no preparation.
struct pnts_specific {
    size_t count;     // spheres
    fastf_t *centers;  // three per sphere
    fastf_t *radii;
};

const pnts_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const pnts_specific *>(stp->st_specific);
}

const rt_pnts_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<const rt_pnts_internal *>(ip->idb_ptr);
    RT_PNTS_CK_MAGIC(pip);
    return pip;
}

}  // namespace

extern "C" {

int rt_pnts_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    const rt_pnts_internal *pip = record_of(ip);
    rt_pnts_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : nullptr);
    const zu_list *head = pnts::head(pip);
    // A positive count is not enough: the ring must also hold a link besides its head. Otherwise
    // the centre and radii of the soltab are left as they were.
    const bool any = pip->count > 0 && head && head->forw != head;
    if (any) {
        vect_t half;
        VSUB2(half, stp->st_max, stp->st_min);
        VSCALE(half, half, 0.5);
        VADD2(stp->st_center, stp->st_min, half);
        stp->st_aradius = fmax(half[X], fmax(half[Y], half[Z]));
        stp->st_bradius = MAGNITUDE(half);
    }

    // The block is made even for an empty cloud, so that the shot reads a count of 0 instead of
    // following a null pointer.
    auto *ps = static_cast<pnts_specific *>(zu_calloc(1, sizeof(pnts_specific), "pnts_specific"));
    stp->st_specific = ps;
    const size_t n = any ? (size_t)pip->count : 0;
    ps->centers = static_cast<fastf_t *>(zu_calloc(n ? n : 1, 3 * sizeof(fastf_t), "pnts centers"));
    ps->radii = static_cast<fastf_t *>(zu_calloc(n ? n : 1, sizeof(fastf_t), "pnts radii"));
    const pnts::Layout *lay = pnts::layout(pip->type);
    if (!any || !lay) return 0;
    const bool own_scale = lay->s >= 0;
    // Kinds without a scale per point share the cloud's. Written as a negated comparison, the test
    // turns away NaN as well as zero and negative values.
    if (!own_scale && !(pip->scale > 0.0)) return 0;
    // The second condition keeps a ring longer than the stored count from writing past the arrays.
    // Points without a positive radius take no slot, so scales 2, 0, 3 give two spheres, and a
    // sphere's index may differ from its point's place in the ring.
    for (const zu_list *l = head->forw; l != head && ps->count < n; l = l->forw) {
        const double r = own_scale ? *pnts::field<fastf_t>(l, lay->s) : pip->scale;
        if (!(r > 0.0)) continue;
        VMOVE(&ps->centers[3 * ps->count], pnts::pos(l));
        ps->radii[ps->count] = r;
        ps->count++;
    }
    return 0;
}

int rt_pnts_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                 struct seg *seghead) {
    const pnts_specific *ps = specific_of(stp);
    int hits = 0;
    for (size_t i = 0; i < ps->count; i++) {
        vect_t o;
        VSUB2(o, rp->r_pt, &ps->centers[3 * i]);
        const double r = ps->radii[i];
        const double b = VDOT(o, rp->r_dir);
        // For a unit direction the distances are the roots of t*t + 2bt + (|o|^2 - r^2) = 0, that
        // is -b - root and -b + root. A ray from (-5, 0, 0) along +X at a unit sphere on the
        // origin has b = -5 and disc = 25 - 24 = 1, so it enters at 4 and leaves at 6.
        const double disc = b * b - (MAGSQ(o) - r * r);
        if (disc < 0.0) continue;
        const double root = sqrt(disc);
        const double out = root - b;
        // Spheres behind the start are dropped by their exit; a start inside a sphere keeps its
        // negative entry distance.
        if (out < 1.0e-6) continue;
        special::append_seg(stp, ap, seghead, -b - root, out, (int)i, (int)i);
        hits++;
    }
    return hits;
}

void rt_pnts_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const pnts_specific *ps = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (hitp->hit_surfno < 0 || (size_t)hitp->hit_surfno >= ps->count) return;
    VSUB2(hitp->hit_normal, hitp->hit_point, &ps->centers[3 * hitp->hit_surfno]);
    VUNITIZE(hitp->hit_normal);
}

void rt_pnts_uv(struct application *, struct soltab *, struct hit *,
                struct uv_coords *uvp) {
    uvp->uv_u = uvp->uv_v = uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_pnts_print(const struct soltab *stp) {
    const pnts_specific *ps = specific_of(stp);
    zu_log("pnts: %zu renderable sphere(s)\n", ps ? ps->count : (size_t)0);
}

void rt_pnts_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *ps = static_cast<pnts_specific *>(stp->st_specific);
    if (!ps) return;
    zu_free(ps->centers, "pnts centers");
    zu_free(ps->radii, "pnts radii");
    zu_free(ps, "pnts_specific");
    stp->st_specific = nullptr;
}

int rt_pnts_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                 const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                 const struct zview *view) {
    const rt_pnts_internal *pip = record_of(ip);
    const zu_list *head = pnts::head(pip);
    if (pip->count == 0 || !head) return 0;
    if (pip->scale > 0.0) {
        // One ellipsoid with three equal axes serves for all the points, only its centre changing.
        // It lives on the stack and is merely lent to eip, so eip must not be released like a heap
        // record.
        rt_ell_internal ell;
        ell.magic = RT_ELL_INTERNAL_MAGIC;
        VSET(ell.A, pip->scale, 0, 0);
        VSET(ell.B, 0, pip->scale, 0);
        VSET(ell.C, 0, 0, pip->scale);
        rt_db_internal eip;
        RT_DB_INTERNAL_INIT(&eip);
        eip.idb_major_type = ip->idb_major_type;
        eip.idb_type = ID_ELL;
        eip.idb_functab = &OBJ[ID_ELL];
        eip.idb_ptr = &ell;
        for (const zu_list *l = head->forw; l != head; l = l->forw) {
            VMOVE(ell.V, pnts::pos(l));
            rt_ell_plot(vhead, &eip, ttol, tol, view);
        }
        return 0;
    }
    for (const zu_list *l = head->forw; l != head; l = l->forw) {
        const fastf_t *v = pnts::pos(l);
        // One line along each axis, reaching 1 unit either way: the point (0, 0, 5) gets a Z line
        // from 4 to 6.
        for (int k = 0; k < 3; k++) {
            point_t a, b;
            VMOVE(a, v);
            VMOVE(b, v);
            a[k] -= 1.0;
            b[k] += 1.0;
            zv_vlist_append(&rt_vlfree, vhead, a, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&rt_vlfree, vhead, b, ZV_VLIST_LINE_DRAW);
        }
    }
    return 0;
}

void rt_pnts_brep(ON_Brep **b, struct rt_db_internal *, const struct zn_tol *) {
    if (b) *b = nullptr;
}

}  // extern "C"
