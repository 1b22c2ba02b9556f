// Particle preparation and ray queries. Unless the particle is a single sphere, the ray is taken
// into the unit space of the body, where the body is x^2 + y^2 = (1 + m z)^2 between the two
// heights at which it touches the end spheres; the end spheres are intersected in model space.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>

#include "part_private.h"

namespace {

constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;
constexpr int kSurfV = 1;     // the V-end sphere
constexpr int kSurfBody = 2;  // the cylinder or cone between the spheres
constexpr int kSurfH = 3;     // the H-end sphere

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

const part_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const part_specific *>(stp->st_specific);
}

// One candidate hit of a shot.
struct PartHit {
    double dist;
    int surfno;
    vect_t unit_pt;  // unit-space point, for body hits
};

// The two distances at which the ray's line crosses the sphere (centre, r); false when it does
// not cross it. The ray direction is unit length.
bool sphere_roots(const point_t centre, double r, const xray *rp, double t[2], double *b_out,
                  double *o_sq) {
    vect_t o;
    VSUB2(o, centre, rp->r_pt);
    const double b = VDOT(o, rp->r_dir);
    const double osq = MAGSQ(o);
    if (b_out) *b_out = b;
    if (o_sq) *o_sq = osq;
    const double disc = r * r + b * b - osq;
    if (disc <= 0.0) return false;
    const double root = sqrt(disc);
    t[0] = b - root;
    t[1] = b + root;
    return true;
}

// Hands the segment (in, out) of the ray through stp to the caller's list.
int emit(soltab *stp, application *ap, seg *seghead, const PartHit &in, const PartHit &out) {
    ZU_ASSERT(seghead != nullptr);
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in.dist;
    segp->seg_in.hit_surfno = in.surfno;
    VMOVE(segp->seg_in.hit_vpriv, in.unit_pt);
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_dist = out.dist;
    segp->seg_out.hit_surfno = out.surfno;
    VMOVE(segp->seg_out.hit_vpriv, out.unit_pt);
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

// The shot of a particle that is one sphere (centre, r): a ray that starts outside it and points
// away misses.
int shoot_sphere(soltab *stp, const xray *rp, application *ap, seg *seghead, const point_t centre,
                 double r, int surfno) {
    double t[2], b, osq;
    if (!sphere_roots(centre, r, rp, t, &b, &osq)) return 0;
    if (osq >= r * r && b < 0.0) return 0;
    PartHit in = {t[0], surfno, {0, 0, 0}};
    PartHit out = {t[1], surfno, {0, 0, 0}};
    return emit(stp, ap, seghead, in, out);
}

// Unit-space height of a model point.
double unit_z(const part_specific *part, const point_t p) {
    vect_t rel;
    VSUB2(rel, p, part->part_base);
    return (part->part_SoR[8] * rel[X] + part->part_SoR[9] * rel[Y] + part->part_SoR[10] * rel[Z]) /
           part->part_SoR[15];
}

}  // namespace

