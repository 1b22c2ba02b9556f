// Mirroring a pipe: every point is reflected; diameters and bend radii stay.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>

#include "../mirror_private.h"
#include "pipe_private.h"

// The reflection is the shared helper's, whose translation 2 d N keeps points of the plane in
// place.
extern "C" int rt_pipe_mirror(struct rt_db_internal *ip, const plane_t plane) {
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    mat_t m;
    mirror::matrix(m, plane);
    if (pip->points.magic == 0) return 0;
    for (wdb_pipe_pnt *p = pipe_prim::first(&pip->points); p; p = pipe_prim::next(&pip->points, p)) {
        WDB_PIPESEG_CK(p);
        mirror::point(m, p->coord);
    }
    return 0;
}
