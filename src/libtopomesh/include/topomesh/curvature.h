#pragma once
// The principal-curvature record shared by the NURBS evaluators and the ray tracer's
// curvature slots.

#include <zn/defines.h>

/** Principal curvatures at a surface point: positive where the surface bends away from its
 * normal. */
struct curvature {
    vect_t pdir; /* unit direction of the first principal curvature, perpendicular to the normal */
    fastf_t c1;  /* curvature along pdir */
    fastf_t c2;  /* curvature along normal x pdir */
};
