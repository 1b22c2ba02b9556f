// The sphere: an ellipsoid whose three axes have one length and are mutually perpendicular is
// taken over at preparation and traced by the closed-form ray-sphere intersection.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../ell/ell_private.h"

namespace {

// The prepared data of a sphere.
struct sph_specific {
    point_t center;
    // Lets the ray test compare squared distances and put off the square root until a hit is
    // certain.
    fastf_t rad_sq;
    // Scales the hit normals to unit length and, negated, is the curvature.
    fastf_t inv_rad;
    fastf_t rad;
    mat_t s_r;  // relative point -> unit sphere in the frame of A, B, C
};

// Stands in when preparation is called without a ray-trace instance to take the tolerance from.
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

// For messages only; a solid without a directory entry or name still gets a printable text.
const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

const sph_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const sph_specific *>(stp->st_specific);
}

// The entry and exit distances of the ray through the sphere; false for a miss.
inline bool intersect(const sph_specific *sph, const xray *rp, double *in, double *out) {
    // With a unit direction, b is the distance along the ray to the point nearest the centre, and
    // the hits lie half a chord to either side. Start (-5,0,0), direction +x, radius 2 about the
    // origin: b = 5, root = 4 + 25 - 25 = 4, so the ray enters at 3 and leaves at 7.
    vect_t ov;
    VSUB2(ov, sph->center, rp->r_pt);
    const double b = VDOT(rp->r_dir, ov);
    const double magsq_ov = MAGSQ(ov);
    double root;
    if (magsq_ov >= sph->rad_sq) {
        // The start is outside (or on) the sphere: nothing when it lies behind.
        if (b < 0.0) return false;
        root = sph->rad_sq + b * b - magsq_ov;
        // A grazing ray counts as a miss. It also keeps a negative value from the square root.
        if (root <= 0.0) return false;
    } else {
        // From inside, rad_sq exceeds magsq_ov, so root is positive without a test. The entry
        // distance is negative, behind the start, and the exit is positive: from the centre of a
        // sphere of radius 2 they are -2 and 2.
        root = sph->rad_sq + b * b - magsq_ov;
    }
    root = sqrt(root);
    *in = b - root;
    *out = b + root;
    return true;
}

// Stores distances only. Point and normal are left to rt_sph_norm, so that hits nobody looks at
// cost nothing more. A sphere has one surface, hence number 0 at both ends.
void fill(seg *segp, soltab *stp, double in, double out) {
    segp->seg_stp = stp;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in;
    segp->seg_in.hit_surfno = 0;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = 0;
}

}  // namespace

extern "C" {

int rt_sph_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;

    const double magsq[3] = {MAGSQ(eip->A), MAGSQ(eip->B), MAGSQ(eip->C)};
    const char *who = "rt_sph_prep():  sph";
    // Must come before the divisions below, which need axes of nonzero length.
    if (!ell::axes_long_enough(who, solid_name(stp), magsq, tol)) return 1;
    // Not a sphere: the ellipsoid code carries on, silently.
    if (!NEAR_ZERO(magsq[0] - magsq[1], tol->dist_sq) ||
        !NEAR_ZERO(magsq[0] - magsq[2], tol->dist_sq))
        return 1;
    // Unit axes make the dot products of the perpendicularity test plain cosines, independent of
    // the radius.
    vect_t u[3];
    VSCALE(u[0], eip->A, 1.0 / sqrt(magsq[0]));
    VSCALE(u[1], eip->B, 1.0 / sqrt(magsq[1]));
    VSCALE(u[2], eip->C, 1.0 / sqrt(magsq[2]));
    if (!ell::axes_perpendicular(who, solid_name(stp), u, tol)) return 1;
    const double magsq_a = magsq[0], magsq_b = magsq[1], magsq_c = magsq[2];

    // The solid is first changed here, after the shape tests, so an ellipsoid turned down above
    // reaches the next method as it was.
    stp->st_id = ID_SPH;
    stp->st_meth = &OBJ[ID_SPH];

    auto *sph =
        static_cast<sph_specific *>(zu_calloc(1, sizeof(sph_specific), "struct sph_specific"));
    stp->st_specific = sph;
    VMOVE(sph->center, eip->V);
    // The A axis alone supplies the radius; the other two were found equal to it within tolerance.
    sph->rad_sq = magsq_a;
    sph->rad = sqrt(magsq_a);
    sph->inv_rad = 1.0 / sph->rad;
    MAT_IDN(sph->s_r);
    // Each row is an axis divided by its squared length: one division makes it a unit vector, the
    // other scales by the radius. For A = (2,0,0) the row is (0.5,0,0), and the surface point
    // (2,0,0) maps to x = 1.
    VSCALE(&sph->s_r[0], eip->A, 1.0 / magsq_a);
    VSCALE(&sph->s_r[4], eip->B, 1.0 / magsq_b);
    VSCALE(&sph->s_r[8], eip->C, 1.0 / magsq_c);

    VMOVE(stp->st_center, eip->V);
    stp->st_aradius = stp->st_bradius = sph->rad;
    if (stp->st_meth->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0) return 1;
    return 0;
}

