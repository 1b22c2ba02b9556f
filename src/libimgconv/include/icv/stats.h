#pragma once
// Per-channel statistics of an image: histograms, extremes, sums and means, and the variance,
// skewness, median and mode of a histogram in bin units. Every result is a new array (zu_free)
// of one value per channel.

#include <stddef.h>
#include <stdint.h>

#include <icv/image.h>

ZU_EXTERN_C_BEGIN

/** Per channel an array of n counters (zu_free each, then the outer array); null for n 0. */
ICV_EXPORT size_t **icv_hist(const icv_image *img, size_t n_bins);
ICV_EXPORT double *icv_max(const icv_image *img);
ICV_EXPORT double *icv_min(const icv_image *img);
ICV_EXPORT double *icv_sum(const icv_image *img);
/** Sum over width x height; 0 for an image without pixels. */
ICV_EXPORT double *icv_mean(const icv_image *img);
/** Second moment of the histogram about n x mean, in bins. */
ICV_EXPORT double *icv_var(const icv_image *img, size_t **bins, size_t n_bins);
/** Third moment of the histogram about n x mean, in bins. */
ICV_EXPORT double *icv_skew(const icv_image *img, size_t **bins, size_t n_bins);
/** Index of the bin where the running count reaches half the pixels. */
ICV_EXPORT int *icv_median(const icv_image *img, size_t **bins, size_t n_bins);
/** Index of the fullest bin, the lowest among equals. */
ICV_EXPORT int *icv_mode(const icv_image *img, size_t **bins, size_t n_bins);

ZU_EXTERN_C_END
