// Toroidal and blobby solids: torus, elliptical torus, heart and metaball.

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/tor.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include "prim/record.h"

extern "C" {

// The first radius goes to r_a and the second to r_h. They are neither compared nor exchanged, and
// the normal keeps the length it was given.
int mk_tor(struct rt_wdb *wdbp, const char *name, const point_t center, const vect_t inorm,
           double r1, double r2) {
    auto *tor = new_record<rt_tor_internal>(RT_TOR_INTERNAL_MAGIC, "rt_tor_internal");
    VMOVE(tor->v, center);
    VMOVE(tor->h, inorm);
    tor->r_a = r1;
    tor->r_h = r2;
    return wdb_export(wdbp, name, tor, ID_TOR, mk_conv2mm);
}

// smajor is a vector, so it fixes both the direction and the length of that semi-axis, while
// sminor is a length alone.
int mk_eto(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t norm,
           const vect_t smajor, fastf_t rrot, fastf_t sminor) {
    auto *eto = new_record<rt_eto_internal>(RT_ETO_INTERNAL_MAGIC, "rt_eto_internal");
    VMOVE(eto->V, vert);
    VMOVE(eto->N, norm);
    VMOVE(eto->C, smajor);
    eto->r = rrot;
    eto->r_d = sminor;
    return wdb_export(wdbp, name, eto, ID_ETO, mk_conv2mm);
}

// The three axis vectors are stored as given, and their directions and lengths are not tested.
int mk_hrt(struct rt_wdb *wdbp, const char *name, const point_t center, const vect_t x,
           const vect_t y, const vect_t z, fastf_t dist) {
    auto *hrt = new_record<rt_hrt_internal>(RT_HRT_INTERNAL_MAGIC, "rt_hrt_internal");
    VMOVE(hrt->V, center);
    VMOVE(hrt->X, x);
    VMOVE(hrt->Y, y);
    VMOVE(hrt->Z, z);
    hrt->d = dist;
    return wdb_export(wdbp, name, hrt, ID_HRT, mk_conv2mm);
}

// Each entry of verts must point to at least five numbers: three coordinates, then the two values
// handed to rt_metaball_add_point. With nctlpt = 0 verts is not read and a metaball without points
// is exported.
int mk_metaball(struct rt_wdb *wdbp, const char *name, size_t nctlpt, int method,
                fastf_t threshold, const fastf_t *const *verts) {
    auto *mb = new_record<rt_metaball_internal>(RT_METABALL_INTERNAL_MAGIC,
                                                "rt_metaball_internal");
    // A negative method asks for the default, METABALL_BLOB. Zero and above are stored without a
    // range check.
    mb->method = method < 0 ? METABALL_BLOB : method;
    // A threshold of 0.25 is kept, while 0, -2 and NaN all become 1.0, because none of them is
    // greater than zero.
    mb->threshold = threshold > 0.0 ? threshold : 1.0;
    // The list head must be set up before the first point is added, as a zero-filled head is not a
    // valid empty list.
    ZU_LIST_INIT(&mb->points);
    for (size_t i = 0; i < nctlpt; i++) {
        const fastf_t *p = verts[i];
        const point_t loc = {p[0], p[1], p[2]};
        // A point that cannot be added ends the program through zu_bomb, so the caller does not
        // see an error code for it.
        if (rt_metaball_add_point(mb, &loc, p[3], p[4]) != 0) {
            zu_log("something is fishy here in mk_metaball");
            zu_bomb("AIIEEEEEEE");
        }
    }
    return wdb_export(wdbp, name, mb, ID_METABALL, mk_conv2mm);
}

}  // extern "C"
