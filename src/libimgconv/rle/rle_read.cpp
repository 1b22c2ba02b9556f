// Utah RLE reader: header (either byte order), background, colour map and comments, the
// scanline instructions, and the conversion into an image. Every size is checked against its cap
// before anything is allocated, and every byte is bounds-checked.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>
#include <new>
#include <vector>

#include <zu/log.h>
#include <zu/malloc.h>

#include "codecs/sample_arrays.h"
#include "icv_private.h"
#include "rle/rle.h"

namespace {

constexpr size_t kSkipPiece = 4096;
constexpr size_t kMaxTake = 65536 + 1;  // the longest data block of one instruction

// Input over a memory buffer.
class MemIn {
  public:
    MemIn(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // Pointer to the next n bytes, advancing past them; null (and nothing consumed) at the end.
    const uint8_t *take(size_t n) {
        if (n > size_ - pos_) return nullptr;
        const uint8_t *p = data_ + pos_;
        pos_ += n;
        return p;
    }
    bool byte(uint8_t &v) {
        if (pos_ >= size_) return false;
        v = data_[pos_++];
        return true;
    }
    bool skip(size_t n) { return take(n) != nullptr; }
    bool rewind() {
        pos_ = 0;
        return true;
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Input over a seekable stream, from the position it had when the reader started.
class StreamIn {
  public:
    StreamIn(FILE *fp, off_t start) : fp_(fp), start_(start) {}
    const uint8_t *take(size_t n) {
        if (n > kMaxTake) return nullptr;
        if (buf_.size() < n) buf_.resize(std::max(n, size_t(4096)));
        return fread(buf_.data(), 1, n, fp_) == n ? buf_.data() : nullptr;
    }
    bool byte(uint8_t &v) {
        const int c = getc(fp_);
        if (c == EOF) return false;
        v = static_cast<uint8_t>(c);
        return true;
    }
    bool skip(size_t n) {
        while (n > 0) {
            const size_t piece = std::min(n, kSkipPiece);
            if (!take(piece)) return false;
            n -= piece;
        }
        return true;
    }
    bool rewind() { return fseeko(fp_, start_, SEEK_SET) == 0; }

  private:
    FILE *fp_;
    off_t start_;
    std::vector<uint8_t> buf_;
};

// 16-bit values in the file's byte order.
template <class In>
bool read_u16(In &in, bool big_endian, uint16_t &v) {
    const uint8_t *p = in.take(2);
    if (!p) return false;
    v = big_endian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    return true;
}

template <class In>
RleError read_comments(In &in, bool be, RleHeader &h) {
    uint16_t n = 0;
    if (!read_u16(in, be, n)) return RleError::kHeaderTruncated;
    const size_t padded = size_t(n) + (n & 1);
    if (n > kRleMaxCommentBlock)
        return in.skip(padded) ? RleError::kOk : RleError::kHeaderTruncated;
    const uint8_t *p = in.take(padded);
    if (!p) return RleError::kHeaderTruncated;
    // NUL-separated strings; empty ones are dropped, a last one without its NUL is kept.
    size_t start = 0;
    for (size_t i = 0; i <= n; i++) {
        if (i == n || p[i] == 0) {
            if (i > start) h.comments.emplace_back(reinterpret_cast<const char *>(p + start), i - start);
            start = i + 1;
        }
    }
    return RleError::kOk;
}

template <class In>
RleError read_header(In &in, bool be, RleHeader &h) {
    h = RleHeader();
    uint16_t magic = 0;
    if (!read_u16(in, be, magic)) return RleError::kHeaderTruncated;
    if (magic != 0xCC52) return RleError::kBadMagic;
    if (!read_u16(in, be, h.xpos) || !read_u16(in, be, h.ypos) || !read_u16(in, be, h.xlen) ||
        !read_u16(in, be, h.ylen))
        return RleError::kHeaderTruncated;
    const uint8_t *p = in.take(5);
    if (!p) return RleError::kHeaderTruncated;
    h.flags = p[0];
    h.ncolors = p[1];
    h.pixelbits = p[2];
    h.ncmap = p[3];
    h.cmaplen = p[4];

    // The background block keeps what follows at an even offset: one filler byte without a
    // background, and one after the colour bytes when ncolors is even.
    if (h.flags & kRleNoBackground) {
        if (!in.skip(1)) return RleError::kHeaderTruncated;
    } else {
        const size_t block = size_t(h.ncolors) + ((h.ncolors & 1) ? 0 : 1);
        const uint8_t *bg = in.take(block);
        if (!bg) return RleError::kHeaderTruncated;
        h.background.assign(bg, bg + h.ncolors);
    }

    if (h.ncmap != 0) {
        if (h.ncmap > kRleMaxCmapChannels || h.cmaplen > kRleMaxCmapLength)
            return RleError::kColormapExceedsCap;
        const size_t entries = size_t(h.ncmap) << h.cmaplen;
        h.colormap.resize(entries);
        unsigned all_bits = 0;
        for (size_t i = 0; i < entries; i++) {
            if (!read_u16(in, be, h.colormap[i])) return RleError::kHeaderTruncated;
            all_bits |= h.colormap[i];
        }
        // A map whose entries all fit in 8 bits was stored with 8-bit values.
        if (all_bits >= 1 && all_bits <= 255)
            for (uint16_t &e : h.colormap) e = uint16_t(e << 8);
    }

    if (h.flags & kRleComment) return read_comments(in, be, h);
    return RleError::kOk;
}

// Decodes the scanline instructions into the pixel buffer.
template <class In>
RleError decode(In &in, bool be, RleImage &img) {
    const RleHeader &h = img.header;
    const bool alpha = h.flags & kRleAlpha;
    const int channels = h.ncolors + (alpha ? 1 : 0);
    const size_t stride = h.pixel_stride();
    const int64_t xbegin = h.xpos, xend = int64_t(h.xpos) + h.xlen;
    const int64_t yend = int64_t(h.ypos) + h.ylen;
    int64_t x = xbegin, y = h.ypos;
    int channel = -1;
    uint8_t *pixels = img.pixels.get();

    // The first pixel at which a value of the current channel lands, and how many land.
    auto target = [&](int64_t count, uint8_t *&dst) -> int64_t {
        if (channel < 0 || x >= xend) return 0;
        dst = pixels + ((size_t(y - h.ypos) * h.xlen) + size_t(x - xbegin)) * stride + channel;
        return std::min(count, xend - x);
    };

    for (;;) {
        uint8_t op = 0, operand = 0;
        if (!in.byte(op)) return RleError::kOk;  // the data end cleanly before an opcode
        if (!in.byte(operand)) return RleError::kTruncatedOpcodeData;
        uint32_t value = operand;
        switch (op) {
            case 0x41:
            case 0x43:
            case 0x45:
            case 0x46: {
                uint16_t v16 = 0;
                if (!read_u16(in, be, v16)) return RleError::kTruncatedOpcodeData;
                value = v16;
                break;
            }
            default: break;
        }
        switch (op) {
            case 0x01:
            case 0x41:
                y += value;
                x = xbegin;
                channel = -1;
                break;
            case 0x02:
                if (operand == 255)
                    channel = alpha ? h.ncolors : -1;
                else
                    channel = operand < channels ? operand : -1;
                x = xbegin;
                break;
            case 0x03:
            case 0x43: x += value; break;
            case 0x05:
            case 0x45: {
                const int64_t count = int64_t(value) + 1;
                const uint8_t *src = in.take(size_t(count) + (count & 1));
                if (!src) return RleError::kTruncatedOpcodeData;
                uint8_t *dst = nullptr;
                const int64_t n = target(count, dst);
                for (int64_t i = 0; i < n; i++) dst[i * stride] = src[i];
                x += count;
                break;
            }
            case 0x06:
            case 0x46: {
                const int64_t count = int64_t(value) + 1;
                uint16_t word = 0;
                if (!read_u16(in, be, word)) return RleError::kTruncatedOpcodeData;
                const uint8_t v = uint8_t(word & 0xFF);
                uint8_t *dst = nullptr;
                const int64_t n = target(count, dst);
                for (int64_t i = 0; i < n; i++) dst[i * stride] = v;
                x += count;
                break;
            }
            case 0x07:
            case 0x47: return RleError::kOk;
            default: return RleError::kUnknownOpcode;
        }
        if (y >= yend) return RleError::kOk;
    }
}

// Maps the colour channels through the colour map, where the map fits the picture.
void apply_colormap(RleImage &img) {
    const RleHeader &h = img.header;
    if (h.ncmap == 0 || h.colormap.empty()) return;
    const size_t m = size_t(1) << h.cmaplen, e = h.colormap.size();
    const size_t stride = h.pixel_stride(), npix = size_t(h.xlen) * h.ylen;
    uint8_t *p = img.pixels.get();
    auto map = [&](uint8_t &v, size_t base) {
        if (v < m && base + v < e) v = uint8_t(h.colormap[base + v] >> 8);
    };
    if (h.ncmap == 1) {
        for (size_t i = 0; i < npix; i++) map(p[i * stride], 0);
    } else if (h.ncmap >= 3 && h.ncolors >= 3) {
        for (size_t i = 0; i < npix; i++) {
            map(p[i * stride], 0);
            map(p[i * stride + 1], m);
            map(p[i * stride + 2], 2 * m);
        }
    }
}

// True when an image of the header's size and channels stays within the image sample cap.
bool within_sample_cap(const RleHeader &h) {
    return !icv_samples_exceed_cap(h.xlen, h.ylen, (h.flags & kRleAlpha) ? 4 : 3);
}

// The image of a decoded buffer: RGB, with alpha when the file has it. One colour reads as grey
// in red, green and blue; two leave blue 0; more than three keep the first three.
icv_image *to_image(const RleImage &img, const char *op) {
    const RleHeader &h = img.header;
    const size_t width = h.xlen, height = h.ylen;
    if (width > kRleMaxDimension || height > kRleMaxDimension) {
        zu_log("%s: dimensions exceed maximum (%u x %u)\n", op, kRleMaxDimension, kRleMaxDimension);
        return nullptr;
    }
    const bool alpha = h.flags & kRleAlpha;
    const size_t channels = alpha ? 4 : 3;
    if (width * height > kIcvMaxSamples / channels || width > kRleMaxPixelBytes / height) {
        zu_log("%s: buffer to icv image conversion failed\n", op);
        return nullptr;
    }
    const double *scale = kIcvByteSamples.value;
    const size_t npix = width * height, stride = h.pixel_stride(), nc = h.ncolors;
    double *data = static_cast<double *>(zu_calloc(npix * channels, sizeof(double), "rle_icv_data"));
    zu_advise_huge_pages(data, npix * channels * sizeof(double));
    const uint8_t *src = img.pixels.get();
    double *dst = data;
    for (size_t i = 0; i < npix; i++, src += stride, dst += channels) {
        dst[0] = scale[src[0]];
        dst[1] = scale[src[nc >= 2 ? 1 : 0]];
        dst[2] = nc >= 3 ? scale[src[2]] : (nc == 1 ? dst[0] : 0.0);
        if (alpha) dst[3] = scale[src[nc]];
    }

    return icv_image_wrap(data, width, height, channels, ICV_COLOR_SPACE_RGB);
}

template <class In>
icv_image *read_image(In &in, const char *op) {
    RleImage img;
    bool be = false;
    RleError err = read_header(in, be, img.header);
    if (err == RleError::kBadMagic) {
        be = true;
        err = in.rewind() ? read_header(in, be, img.header) : RleError::kInternalError;
    }
    if (err == RleError::kOk) err = rle_validate_header(img.header);
    // Pictures whose image would exceed the sample cap are refused before the buffer is made.
    if (err == RleError::kOk && !within_sample_cap(img.header)) err = RleError::kDimensionsExceedMax;
    if (err != RleError::kOk) {
        in.rewind();
        rle_log_error(op, err);
        return nullptr;
    }
    err = rle_alloc_pixels(img, true);
    if (err == RleError::kOk) err = decode(in, be, img);
    if (err != RleError::kOk) {
        rle_log_error(op, err);
        return nullptr;
    }
    apply_colormap(img);
    return to_image(img, op);
}

template <class In>
icv_image *read_guarded(In &in, const char *op) {
    try {
        return read_image(in, op);
    } catch (const std::bad_alloc &) {
        rle_log_error(op, RleError::kAllocationExceedsCap);
    } catch (...) {
        rle_log_error(op, RleError::kInternalError);
    }
    return nullptr;
}

}  // namespace

icv_image *rle_read_stream(FILE *fp, const char *op) {
    const off_t start = ftello(fp);
    if (start < 0) {
        rle_log_error(op, RleError::kInternalError);
        return nullptr;
    }
    StreamIn in(fp, start);
    return read_guarded(in, op);
}

icv_image *rle_read_buffer(const uint8_t *data, size_t size, const char *op) {
    MemIn in(data, size);
    return read_guarded(in, op);
}
