// Reflecting an ARB8 across a plane.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/arb8.h>

#include "../mirror_private.h"

// Builds one reflection matrix from the plane and applies it to the eight stored points in place,
// overwriting the object's own record.
extern "C" int rt_arb_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    mat_t m;
    mirror::matrix(m, plane);
    for (int i = 0; i < 8; i++) mirror::point(m, aip->pt[i]);
    return 0;
}
