// ARS drawing aids: the wireframe, the bounding box and the key point label.

#include <math.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ars.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include "ars_private.h"

// Turns an ARS record into wireframe segments, a bounding box and a label, reading its points
// through ars::point and leaving the record unchanged. The three entry points are independent of
// each other and keep no state of their own. The curve outlines and the box run to index
// pts_per_curve inclusive, so they rely on the closing points being filled in, and both pass over
// null curve pointers.
extern "C" int rt_ars_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *info) {
    (void)ttol;
    (void)tol;
    (void)info;
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    size_t ppc = arip->pts_per_curve;

    // Each curve, closed through its closing point
    for (size_t i = 0; i < arip->ncurves; i++) {
        if (!arip->curves[i]) continue;
        zv_vlist_append(&rt_vlfree, vhead, ars::point(arip, i, 0), ZV_VLIST_LINE_MOVE);
        // With 3 points per curve this draws to points 1, 2 and 3, the last being the closing
        // point.
        for (size_t j = 1; j <= ppc; j++)
            zv_vlist_append(&rt_vlfree, vhead, ars::point(arip, i, j), ZV_VLIST_LINE_DRAW);
    }

    // The lines through the corresponding points of successive curves
    for (size_t j = 0; j < ppc; j++) {
        for (size_t i = 0; i < arip->ncurves; i++) {
            if (!arip->curves[i]) continue;
            zv_vlist_append(&rt_vlfree, vhead, ars::point(arip, i, j),
                            i == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
        }
    }
    return 0;
}

extern "C" int rt_ars_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    // The box starts inside out so that the first point sets both corners; without any points it
    // stays that way, and 0 is still returned.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (size_t i = 0; i < arip->ncurves; i++) {
        if (!arip->curves[i]) continue;
        for (size_t j = 0; j <= arip->pts_per_curve; j++)
            VMINMAX(*min, *max, ars::point(arip, i, j));
    }
    return 0;
}

// Writes at most one label, however large pl_max is, and returns the number written. A null xform
// leaves the point where it is.
extern "C" int rt_ars_labels(struct rt_point_labels *pl, int pl_max, const mat_t xform,
                             const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pl || pl_max < 1 || !ip) return 0;
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    // An ARS without points has no first point to label.
    if (arip->ncurves == 0 || !arip->curves[0]) return 0;
    const fastf_t *v = ars::point(arip, 0, 0);
    MAT4X3PNT(pl[0].pt, xform ? xform : zn_mat_identity, v);
    strncpy(pl[0].str, "V", sizeof(pl[0].str));
    return 1;
}
