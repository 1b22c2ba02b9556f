#pragma once
// Utah Raster Toolkit RLE files: the codec's own 8-bit record between the image and the file.
// Not installed.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include <icv/image.h>

// Flag bits of the header.
inline constexpr uint8_t kRleClearFirst = 0x01;   // clear to the background first
inline constexpr uint8_t kRleNoBackground = 0x02; // the background block is one filler byte
inline constexpr uint8_t kRleAlpha = 0x04;        // each pixel carries an alpha byte
inline constexpr uint8_t kRleComment = 0x08;      // a comment block follows the colour map

// Caps that every size read from a file is checked against before anything is allocated.
inline constexpr unsigned kRleMaxDimension = 32768;
inline constexpr size_t kRleMaxPixelBytes = size_t(1) << 30;
inline constexpr size_t kRleMaxCommentBlock = 8192;
inline constexpr unsigned kRleMaxCmapChannels = 3;
inline constexpr unsigned kRleMaxCmapLength = 8;

// Status codes; rle_error_text gives the text every log line carries.
enum class RleError : int {
    kOk = 0,
    kBadMagic = 1,
    kHeaderTruncated = 2,
    kUnsupportedEndian = 3,
    kDimensionsExceedMax = 4,
    kPixelCountExceedsMax = 5,
    kAllocationExceedsCap = 6,
    kColormapExceedsCap = 7,
    kCommentBlockTooLarge = 8,
    kInvalidNcolors = 9,
    kInvalidPixelbits = 10,
    kInvalidBackgroundBlock = 11,
    kOpcodeOperandOverflow = 12,
    kUnknownOpcode = 13,
    kTruncatedOpcodeData = 14,
    kOpcodeCountPerRowExceeded = 15,
    kInternalError = 16,
};

const char *rle_error_text(RleError err);

// The file header, in the order of the file.
struct RleHeader {
    uint16_t xpos = 0;
    uint16_t ypos = 0;
    uint16_t xlen = 0;
    uint16_t ylen = 0;
    uint8_t flags = 0;
    uint8_t ncolors = 0;
    uint8_t pixelbits = 0;
    uint8_t ncmap = 0;
    uint8_t cmaplen = 0;
    std::vector<uint8_t> background;  // ncolors bytes, or empty with kRleNoBackground
    std::vector<uint16_t> colormap;   // ncmap channels of 2^cmaplen entries, channel after channel
    std::vector<std::string> comments;

    // Bytes per pixel in the pixel buffer: the colour bytes and the alpha byte.
    size_t pixel_stride() const { return size_t(ncolors) + ((flags & kRleAlpha) ? 1 : 0); }
};

// A header and its pixel buffer: xlen x ylen pixels of pixel_stride() bytes, pixel (x, y) at
// (y * xlen + x) * pixel_stride(), scanline 0 first.
struct RleImage {
    RleHeader header;
    std::unique_ptr<uint8_t[]> pixels;
    size_t pixel_bytes = 0;
};

// Checks a header as the readers do (sizes, pixel bits, colours, background, colour map).
RleError rle_validate_header(const RleHeader &h);

// Obtains the pixel buffer of a valid header, filled as a reader starts it: the background
// colour (or zeros) and alpha 255. kAllocationExceedsCap above the cap or without memory.
RleError rle_alloc_pixels(RleImage &img, bool fill);

// Reads a whole image; `op` names the operation in the log ("rle_read", "rle_read_mem").
icv_image *rle_read_stream(FILE *fp, const char *op);
icv_image *rle_read_buffer(const uint8_t *data, size_t size, const char *op);

// Writes an image to a stream, or into a new zu_malloc buffer (out and size); 0, or 1.
int rle_write_stream(const icv_image *bif, FILE *fp, const char *op);
int rle_write_buffer(const icv_image *bif, uint8_t **out, size_t *size, const char *op);

// Logs a failure as "<op>: RLE error: <text>".
void rle_log_error(const char *op, RleError err);
