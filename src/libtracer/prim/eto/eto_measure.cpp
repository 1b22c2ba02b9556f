// Elliptical torus measures, editing aids, the perturbed copy and the mirror image.

#include <math.h>
#include <string.h>
#include <tracer/crofton.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/eto.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "../mirror_private.h"
#include "../tor/toroidal_private.h"
#include "eto_private.h"

namespace {

// True when the section reaches the axis, where the closed forms no longer hold.
bool reaches_axis(const rt_eto_internal *tip) {
    const double rc = MAGNITUDE(tip->C);
    // A C of no usable length returns false here, before it can become the divisor below.
    if (!(rc >= SMALL_FASTF)) return false;
    vect_t n;
    VMOVE(n, tip->N);
    VUNITIZE(n);
    const double ch = VDOT(tip->C, n);
    // w and cv are the radial reaches of the semi-minor axis and of C, and the section's
    // half-width is the root of their summed squares. With C = (3, 0, 4), N along z and r_d = 2, w
    // = 1.6 and cv = 3 give 3.4, so r = 3 reaches the axis and r = 4 does not.
    const double w = fabs(ch / rc) * tip->r_d;
    const double diff = rc * rc - ch * ch;
    const double cv = diff > 0.0 ? sqrt(diff) : 0.0;
    return tip->r < sqrt(w * w + cv * cv);
}

}  // namespace

using toroidal::set_label;

extern "C" {

void rt_eto_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const rt_eto_internal *tip = eto::record_of(ip);
    if (!vol) return;
    // Area times the path of the centre gives the volume while the section stays on one side of
    // the axis; past that the value is sampled.
    if (reaches_axis(tip)) {
        toroidal::sampled(nullptr, vol, ip, ID_ETO);
        return;
    }
    // The section's area pi rc rd times the path 2 pi r.
    *vol = 19.739208802178716 * tip->r * MAGNITUDE(tip->C) * tip->r_d;
}

void rt_eto_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const rt_eto_internal *tip = eto::record_of(ip);
    if (!area) return;
    if (reaches_axis(tip)) {
        toroidal::sampled(area, nullptr, ip, ID_ETO);
        return;
    }
    // The path 2 pi r times the section's perimeter (Ramanujan's second approximation).
    const double rc = MAGNITUDE(tip->C), rd = tip->r_d;
    // lambda is 0 for a circular section, which leaves exactly 2 pi rc. For rc = 2 and rd = 1 it
    // is 1/3, and the perimeter comes to about 9.688.
    const double lambda = (rc - rd) / (rc + rd);
    const double l2 = 3.0 * lambda * lambda;
    const double perimeter = M_PI * (rc + rd) * (1.0 + l2 / (10.0 + sqrt(4.0 - l2)));
    *area = 2.0 * M_PI * tip->r * perimeter;
}

void rt_eto_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const rt_eto_internal *tip = eto::record_of(ip);
    if (cent) VMOVE(*cent, tip->V);
}

int rt_eto_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || n < 4 || !ip) return 0;
    const rt_eto_internal *tip = eto::record_of(ip);
    vect_t nu, o;
    VMOVE(nu, tip->N);
    VUNITIZE(nu);
    zn_vec_ortho(o, nu);
    VUNITIZE(o);
    const double rc = MAGNITUDE(tip->C);
    const double ch = VDOT(tip->C, nu);
    // Rounding can push ch / rc just past 1, where acos gives no number, hence the clamp.
    const double phi = acos(fmax(-1.0, fmin(1.0, ch / rc)));
    point_t p;
    set_label(&labels[0], "V", mat, tip->V);
    VJOIN2(p, tip->V, tip->r + sqrt(fmax(rc * rc - ch * ch, 0.0)), o, ch, nu);
    set_label(&labels[1], "C", mat, p);
    // D sits at the tip of the semi-minor axis, at right angles to C in the same half-plane. With
    // r = 10, r_d = 2 and C = (3, 0, 4), C is labelled 13 out and 4 up, D 11.6 out and 1.2 down.
    VJOIN2(p, tip->V, tip->r + tip->r_d * cos(phi), o, -tip->r_d * sin(phi), nu);
    set_label(&labels[2], "D", mat, p);
    VJOIN1(p, tip->V, tip->r, o);
    set_label(&labels[3], "r", mat, p);
    return 4;
}

const char *rt_eto_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_eto_internal *tip = eto::record_of(ip);
    const char *key = keystr ? keystr : "V";
    if (strcmp(key, "V") != 0) return nullptr;
    toroidal::map_point(*pt, mat, tip->V);
    return key;
}

int rt_eto_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    (void)planar_only;
    // A negligible factor reports success without writing *oip, so a return of 0 alone does not
    // mean that a copy exists.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_eto_internal *tip = eto::record_of(ip);
    auto *ntp =
        static_cast<rt_eto_internal *>(zu_calloc(1, sizeof(rt_eto_internal), "rt_eto_internal"));
    ntp->magic = RT_ETO_INTERNAL_MAGIC;
    VMOVE(ntp->V, tip->V);
    VMOVE(ntp->N, tip->N);
    vect_t cu;
    VMOVE(cu, tip->C);
    VUNITIZE(cu);
    // C grows by factor along its own direction, so the tilt is kept: a length of 5 with factor
    // 0.5 becomes 5.5.
    VJOIN1(ntp->C, tip->C, factor, cu);
    ntp->r = tip->r + factor;
    ntp->r_d = tip->r_d + factor;

    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    nip->idb_type = ID_ETO;
    nip->idb_functab = &OBJ[ID_ETO];
    nip->idb_ptr = ntp;
    *oip = nip;
    return 0;
}

int rt_eto_mirror(struct rt_db_internal *ip, const plane_t plane) {
    rt_eto_internal *tip = eto::record_of(ip);
    mat_t m;
    mirror::matrix(m, plane);
    // V is mapped as a point, N and C as directions; r and r_d are lengths, which a reflection
    // keeps.
    mirror::point(m, tip->V);
    mirror::vector(m, tip->N);
    mirror::vector(m, tip->C);
    return 0;
}

}  // extern "C"
