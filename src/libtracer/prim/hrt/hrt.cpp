// The heart: storage, transformation, description, preparation and ray queries, measures and the
// perturbed copy. Rays are carried into the unit frame, where the surface is one sextic
// f = (x^2 + 2y^2 + z^2 - 1)^3 - (x^2 + y^2/10) z^3, and its hits are the real roots of f along
// the ray.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/crofton.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/hrt.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <algorithm>
#include <functional>

extern "C" const struct zu_structparse rt_hrt_parse[] = {
    {"%f", 3, "V", offsetof(rt_hrt_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "X", offsetof(rt_hrt_internal, X), nullptr, nullptr, nullptr},
    {"%f", 3, "Y", offsetof(rt_hrt_internal, Y), nullptr, nullptr, nullptr},
    {"%f", 3, "Z", offsetof(rt_hrt_internal, Z), nullptr, nullptr, nullptr},
    {"%g", 1, "d", offsetof(rt_hrt_internal, d), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// The prepared data of a heart.
struct hrt_specific {
    point_t hrt_V;
    vect_t hrt_X;  // 0.8 unit X
    vect_t hrt_Y;  // 0.8 unit Y
    vect_t hrt_Z;  // unit Z
    fastf_t hrt_d;
    vect_t hrt_invsq;  // 1/|X|^2, 1/|Y|^2, 1/|Z|^2
    mat_t hrt_SoR;     // rows X/|X|^2, Y/|Y|^2, Z/|Z|^2: model offsets -> unit frame
    mat_t hrt_invRSSR;
    mat_t hrt_invR;
};

namespace {

constexpr size_t kValues = 13;  // V, X, Y, Z, d
constexpr size_t kV5Bytes = kValues * 8;
constexpr double kLargeD = 10000.0;
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

// The unit solid's extent: |x| <= 1.139, |y| <= 0.719, -1 <= z <= 1.237, with a margin.
constexpr double kBoxX = 1.15, kBoxY = 0.73, kBoxZlo = -1.01, kBoxZhi = 1.25;
// Height of the unit solid's centroid along Z.
constexpr double kCentroidZ = 0.2835;

rt_hrt_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_hrt_internal *>(ip->idb_ptr);
    RT_HRT_CK_MAGIC(hip);
    return hip;
}

const hrt_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const hrt_specific *>(stp->st_specific);
}

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

void values_of(double out[kValues], const rt_hrt_internal *hip, double scale) {
    VSCALE(&out[0], hip->V, scale);
    VSCALE(&out[3], hip->X, scale);
    VSCALE(&out[6], hip->Y, scale);
    VSCALE(&out[9], hip->Z, scale);
    out[12] = hip->d;
}

// A real root refined by Newton steps on the sextic: the solver stops once its corrections are
// small relative to the root (some parts in a thousand), which leaves hits visibly off the
// surface. A step is taken only while it lowers the residual.
double polished(const zn_poly &eq, double x) {
    auto value = [&eq](double t, double *slope) {
        double v = eq.cf[0], d = 0.0;
        for (size_t i = 1; i <= eq.dgr; i++) {
            d = d * t + v;
            v = v * t + eq.cf[i];
        }
        *slope = d;
        return v;
    };
    double slope = 0.0;
    double fx = value(x, &slope);
    for (int i = 0; i < 4 && slope != 0.0; i++) {
        const double next = x - fx / slope;
        double next_slope = 0.0;
        const double fn = value(next, &next_slope);
        if (!(fabs(fn) < fabs(fx))) break;
        x = next;
        fx = fn;
        slope = next_slope;
    }
    return x;
}

// The real roots of f along the ray in unit-frame parameters, sorted descending; their number,
// or -1 for a count that cannot pair into segments (already reported). `len` gets the unit
// frame's length of the model direction and `p`, `d` the unit-frame ray.
int sextic_hits(const hrt_specific *hrt, const xray *rp, double tol, const char *name, double k[6],
                double *len, vect_t p, vect_t d) {
    vect_t rel;
    VSUB2(rel, rp->r_pt, hrt->hrt_V);
    MAT4X3VEC(p, hrt->hrt_SoR, rel);
    MAT4X3VEC(d, hrt->hrt_SoR, rp->r_dir);
    *len = MAGNITUDE(d);
    VUNITIZE(d);

    // The sextic is formed about the point of the line nearest the centre and its roots moved
    // back afterwards: about a distant start its coefficients cancel each other so badly that
    // hits land a noticeable distance off the surface.
    const double shift = VDOT(p, d);
    point_t q;
    VJOIN1(q, p, -shift, d);
    const double x0 = q[X], y0 = q[Y], z0 = q[Z];
    const double dx = d[X], dy = d[Y], dz = d[Z];
    const double A = dx * dx + 2.0 * dy * dy + dz * dz;
    const double B = 2.0 * x0 * dx + 4.0 * y0 * dy + 2.0 * z0 * dz;
    const double C = x0 * x0 + 2.0 * y0 * y0 + z0 * z0 - 1.0;
    const double q2 = dx * dx + dy * dy / 10.0, q1 = 2.0 * x0 * dx + y0 * dy / 5.0;
    const double q0 = x0 * x0 + y0 * y0 / 10.0;
    const double c3 = dz * dz * dz, c2 = 3.0 * z0 * dz * dz, c1 = 3.0 * z0 * z0 * dz;
    const double c0 = z0 * z0 * z0;

    zn_poly eq = ZN_POLY_INIT_ZERO;
    eq.dgr = 6;
    eq.cf[0] = A * A * A;
    eq.cf[1] = 3.0 * A * A * B - q2 * c3;
    eq.cf[2] = 3.0 * (A * B * B + A * A * C) - (q2 * c2 + q1 * c3);
    eq.cf[3] = B * B * B + 6.0 * A * B * C - (q2 * c1 + q1 * c2 + q0 * c3);
    eq.cf[4] = 3.0 * (A * C * C + B * B * C) - (q2 * c0 + q1 * c1 + q0 * c2);
    eq.cf[5] = 3.0 * B * C * C - (q1 * c0 + q0 * c1);
    eq.cf[6] = C * C * C - q0 * c0;

    const zn_poly original = eq;  // the solver changes the polynomial it is given
    zn_complex_t val[6];
    const int n = rt_poly_roots(&eq, val, name);
    if (n == 0) return 0;
    if (n != 6) {
        zu_log("hrt:  rt_poly_roots() 6!=%d\n", n);
        zn_pr_roots(name, val, n);
        return -1;
    }
    int kept = 0;
    for (int i = 0; i < 6; i++)
        if (val[i].im > -tol && val[i].im < tol) k[kept++] = polished(original, val[i].re) - shift;
    if (kept & 1) {
        zu_log("rt_hrt_shot: reduced 6 to %d roots\n", kept);
        zn_pr_roots(name, val, 6);
        return -1;
    }
    std::sort(k, k + kept, std::greater<double>());
    return kept;
}

// Corner c (0..7) of the unit solid's box in model space.
void box_corner(point_t out, const rt_hrt_internal *hip, int c) {
    const double x = (c & 1) ? kBoxX : -kBoxX, y = (c & 2) ? kBoxY : -kBoxY;
    const double z = (c & 4) ? kBoxZhi : kBoxZlo;
    for (int i = 0; i < 3; i++) out[i] = hip->V[i] + x * hip->X[i] + y * hip->Y[i] + z * hip->Z[i];
}

void set_hit(hit *h, double k, double len, const vect_t p, const vect_t d) {
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = k / len;
    h->hit_surfno = 0;
    VJOIN1(h->hit_vpriv, p, k, d);
}

}  // namespace

extern "C" {

int rt_hrt_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    // A body of any other length is not read: the internal stays as it was.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_hrt_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_HRT;
    ip->idb_functab = &OBJ[ID_HRT];
    auto *hip =
        static_cast<rt_hrt_internal *>(zu_calloc(1, sizeof(rt_hrt_internal), "rt_hrt_internal"));
    hip->magic = RT_HRT_INTERNAL_MAGIC;
    ip->idb_ptr = hip;
    double vals[kValues];
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    VMOVE(hip->V, &vals[0]);
    VMOVE(hip->X, &vals[3]);
    VMOVE(hip->Y, &vals[6]);
    VMOVE(hip->Z, &vals[9]);
    hip->d = vals[12];
    rt_hrt_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_hrt_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_HRT) return -1;
    const rt_hrt_internal *hip = record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    double vals[kValues];
    values_of(vals, hip, local2mm);
    ep->ext_nbytes = kV5Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "hrt external"));
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

