#pragma once
// The vertical plane through a ray, shared by the cut and spall methods.

#include <math.h>

#include <scenery/mesh.h>
#include <tracer/tie.h>

#include "vector.h"

namespace scenery {

// What a plane shot found: the hit and its mesh.
struct plane_hit_s {
    tie_hit_s hit;
    meslo_mesh_s *mesh;
};

// The plane that holds the ray (origin, dir) and the z axis: normal (dir.y, -dir.x, 0), unit.
inline void vertical_plane(const fastf_t *dir, const fastf_t *origin, fastf_t *normal, fastf_t *offset) {
    normal[0] = dir[1];
    normal[1] = -dir[0];
    normal[2] = 0.0;
    unitize(normal);
    *offset = -dot(normal, origin);
}

// Moves the ray's origin onto the plane; false when the plane lies behind the ray, or when the
// ray runs parallel to it (nothing to show there).
inline bool onto_plane(const fastf_t *normal, fastf_t offset, tie_shot_ray_s *ray) {
    const fastf_t along = dot(normal, ray->dir);
    if (fabs(along) < 1e-77) return false;
    const fastf_t s = (dot(normal, ray->origin) + offset) / along;
    if (s > 0) return false;
    for (int k = 0; k < 3; ++k) ray->origin[k] -= s * ray->dir[k];
    return true;
}

}  // namespace scenery
