// Moving a hyperboloid of one sheet in and out of v5 bodies, its matrix slot, release,
// description, parameter report, measures and editing aids.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/crofton.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "hyp_private.h"

// Each row gives a count of doubles, a name and the offset where they start, so V, H and A are
// three in a row. The row with a null name ends the table.
extern "C" const struct zu_structparse rt_hyp_parse[] = {
    {"%f", 3, "V", offsetof(rt_hyp_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_hyp_internal, H), nullptr, nullptr, nullptr},
    {"%f", 3, "A", offsetof(rt_hyp_internal, A), nullptr, nullptr, nullptr},
    {"%f", 1, "b", offsetof(rt_hyp_internal, b), nullptr, nullptr, nullptr},
    {"%f", 1, "bnr", offsetof(rt_hyp_internal, bnr), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

constexpr size_t kV5Bytes = 12 * 8;  // V, H, A, b, bnr and one unused double, big-endian

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The database pointer is optional and is checked only when given; the record holder and the
// external buffer must be initialised before the call.
void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

const rt_hyp_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hip);
    return hip;
}

// A null matrix stands for identity, so labels and keypoints can be asked for in the record's own
// space.
void map_point(point_t out, const mat_t mat, const point_t p) {
    MAT4X3PNT(out, mat ? mat : kIdentity, p);
}

// Clearing the buffer and copying at most its size less one keeps the string terminated, with
// longer text cut.
void set_label(rt_point_labels *label, const char *text, const mat_t mat, const point_t p) {
    memset(label->str, 0, sizeof(label->str));
    strncpy(label->str, text, sizeof(label->str) - 1);
    map_point(label->pt, mat, p);
}

}  // namespace

namespace hyp {

// Rounds to the nearest integer only when v is within VUNITIZE_TOL of it; other values pass
// unchanged. It serves printed values, not stored geometry.
double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// Derives the constants of the surface centred midway between the caps. |A|, |H|, b and bnr must
// be nonzero since they end up in divisors, and bnr above 1 would give the root of a negative
// number.
void prepare(hyp_specific *out, const rt_hyp_internal *hip) {
    memset(out, 0, sizeof(*out));
    VSCALE(out->hyp_Hf, hip->H, 0.5);
    VADD2(out->hyp_V, hip->V, out->hyp_Hf);
    VMOVE(out->hyp_Au, hip->A);
    VUNITIZE(out->hyp_Au);

    const double magsq_a = MAGSQ(hip->A);
    const double magsq_h = MAGSQ(hip->H);
    out->hyp_r1 = hip->bnr * sqrt(magsq_a);
    out->hyp_r2 = hip->bnr * hip->b;
    // Chosen so that the section at a cap has radius |A| again. With |A| = 2, |H| = 4 and bnr =
    // 0.5, r1 is 1, c^2 is 0.75 * 4 * 4 / 16 = 0.75 and h is 2, so the cap radius is sqrt(1 + 0.75
    // * 4) = 2.
    out->hyp_c = sqrt((1.0 - hip->bnr * hip->bnr) * 4.0 * magsq_a / magsq_h);

    VMOVE(out->hyp_Hunit, out->hyp_Hf);
    VUNITIZE(out->hyp_Hunit);
    VMOVE(out->hyp_Aunit, hip->A);
    VUNITIZE(out->hyp_Aunit);
    // H x A completes a right-handed frame of A, B and H. The half length of H has no effect, as
    // the result is made a unit vector.
    VCROSS(out->hyp_Bunit, out->hyp_Hf, out->hyp_Au);
    VUNITIZE(out->hyp_Bunit);

    out->hyp_h = sqrt(magsq_h) * 0.5;
    out->hyp_rx = 1.0 / (out->hyp_r1 * out->hyp_r1);
    out->hyp_ry = 1.0 / (out->hyp_r2 * out->hyp_r2);
    out->hyp_rz = out->hyp_c * out->hyp_c * out->hyp_rx;
    // The value of the squared scaled radius at the caps, equal to 1 / bnr^2: the same numbers
    // give 1 + 0.75 * 4 = 4.
    out->hyp_bounds = 1.0 + out->hyp_rz * out->hyp_h * out->hyp_h;
}

}  // namespace hyp