int rt_hrt_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    const rt_hrt_internal *ihp = record_of(ip);
    rt_hrt_internal *ohp = record_of(op);
    // Read everything before writing: the output may be the input.
    double vals[kValues];
    values_of(vals, ihp, 1.0);
    MAT4X3PNT(ohp->V, mat, &vals[0]);
    MAT4X3VEC(ohp->X, mat, &vals[3]);
    MAT4X3VEC(ohp->Y, mat, &vals[6]);
    MAT4X3VEC(ohp->Z, mat, &vals[9]);
    ohp->d = vals[12];
    return 0;
}

int rt_hrt_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_hrt_internal *hip = record_of(ip);
    char buf[256];
    auto s = [mm2local](double v) { return snap(v * mm2local); };
    zu_vls_strcat(str, "Heart (HRT)\n");
    snprintf(buf, sizeof(buf), "\tV (%g, %g, %g)\n", s(hip->V[X]), s(hip->V[Y]), s(hip->V[Z]));
    zu_vls_strcat(str, buf);
    const fastf_t *axes[3] = {hip->X, hip->Y, hip->Z};
    const char *names[3] = {"Xdir", "Ydir", "Zdir"};
    for (int i = 0; i < 3; i++) {
        snprintf(buf, sizeof(buf), "\t%s (%g, %g, %g) mag=%g\n", names[i], s(axes[i][X]),
                 s(axes[i][Y]), s(axes[i][Z]), s(MAGNITUDE(axes[i])));
        zu_vls_strcat(str, buf);
    }
    snprintf(buf, sizeof(buf), "\td=%g\n", snap(hip->d));
    zu_vls_strcat(str, buf);
    if (!verbose) return 0;
    const char *labels[3] = {"\tXdir", "\tYdir", "\tZdir"};
    for (int i = 0; i < 3; i++) {
        vect_t unit;
        VMOVE(unit, axes[i]);
        VUNITIZE(unit);
        double angles[5];
        rt_find_fallback_angle(angles, unit);
        rt_pr_fallback_angle(str, labels[i], angles);
    }
    return 0;
}

