#pragma once
// The cut and spall render methods, which show the geometry behind a vertical plane laid
// through a given ray, and the shot-line utility that lists the meshes along one ray.

#include <stdint.h>

#include <scenery/camera.h>
#include <tracer/tie.h>

ZU_EXTERN_C_BEGIN

/// State of the cut method.
typedef struct render_cut_s {
    point_t ray_pos;                ///< cut origin
    vect_t ray_dir;                 ///< cut direction, unit length
    vect_t plane;                   ///< plane normal
    fastf_t plane_offset;           ///< points p of the plane: plane . p + plane_offset = 0
    struct tie_instance_s tie;      ///< the two triangles of the marker strip
} render_cut_t;

/// State of the spall method.
struct render_spall_s {
    point_t ray_pos;            ///< spall origin
    vect_t ray_dir;             ///< spall direction, as given
    vect_t plane;               ///< plane normal
    fastf_t plane_offset;       ///< plane offset
    fastf_t reserved;           ///< not read by this library
    struct tie_instance_s tie;  ///< meant for the spall cone; stays empty
};

/// Cut set-up: "#(x y z) #(x y z)", origin then direction; flags every mesh on the cut ray in
/// the render's engine, which the caller sets first. -1 without a complete parameter.
SCENERY_EXPORT int32_t render_cut_init(struct render_s *render, const char *params);
/// Spall set-up: "(x y z) (x y z) angle"; -1 without a complete parameter.
SCENERY_EXPORT int32_t render_spall_init(struct render_s *render, const char *params);

/// Lists the meshes along ray in tie into *buffer (grown as needed, the caller's): the entry
/// point, the segment count, then per segment a name length, the name and the thickness.
SCENERY_EXPORT void render_util_shotline_list(struct tie_instance_s *tie,
                                              struct tie_shot_ray_s *ray, void **buffer,
                                              uint32_t *length);

/// Spall utilities kept for the library's users; they do nothing.
#ifdef __cplusplus
SCENERY_EXPORT void render_util_spall_vec(...);
SCENERY_EXPORT void render_util_spall_list(...);
#else
SCENERY_EXPORT void render_util_spall_vec();
SCENERY_EXPORT void render_util_spall_list();
#endif

ZU_EXTERN_C_END