extern "C" {

int rt_hyp_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // A body of the wrong size is refused before ip is written, so a failed import leaves it as it
    // was.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_hyp_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_HYP;
    ip->idb_functab = &OBJ[ID_HYP];
    auto *hip =
        static_cast<rt_hyp_internal *>(zu_calloc(1, sizeof(rt_hyp_internal), "rt_hyp_internal"));
    hip->magic = RT_HYP_INTERNAL_MAGIC;
    // The record must be attached, with its magic set, before rt_hyp_mat runs below, because that
    // function checks it through ip as both input and output.
    ip->idb_ptr = hip;

    double vals[12];
    zu_cv_ntohd(vals, ep->ext_buf, 12);
    VMOVE(hip->V, &vals[0]);
    VMOVE(hip->H, &vals[3]);
    VMOVE(hip->A, &vals[6]);
    hip->b = vals[9];
    hip->bnr = vals[10];
    // Only 11 of the 12 doubles are used. The matrix is applied in place, and a null one counts as
    // identity.
    rt_hyp_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

// The type is tested before ep is filled. On success ep holds a newly allocated body, and any
// buffer it pointed to earlier is overwritten, not released. Lengths are scaled by local2mm, the
// neck ratio is not.
int rt_hyp_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    if (ip->idb_type != ID_HYP) return -1;
    const rt_hyp_internal *hip = record_of(ip);

    double vals[12];
    VSCALE(&vals[0], hip->V, local2mm);
    VSCALE(&vals[3], hip->H, local2mm);
    VSCALE(&vals[6], hip->A, local2mm);
    vals[9] = hip->b * local2mm;
    vals[10] = hip->bnr;
    // The unused slot is given a fixed value so that no uninitialised bytes reach the body.
    vals[11] = 0.0;
    ep->ext_nbytes = kV5Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV5Bytes, "hyp external"));
    zu_cv_htond(ep->ext_buf, vals, 12);
    return 0;
}

int rt_hyp_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    auto *ohp = static_cast<rt_hyp_internal *>(op->idb_ptr);
    RT_HYP_CK_MAGIC(ohp);
    const rt_hyp_internal *ihp = record_of(ip);

    // Read everything before writing: the output may be the input.
    point_t v;
    vect_t h, a;
    VMOVE(v, ihp->V);
    VMOVE(h, ihp->H);
    VMOVE(a, ihp->A);
    const double b = ihp->b;
    const double bnr = ihp->bnr;
    MAT4X3PNT(ohp->V, mat, v);
    MAT4X3VEC(ohp->H, mat, h);
    MAT4X3VEC(ohp->A, mat, a);
    // A length has no direction to transform, so b takes its scale from mat[15] alone: 0.5 there
    // turns b = 3 into 6. A value near zero gives infinity instead of a division by it. The neck
    // ratio does not change with scale.
    ohp->b = fabs(mat[15]) < SMALL_FASTF ? INFINITY : b / mat[15];
    ohp->bnr = bnr;
    return 0;
}

void rt_hyp_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hip);
    // Clearing the magic first makes a stale pointer fail the check for as long as the memory is
    // not reused. Only the record is released, not the rt_db_internal around it.
    hip->magic = 0;
    zu_free(hip, "hyp ifree");
    ip->idb_ptr = nullptr;
}

// Without verbose only the title line is written. Values are converted to local units first and
// snapped afterwards, so the rounding applies to the number that is shown.
int rt_hyp_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_hyp_internal *hip = record_of(ip);
    using hyp::snap;

    char buf[256];
    zu_vls_strcat(str, "truncated general hyp (HYP)\n");
    if (!verbose) return 0;
    snprintf(buf, sizeof(buf), "\tV (%g, %g, %g)\n", snap(hip->V[X] * mm2local),
             snap(hip->V[Y] * mm2local), snap(hip->V[Z] * mm2local));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tH (%g, %g, %g) mag=%g\n", snap(hip->H[X] * mm2local),
             snap(hip->H[Y] * mm2local), snap(hip->H[Z] * mm2local),
             snap(MAGNITUDE(hip->H) * mm2local));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tA (%g, %g, %g)\n", snap(hip->A[X] * mm2local),
             snap(hip->A[Y] * mm2local), snap(hip->A[Z] * mm2local));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tMag B=%g\n", snap(hip->b * mm2local));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tNeck to Base Ratio=%g\n", snap(hip->bnr));
    zu_vls_strcat(str, buf);
    return 0;
}

// Reports no parameters: ps is left untouched and the result is 0.
int rt_hyp_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

// The sections between the caps are no wider than the caps while bnr is at most 1, so bounding the
// caps bounds the solid. With V at the origin, A = (2, 0, 0), H = (0, 0, 4) and b = 1 the box runs
// from (-2, -1, 0) to (2, 1, 4). For tilted axes it can be larger than the solid, as the corners
// lie outside the ellipses.
int rt_hyp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_hyp_internal *hip = record_of(ip);
    vect_t hu, au, bm;
    VMOVE(hu, hip->H);
    VUNITIZE(hu);
    VMOVE(au, hip->A);
    VUNITIZE(au);
    VCROSS(bm, au, hu);
    VSCALE(bm, bm, hip->b);

    // The corners of the parallelograms around the two caps.
    VSETALL(*min, INFINITY);
    // Starting from inverted infinities lets the first corner set both bounds.
    VSETALL(*max, -INFINITY);
    for (int end = 0; end < 2; end++) {
        point_t base;
        VMOVE(base, hip->V);
        if (end) VADD2(base, base, hip->H);
        for (int sa = -1; sa <= 1; sa += 2) {
            for (int sb = -1; sb <= 1; sb += 2) {
                point_t p;
                VJOIN2(p, base, (double)sa, hip->A, (double)sb, bm);
                VMINMAX(*min, *max, p);
            }
        }
    }
    return 0;
}

