#pragma once
// Helpers shared by the view-polygon sources.
#include <zg/plane.h>
#include <zn/defines.h>
#include <zv/polygon.h>

namespace zv_poly {

/// The working plane: the polygon's plane moved by vZ along its normal.
inline void working_plane(plane_t out, const zv_polygon *p) {
    out[0] = p->plane[0];
    out[1] = p->plane[1];
    out[2] = p->plane[2];
    out[3] = p->plane[3] + p->vZ;
}

/// The point of plane pl nearest to p.
inline void project_onto(point_t out, const plane_t pl, const point_t p) {
    fastf_t u = 0.0, v = 0.0;
    zg_plane_closest_pt(&u, &v, pl, p);
    zg_plane_pt_at(out, pl, u, v);
}

/// Frees the polygon record owned by a polygon object; the object's release callback.
void free_type_data(struct zv_scene_obj *s);

}  // namespace zv_poly