void rt_hrt_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_hrt_internal *>(ip->idb_ptr);
    RT_HRT_CK_MAGIC(hip);
    hip->magic = 0;
    zu_free(hip, "rt_hrt_");
    ip->idb_ptr = nullptr;
}

int rt_hrt_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_hrt_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_hrt_internal *hip = record_of(ip);
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    // The hull of the corners of the unit solid's box carried into model space.
    for (int c = 0; c < 8; c++) {
        point_t p;
        box_corner(p, hip, c);
        VMINMAX(*min, *max, p);
    }
    return 0;
}

int rt_hrt_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const rt_hrt_internal *hip = record_of(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;
    const char *name = solid_name(stp);

    const double mx = MAGSQ(hip->X), my = MAGSQ(hip->Y), mz = MAGSQ(hip->Z);
    if (mx < tol->dist_sq || my < tol->dist_sq || mz < tol->dist_sq) {
        zu_log("rt_hrt_prep(): hrt(%s) near-zero length X(%g), Y(%g), or Z(%g) vector\n", name, mx,
               my, mz);
        return 1;
    }
    if (!(hip->d >= tol->dist)) {
        zu_log(
            "rt_hrt_prep(): hrt(%s) near-zero length <d> distance to cusps (%g) causes "
            "problems\n",
            name, hip->d);
        return 1;
    }
    if (hip->d > kLargeD)
        zu_log("rt_hrt_prep(): hrt(%s) very large <d> distance to cusps (%g) causes problems\n",
               name, hip->d);

    vect_t xu, yu, zu;
    VMOVE(xu, hip->X);
    VUNITIZE(xu);
    VMOVE(yu, hip->Y);
    VUNITIZE(yu);
    VMOVE(zu, hip->Z);
    VUNITIZE(zu);
    const struct {
        const fastf_t *a, *b;
        const char *fmt;
    } pairs[3] = {
        {xu, yu, "rt_hrt_prep(): hrt(%s) X not perpendicular to Y, f=%f\n"},
        {xu, zu, "rt_hrt_prep(): hrt(%s) X not perpendicular to Z, f=%f\n"},
        {yu, zu, "rt_hrt_prep(): hrt(%s) Z not perpendicular to Y, f=%f\n"},
    };
    for (const auto &pr : pairs) {
        const double f = VDOT(pr.a, pr.b);
        if (!(f > -tol->dist && f < tol->dist)) {
            zu_log(pr.fmt, name, f);
            return 1;
        }
    }

    auto *hrt =
        static_cast<hrt_specific *>(zu_calloc(1, sizeof(hrt_specific), "struct hrt_specific"));
    stp->st_specific = hrt;
    VMOVE(hrt->hrt_V, hip->V);
    VSCALE(hrt->hrt_X, xu, 0.8);
    VSCALE(hrt->hrt_Y, yu, 0.8);
    VMOVE(hrt->hrt_Z, zu);
    hrt->hrt_d = hip->d;
    VSET(hrt->hrt_invsq, 1.0 / mx, 1.0 / my, 1.0 / mz);

    mat_t r, s, sr;
    MAT_IDN(r);
    VMOVE(&r[0], hrt->hrt_X);
    VMOVE(&r[4], hrt->hrt_Y);
    VMOVE(&r[8], hrt->hrt_Z);
    zn_mat_trn(hrt->hrt_invR, r);
    MAT_IDN(s);
    s[0] = hrt->hrt_invsq[0];
    s[5] = hrt->hrt_invsq[1];
    s[10] = hrt->hrt_invsq[2];
    zn_mat_mul(sr, s, r);
    zn_mat_mul(hrt->hrt_invRSSR, hrt->hrt_invR, sr);
    MAT_IDN(hrt->hrt_SoR);
    VSCALE(&hrt->hrt_SoR[0], hip->X, hrt->hrt_invsq[0]);
    VSCALE(&hrt->hrt_SoR[4], hip->Y, hrt->hrt_invsq[1]);
    VSCALE(&hrt->hrt_SoR[8], hip->Z, hrt->hrt_invsq[2]);

    // The centre, both radii (the farthest corner of the box from V) and the box.
    VMOVE(stp->st_center, hip->V);
    if (rt_hrt_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0) return 1;
    double far = 0.0;
    for (int c = 0; c < 8; c++) {
        point_t p;
        box_corner(p, hip, c);
        far = fmax(far, DIST_PNT_PNT(p, hip->V));
    }
    stp->st_aradius = stp->st_bradius = far;
    return 0;
}

