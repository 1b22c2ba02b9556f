#pragma once
// Texture maps for shading: an image of 3-byte RGB texels taken from a binary object of the
// database or from a file on its search path, looked up by texture coordinates with repetition,
// optional mirroring and averaging over the ray's footprint.

#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct uv_coords;
struct zu_mapped_file;

// One texture. The caller sets scale and mirror after loading, and width and height before the
// first lookup: a size set before loading is kept and the source is checked against it.
struct rt_texture {
    struct zu_vls name;    // the database object or file holding the texels
    int32_t width;         // texels per line
    int32_t height;        // lines
    int64_t spare[2];      // cleared by the loader
    fastf_t scale[2];      // repetitions of the image along u and v
    int32_t mirror;        // non-zero: every second repetition is mirrored
    char source;           // 0: automatic (a database object of the name first, else a file)
    void *bin_obj;         // the binary object's record (rt_binunif_internal), or null
    struct zu_mapped_file *mapped_file;  // the file holding the texels, or null
};

// Attaches the texels named `name` to `texture`, warning when they are fewer or more than the
// width x height x 3 bytes of a size already set; 0 (also for a null texture or name), or -1
// when neither an object nor a file of that name can be read.
RT_EXPORT int rt_texture_load(struct rt_texture *texture, const char *name,
                              const struct db_i *dbip);

// Colour (0..255 per channel) at the hit's texture coordinates, averaged over its footprint;
// 0, or -1 with black when the texture has no texels or no valid size.
RT_EXPORT int rt_texture_lookup(fastf_t *color, const struct rt_texture *texture,
                                const struct uv_coords *uv);

ZU_EXTERN_C_END
