// sphgroup: gathers into a group the regions whose bounding boxes are centred inside a sphere.

#include <cmath>
#include <limits>

#include <geocmd/ged.h>
#include <geocmd/obj_util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

int ged_sphgroup_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "gname target_sphere.s");
        return GED_ERROR;
    }
    struct directory *sph = db_lookup(gedp->dbip, argv[2], 1);
    if (!sph) {
        zu_vls_printf(gedp->ged_result, "Specified bounding sphere %s not found\n", argv[2]);
        return GED_ERROR;
    }
    struct rt_db_internal internal;
    if (rt_db_get_internal(&internal, sph, gedp->dbip, nullptr) < 0) return GED_ERROR;
    if (internal.idb_minor_type != ID_ELL && internal.idb_minor_type != ID_SPH) {
        zu_vls_printf(gedp->ged_result, "Specified bounding object %s not a sphere\n", argv[2]);
        rt_db_free_internal(&internal);
        return GED_ERROR;
    }
    // The sphere record of this id shares the ellipsoid's layout: V then A.
    const auto *ell = static_cast<const rt_ell_internal *>(internal.idb_ptr);
    const double center[3] = {ell->V[0], ell->V[1], ell->V[2]};
    const double radius = std::sqrt(ell->A[0] * ell->A[0] + ell->A[1] * ell->A[1] + ell->A[2] * ell->A[2]);
    rt_db_free_internal(&internal);

    for (int bucket = RT_DBNHASH - 1; bucket >= 0; --bucket) {
        for (struct directory *dp = db_dirptr(gedp->dbip, bucket); dp; dp = dp->d_next) {
            if (!(dp->d_nref > 0 || (dp->d_flags & RT_DIR_HIDDEN) || dp->d_addr == RT_DIR_PHONY_ADDR))
                continue;
            if (dp == sph || !(dp->d_flags & RT_DIR_REGION)) continue;
            const char *objs[] = {dp->d_namep};
            point_t rmin, rmax;
            if (rt_obj_bounds(gedp->ged_result, gedp->dbip, 1, objs, 0, rmin, rmax)) continue;
            double mid[3], dist2 = 0;
            for (int k = 0; k < 3; ++k) {
                const double lo = std::fmin(rmin[k], rmax[k]), hi = std::fmax(rmin[k], rmax[k]);
                mid[k] = (lo + hi) / 2;
                dist2 += (mid[k] - center[k]) * (mid[k] - center[k]);
            }
            if (std::sqrt(dist2) > radius) continue;
            const char *member[] = {dp->d_namep};
            if (_ged_combadd2(gedp, argv[1], 1, member, 0, 'u', 0, 0, nullptr, 0) != GED_OK)
                return GED_ERROR;
            db_update_nref(gedp->dbip);
            if (!db_lookup(gedp->dbip, argv[1], 0)) return GED_ERROR;
        }
    }
    return GED_OK;
}
