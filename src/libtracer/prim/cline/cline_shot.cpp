// Ray tracing of clines: preparation, the intersection by closest approach to the axis, and the
// normal, curvature and texture coordinates of a hit.

#include <math.h>
#include <stdio.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/cline.h>
#include <tracer/raytrace.h>
#include <topomesh/curvature.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../marker_private.h"

namespace {

// What rt_cline_prep works out once and the later calls read back through st_specific. The values
// are copied from the database record, so a shot never goes back to it. The full height vector
// serves the closest-approach call, while unit_height serves angles and normals.
struct cline_specific {
    point_t V;
    vect_t height;
    fastf_t radius;
    fastf_t thickness;
    vect_t unit_height;
    fastf_t allowance;  // the instance's radius allowance at preparation, or 0
};

// A ray this close to the axis direction (by the cosine) runs along it.
constexpr double kAlongAxis = 0.001;

const cline_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const cline_specific *>(stp->st_specific);
}

}  // namespace

extern "C" {

int rt_cline_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<const rt_cline_internal *>(ip->idb_ptr);
    RT_CLINE_CK_MAGIC(cip);

    vect_t unit;
    VMOVE(unit, cip->H);
    VUNITIZE(unit);
    // An axis without a direction has no closest approach to a ray.
    if (!(MAGSQ(unit) > 0.0)) return -1;

    // Allocated only after the axis check, so the failing return above leaves nothing to release.
    auto *cl = static_cast<cline_specific *>(
        zu_calloc(1, sizeof(cline_specific), "cline_specific"));
    VMOVE(cl->V, cip->V);
    VMOVE(cl->height, cip->H);
    cl->radius = cip->r;
    cl->thickness = cip->t;
    VMOVE(cl->unit_height, unit);
    // A null rtip or a negative allowance becomes 0, which lets the shot code add and square it
    // without further checks.
    cl->allowance = (rtip && rtip->rti_radius_allowance > 0.0) ? rtip->rti_radius_allowance : 0.0;
    stp->st_specific = cl;

    // The sphere is centred on the middle of the axis and reaches the rim of either end. For a
    // height of 8 and a radius of 3 that gives sqrt(4 * 4 + 3 * 3) = 5, and an allowance of 1
    // makes st_bradius 6.
    const double half = MAGNITUDE(cip->H) / 2.0;
    stp->st_aradius = sqrt(half * half + cip->r * cip->r);
    stp->st_bradius = stp->st_aradius + cl->allowance;
    VJOIN1(stp->st_center, cip->V, 0.5, cip->H);

    rt_cline_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : nullptr);
    // The box is computed from the record, which knows nothing of the allowance. Without this
    // growth, rays that only the widened radius catches could fall outside the box.
    if (cl->allowance > 0.0) {
        for (int k = 0; k < 3; k++) {
            stp->st_min[k] -= cl->allowance;
            stp->st_max[k] += cl->allowance;
        }
    }
    return 0;
}

