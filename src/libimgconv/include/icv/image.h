#pragma once
// The in-memory image: samples as doubles in 0..1, bottom row first, in the GRAY or RGB colour
// space, with the scene data of the rendering that made it; creation, copying, colour-space
// conversion, row and pixel writes, and the conversions between bytes and samples.

#include <stddef.h>
#include <stdint.h>

#include <icv/export.h>
#include <zn/defines.h>
#include <zu/magic.h>

/** Magic number of a valid icv_image ("zu_image_file" in the magic registry). */
#define ICV_IMAGE_MAGIC ZU_IMAGE_FILE_MAGIC

/** Colour spaces of an image (the `color_space` field). */
typedef enum {
    ICV_COLOR_SPACE_RGB = 0,  /**< red, green, blue: 3 channels, or 4 with alpha */
    ICV_COLOR_SPACE_GRAY = 1  /**< grey: 1 channel, or 2 with alpha */
} icv_color_space_t;

/** Selection codes of icv_rgb2gray: the colours that make the grey value. */
typedef enum {
    ICV_GRAY_FROM_RGB = 0,
    ICV_GRAY_FROM_R = 1,
    ICV_GRAY_FROM_G = 2,
    ICV_GRAY_FROM_B = 3,
    ICV_GRAY_FROM_RG = 4,
    ICV_GRAY_FROM_RB = 5,
    ICV_GRAY_FROM_GB = 6
} icv_color_rgb_t;

/** Row data types of icv_writeline. */
typedef enum {
    ICV_DATA_DOUBLES = 0,  /**< width x channels doubles, copied unchanged */
    ICV_DATA_BYTES = 1     /**< width x channels bytes, each divided by 255 */
} icv_data_type_t;

/** Flag bits of icv_image.flags. */
#define ICV_SANITIZED 0x02      /**< every sample lies in 0..1 and none is NaN */
#define ICV_NO_SANITIZE 0x04    /**< value operations leave results unclamped */
#define ICV_SYSTEM_RECORD 0x08  /**< the record came from the C allocator (free) */
#define ICV_SYSTEM_DATA 0x10    /**< the sample array came from the C allocator (free) */

/** The camera and database of the rendering that produced a picture. */
typedef struct icv_render_info {
    char *db_filename;    /**< the geometry database, or null (owned) */
    char *objects;        /**< rendered object names separated by single spaces, or null (owned) */
    mat_t viewrotscale;   /**< the view's rotation-and-scale matrix */
    point_t eye_model;    /**< eye position in model coordinates */
    double viewsize;      /**< view size in model units */
    double aspect;        /**< width-to-height ratio; 0 or less: the image's own ratio */
    double perspective;   /**< full perspective angle in degrees; 0 or less: orthographic */
} icv_render_info;

/** An image: width x height pixels of `channels` doubles, row 0 the bottom row. */
typedef struct icv_image {
    uint32_t magic;                /**< ICV_IMAGE_MAGIC */
    int32_t color_space;           /**< icv_color_space_t */
    double *data;                  /**< width x height x channels samples, row-major */
    float gamma;                   /**< 0: plain scaling on output; else the gamma corrected for */
    size_t width;                  /**< pixels per row */
    size_t height;                 /**< rows */
    size_t channels;               /**< samples per pixel */
    size_t alpha_channel;          /**< 1 when the last channel is alpha, else 0 */
    uint16_t flags;                /**< ICV_SANITIZED, ICV_NO_SANITIZE, ICV_SYSTEM_RECORD, ICV_SYSTEM_DATA */
    icv_render_info *render_info;  /**< scene data, or null (owned by the image) */
} icv_image;

ZU_EXTERN_C_BEGIN

/** New zeroed image of 3 (RGB) or 1 (GRAY) channels; null (logged) on failure. */
ICV_EXPORT icv_image *icv_create(size_t width, size_t height, int color_space);
/** New zeroed image with an explicit channel count (RGB 3 or 4, GRAY 1 or 2); null on failure. */
ICV_EXPORT icv_image *icv_create_with_channels(size_t width, size_t height, int color_space,
                                               size_t channels);
/** Sets every sample to 0; returns the image, or null for a null image or a wrong magic. */
ICV_EXPORT icv_image *icv_zero(icv_image *bif);
/** Releases the samples, the render information and the record; 0, or -1. */
ICV_EXPORT int icv_destroy(icv_image *bif);
/** Deep copy, render information included; null for an invalid source. */
ICV_EXPORT icv_image *icv_image_copy(const icv_image *bif);
/** New image in the layout a writer needs (grey 1 channel, or RGB 3 channels); null if none. */
ICV_EXPORT icv_image *icv_image_convert(const icv_image *bif, int want_gray, size_t channels);
/** GRAY becomes RGB with 3 channels in place; 0, or -1. */
ICV_EXPORT int icv_gray2rgb(icv_image *img);
/** RGB becomes GRAY with 1 channel in place by the selection code and weights; 0, or -1. */
ICV_EXPORT int icv_rgb2gray(icv_image *img, int color, double rweight, double gweight,
                            double bweight);
/** Releases the sample array with the allocator that made it and sets `data` to null. */
ICV_EXPORT void icv_image_free_data(icv_image *bif, const char *label);
/** Resizes the sample array in place to `size` bytes; 0, or -1 (the old array is kept). */
ICV_EXPORT int icv_image_resize_data(icv_image *bif, size_t size, const char *label);
/** Copies one row in from bytes (ICV_DATA_BYTES) or doubles; 0, or -1. */
ICV_EXPORT int icv_writeline(icv_image *bif, size_t y, const void *data, int type);
/** Stores `channels` doubles at pixel (x, y); 0, or -1. */
ICV_EXPORT int icv_writepixel(icv_image *bif, size_t x, size_t y, const double *data);
/** New array (zu_free) of `num` doubles, each byte divided by 255; null for a count of 0. */
ICV_EXPORT double *icv_uchar2double(const uint8_t *data, size_t num);
/** New array (zu_free) of the samples as bytes, with the image's gamma and dithering; or null. */
ICV_EXPORT uint8_t *icv_data2uchar(const icv_image *bif);

/** New empty render information (aspect 1.0). */
ICV_EXPORT icv_render_info *icv_render_info_create(void);
/** Releases the strings and the record; null is accepted; 0. */
ICV_EXPORT int icv_render_info_destroy(icv_render_info *info);
/** Replaces the image's render information by `info` (may be null), which the image now owns. */
ICV_EXPORT int icv_image_set_render_info(icv_image *bif, icv_render_info *info);
/** The image's render information, or null; the image keeps ownership. */
ICV_EXPORT icv_render_info *icv_image_get_render_info(const icv_image *bif);

ZU_EXTERN_C_END
