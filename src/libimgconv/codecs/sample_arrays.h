#pragma once
// Bytes to samples in the PNG, JPEG and RLE codecs, and the large arrays they fill.
// A picture's samples are 8 bytes each, so a large picture's sample array is hundreds of
// megabytes of fresh memory: it is asked for in huge pages, which makes touching it for the
// first time several times cheaper than page by page.

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>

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

// A new sample array of n doubles (zu_malloc with `label`) in huge pages where it is large.
inline double *icv_new_samples(size_t n, const char *label) {
    double *samples = static_cast<double *>(zu_malloc(n * sizeof(double), label));
    icv_advise_huge_pages(samples, n * sizeof(double));
    return samples;
}
