// Reflecting a particle across a plane.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/part.h>

#include "../mirror_private.h"

// Edits the record in place: part_V maps as a point, part_H as a direction, and both radii and the
// type stay because reflection preserves lengths.
extern "C" int rt_part_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(pip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, pip->part_V);
    mirror::vector(m, pip->part_H);
    return 0;
}
