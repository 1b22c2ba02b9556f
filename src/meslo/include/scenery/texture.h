#pragma once
// A texture hung on a mesh of the triangle-engine renderer: the flat and phong methods apply it
// after taking the mesh's colour.

#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct meslo_mesh_s;
struct tie_shot_ray_s;
struct tie_hit_s;
struct texture_s;

/// Releases the texture's data and what it owns (not the texture record itself).
typedef void (*texture_free_fn)(struct texture_s *texture);
/// Changes pixel (red, green, blue) for the hit on mesh.
typedef void (*texture_work_fn)(struct texture_s *texture, struct meslo_mesh_s *mesh,
                                struct tie_shot_ray_s *ray, struct tie_hit_s *hit, fastf_t *pixel);

/// The record a mesh's texture points to.
struct texture_s {
    texture_free_fn free;  ///< release operation
    texture_work_fn work;  ///< apply operation
    void *data;            ///< the texture's own record
};

ZU_EXTERN_C_END