extern "C" {

int rt_part_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<const rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(pip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;

    if (pip->part_type != RT_PARTICLE_TYPE_SPHERE && MAGSQ(pip->part_H) <= 1.0e-39) {
        zu_log("part(%s): 0-length H vector\n", solid_name(stp));
        return 1;
    }

    auto *part = static_cast<part_specific *>(zu_calloc(1, sizeof(part_specific), "part_specific"));
    part->part_int = *pip;
    stp->st_specific = part;
    rt_part_bbox(ip, &stp->st_min, &stp->st_max, tol);

    if (pip->part_type == RT_PARTICLE_TYPE_SPHERE) {
        VMOVE(part->part_base, pip->part_V);
        VMOVE(stp->st_center, pip->part_V);
        stp->st_aradius = stp->st_bradius = pip->part_vrad;
        return 0;
    }

    // The unit space starts at the end whose radius is not zero.
    vect_t axis;
    double rb = pip->part_vrad, rt = pip->part_hrad;
    if (pip->part_vrad <= 0.0) {
        part->part_swapped = 1;
        VADD2(part->part_base, pip->part_V, pip->part_H);
        VREVERSE(axis, pip->part_H);
        std::swap(rb, rt);
    } else {
        VMOVE(part->part_base, pip->part_V);
        VMOVE(axis, pip->part_H);
    }
    const double len = MAGNITUDE(axis);

    // Rotation R with rows a, b, Hu: the axis becomes +z.
    vect_t hu, a, b;
    VSCALE(hu, axis, 1.0 / len);
    zn_vec_ortho(a, hu);
    VCROSS(b, hu, a);
    mat_t r;
    MAT_IDN(r);
    VMOVE(&r[0], a);
    VMOVE(&r[4], b);
    VMOVE(&r[8], hu);

    // The body is the cylinder or cone tangent to both spheres.
    const double e = (rb - rt) / len;
    double g = 1.0;
    if (e * e > 1.0) {
        part->part_v_tangent_z = 0.0;
        part->part_h_tangent_z = 1.0;
    } else {
        g = sqrt(1.0 - e * e);
        part->part_v_tangent_z = rb * e / len;
        part->part_h_tangent_z = 1.0 + rt * e / len;
    }
    part->part_v_body_radius = rb / g;
    part->part_h_body_radius = rt / g;
    part->part_v_erad = 1.0;
    part->part_h_erad = rt / rb;

    mat_t s;
    MAT_IDN(s);
    s[0] = s[5] = 1.0 / part->part_v_body_radius;
    s[10] = 1.0 / len;
    mat_t rt_mat;
    zn_mat_mul(part->part_SoR, s, r);
    zn_mat_trn(rt_mat, r);
    zn_mat_mul(part->part_invRoS, rt_mat, s);

    VJOIN1(stp->st_center, pip->part_V, 0.5, pip->part_H);
    vect_t half;
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    stp->st_aradius = fmax(half[X], fmax(half[Y], half[Z]));
    stp->st_bradius = MAGNITUDE(half);
    return 0;
}

int rt_part_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const part_specific *part = specific_of(stp);
    const rt_part_internal *pip = &part->part_int;
    if (pip->part_type == RT_PARTICLE_TYPE_SPHERE)
        return shoot_sphere(stp, rp, ap, seghead, pip->part_V, pip->part_vrad, kSurfV);

    // One sphere inside the other: the solid is the larger sphere.
    const double e_sq = (pip->part_vrad - pip->part_hrad) * (pip->part_vrad - pip->part_hrad);
    if (e_sq > MAGSQ(pip->part_H)) {
        if (pip->part_vrad >= pip->part_hrad)
            return shoot_sphere(stp, rp, ap, seghead, pip->part_V, pip->part_vrad, kSurfV);
        point_t top;
        VADD2(top, pip->part_V, pip->part_H);
        return shoot_sphere(stp, rp, ap, seghead, top, pip->part_hrad, kSurfH);
    }

    // Into unit space.
    vect_t dprime, pprime, rel;
    MAT4X3VEC(dprime, part->part_SoR, rp->r_dir);
    VSUB2(rel, rp->r_pt, part->part_base);
    MAT4X3VEC(pprime, part->part_SoR, rel);
    const double vt = part->part_v_tangent_z;
    const double ht = part->part_h_tangent_z;
    auto z_at = [&](double t) { return pprime[Z] + t * dprime[Z]; };

    PartHit hits[6];
    int n = 0;
    const int base_surf = part->part_swapped ? kSurfH : kSurfV;
    const int top_surf = part->part_swapped ? kSurfV : kSurfH;

    const double top_r = part->part_swapped ? pip->part_vrad : pip->part_hrad;

    // The body, unless the ray runs along the axis.
    const bool along_axis = fabs(dprime[X]) < SMALL_FASTF && fabs(dprime[Y]) < SMALL_FASTF;
    if (along_axis) {
        // Along the axis itself the ray meets the body only at the apex of a pointed end.
        if (top_r <= 0.0 && fabs(dprime[Z]) > SMALL_FASTF &&
            pprime[X] * pprime[X] + pprime[Y] * pprime[Y] < SMALL_FASTF)
            hits[n++] = {(1.0 - pprime[Z]) / dprime[Z], top_surf, {0, 0, 0}};
    } else {
        const double m = part->part_h_erad - 1.0;
        const double m2 = m * m;
        const double qa =
            dprime[X] * dprime[X] + dprime[Y] * dprime[Y] - m2 * dprime[Z] * dprime[Z];
        const double qb = dprime[X] * pprime[X] + dprime[Y] * pprime[Y] -
                          m2 * dprime[Z] * pprime[Z] - m * dprime[Z];
        const double qc = pprime[X] * pprime[X] + pprime[Y] * pprime[Y] -
                          m2 * pprime[Z] * pprime[Z] - 2.0 * m * pprime[Z];
        const double disc = qb * qb - qa * (qc - 1.0);
        double roots[2];
        int nroots = 0;
        if (disc <= 0.0) {
            // The line stays outside the body's cone, which holds both spheres.
            if (qa > 0.0) return 0;
        } else if (fabs(qa) > SMALL_FASTF) {
            const double root = sqrt(disc);
            roots[nroots++] = (root - qb) / qa;
            roots[nroots++] = -(qb + root) / qa;
        } else if (fabs(qb) > SMALL_FASTF) {
            // The line runs parallel to a generator of the cone: it crosses it once.
            roots[nroots++] = -(qc - 1.0) / (2.0 * qb);
        }
        for (int i = 0; i < nroots; i++) {
            const double z = z_at(roots[i]);
            if (z < vt || z > ht) continue;
            PartHit &h = hits[n++];
            h.dist = roots[i];
            h.surfno = kSurfBody;
            VJOIN1(h.unit_pt, pprime, roots[i], dprime);
        }
    }

    // The end spheres, each where it bounds the solid. Both are always tried: a ray may start
    // inside the particle with a sphere behind it, and its segment must still reach back to it.
    double t[2];
    const double base_r = part->part_swapped ? pip->part_hrad : pip->part_vrad;
    if (sphere_roots(part->part_base, base_r, rp, t, nullptr, nullptr)) {
        for (double ti : t) {
            if (z_at(ti) > vt) continue;
            hits[n++] = {ti, base_surf, {0, 0, 0}};
        }
    }
    point_t top;
    VJOIN1(top, part->part_base, part->part_swapped ? -1.0 : 1.0, pip->part_H);
    if (top_r > 0.0 && sphere_roots(top, top_r, rp, t, nullptr, nullptr)) {
        for (double ti : t) {
            if (z_at(ti) < ht) continue;
            hits[n++] = {ti, top_surf, {0, 0, 0}};
        }
    }

    if (n == 0) return 0;
    std::stable_sort(hits, hits + n,
                     [](const PartHit &x, const PartHit &y) { return x.dist < y.dist; });
    if (n == 2 && hits[0].dist == hits[1].dist) return emit(stp, ap, seghead, hits[1], hits[0]);
    return emit(stp, ap, seghead, hits[0], hits[n - 1]);
}

