// B-rep of the right hyperbolic cylinder, built like the parabolic one's.

#include <tracer/internal.h>
#include <tracer/prim/rhc.h>

#include "../rpc/cyl_private.h"

extern "C" void rt_rhc_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    cyl::brep(b, cyl::rhc_shape(ip));
}
