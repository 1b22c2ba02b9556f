#pragma once
// The render camera of the triangle-engine renderer and its render methods: a camera turns its
// settings into views and renders image tiles on worker threads; a render method, chosen by
// name from the process-wide registry of built-in and plug-in methods, colours each pixel.

#include <stdint.h>

#include <scenery/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

struct tie_instance_s;
struct tie_shot_ray_s;
struct tie_hit_s;
struct tie_triangle_s;

struct render_s;

/// A method's shading operation: shoots ray into tie and writes the pixel (red, green, blue),
/// which arrives holding the background colour.
typedef void (*render_work_fn)(struct render_s *render, struct tie_instance_s *tie,
                               struct tie_shot_ray_s *ray, fastf_t *pixel);
/// A method's release operation for what its set-up allocated.
typedef void (*render_free_fn)(struct render_s *render);
/// A method's set-up operation: installs work, free and data; -1 when it refuses.
typedef int32_t (*render_init_fn)(struct render_s *render, const char *params);

/// The render-method state held by every camera.
struct render_s {
    uint8_t reserved[256];        ///< not read by this library
    struct tie_instance_s *tie;   ///< the engine being rendered
    render_work_fn work;          ///< the method's shading operation
    render_free_fn free;          ///< the method's release operation
    void *data;                   ///< the method's own state, or null
    void *reserved_word;          ///< not read by this library
    const char *shader;           ///< registry name of the method set up last
};

/// One entry of the method registry.
struct render_shader_s {
    const char *name;              ///< the method's name
    render_init_fn init;           ///< its set-up operation
    void *handle;                  ///< plug-in library handle, null for a built-in method
    struct render_shader_s *next;  ///< the following entry
};

/// One precomputed view of a camera.
struct render_camera_view_s {
    vect_t pixel_dx;  ///< change per pixel to the right
    vect_t pixel_dy;  ///< change per pixel downwards
    point_t origin;   ///< ray origin (perspective) or the top-left ray's origin (orthographic)
    vect_t corner;    ///< top-left ray's direction (perspective) or the common direction
};

/// The camera; owned by the caller.
struct render_camera_s {
    uint8_t type;                        ///< 0 perspective, 1 orthographic
    point_t eye;                         ///< eye position in engine units
    point_t focus;                       ///< point looked at
    fastf_t tilt;                        ///< roll about the viewing direction, degrees
    fastf_t field_of_view;               ///< degrees between the view direction and top edge
    fastf_t grid_height;                 ///< height of an orthographic view
    fastf_t aspect;                      ///< width / height, set by preparation
    fastf_t depth_of_field;              ///< degrees; above 0 a perspective camera has 169 views
    uint8_t thread_count;                ///< worker threads per render
    uint16_t view_count;                 ///< 1 or 169
    struct render_camera_view_s *views;  ///< view_count views
    struct render_s render;              ///< the current render method
    uint32_t spare;                      ///< set to 8 at initialisation, not read
    uint16_t width, height;              ///< image size in pixels
};

/// Pixel formats of a tile.
#define RENDER_CAMERA_BIT_DEPTH_24 0  ///< three bytes per pixel
#define RENDER_CAMERA_BIT_DEPTH_128 1 ///< four doubles per pixel

/// A rectangle of the image to render; also the 12-byte header of the tile's result.
struct render_camera_tile_s {
    uint16_t x0, y0;         ///< first column and row
    uint16_t columns, rows;  ///< size
    uint16_t format;         ///< RENDER_CAMERA_BIT_DEPTH_ value
    uint16_t reserved;       ///< only copied into the result header
};

/// The caller's growable result buffer.
struct tienet_buffer_s {
    uint8_t *bytes;     ///< the buffer
    uint32_t capacity;  ///< allocated size
    uint32_t used;      ///< bytes filled
};

/// The background colour every pixel starts with.
#define RENDER_BACKGROUND_RED 0.0
#define RENDER_BACKGROUND_GREEN 0.05
#define RENDER_BACKGROUND_BLUE 0.15

/// Sets the camera's defaults (threads 0 takes the processor count) and registers the built-in
/// render methods when the registry is empty.
SCENERY_EXPORT void render_camera_init(struct render_camera_s *camera, int threads);
/// Computes the aspect and the views from the settings.
SCENERY_EXPORT void render_camera_prep(struct render_camera_s *camera);
/// Renders one tile into tie and appends header and pixels to buffer.
SCENERY_EXPORT void render_camera_render(struct render_camera_s *camera,
                                         struct tie_instance_s *tie,
                                         struct render_camera_tile_s *tile,
                                         struct tienet_buffer_s *buffer);
/// Releases the camera's views.
SCENERY_EXPORT void render_camera_free(struct render_camera_s *camera);
/// The worker body of a render; arg is the render's shared record.
SCENERY_EXPORT void render_camera_render_thread(int worker, void *arg);

/// Sets render up with the first registered method whose name matches; 0, or -1 when none does.
SCENERY_EXPORT int32_t render_shader_init(struct render_s *render, const char *name,
                                          const char *params);
/// Registers the method of the plug-in library at path; its name, or null.
SCENERY_EXPORT const char *render_shader_load_plugin(const char *path);
/// Removes the first method named name, switching render (may be null) away from it; 0 or -1.
SCENERY_EXPORT int32_t render_shader_unload_plugin(struct render_s *render, const char *name);
/// The shared hit callback: turns the hit's normal towards the ray and returns the mesh.
SCENERY_EXPORT void *render_hit(struct tie_shot_ray_s *ray, struct tie_hit_s *hit,
                                struct tie_triangle_s *tri, void *ptr);

/// Viewpoint of the flos method.
struct render_flos_s {
    point_t frag;  ///< the point the surface is seen from
};

/// State of the surfel method: a count and a list of seven numbers per surfel.
typedef struct render_surfel_s {
    uint32_t num;    ///< surfels in list
    fastf_t *list;   ///< centre x, y, z, radius and three further values per surfel
} render_surfel_t;

/// State of the path method.
typedef struct render_path_s {
    int32_t samples;  ///< paths per pixel
    fastf_t inverse;  ///< 1 / samples
} render_path_t;

/// Set-up operations of the built-in methods; flos takes "#(x y z)", surfel any text.
SCENERY_EXPORT int32_t render_component_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_depth_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_flat_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_flos_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_grid_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_normal_init(struct render_s *render, const char *params);
/// Path tracing; the parameter's leading integer is the number of paths per pixel.
SCENERY_EXPORT int32_t render_path_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_phong_init(struct render_s *render, const char *params);
SCENERY_EXPORT int32_t render_surfel_init(struct render_s *render, const char *params);

ZU_EXTERN_C_END
