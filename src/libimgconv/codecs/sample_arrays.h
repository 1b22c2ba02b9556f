#pragma once
// Byte and sample conversions of the PNG, JPEG and RLE codecs, and the large arrays they fill.
// A picture's samples are 8 bytes each, so a large picture's sample array is hundreds of
// megabytes of fresh memory: it is asked for in huge pages, which makes touching it for the
// first time several times cheaper than page by page.

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>

#include <icv/image.h>
#include <zu/malloc.h>

// Asks the kernel to back the 2 MiB-aligned interior of a large block with huge pages; call it
// before the block is first written. Blocks below 4 MiB and refusals are left as they are.
inline void icv_advise_huge_pages(void *block, size_t size) {
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    if (!block || size < 2 * kHuge) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

// Byte b as a sample: exactly b / 255.0, from a table.
struct IcvByteSamples {
    double value[256];
    constexpr IcvByteSamples() : value() {
        for (int b = 0; b < 256; b++) value[b] = b / 255.0;
    }
};
inline constexpr IcvByteSamples kIcvByteSamples;

inline void icv_bytes_to_samples(const uint8_t *bytes, double *samples, size_t n) {
    for (size_t i = 0; i < n; i++) samples[i] = kIcvByteSamples.value[bytes[i]];
}

// A sample as the nearest byte, ties to even, clamped to 0..255; NaN gives 0. The same byte as
// icv_data2uchar gives for an image without gamma.
inline uint8_t icv_sample_to_byte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return 255;
    // Adding and taking away 2^52 rounds to a whole number in the current (nearest) mode.
    return uint8_t((v * 255.0 + 0x1p52) - 0x1p52);
}

// A new sample array of n doubles (zu_malloc with `label`) in huge pages where it is large.
inline double *icv_new_samples(size_t n, const char *label) {
    double *samples = static_cast<double *>(zu_malloc(n * sizeof(double), label));
    icv_advise_huge_pages(samples, n * sizeof(double));
    return samples;
}

// A reader's image around a sample array: record from zu_calloc (both allocation bits clear),
// gamma 0, no render information.
inline icv_image *icv_image_of_samples(double *samples, size_t width, size_t height,
                                       size_t channels, int color_space) {
    icv_image *bif = static_cast<icv_image *>(zu_calloc(1, sizeof(icv_image), "icv_image"));
    bif->magic = ICV_IMAGE_MAGIC;
    bif->color_space = color_space;
    bif->width = width;
    bif->height = height;
    bif->channels = channels;
    bif->alpha_channel = (channels == 2 || channels == 4) ? 1 : 0;
    bif->data = samples;
    return bif;
}
