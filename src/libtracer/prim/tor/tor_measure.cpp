// Torus measures, editing aids, the perturbed copy and the mirror image.

#include <math.h>
#include <string.h>
#include <tracer/crofton.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/tor.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "../mirror_private.h"
#include "tor_private.h"
#include "toroidal_private.h"

using toroidal::set_label;

extern "C" {

// A tube wider than the sweep radius runs through itself near the axis, and the closed form would
// count the buried inner sheet as area, so that case goes to toroidal::sampled. Equal radii still
// use the formula; r_a = 2 and r_h = 1 give 78.96.
void rt_tor_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const rt_tor_internal *tip = tor::record_of(ip);
    if (!area) return;
    if (tip->r_h > tip->r_a) {
        toroidal::sampled(area, nullptr, ip, ID_TOR);
        return;
    }
    *area = 39.47841760435743 * tip->r_a * tip->r_h;  // 4 pi^2 r_a r_h
}

// The formula is the tube disc, pi r_h^2, times the path of its centre, 2 pi r_a: r_a = 2 and r_h
// = 1 give 39.48. It holds while r_h <= r_a; past that the disc sweeps some space twice.
void rt_tor_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const rt_tor_internal *tip = tor::record_of(ip);
    if (!vol) return;
    if (tip->r_h > tip->r_a) {
        toroidal::sampled(nullptr, vol, ip, ID_TOR);
        return;
    }
    *vol = 19.739208802178716 * tip->r_a * tip->r_h * tip->r_h;  // 2 pi^2 r_a r_h^2
}

void rt_tor_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const rt_tor_internal *tip = tor::record_of(ip);
    if (cent) VMOVE(*cent, tip->v);
}

int rt_tor_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || n < 4 || !ip) return 0;
    const rt_tor_internal *tip = tor::record_of(ip);
    vect_t o;
    zn_vec_ortho(o, tip->h);
    point_t p;
    set_label(&labels[0], "V", mat, tip->v);
    VJOIN1(p, tip->v, tip->r_a - tip->r_h, o);
    set_label(&labels[1], "I", mat, p);
    VJOIN1(p, tip->v, tip->r_a + tip->r_h, o);
    set_label(&labels[2], "O", mat, p);
    VJOIN2(p, tip->v, tip->r_a, o, 1.0, tip->h);
    set_label(&labels[3], "H", mat, p);
    return 4;
}

const char *rt_tor_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_tor_internal *tip = tor::record_of(ip);
    const char *key = keystr ? keystr : "V";
    if (strcmp(key, "V") != 0) return nullptr;
    toroidal::map_point(*pt, mat, tip->v);
    return key;
}

int rt_tor_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    (void)planar_only;
    // A factor near zero returns 0 without writing *oip, so a caller can't take 0 as proof that a
    // copy exists.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_tor_internal *tip = tor::record_of(ip);

    auto *ntp =
        static_cast<rt_tor_internal *>(zu_calloc(1, sizeof(rt_tor_internal), "rt_tor_internal"));
    ntp->magic = RT_TOR_INTERNAL_MAGIC;
    VMOVE(ntp->v, tip->v);
    VMOVE(ntp->h, tip->h);
    VUNITIZE(ntp->h);
    // Both radii move by the same length, so the inner radius r_a - r_h is kept: 5 and 2 with
    // factor 0.5 become 5.5 and 2.5, the inner radius stays 3 and the outer grows from 7 to 8.
    ntp->r_a = tip->r_a + factor;
    ntp->r_h = tip->r_h + factor;
    // derive_axes reads h and r_a, so both need their final values first.
    tor::derive_axes(ntp);

    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    nip->idb_type = ID_TOR;
    nip->idb_functab = &OBJ[ID_TOR];
    nip->idb_ptr = ntp;
    *oip = nip;
    return 0;
}

// The centre is reflected as a point and the normal as a direction; the in-plane axes are then
// derived again from the new normal, so they stay perpendicular to it.
int rt_tor_mirror(struct rt_db_internal *ip, const plane_t plane) {
    rt_tor_internal *tip = tor::record_of(ip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, tip->v);
    mirror::vector(m, tip->h);
    // The radii need no change, since a reflection keeps lengths.
    tor::derive_axes(tip);
    return 0;
}

}  // extern "C"