int rt_cline_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                  struct seg *seghead) {
    if (!rp || !ap) return 0;
    const cline_specific *cl = specific_of(stp);
    const double a = cl->allowance;
    const double reff = cl->radius + a;

    const double c = VDOT(rp->r_dir, cl->unit_height);
    // The cosine test assumes a unit r_dir and turns away rays within about 2.6 degrees of the
    // axis, in either direction. It also keeps 1 - c * c at about 0.002 or more, so the division
    // for half_len stays bounded.
    if ((c > 0.0 && fabs(c - 1.0) < kAlongAxis) || (c <= 0.0 && fabs(c + 1.0) < kAlongAxis))
        return 0;

    fastf_t dist[3];
    point_t pt1, pt2;
    (void)zg_distsq_line3_line3(dist, cl->V, cl->height, rp->r_pt, rp->r_dir, pt1, pt2);
    // s is the fraction of the height at which the axis comes closest to the ray, u the distance
    // along the ray to that place, and d2 the squared gap between them.
    const double s = dist[0], u = dist[1], d2 = dist[2];
    if (d2 > reff * reff) return 0;
    if (s < 0.0 || s > 1.0) return 0;

    double w = cl->radius;
    // Within the allowance the ray counts as crossing the axis itself and gets the full radius.
    // Beyond it, only the excess shortens the chord: radius 5, allowance 0 and a gap of 3 give w =
    // 4. The reff test keeps off at or below the radius, so the root has no negative argument.
    if (d2 > a * a) {
        const double off = sqrt(d2) - a;
        w = sqrt(cl->radius * cl->radius - off * off);
    }
    // A slanted ray stays inside longer. With w = 4, a right angle gives 4, and a cosine of 0.6
    // gives 4 / 0.8 = 5.
    const double half_len = w / sqrt(1.0 - c * c);

    vect_t to_v, to_h;
    VSUB2(to_v, cl->V, rp->r_pt);
    VADD2(to_h, cl->V, cl->height);
    VSUB2(to_h, to_h, rp->r_pt);
    const double sv = VDOT(to_v, rp->r_dir), sh = VDOT(to_h, rp->r_dir);
    // Limits the chord to the stretch of the ray beside the axis, widened by the radius at both
    // ends. Since s lies in 0 to 1, u falls between sv and sh, so entry cannot pass exit.
    const double lo = fmin(sv, sh) - cl->radius, hi = fmax(sv, sh) + cl->radius;
    const double entry = fmax(u - half_len, lo), exit = fmin(u + half_len, hi);

    auto add = [&](double in, double out) {
        seg *segp = special::append_seg(stp, ap, seghead, in, out, 2, -2);
        // rt_cline_norm has no other source for the axis direction, so both hits must carry it.
        VMOVE(segp->seg_in.hit_vpriv, cl->unit_height);
        VMOVE(segp->seg_out.hit_vpriv, cl->unit_height);
    };
    if (cl->thickness <= 0.0) {
        add(entry, exit);
        return 1;
    }
    // In plate mode the ray meets two walls, each as long as the thickness measured along the ray.
    add(entry, entry + cl->thickness);
    add(exit - cl->thickness, exit);
    return 2;
}

void rt_cline_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    if (hitp->hit_surfno == 1 || hitp->hit_surfno == -1) return;
    vect_t across, n;
    VCROSS(across, rp->r_dir, hitp->hit_vpriv);
    // The double cross product leaves the reverse of the ray's direction with its part along the
    // axis removed, so the normal depends on ray and axis but not on the hit's place. For an axis
    // along z and a ray along +x it is (-1, 0, 0).
    VCROSS(n, across, hitp->hit_vpriv);
    VUNITIZE(n);
    const double dn = VDOT(n, rp->r_dir);
    // Positive surface numbers get a normal against the ray, negative ones a normal along it.
    if ((hitp->hit_surfno > 0 && dn > 0.0) || (hitp->hit_surfno < 0 && dn < 0.0))
        VREVERSE(n, n);
    // A ray parallel to the stored axis gives a zero cross product, which cannot be made unit
    // length.
    if (MAGNITUDE(n) < 0.9) {
        if (stp)
            zu_log("BAD normal for cline solid %s for ray -p %g %g %g -d %g %g %g\n",
                   special::solid_name(stp), rp->r_pt[X], rp->r_pt[Y], rp->r_pt[Z],
                   rp->r_dir[X], rp->r_dir[Y], rp->r_dir[Z]);
        zu_bomb("BAD cline normal\n");
    }
    VMOVE(hitp->hit_normal, n);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_cline_curve(struct curvature *cvp, struct hit *hitp, struct soltab *) {
    cvp->c1 = cvp->c2 = 0.0;
    // Reads hit_normal, so rt_cline_norm must have filled it in first.
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_cline_uv(struct application *, struct soltab *, struct hit *,
                 struct uv_coords *uvp) {
    uvp->uv_u = uvp->uv_v = uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_cline_free(struct soltab *stp) {
    special::free_specific(stp, "cline_specific");
}

void rt_cline_print(const struct soltab *stp) {
    const cline_specific *cl = specific_of(stp);
    if (!cl) return;
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", cl->V[X], cl->V[Y], cl->V[Z]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Height", cl->height[X], cl->height[Y],
            cl->height[Z]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Unit Height", cl->unit_height[X],
            cl->unit_height[Y], cl->unit_height[Z]);
    zu_log("Radius: %g\n", cl->radius);
    if (cl->thickness > 0.0)
        zu_log("Plate Mode Thickness: %g\n", cl->thickness);
    else
        zu_log("Volume mode\n");
}

}  // extern "C"
