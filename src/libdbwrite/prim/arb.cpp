// Boxes, wedges and ARBs: eight stored vertices built from corners, points or a wedge's edges.

#include <string.h>

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/arb8.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>

#include "prim/record.h"

namespace {

// Writes an ARB8 whose vertex k is point idx[k] of pts (three numbers a point).
int write_arb(struct rt_wdb *wdbp, const char *name, const fastf_t *pts, const int idx[8]) {
    auto *arb = new_record<rt_arb_internal>(RT_ARB_INTERNAL_MAGIC, "rt_arb_internal");
    for (int k = 0; k < 8; k++) VMOVE(arb->pt[k], &pts[3 * idx[k]]);
    return wdb_export(wdbp, name, arb, ID_ARB8, mk_conv2mm);
}

}  // namespace

extern "C" {

int mk_rpp(struct rt_wdb *wdbp, const char *name, const point_t min, const point_t max) {
    const fastf_t pts[24] = {
        max[0], min[1], min[2], max[0], max[1], min[2], max[0], max[1], max[2],
        max[0], min[1], max[2], min[0], min[1], min[2], min[0], max[1], min[2],
        min[0], max[1], max[2], min[0], min[1], max[2],
    };
    return mk_arb8(wdbp, name, pts);
}

int mk_wedge(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t xdirv,
             const vect_t zdirv, fastf_t xlen, fastf_t ylen, fastf_t zlen, fastf_t x_top_len) {
    vect_t x, z, y_edge;
    VMOVE(x, xdirv);
    VUNITIZE(x);
    VMOVE(z, zdirv);
    VUNITIZE(z);
    // The third edge runs along x cross z: -Y for x along +X and z along +Z.
    VCROSS(y_edge, x, z);
    VSCALE(y_edge, y_edge, ylen);

    fastf_t pts[24];
    fastf_t *p = pts;
    VMOVE(p, vert);
    VJOIN1(p + 3, vert, xlen, x);
    VADD2(p + 6, p + 3, y_edge);
    VADD2(p + 9, vert, y_edge);
    VJOIN1(p + 12, vert, zlen, z);
    VJOIN1(p + 15, p + 12, x_top_len, x);
    VADD2(p + 18, p + 15, y_edge);
    VADD2(p + 21, p + 12, y_edge);
    return mk_arb8(wdbp, name, pts);
}

int mk_arb4(struct rt_wdb *wdbp, const char *name, const fastf_t *pts) {
    static const int idx[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    return write_arb(wdbp, name, pts, idx);
}

int mk_arb5(struct rt_wdb *wdbp, const char *name, const fastf_t *pts) {
    static const int idx[8] = {0, 1, 2, 3, 4, 4, 4, 4};
    return write_arb(wdbp, name, pts, idx);
}

int mk_arb6(struct rt_wdb *wdbp, const char *name, const fastf_t *pts) {
    static const int idx[8] = {0, 1, 2, 3, 4, 4, 5, 5};
    return write_arb(wdbp, name, pts, idx);
}

int mk_arb7(struct rt_wdb *wdbp, const char *name, const fastf_t *pts) {
    static const int idx[8] = {0, 1, 2, 3, 4, 5, 6, 4};
    return write_arb(wdbp, name, pts, idx);
}

int mk_arb8(struct rt_wdb *wdbp, const char *name, const fastf_t *pts) {
    static const int idx[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    return write_arb(wdbp, name, pts, idx);
}

}  // extern "C"
