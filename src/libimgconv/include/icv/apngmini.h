#pragma once
// apngmini: the animated PNG codec. It splits a file into per-frame still pictures that libpng
// decodes, composites them onto the canvas, and encodes RGBA frames back into animated PNG
// bytes, replacing full-canvas frames by their changed rectangles. Failures are thrown as
// apngmini::Error; the library's entry points catch them.

#include <stdint.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include <icv/export.h>

namespace apngmini {

class ICV_EXPORT Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Frame {
    std::vector<uint8_t> pixels;  // 8-bit RGBA, rows top first
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x_offset = 0;
    uint32_t y_offset = 0;  // rows counted from the top
    uint16_t delay_num = 0;
    uint16_t delay_den = 0;
    uint8_t dispose_op = 0;  // 0 none, 1 background, 2 previous
    uint8_t blend_op = 0;    // 0 source, 1 over
};

struct Animation {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t num_plays = 0;
    std::vector<Frame> frames;
};

// The largest canvas, in pixels.
inline constexpr uint64_t kMaxCanvasPixels = 0x10000000;

// max_pixels bounds the pixels of all decoded frames together (0: only the canvas limit).
ICV_EXPORT Animation decode(const uint8_t *data, size_t size, uint64_t max_pixels = 0);
// The displayed pictures; each Frame carries its width, height and delay. Empty when the
// canvas is too large.
ICV_EXPORT std::vector<Frame> composite(const Animation &anim);
ICV_EXPORT Animation optimize_frames(const Animation &anim);
// The file's bytes; handed to `out` piece by piece when it is given (the result is then empty).
ICV_EXPORT std::vector<uint8_t> encode(const Animation &anim,
                            const std::function<void(const uint8_t *, size_t)> &out = {});

ICV_EXPORT bool encode_rgba_png(const uint8_t *pixels, uint32_t width, uint32_t height, int level,
                     std::vector<uint8_t> *png);
ICV_EXPORT bool decode_png_rgba(const uint8_t *data, size_t size, std::vector<uint8_t> *pixels,
                     uint32_t *width, uint32_t *height);

// The over-blend of one frame pixel onto a canvas pixel, in place.
ICV_EXPORT void blend_over(const uint8_t *src, uint8_t *dst);

}  // namespace apngmini
