// Utah RLE: status texts, header checks, the pixel buffer and the four entry points.
#include "rle/rle.h"

#include <string.h>

#include <algorithm>
#include <new>

#include <icv/codecs.h>
#include <zu/log.h>
#include <zu/malloc.h>

const char *rle_error_text(RleError err) {
    switch (err) {
        case RleError::kOk: return "OK";
        case RleError::kBadMagic: return "Bad magic";
        case RleError::kHeaderTruncated: return "Header truncated";
        case RleError::kUnsupportedEndian: return "Unsupported endian";
        case RleError::kDimensionsExceedMax: return "Dimensions exceed max";
        case RleError::kPixelCountExceedsMax: return "Pixel count exceeds max";
        case RleError::kAllocationExceedsCap: return "Allocation exceeds cap";
        case RleError::kColormapExceedsCap: return "Colormap exceeds cap";
        case RleError::kCommentBlockTooLarge: return "Comment block too large";
        case RleError::kInvalidNcolors: return "Invalid ncolors";
        case RleError::kInvalidPixelbits: return "Invalid pixelbits";
        case RleError::kInvalidBackgroundBlock: return "Invalid background block";
        case RleError::kOpcodeOperandOverflow: return "Opcode operand overflow";
        case RleError::kUnknownOpcode: return "Unknown opcode";
        case RleError::kTruncatedOpcodeData: return "Truncated opcode data";
        case RleError::kOpcodeCountPerRowExceeded: return "Opcode count per row exceeded";
        case RleError::kInternalError: return "Internal error";
    }
    return "Unknown";
}

void rle_log_error(const char *op, RleError err) {
    zu_log("%s: RLE error: %s\n", op, rle_error_text(err));
}

RleError rle_validate_header(const RleHeader &h) {
    if (h.xlen < 1 || h.xlen > kRleMaxDimension || h.ylen < 1 || h.ylen > kRleMaxDimension)
        return RleError::kDimensionsExceedMax;
    if (h.pixelbits != 8) return RleError::kInvalidPixelbits;
    if (h.ncolors < 1 || h.ncolors > 254) return RleError::kInvalidNcolors;
    if (!(h.flags & kRleNoBackground) && h.background.size() != h.ncolors)
        return RleError::kInvalidBackgroundBlock;
    if (h.ncmap != 0 &&
        (h.ncmap > kRleMaxCmapChannels || h.cmaplen > kRleMaxCmapLength ||
         h.colormap.size() != (size_t(h.ncmap) << h.cmaplen)))
        return RleError::kColormapExceedsCap;
    return RleError::kOk;
}

RleError rle_alloc_pixels(RleImage &img, bool fill) {
    const RleHeader &h = img.header;
    const size_t stride = h.pixel_stride();
    const size_t npix = size_t(h.xlen) * h.ylen;
    if (npix > kRleMaxPixelBytes / stride) return RleError::kAllocationExceedsCap;
    img.pixel_bytes = npix * stride;
    img.pixels.reset(new (std::nothrow) uint8_t[img.pixel_bytes]);
    if (!img.pixels) {
        img.pixel_bytes = 0;
        return RleError::kAllocationExceedsCap;
    }
    zu_advise_huge_pages(img.pixels.get(), img.pixel_bytes);
    if (!fill) return RleError::kOk;
    uint8_t *p = img.pixels.get();
    if (h.flags & kRleNoBackground) {
        memset(p, 0, img.pixel_bytes);
        if (h.flags & kRleAlpha)
            for (size_t i = 0, a = h.ncolors; i < npix; i++, a += stride) p[a] = 255;
        return RleError::kOk;
    }
    // One pixel as the reader starts it, then the filled part copied onto the rest, doubling.
    memcpy(p, h.background.data(), h.ncolors);
    if (h.flags & kRleAlpha) p[h.ncolors] = 255;
    for (size_t filled = stride; filled < img.pixel_bytes; filled *= 2)
        memcpy(p + filled, p, std::min(filled, img.pixel_bytes - filled));
    return RleError::kOk;
}

extern "C" {

int rle_write(const icv_image *bif, FILE *fp) {
    if (!bif || !fp || bif->magic != ICV_IMAGE_MAGIC) {
        zu_log("rle_write: null image or file pointer\n");
        return 1;
    }
    return rle_write_stream(bif, fp, "rle_write");
}

int rle_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!bif || !data || !size || bif->magic != ICV_IMAGE_MAGIC) {
        zu_log("rle_write_mem: null image or output pointer\n");
        return 1;
    }
    return rle_write_buffer(bif, data, size, "rle_write_mem");
}

icv_image *rle_read(FILE *fp) {
    if (!fp) {
        zu_log("rle_read: null file pointer\n");
        return nullptr;
    }
    return rle_read_stream(fp, "rle_read");
}

icv_image *rle_read_mem(const uint8_t *data, size_t size) {
    if (!data || size == 0) {
        zu_log("rle_read_mem: empty buffer\n");
        return nullptr;
    }
    return rle_read_buffer(data, size, "rle_read_mem");
}

}  // extern "C"
