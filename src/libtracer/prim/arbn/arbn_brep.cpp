// The B-rep of an ARBN: its tessellation's planar faces.

#include <tracer/internal.h>
#include <zg/tol.h>

#include "../brep_from_tess_private.h"

extern "C" void rt_arbn_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    const struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    rt_brep_from_tess(b, ip, &ttol, tol);
}
