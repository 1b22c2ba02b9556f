#pragma once
// The input layout of fuzz_fb_files, shared with the seed generator: a 14-byte header, then the
// file's bytes.
//   byte 0      what the file is: 0 a PNG for fb_read_png, 1 a pix file and 2 a pix stream for
//               fb_read_fd, 3 the image file of a disk framebuffer
//   bytes 1-8   file width, file height, file x offset, file y offset (signed 16-bit, little end)
//   bytes 9-10  screen x and y offsets (signed bytes)
//   byte 11     flags: 1 clear, 2 zoom, 4 inverse, 8 one line only, 16 autosize, 32 verbose,
//               64 header only
//   byte 12     lines a block
//   byte 13     screen gamma index
// For the disk framebuffer the width and height are 1 + (file width % 64) and 1 + (file height
// % 64), and bytes 5-13 are nine operations (low three bits: which, the rest: an argument).

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace fuzz_fb {

constexpr size_t kHeader = 14;

enum Kind : uint8_t { kPng = 0, kPixFile = 1, kPixStream = 2, kDisk = 3 };

struct Header {
    uint8_t kind = kPng;
    int16_t file_width = 0, file_height = 0, file_xoff = 0, file_yoff = 0;
    int8_t scr_xoff = 0, scr_yoff = 0;
    uint8_t flags = 0, lines = 0, gamma = 0;
};

inline int16_t get16(const uint8_t *p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

inline Header parse(const uint8_t *d) {
    Header h;
    h.kind = d[0] % 4;
    h.file_width = get16(d + 1);
    h.file_height = get16(d + 3);
    h.file_xoff = get16(d + 5);
    h.file_yoff = get16(d + 7);
    h.scr_xoff = static_cast<int8_t>(d[9]);
    h.scr_yoff = static_cast<int8_t>(d[10]);
    h.flags = d[11];
    h.lines = d[12];
    h.gamma = d[13];
    return h;
}

inline std::vector<uint8_t> encode(const Header &h) {
    auto lo = [](int16_t v) { return static_cast<uint8_t>(v & 0xff); };
    auto hi = [](int16_t v) { return static_cast<uint8_t>((v >> 8) & 0xff); };
    return {h.kind,
            lo(h.file_width), hi(h.file_width), lo(h.file_height), hi(h.file_height),
            lo(h.file_xoff), hi(h.file_xoff), lo(h.file_yoff), hi(h.file_yoff),
            static_cast<uint8_t>(h.scr_xoff), static_cast<uint8_t>(h.scr_yoff),
            h.flags, h.lines, h.gamma};
}

}  // namespace fuzz_fb
