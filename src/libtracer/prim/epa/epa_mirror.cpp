// Reflecting an elliptical paraboloid across a plane.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/epa.h>

#include "../mirror_private.h"

// Reflects the vertex as a point and H and A as vectors, in place; the radii are lengths, so the
// reflection leaves them unchanged.
extern "C" int rt_epa_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(xip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, xip->V);
    mirror::vector(m, xip->H);
    mirror::vector(m, xip->A);
    return 0;
}
