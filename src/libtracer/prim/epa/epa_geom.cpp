// Elliptical paraboloid measures and editing aids: volume, area, centroid, labels, key point
// and the enlarged copy.

#include <math.h>
#include <string.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/epa.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "epa_private.h"

namespace {

// Computes measures of the paraboloid from V, H, A and the two radii, and places labels and a key
// point on it. The extern "C" entry points test their pointers, get the record through one checked
// accessor and leave it unchanged. The helpers in namespace epa take plain vectors instead of a
// record, so they do not depend on its type. Enlarging builds a new record and wraps it in a new
// internal, which passes to the caller.
const rt_epa_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(xip);
    return xip;
}

}  // namespace

namespace epa {

void set_label(rt_point_labels *label, const char *text, const mat_t mat, const point_t p) {
    // Clearing first and copying at most size - 1 characters keeps the string terminated; longer
    // text is cut.
    memset(label->str, 0, sizeof(label->str));
    strncpy(label->str, text, sizeof(label->str) - 1);
    MAT4X3PNT(label->pt, mat ? mat : zn_mat_identity, p);
}

void set_shape_labels(rt_point_labels *labels, const mat_t mat, const point_t V, const vect_t H,
                      const vect_t A, double r_1, double r_2) {
    point_t p;
    set_label(&labels[0], "V", mat, V);
    VADD2(p, V, H);
    set_label(&labels[1], "H", mat, p);
    // A is used as it is, so it must be a unit vector for the label to sit on the rim; b is
    // normalised below.
    VJOIN1(p, V, r_1, A);
    set_label(&labels[2], "A", mat, p);
    vect_t b;
    VCROSS(b, A, H);
    VUNITIZE(b);
    VJOIN1(p, V, r_2, b);
    set_label(&labels[3], "B", mat, p);
}

// A null key means "V". Any other key gives null and leaves pt untouched. The result may be the
// caller's own string, so it lives no longer than that.
const char *vertex_keypoint(point_t *pt, const char *keystr, const mat_t mat, const point_t V) {
    const char *key = keystr ? keystr : "V";
    if (zu_strcmp(key, "V") != 0) return nullptr;
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, V);
    return key;
}

// Takes over rec, whose type must match id, since id also picks the function table.
rt_db_internal *new_internal(int id, void *rec) {
    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    nip->idb_type = id;
    nip->idb_functab = &OBJ[id];
    nip->idb_ptr = rec;
    return nip;
}

}  // namespace epa

extern "C" {

// Half the enclosing elliptical cylinder: radii 3 and 2 with height 4 give 12 pi, about 37.7.
void rt_epa_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const rt_epa_internal *xip = record_of(ip);
    *vol = M_PI_2 * xip->r_1 * xip->r_2 * MAGNITUDE(xip->H);
}

void rt_epa_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const rt_epa_internal *xip = record_of(ip);
    // The lateral area of a paraboloid of revolution of radius r, with r_1 r_2 for r^2.
    const double rr = xip->r_1 * xip->r_2;
    const double h = MAGNITUDE(xip->H);
    // This form never divides by h: at h = 0, g is 1 and the lateral part becomes pi rr, a flat
    // disc. For rr = 64 and h = 3, g is 1.25 and the total is about 428.2 with the plate.
    const double g = sqrt(4.0 * h * h / rr + 1.0);
    *area = (2.0 * M_PI / 3.0) * rr * (g + 1.0 / (g + 1.0)) + M_PI * rr;
}

void rt_epa_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_epa_internal *xip = record_of(ip);
    // Slice area grows linearly from the apex to the plate, which puts the centroid a third of the
    // way up H.
    VJOIN1(*cent, xip->V, 1.0 / 3.0, xip->H);
}

int rt_epa_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || !ip || n < 4) return 0;
    const rt_epa_internal *xip = record_of(ip);
    epa::set_shape_labels(labels, mat, xip->V, xip->H, xip->A, xip->r_1, xip->r_2);
    return 4;
}

const char *rt_epa_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_epa_internal *xip = record_of(ip);
    return epa::vertex_keypoint(pt, keystr, mat, xip->V);
}

int rt_epa_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    // Success without a result: *oip is not written, so callers cannot take 0 to mean that a copy
    // exists.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_epa_internal *xip = record_of(ip);

    auto *nxp =
        static_cast<rt_epa_internal *>(zu_malloc(sizeof(rt_epa_internal), "rt_epa_internal"));
    *nxp = *xip;
    // The plate moves back and the apex forward by the factor.
    vect_t hu;
    VMOVE(hu, xip->H);
    VUNITIZE(hu);
    VJOIN1(nxp->V, xip->V, -factor, hu);
    // H grows by twice the factor because its base moved back by one. With |H| = 10 and factor 1,
    // the plate goes to -1, |H| becomes 12 and the apex lands at 11.
    VJOIN1(nxp->H, xip->H, 2.0 * factor, hu);
    if (!planar_only) {
        nxp->r_1 += factor;
        nxp->r_2 += factor;
    }
    *oip = epa::new_internal(ID_EPA, nxp);
    return 0;
}

}  // extern "C"
