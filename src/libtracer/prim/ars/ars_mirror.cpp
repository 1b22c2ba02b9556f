// Reflecting an ARS across a plane.

#include <string.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/ars.h>
#include <zu/malloc.h>

#include "../mirror_private.h"

extern "C" int rt_ars_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    mat_t m;
    mirror::matrix(m, plane);

    const size_t npts = arip->pts_per_curve;
    if (arip->ncurves == 0 || npts == 0 || !arip->curves) return 0;
    auto *tmp =
        static_cast<fastf_t *>(zu_malloc(3 * npts * sizeof(fastf_t), "rt_mirror: tmp_curve"));
    for (size_t i = 0; i < arip->ncurves; i++) {
        fastf_t *curve = arip->curves[i];
        if (!curve) continue;
        for (size_t j = 0; j < npts; j++) mirror::point(m, &curve[3 * j]);
        // The reflection turns the curve's sense round: reverse its points to keep it, and
        // close it again on its new first point.
        for (size_t j = 0; j < npts; j++) VMOVE(&tmp[3 * j], &curve[3 * (npts - 1 - j)]);
        memcpy(curve, tmp, 3 * npts * sizeof(fastf_t));
        VMOVE(&curve[3 * npts], &curve[0]);
    }
    zu_free(tmp, "rt_mirror: tmp_curve");
    return 0;
}