void rt_part_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const part_specific *part = specific_of(stp);
    const rt_part_internal *pip = &part->part_int;
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case kSurfV:
            // The apex of a pointed end faces along the axis.
            if (pip->part_vrad <= 0.0) {
                VREVERSE(hitp->hit_normal, pip->part_H);
            } else {
                VSUB2(hitp->hit_normal, hitp->hit_point, pip->part_V);
            }
            VUNITIZE(hitp->hit_normal);
            return;
        case kSurfH:
            if (pip->part_hrad <= 0.0) {
                VMOVE(hitp->hit_normal, pip->part_H);
            } else {
                VSUB2(hitp->hit_normal, hitp->hit_point, pip->part_V);
                VSUB2(hitp->hit_normal, hitp->hit_normal, pip->part_H);
            }
            VUNITIZE(hitp->hit_normal);
            return;
        case kSurfBody: {
            // The gradient of x^2 + y^2 - (1 + m z)^2 in unit space, divided by 2 (1 + m z),
            // taken back to model space by the transpose of the model-to-unit map.
            vect_t unorm;
            if (pip->part_type == RT_PARTICLE_TYPE_CYLINDER) {
                hitp->hit_vpriv[Z] = 0.0;
                VMOVE(unorm, hitp->hit_vpriv);
            } else {
                const double m = part->part_h_erad - 1.0;
                const double s = 1.0 / (1.0 + m * hitp->hit_vpriv[Z]);
                VSET(unorm, hitp->hit_vpriv[X] * s, hitp->hit_vpriv[Y] * s, -m);
            }
            MAT4X3VEC(hitp->hit_normal, part->part_invRoS, unorm);
            VUNITIZE(hitp->hit_normal);
            return;
        }
        default:
            return;
    }
}

