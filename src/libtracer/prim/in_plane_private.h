#pragma once
// The side on which a ray that runs in a plane face counts, shared by the planar primitives.

#include <math.h>
#include <zn/defines.h>

// A ray that runs in a face's plane lies on the boundary between the solid and what is beyond
// the face. It counts inside on one side of the plane only: the side that the normal's largest
// component (the first of equal ones) points away from, so for a face whose normal's largest
// component is positive. The face with the opposite normal, of the same solid or of a
// neighbour that shares the plane, leaves the ray out: of a box's two faces that hold grid
// lines one counts its ray and the other does not, as the cell around each ray is inside on one
// side and outside on the other.
inline bool rt_in_plane_counts_inside(const fastf_t *normal) {
    int k = 0;
    for (int i = 1; i < 3; i++)
        if (fabs(normal[i]) > fabs(normal[k])) k = i;
    return normal[k] > 0;
}
