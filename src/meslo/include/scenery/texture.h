#pragma once
// A texture hung on a mesh of the triangle-engine renderer: the flat and phong methods apply it
// after taking the mesh's colour.

#include <stdint.h>

#include <scenery/export.h>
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

/// Gradient-noise tables.
struct texture_perlin_s {
    int32_t *PV;   ///< 514 permutation entries
    vect_t *RV;    ///< 514 gradients
};

/// Data of the blend texture: the pixel's red value mixes the two colours.
struct texture_blend_s {
    vect_t color1;
    vect_t color2;
};

/// Data of the bump texture: the pixel turns the hit's normal.
struct texture_bump_s {
    vect_t coef;
};

/// Data of the camouflage texture.
struct texture_camo_s {
    fastf_t size;
    int32_t octaves;
    int32_t absolute;  ///< non-zero: noise over the hit point, else over box coordinates
    vect_t color1;
    vect_t color2;
    vect_t color3;
    struct texture_perlin_s perlin;
};

/// Data of the checker texture.
struct texture_checker_s {
    int32_t tile;
};

/// Data of the clouds texture.
struct texture_clouds_s {
    fastf_t size;
    int32_t octaves;
    int32_t absolute;
    vect_t scale;
    vect_t translate;
    struct texture_perlin_s perlin;
};

/// Data of the gradient texture: axis 1 y, 2 z, any other x.
struct texture_gradient_s {
    int32_t axis;
};

/// Data of the image texture: rows from the top, blue, green, red bytes per pixel.
struct texture_image_s {
    int16_t w;
    int16_t h;
    unsigned char *image;
};

/// Data of the mix texture.
struct texture_mix_s {
    struct texture_s *texture1;
    struct texture_s *texture2;
    fastf_t coef;  ///< weight of the first texture
};

/// Data of the stack texture: applied from the last in the list to the first.
struct texture_stack_s {
    int32_t num;
    struct texture_s **list;
};

#define SCENERY_TEXTURE_OPS(name)                                                             \
    SCENERY_EXPORT void texture_##name##_work(struct texture_s *texture, struct meslo_mesh_s *mesh, \
                                              struct tie_shot_ray_s *ray, struct tie_hit_s *hit,   \
                                              fastf_t *pixel);                                     \
    SCENERY_EXPORT void texture_##name##_free(struct texture_s *texture);

/// Apply and release operations of the nine textures.
SCENERY_TEXTURE_OPS(blend)
SCENERY_TEXTURE_OPS(bump)
SCENERY_TEXTURE_OPS(camo)
SCENERY_TEXTURE_OPS(checker)
SCENERY_TEXTURE_OPS(clouds)
SCENERY_TEXTURE_OPS(gradient)
SCENERY_TEXTURE_OPS(image)
SCENERY_TEXTURE_OPS(mix)
SCENERY_TEXTURE_OPS(stack)
#undef SCENERY_TEXTURE_OPS

/// Fills the noise tables from the process-wide generator.
SCENERY_EXPORT void texture_perlin_init(struct texture_perlin_s *perlin);
/// Frees the noise tables, not the record.
SCENERY_EXPORT void texture_perlin_free(struct texture_perlin_s *perlin);
/// Sums octaves noise values, multiplying point by factor after each; 0 for octaves <= 0.
SCENERY_EXPORT fastf_t texture_perlin_noise3(struct texture_perlin_s *perlin, fastf_t *point,
                                             int32_t octaves, fastf_t factor);

ZU_EXTERN_C_END
