#pragma once
// The input layout of the image-reading fuzz programs: one byte that picks the format, the
// width and height (16 bits each, little-endian, taken modulo 4097, so 0 .. 4096), then the
// bytes of the picture.

#include <stddef.h>
#include <stdint.h>

#include <icv/icv.h>

#include <vector>

namespace fuzz_icv {

// The formats the first byte picks from (modulo the count): 0 guesses from the name.
inline constexpr int kFormats[] = {0,
                                   ZU_MIME_IMAGE_BW,
                                   ZU_MIME_IMAGE_DPIX,
                                   ZU_MIME_IMAGE_JPEG,
                                   ZU_MIME_IMAGE_PIX,
                                   ZU_MIME_IMAGE_PNG,
                                   ZU_MIME_IMAGE_PPM,
                                   ZU_MIME_IMAGE_RLE,
                                   ZU_MIME_IMAGE_BMP};
inline constexpr size_t kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);
inline constexpr size_t kHeader = 5;

struct Input {
    int format;
    size_t width, height;
    const uint8_t *data;
    size_t size;
};

// False when the input is too short for its header.
inline bool parse(const uint8_t *data, size_t size, Input *in) {
    if (size < kHeader) return false;
    in->format = kFormats[data[0] % kFormatCount];
    in->width = static_cast<size_t>(data[1] | (data[2] << 8)) % 4097;
    in->height = static_cast<size_t>(data[3] | (data[4] << 8)) % 4097;
    in->data = data + kHeader;
    in->size = size - kHeader;
    return true;
}

// The header bytes that select `format` (an entry of kFormats) and the size.
inline std::vector<uint8_t> header(int format, size_t width, size_t height) {
    uint8_t index = 0;
    for (size_t i = 0; i < kFormatCount; i++)
        if (kFormats[i] == format) index = static_cast<uint8_t>(i);
    return {index, static_cast<uint8_t>(width & 0xff), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height & 0xff), static_cast<uint8_t>(height >> 8)};
}

// Checks a picture a reader returned and releases it; a broken record is a finding.
inline void check_and_destroy(icv_image *img) {
    if (!img) return;
    if (img->magic != ICV_IMAGE_MAGIC || !img->data || img->width == 0 || img->height == 0 ||
        img->channels == 0 || img->channels > 4)
        __builtin_trap();
    // Every sample must be readable.
    double sum = 0.0;
    const size_t n = img->width * img->height * img->channels;
    for (size_t i = 0; i < n; i++) sum += img->data[i];
    (void)sum;
    icv_destroy(img);
}

}  // namespace fuzz_icv
