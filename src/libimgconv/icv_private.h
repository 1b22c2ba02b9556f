#pragma once
// Helpers shared by the image library's readers and writers; not installed.

#include <stddef.h>
#include <stdint.h>

#include <icv/image.h>

// The largest picture any reader accepts, in samples (width x height x channels). Readers that
// take the size from the file refuse anything above it with their dimensions message before they
// allocate, so that a damaged header cannot ask for a huge allocation.
inline constexpr size_t kIcvMaxSamples = size_t(1) << 27;

// True when a picture of width x height pixels of `channels` samples exceeds kIcvMaxSamples
// (or the product overflows).
inline bool icv_samples_exceed_cap(size_t width, size_t height, size_t channels) {
    if (width == 0 || height == 0 || channels == 0) return false;
    return width > kIcvMaxSamples / height / channels ||
           width * height * channels > kIcvMaxSamples;
}

// The nearest byte to x, ties to even, clamped to 0..255; a NaN gives 0. Adding and removing
// 1.5 x 2^52 rounds under the default rounding mode exactly as nearbyint does, without the call.
inline uint8_t icv_round_byte(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return 255;
    const double shifted = x + 6755399441055744.0;
    return static_cast<uint8_t>(shifted - 6755399441055744.0);
}

// Sets the magic, size, colour space, channel count and alpha flag of a zeroed record.
void icv_image_set_layout(icv_image *bif, size_t width, size_t height, int color_space,
                          size_t channels);

// A new reader's image around `samples` (from the utility allocator, now owned by the image):
// record from zu_calloc (both allocation bits clear), gamma 0, no render information.
icv_image *icv_image_wrap(double *samples, size_t width, size_t height, size_t channels,
                          int color_space);

// A new reader's image whose samples are the bytes divided by 255 (icv_uchar2double); the bytes
// stay the caller's. Null when width x height x channels is 0.
icv_image *icv_image_from_bytes(const uint8_t *bytes, size_t width, size_t height,
                                size_t channels, int color_space);