int rt_hrt_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const hrt_specific *hrt = specific_of(stp);
    const double tol = (ap && ap->a_rt_i) ? ap->a_rt_i->rti_tol.dist : kStdTol.dist;
    double k[6], len;
    vect_t p, d;
    const int kept = sextic_hits(hrt, rp, tol, solid_name(stp), k, &len, p, d);
    if (kept <= 0) return 0;
    if (!seghead) return kept;
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    // Pairs (k1, k0), (k3, k2), (k5, k4): the farthest first.
    for (int i = 0; i < kept; i += 2) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        set_hit(&segp->seg_in, k[i + 1], len, p, d);
        set_hit(&segp->seg_out, k[i], len, p, d);
        zu_list_insert(&seghead->l, &segp->l);
    }
    return kept;
}

void rt_hrt_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap) {
    if (!stp || !rp || !segp) return;
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const double tol = (ap && ap->a_rt_i) ? ap->a_rt_i->rti_tol.dist : kStdTol.dist;
    for (int i = 0; i < n; i++) {
        segp[i].seg_stp = stp[i];
        if (!stp[i] || !rp[i]) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        double k[6], len;
        vect_t p, d;
        const int kept = sextic_hits(specific_of(stp[i]), rp[i], tol, "hrt", k, &len, p, d);
        if (kept <= 0) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        // One slot per ray: the farthest pair.
        set_hit(&segp[i].seg_in, k[1], len, p, d);
        set_hit(&segp[i].seg_out, k[0], len, p, d);
    }
}

