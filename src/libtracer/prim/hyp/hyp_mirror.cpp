// Reflecting a hyperboloid of one sheet across a plane.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/hyp.h>

#include "../mirror_private.h"

// Reflects the record in place: the vertex moves as a point, H and A turn as vectors, and the
// scalar lengths keep their values.
extern "C" int rt_hyp_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, hip->V);
    mirror::vector(m, hip->H);
    mirror::vector(m, hip->A);
    return 0;
}
