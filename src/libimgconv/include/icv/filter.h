#pragma once
// Sample-level operations: sanitizing, arithmetic with a value or between two images,
// saturation, fading, 3 x 3 convolution filters on one image or three frames, and fitting an
// image into a display area.

#include <stddef.h>

#include <icv/image.h>

struct zu_vls;

/** Kernels of icv_filter. */
typedef enum {
    ICV_FILTER_SMOOTH = 0,
    ICV_FILTER_EDGE = 1,
    ICV_FILTER_X_GRADIENT = 2,
    ICV_FILTER_Y_GRADIENT = 3,
    ICV_FILTER_SHARPEN = 4,
    ICV_FILTER_IDENTITY = 5,
    ICV_FILTER_BOX = 6
} ICV_FILTER;

/** Kernels of icv_filter3 (first, current and third frame). */
typedef enum {
    ICV_FILTER3_SMOOTH = 0,
    ICV_FILTER3_EDGE = 1,
    ICV_FILTER3_CENTER_WEIGHTED = 2,
    ICV_FILTER3_NEXT_WEIGHTED = 3,
    ICV_FILTER3_IDENTITY = 4
} ICV_FILTER3;

ZU_EXTERN_C_BEGIN

/** NaN becomes 0, values are clamped to 0..1 and ICV_SANITIZED is set; 0, or -1. */
ICV_EXPORT int icv_sanitize(icv_image *img);
/** In-place value operations, sanitized unless ICV_NO_SANITIZE is set; 0, or -1. */
ICV_EXPORT int icv_add_val(icv_image *img, double val);
ICV_EXPORT int icv_multiply_val(icv_image *img, double val);
ICV_EXPORT int icv_divide_val(icv_image *img, double val);
ICV_EXPORT int icv_pow_val(icv_image *img, double val);
/** New sanitized image of the samples combined index by index; null on a mismatch. */
ICV_EXPORT icv_image *icv_add(const icv_image *img1, const icv_image *img2);
ICV_EXPORT icv_image *icv_sub(const icv_image *img1, const icv_image *img2);
ICV_EXPORT icv_image *icv_multiply(const icv_image *img1, const icv_image *img2);
/** img1 / (img2 + machine epsilon), sanitized; or null. */
ICV_EXPORT icv_image *icv_divide(const icv_image *img1, const icv_image *img2);
/** Strengthens (> 1) or weakens (< 1, 0 grey) the colours of an RGB image; 0, or -1. */
ICV_EXPORT int icv_saturate(icv_image *img, double sat);
/** Every sample becomes min(1, fraction x sample); 0, or -1. */
ICV_EXPORT int icv_fade(icv_image *img, double fraction);
/** Convolves the image in place with a 3 x 3 ICV_FILTER kernel; 0, or -1. */
ICV_EXPORT int icv_filter(icv_image *img, ICV_FILTER filter_type);
/** New image of the three frames convolved with an ICV_FILTER3 kernel; or null. */
ICV_EXPORT icv_image *icv_filter3(const icv_image *old_img, const icv_image *curr_img,
                                  const icv_image *new_img, ICV_FILTER3 filter_type);
/** Fills the 27 weights and the offset of an ICV_FILTER3 kernel; 0, or -1. */
ICV_EXPORT int icv_filter3_kernel(ICV_FILTER3 filter_type, double *kern, double *offset);
/** Resizes and crops the image for a width x height area at a scale; appends "w h x y" to msg. */
ICV_EXPORT int icv_fit(icv_image *img, struct zu_vls *msg, size_t width, size_t height,
                       double sscale);

ZU_EXTERN_C_END