int rt_sph_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const sph_specific *sph = specific_of(stp);
    double in, out;
    if (!intersect(sph, rp, &in, &out)) return 0;
    // The return value 2 counts the entry and the exit; no segment is taken in this case.
    if (!seghead) return 2;  // asked only whether the ray hits
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    fill(segp, stp, in, out);
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

void rt_sph_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    for (int i = 0; i < n; i++) {
        // An empty slot is skipped and its segment left untouched, whereas a miss is marked by a
        // null seg_stp.
        if (!stp[i]) continue;
        double in, out;
        if (!rp[i] || !intersect(specific_of(stp[i]), rp[i], &in, &out)) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        fill(&segp[i], stp[i], in, out);
    }
}

// Works out the hit point from the distance first, then the outward unit normal. rt_sph_uv reads
// that point and rt_sph_curve that normal, so this has to run before either of them.
void rt_sph_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const sph_specific *sph = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    VSUB2(hitp->hit_normal, hitp->hit_point, sph->center);
    VSCALE(hitp->hit_normal, hitp->hit_normal, sph->inv_rad);
}

void rt_sph_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const sph_specific *sph = specific_of(stp);
    // Both curvatures are equal, negative for an outward normal: radius 2 gives -0.5. As no
    // direction is special, one perpendicular to the normal will do for pdir.
    cvp->c1 = cvp->c2 = -sph->inv_rad;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_sph_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const sph_specific *sph = specific_of(stp);
    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, sph->center);
    MAT4X3VEC(p, sph->s_r, rel);
    // The longitude spans -0.5 to 0.5 turns and its negative half is moved up by 1, while the
    // latitude maps from pole to pole onto 0 to 1. For p = (0,-1,0) u is -0.25 + 1 = 0.75 and v is
    // 0.5.
    uvp->uv_u = zn_atan2(p[Y], p[X]) * (1.0 / (2.0 * M_PI));
    if (uvp->uv_u < 0.0) uvp->uv_u += 1.0;
    uvp->uv_v = zn_atan2(p[Z], sqrt(p[X] * p[X] + p[Y] * p[Y])) * (1.0 / M_PI) + 0.5;
    // The beam's radius at the hit as a share of the circumference: radius 1 on a sphere of radius
    // 2 gives 1/(4 pi), about 0.08.
    uvp->uv_du = uvp->uv_dv =
        (ap->a_rbeam + ap->a_diverge * hitp->hit_dist) * (1.0 / (2.0 * M_PI)) / stp->st_aradius;
}

void rt_sph_print(const struct soltab *stp) {
    const sph_specific *sph = specific_of(stp);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", sph->center[X], sph->center[Y],
            sph->center[Z]);
    zu_log("Rad %g\n", sph->rad);
    zu_log("Radsq %g\n", sph->rad_sq);
    zu_log("Invrad %g\n", sph->inv_rad);
    zn_mat_print("S o R", sph->s_r);
}

void rt_sph_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    // Nothing to do for a solid without data, which includes one already freed, as the pointer is
    // cleared below.
    if (!stp->st_specific) return;
    *static_cast<char *>(stp->st_specific) = 0;
    zu_free(stp->st_specific, "struct sph_specific");
    stp->st_specific = nullptr;
}

int rt_sph_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    // The record may be null here; it is checked only when given.
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"