// The gradient of f at the unit-frame point, carried into model space by the transpose of SoR.
void rt_hrt_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const hrt_specific *hrt = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const double x = hitp->hit_vpriv[X], y = hitp->hit_vpriv[Y], z = hitp->hit_vpriv[Z];
    const double g = x * x + 2.0 * y * y + z * z - 1.0;
    const double g2 = 3.0 * g * g, z2 = z * z, z3 = z2 * z;
    vect_t grad;
    VSET(grad, g2 * 2.0 * x - 2.0 * x * z3, g2 * 4.0 * y - y * z3 / 5.0,
         g2 * 2.0 * z - 3.0 * (x * x + y * y / 10.0) * z2);
    mat_t trn;
    zn_mat_trn(trn, hrt->hrt_SoR);
    MAT4X3VEC(hitp->hit_normal, trn, grad);
    VUNITIZE(hitp->hit_normal);
}

void rt_hrt_print(const struct soltab *stp) {
    // A solid that was never prepared has nothing to print.
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    const hrt_specific *hrt = specific_of(stp);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", hrt->hrt_V[X], hrt->hrt_V[Y], hrt->hrt_V[Z]);
    zn_mat_print("S o R", hrt->hrt_SoR);
    zn_mat_print("invRSSR", hrt->hrt_invRSSR);
}

void rt_hrt_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "struct hrt_specific");
    stp->st_specific = nullptr;
}

void rt_hrt_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area) return;
    const rt_hrt_internal *hip = record_of(ip);
    (void)hip;
    const rt_crofton_params params = {50000, 0.0, 0.0};
    rt_crofton_sample(area, nullptr, ip, &params);
}

void rt_hrt_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const rt_hrt_internal *hip = record_of(ip);
    if (cent) VJOIN1(*cent, hip->V, kCentroidZ, hip->Z);
}

int rt_hrt_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    (void)planar_only;
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_hrt_internal *hip = record_of(ip);
    auto *nhp =
        static_cast<rt_hrt_internal *>(zu_calloc(1, sizeof(rt_hrt_internal), "rt_hrt_internal"));
    nhp->magic = RT_HRT_INTERNAL_MAGIC;
    VMOVE(nhp->V, hip->V);
    const fastf_t *in[3] = {hip->X, hip->Y, hip->Z};
    fastf_t *out[3] = {nhp->X, nhp->Y, nhp->Z};
    for (int i = 0; i < 3; i++) {
        vect_t unit;
        VMOVE(unit, in[i]);
        VUNITIZE(unit);
        VJOIN1(out[i], in[i], factor, unit);
    }
    nhp->d = hip->d + factor;

    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    nip->idb_type = ID_HRT;
    nip->idb_functab = &OBJ[ID_HRT];
    nip->idb_ptr = nhp;
    *oip = nip;
    return 0;
}

}  // extern "C"
