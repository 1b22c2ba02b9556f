// Superellipsoid mirroring: the centre is reflected as a point and each axis as a direction,
// which keeps the axes perpendicular and their lengths; the exponents are plain numbers.

#include <tracer/internal.h>
#include <tracer/prim/superell.h>

#include "../mirror_private.h"
#include "superell_private.h"

extern "C" void rt_superell_mirror(struct rt_db_internal *ip, const plane_t plane) {
    rt_superell_internal *sip = superell::record_of(ip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, sip->V);
    mirror::vector(m, sip->A);
    mirror::vector(m, sip->B);
    mirror::vector(m, sip->C);
}
