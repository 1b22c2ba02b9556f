// The image record: creation, copying, destruction, render information, row and pixel writes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <icv/image.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "icv_private.h"

namespace {

// Each colour space allows its plain layout and one with an extra alpha sample.
bool valid_layout(int color_space, size_t channels) {
    if (color_space == ICV_COLOR_SPACE_RGB) return channels == 3 || channels == 4;
    if (color_space == ICV_COLOR_SPACE_GRAY) return channels == 1 || channels == 2;
    return false;
}

// The first line of a failed creation, or null when the request is valid.
const char *create_error(size_t width, size_t height, int color_space, size_t channels) {
    if (!valid_layout(color_space, channels))
        return "icv_create_with_channels : invalid color space/channel combination\n";
    // Must come before the overflow test, which divides by width and channels.
    if (width == 0 || height == 0)
        return "icv_create_with_channels : image dimensions must be greater than zero\n";
    // Dividing SIZE_MAX step by step tests the byte count without forming a product that could
    // wrap.
    if ((SIZE_MAX / width / channels) / sizeof(double) < height)
        return "icv_create_with_channels : image dimensions excessively large, causing integer "
               "overflow\n";
    return nullptr;
}

// The creation itself, after the checks; logs its own failure line.
icv_image *create_checked(size_t width, size_t height, int color_space, size_t channels) {
    // Zeroed memory supplies the defaults that icv_image_set_layout does not write: gamma 0, no
    // flags and no render information.
    icv_image *bif = static_cast<icv_image *>(calloc(1, sizeof(icv_image)));
    if (!bif) {
        zu_log("icv_create_with_channels : image structure allocation failed\n");
        return nullptr;
    }
    icv_image_set_layout(bif, width, height, color_space, channels);
    bif->data = static_cast<double *>(calloc(width * height * channels, sizeof(double)));
    if (!bif->data) {
        zu_log("icv_create_with_channels : image data allocation failed\n");
        // Released directly, since the allocation flags are not set yet and icv_destroy would hand
        // the record to zu_free.
        free(bif);
        return nullptr;
    }
    // Both blocks come from calloc; these bits make icv_destroy and icv_image_free_data use free
    // for them.
    bif->flags = ICV_SYSTEM_RECORD | ICV_SYSTEM_DATA;
    return bif;
}

// The strings are duplicated so that each image can destroy its own record. src must not be null;
// strings that are null in src stay null in the zeroed copy.
icv_render_info *render_info_copy(const icv_render_info *src) {
    icv_render_info *dst = icv_render_info_create();
    if (src->db_filename) dst->db_filename = zu_strdupm(src->db_filename, "render_info db_filename");
    if (src->objects) dst->objects = zu_strdupm(src->objects, "render_info objects");
    memcpy(dst->viewrotscale, src->viewrotscale, sizeof(mat_t));
    memcpy(dst->eye_model, src->eye_model, sizeof(point_t));
    dst->viewsize = src->viewsize;
    dst->aspect = src->aspect;
    dst->perspective = src->perspective;
    return dst;
}

}  // namespace

// Leaves gamma, flags, data and render_info alone, hence the need for a zeroed record. It checks
// nothing: valid_layout is for the caller to apply.
void icv_image_set_layout(icv_image *bif, size_t width, size_t height, int color_space,
                          size_t channels) {
    bif->magic = ICV_IMAGE_MAGIC;
    bif->width = width;
    bif->height = height;
    bif->color_space = color_space;
    bif->channels = channels;
    bif->alpha_channel = (channels == 2 || channels == 4) ? 1 : 0;
}

icv_image *icv_image_wrap(double *samples, size_t width, size_t height, size_t channels,
                          int color_space) {
    // With the allocation bits clear, icv_destroy passes both the record and the samples to
    // zu_free, so memory from malloc must not be wrapped here.
    icv_image *bif = static_cast<icv_image *>(zu_calloc(1, sizeof(icv_image), "icv_image"));
    icv_image_set_layout(bif, width, height, color_space, channels);
    bif->data = samples;
    return bif;
}

icv_image *icv_image_from_bytes(const uint8_t *bytes, size_t width, size_t height,
                                size_t channels, int color_space) {
    const size_t n = width * height * channels;
    // Stops an empty picture before icv_uchar2double, which would return null and leave a record
    // without samples.
    if (n == 0) return nullptr;
    return icv_image_wrap(icv_uchar2double(bytes, n), width, height, channels, color_space);
}

extern "C" {

icv_image *icv_create_with_channels(size_t width, size_t height, int color_space,
                                    size_t channels) {
    if (const char *err = create_error(width, height, color_space, channels)) {
        zu_log("%s", err);
        return nullptr;
    }
    return create_checked(width, height, color_space, channels);
}

// Chooses the layout without alpha; images with 2 or 4 channels need icv_create_with_channels. A
// refused size logs two lines, one from each function.
icv_image *icv_create(size_t width, size_t height, int color_space) {
    size_t channels;
    if (color_space == ICV_COLOR_SPACE_RGB) {
        channels = 3;
    } else if (color_space == ICV_COLOR_SPACE_GRAY) {
        channels = 1;
    } else {
        zu_log("icv_create : Color Space Not Defined\n");
        return nullptr;
    }
    icv_image *bif = icv_create_with_channels(width, height, color_space, channels);
    if (!bif) zu_log("icv_create : image allocation failed\n");
    return bif;
}

// Returns the same pointer it was given, not a new image. A valid record without samples is
// returned as it is.
icv_image *icv_zero(icv_image *bif) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC) return nullptr;
    const size_t n = bif->width * bif->height * bif->channels;
    if (bif->data)
        for (size_t i = 0; i < n; i++) bif->data[i] = 0.0;
    return bif;
}

