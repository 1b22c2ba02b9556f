#pragma once
// Bytes to samples in the PNG, JPEG and RLE codecs, and the large arrays they fill.
// A picture's samples are 8 bytes each, so a large picture's sample array is hundreds of
// megabytes of fresh memory: it is asked for in huge pages, which makes touching it for the
// first time several times cheaper than page by page.

#include <stddef.h>
#include <stdint.h>

#include <zu/malloc.h>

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

// A new sample array of n doubles (zu_malloc with `label`) in huge pages where it is large.
inline double *icv_new_samples(size_t n, const char *label) {
    double *samples = static_cast<double *>(zu_malloc(n * sizeof(double), label));
    zu_advise_huge_pages(samples, n * sizeof(double));
    return samples;
}