void rt_part_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const part_specific *part = specific_of(stp);
    const rt_part_internal *pip = &part->part_int;
    switch (hitp->hit_surfno) {
        case kSurfV:
        case kSurfH: {
            // A sphere bends by the reciprocal of its radius in every direction.
            const double r = hitp->hit_surfno == kSurfV ? pip->part_vrad : pip->part_hrad;
            zn_vec_ortho(cvp->pdir, hitp->hit_normal);
            cvp->c1 = cvp->c2 = r > 0.0 ? -1.0 / r : 0.0;
            return;
        }
        case kSurfBody: {
            // Around the axis the body bends by cos(half angle) / (local radius); along its
            // straight generators not at all.
            VCROSS(cvp->pdir, hitp->hit_normal, pip->part_H);
            VUNITIZE(cvp->pdir);
            const double z = unit_z(part, hitp->hit_point);
            const double rv = part->part_v_body_radius, rh = part->part_h_body_radius;
            const double rho = rv * (1.0 - z) + rh * z;
            const double len = MAGNITUDE(pip->part_H);
            const double cos_half = len / sqrt(len * len + (rv - rh) * (rv - rh));
            cvp->c1 = rho > 0.0 ? -cos_half / rho : 0.0;
            cvp->c2 = 0.0;
            return;
        }
        default:
            return;
    }
}

void rt_part_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                struct uv_coords *uvp) {
    const part_specific *part = specific_of(stp);
    const rt_part_internal *pip = &part->part_int;
    RT_PART_CK_MAGIC(pip);
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const double rbeam = ap ? ap->a_rbeam : 0.0;
    const double diverge = ap ? ap->a_diverge : 0.0;
    const double footprint = rbeam + diverge * hitp->hit_dist;

    if (pip->part_type == RT_PARTICLE_TYPE_SPHERE) {
        // Longitude and latitude: a sphere has no body to unroll.
        vect_t p;
        VSUB2(p, hitp->hit_point, pip->part_V);
        uvp->uv_u = zn_atan2(p[Y], p[X]) * (1.0 / (2.0 * M_PI));
        if (uvp->uv_u < 0.0) uvp->uv_u += 1.0;
        uvp->uv_v = zn_atan2(p[Z], sqrt(p[X] * p[X] + p[Y] * p[Y])) * (1.0 / M_PI) + 0.5;
        uvp->uv_du = uvp->uv_dv = footprint / (2.0 * M_PI * pip->part_vrad);
        return;
    }

    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, part->part_base);
    MAT4X3VEC(p, part->part_SoR, rel);
    uvp->uv_u = zn_atan2(p[Y], p[X]) * (1.0 / (2.0 * M_PI));
    if (uvp->uv_u < 0.0) uvp->uv_u += 1.0;
    const double len = MAGNITUDE(pip->part_H);
    const double rv = part->part_v_body_radius, rh = part->part_h_body_radius;
    uvp->uv_v = (p[Z] + rv / len) / (1.0 + (rv + rh) / len);
    uvp->uv_du = uvp->uv_dv = footprint / (2.0 * M_PI * fmin(rv, rh));
}

void rt_part_print(const struct soltab *stp) {
    const part_specific *part = specific_of(stp);
    const rt_part_internal *pip = &part->part_int;
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "part_V", pip->part_V[X], pip->part_V[Y],
            pip->part_V[Z]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "part_H", pip->part_H[X], pip->part_H[Y],
            pip->part_H[Z]);
    zu_log("part_vrad=%g\n", pip->part_vrad);
    zu_log("part_hrad=%g\n", pip->part_hrad);
    switch (pip->part_type) {
        case RT_PARTICLE_TYPE_SPHERE:
            zu_log("part_type = SPHERE\n");
            return;
        case RT_PARTICLE_TYPE_CYLINDER:
            zu_log("part_type = CYLINDER\n");
            break;
        case RT_PARTICLE_TYPE_CONE:
            zu_log("part_type = CONE\n");
            break;
        default:
            zu_log("part_type = %d ???\n", pip->part_type);
            return;
    }
    zn_mat_print("part_SoR", part->part_SoR);
    zn_mat_print("part_invRoS", part->part_invRoS);
}

void rt_part_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "part_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"