void icv_image_free_data(icv_image *bif, const char *label) {
    if (!bif || !bif->data) return;
    // The flag records which allocator made the samples, and memory must go back to the same one.
    if (bif->flags & ICV_SYSTEM_DATA)
        free(bif->data);
    else
        zu_free(bif->data, label);
    bif->data = nullptr;
    // Clearing the bit lets a zu_malloc array be attached next, as the colour conversions do. With
    // data now null, a second call does nothing.
    bif->flags &= static_cast<uint16_t>(~ICV_SYSTEM_DATA);
}

// size is in bytes, not samples. Width, height and channels are not adjusted, so the caller must
// keep them in step with it, and bytes added by growing are not set to 0.
int icv_image_resize_data(icv_image *bif, size_t size, const char *label) {
    if (!bif || size == 0) return -1;
    if (bif->flags & ICV_SYSTEM_DATA) {
        // The result is tested before it is stored, so after a failure the image still holds its
        // old samples.
        void *p = realloc(bif->data, size);
        if (!p) return -1;
        bif->data = static_cast<double *>(p);
    } else {
        bif->data = static_cast<double *>(zu_realloc(bif->data, size, label));
    }
    return 0;
}

// Also destroys the attached render information, so a caller must not use or free that afterwards.
// On -1 nothing has been released.
int icv_destroy(icv_image *bif) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC) return -1;
    icv_image_free_data(bif, "Image Data");
    icv_render_info_destroy(bif->render_info);
    bif->render_info = nullptr;
    bif->magic = 0;
    // The flag lives in the record itself, so it is read before the record goes.
    if (bif->flags & ICV_SYSTEM_RECORD)
        free(bif);
    else
        zu_free(bif, "ICV IMAGE Structure");
    return 0;
}

icv_image *icv_image_copy(const icv_image *bif) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC) return nullptr;
    if (!valid_layout(bif->color_space, bif->channels)) return nullptr;
    const size_t n = bif->width * bif->height * bif->channels;
    if (!bif->data && n != 0) return nullptr;
    // Creation refuses a zero width or height, so an empty image cannot be copied. Past this call
    // n is above 0 and, by the test before it, the source has samples for the memcpy.
    icv_image *copy =
        icv_create_with_channels(bif->width, bif->height, bif->color_space, bif->channels);
    if (!copy) return nullptr;
    copy->gamma = bif->gamma;
    // Storage bits describe the new blocks and must not come from the source; the other bits do. A
    // wrapped image marked ICV_SANITIZED yields a copy with ICV_SANITIZED and both system bits.
    copy->flags = static_cast<uint16_t>((copy->flags & (ICV_SYSTEM_RECORD | ICV_SYSTEM_DATA)) |
                                        (bif->flags & ~(ICV_SYSTEM_RECORD | ICV_SYSTEM_DATA)));
    memcpy(copy->data, bif->data, n * sizeof(double));
    if (bif->render_info) copy->render_info = render_info_copy(bif->render_info);
    return copy;
}

// data must hold width x channels values. Each type other than ICV_DATA_BYTES is read as doubles,
// which are stored without scaling or clamping.
int icv_writeline(icv_image *bif, size_t y, const void *data, int type) {
    if (!bif || !data || bif->magic != ICV_IMAGE_MAGIC || y >= bif->height) return -1;
    const size_t n = bif->width * bif->channels;
    double *dst = bif->data + y * n;
    if (type == ICV_DATA_BYTES) {
        const uint8_t *src = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; i++) dst[i] = src[i] / 255.0;
    } else {
        memcpy(dst, data, n * sizeof(double));
    }
    return 0;
}

int icv_writepixel(icv_image *bif, size_t x, size_t y, const double *data) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC || x >= bif->width || y >= bif->height || !data)
        return -1;
    // Samples are interleaved row by row: with width 10 and 3 channels, pixel (2, 1) starts at 3 *
    // (2 + 10) = 36.
    double *dst = bif->data + bif->channels * (x + y * bif->width);
    for (size_t k = 0; k < bif->channels; k++) dst[k] = data[k];
    return 0;
}

icv_render_info *icv_render_info_create(void) {
    icv_render_info *info =
        static_cast<icv_render_info *>(zu_calloc(1, sizeof(icv_render_info), "icv_render_info"));
    // The one default that is not zero.
    info->aspect = 1.0;
    return info;
}

// Null counts as success, so icv_destroy can pass its pointer on without a test. The strings
// belong to the record and must come from the zu allocator, as those of render_info_copy do.
int icv_render_info_destroy(icv_render_info *info) {
    if (!info) return 0;
    zu_free(info->db_filename, "render_info db_filename");
    zu_free(info->objects, "render_info objects");
    zu_free(info, "icv_render_info");
    return 0;
}

// The image takes ownership of info, and its former record is destroyed. Passing null just removes
// that record.
int icv_image_set_render_info(icv_image *bif, icv_render_info *info) {
    if (!bif) return -1;
    // Setting the record the image already has must not destroy it, or the image would keep a
    // dangling pointer.
    if (bif->render_info != info) icv_render_info_destroy(bif->render_info);
    bif->render_info = info;
    return 0;
}

// The record stays the image's own: the pointer is valid until the image is destroyed or given
// another record.
icv_render_info *icv_image_get_render_info(const icv_image *bif) {
    return bif ? bif->render_info : nullptr;
}

}  // extern "C"