// For |A| = b = 2, |H| = 4 and bnr = 0.5 the result is 2 pi * 2 * (1 + 3 / 3) = 8 pi, half the
// cylinder around it. With bnr = 1, c is 0 and the cylinder's volume comes out.
void rt_hyp_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const rt_hyp_internal *hip = record_of(ip);
    auto *hs = static_cast<hyp_specific *>(zu_malloc(sizeof(hyp_specific), "hyp volume"));
    hyp::prepare(hs, hip);
    // The section at height z has area pi r1 r2 (1 + (c^2/r1^2) z^2); its integral over
    // -h..h is 2 pi r1 r2 h (1 + c^2 h^2 / (3 r1^2)).
    *vol = 2.0 * M_PI * hs->hyp_r1 * hs->hyp_r2 * hs->hyp_h *
           (1.0 + hs->hyp_c * hs->hyp_c * hs->hyp_h * hs->hyp_h / (3.0 * hs->hyp_r1 * hs->hyp_r1));
    zu_free(hs, "hyp volume");
}

void rt_hyp_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    (void)record_of(ip);
    // No closed form for elliptical sections: one batch of random lines.
    const rt_crofton_params params = {50000, 0.0, 0.0};
    // The area is a sampled estimate, not an exact value.
    rt_crofton_sample(area, nullptr, ip, &params);
}

void rt_hyp_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_hyp_internal *hip = record_of(ip);
    // The solid is symmetric about its middle section and about the axis, so the centroid is the
    // midpoint of H.
    VJOIN1(*cent, hip->V, 0.5, hip->H);
}

int rt_hyp_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    // All four labels or none: with room for fewer, nothing is written and 0 is returned.
    if (!labels || !ip || n < 4) return 0;
    const rt_hyp_internal *hip = record_of(ip);
    point_t p;
    set_label(&labels[0], "V", mat, hip->V);
    VADD2(p, hip->V, hip->H);
    set_label(&labels[1], "H", mat, p);
    VADD2(p, hip->V, hip->A);
    set_label(&labels[2], "A", mat, p);
    vect_t u;
    VCROSS(u, hip->A, hip->H);
    VUNITIZE(u);
    // b is stored as a length only, so its direction is rebuilt from A x H. The A and B labels
    // both sit on the rim of the cap at V.
    VJOIN1(p, hip->V, hip->b, u);
    set_label(&labels[3], "B", mat, p);
    return 4;
}

const char *rt_hyp_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_hyp_internal *hip = record_of(ip);
    const char *key = keystr ? keystr : "V";
    // "V" is the only keypoint, and also the default for a null name. Other names return null and
    // leave pt unwritten. The returned string is the caller's own or a literal, so it is not to be
    // freed.
    if (strcmp(key, "V") != 0) return nullptr;
    map_point(*pt, mat, hip->V);
    return key;
}

int rt_hyp_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    // A factor of practically zero counts as success but makes no copy, so *oip keeps its old
    // value and the caller must not expect a new object.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_hyp_internal *hip = record_of(ip);

    auto *nhp =
        static_cast<rt_hyp_internal *>(zu_malloc(sizeof(rt_hyp_internal), "rt_hyp_internal"));
    *nhp = *hip;
    // Both caps move outward by the factor.
    vect_t hu;
    VMOVE(hu, hip->H);
    VUNITIZE(hu);
    VJOIN1(nhp->V, hip->V, -factor, hu);
    // H grows by twice the factor because V has already moved back by one. With |H| = 4 and factor
    // 0.5, V moves back 0.5 and H becomes 5, which puts the far cap 0.5 beyond its old place.
    VJOIN1(nhp->H, hip->H, 2.0 * factor, hu);
    if (!planar_only) {
        vect_t au;
        VMOVE(au, hip->A);
        VUNITIZE(au);
        VJOIN1(nhp->A, hip->A, factor, au);
        // bnr is kept, so the neck widens in proportion to the caps.
        nhp->b = hip->b + factor;
    }

    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    nip->idb_type = ID_HYP;
    nip->idb_functab = &OBJ[ID_HYP];
    // The new object owns the copied record, and both allocations pass to the caller through oip.
    nip->idb_ptr = nhp;
    *oip = nip;
    return 0;
}

}  // extern "C"
