#pragma once
// Comparison of two images: exactly, as a difference picture, by structural similarity and by
// the distance of their perceptual hashes.

#include <stddef.h>

#include <icv/image.h>

ZU_EXTERN_C_BEGIN

/** Counts equal, off-by-one and off-by-more byte values (any place may be null; counts are
 *  added to); 0 when identical, 1 when not, -1 for a null image. */
ICV_EXPORT int icv_diff(size_t *matching, size_t *off_by_1, size_t *off_by_many,
                        const icv_image *img1, const icv_image *img2);
/** New RGB picture of the differences (dimmed grey where equal); or null. */
ICV_EXPORT icv_image *icv_diffimg(const icv_image *img1, const icv_image *img2);
/** Approximate difference: method 0 perceptual-hash distance (0..1024), 1 mean SSIM; -1 on failure. */
ICV_EXPORT double icv_adiff(const icv_image *img1, const icv_image *img2, int method);
/** Mean structural similarity over all samples (1 for identical images); or -1. */
ICV_EXPORT double icv_ssim(const icv_image *img1, const icv_image *img2);
/** Number of differing bits of the two pictures' 1024-bit DCT hashes; -1 on failure. */
ICV_EXPORT double pdiff_dct(const icv_image *img1, const icv_image *img2);

ZU_EXTERN_C_END
