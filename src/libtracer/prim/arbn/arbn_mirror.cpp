// Reflecting an ARBN across a plane.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/arbn.h>

#include "../mirror_private.h"
#include "arbn_private.h"

// Reflects the record in place: each equation is first scaled to a unit normal, since
// transform_plane takes d * N for a point of the plane, then moved by the matrix built from plane.
extern "C" int rt_arbn_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    mat_t m;
    mirror::matrix(m, plane);
    for (size_t i = 0; i < aip->neqn; i++) {
        plane_t unit;
        arbn::normalize_plane(unit, aip->eqn[i]);
        arbn::transform_plane(aip->eqn[i], m, unit);
    }
    return 0;
}
