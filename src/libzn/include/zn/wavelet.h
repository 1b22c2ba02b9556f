#pragma once
// In-place Haar wavelet transforms (average and half-difference) of multi-channel 1D signals
// and 2D images, for six element types.
#include <stddef.h>

#include <zn/export.h>

ZU_EXTERN_C_BEGIN

/** Declares the five transforms of one element type. */
#define ZN_WLT_HAAR_DECLARE(T)                                                                   \
    /** 1D decomposition, level after level while the length is above limit. */                 \
    ZN_EXPORT void zn_wlt_haar_1d_##T##_decompose(T *scratch, T *data, size_t dimension,         \
                                                  size_t channels, size_t limit);                \
    /** 1D reconstruction from subimage_size averages and their details up to length limit. */   \
    ZN_EXPORT void zn_wlt_haar_1d_##T##_reconstruct(T *scratch, T *data, size_t dimension,       \
                                                    size_t channels, size_t subimage_size,       \
                                                    size_t limit);                               \
    /** 2D decomposition of a square image while the side is above limit. */                     \
    ZN_EXPORT void zn_wlt_haar_2d_##T##_decompose(T *scratch, T *data, size_t dimension,         \
                                                  size_t channels, size_t limit);                \
    /** 2D reconstruction of a square image from side subimage_size up to side limit. */         \
    ZN_EXPORT void zn_wlt_haar_2d_##T##_reconstruct(T *scratch, T *data, size_t dimension,       \
                                                    size_t channels, size_t subimage_size,       \
                                                    size_t limit);                               \
    /** 2D decomposition of a width x height image while both sides are above limit. */          \
    ZN_EXPORT void zn_wlt_haar_2d_##T##_decompose2(T *scratch, T *data, size_t width,            \
                                                   size_t height, size_t channels, size_t limit);

ZN_WLT_HAAR_DECLARE(double)
ZN_WLT_HAAR_DECLARE(float)
ZN_WLT_HAAR_DECLARE(char)
ZN_WLT_HAAR_DECLARE(int)
ZN_WLT_HAAR_DECLARE(short)
ZN_WLT_HAAR_DECLARE(long)

ZU_EXTERN_C_END
