// Utah RLE writer: 8-bit RGB or RGBA, a background colour chosen from the picture, three
// comments, and the scanline instructions emitted in one pass as they are decided.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <zu/log.h>
#include <zu/malloc.h>

#include "codecs/sample_arrays.h"
#include "icv_private.h"
#include "rle/rle.h"

namespace {

constexpr size_t kMaxRunLength = 65535;   // pixels of a run or a skip, rows of a skip
constexpr size_t kMaxLiteral = 256;       // values of one byte-data instruction
constexpr size_t kMaxColors = 65536;      // distinct colours the background search looks at
constexpr size_t kStreamChunk = size_t(1) << 16;
constexpr size_t kMemInitial = size_t(1) << 16;

// Output bytes: into a growing zu_malloc buffer, or through a fixed buffer into a stream.
class RleOut {
  public:
    explicit RleOut(FILE *fp) : fp_(fp), cap_(fp ? kStreamChunk : kMemInitial) {
        buf_ = static_cast<uint8_t *>(zu_malloc(cap_, "rle_write_mem buffer"));
    }
    ~RleOut() { zu_free(buf_, "rle_write_mem buffer"); }
    RleOut(const RleOut &) = delete;
    RleOut &operator=(const RleOut &) = delete;

    // Room for n more bytes at the returned pointer; commit() then counts those used.
    uint8_t *reserve(size_t n) {
        if (used_ + n > cap_) {
            if (fp_) flush();
            if (used_ + n > cap_) {
                size_t grown = cap_ * 2;
                while (grown < used_ + n) grown *= 2;
                buf_ = static_cast<uint8_t *>(zu_realloc(buf_, grown, "rle_write_mem buffer"));
                cap_ = grown;
            }
        }
        return buf_ + used_;
    }
    void commit(size_t n) { used_ += n; }
    void put(std::initializer_list<uint8_t> bytes) {
        uint8_t *p = reserve(bytes.size());
        for (uint8_t b : bytes) *p++ = b;
        commit(bytes.size());
    }
    // Writes what is buffered to the stream; false once any byte could not be written.
    bool flush() {
        if (fp_ && used_ != 0) {
            if (!failed_ && fwrite(buf_, 1, used_, fp_) != used_) failed_ = true;
            used_ = 0;
        }
        return !failed_;
    }
    bool ok() const { return !failed_; }
    // The memory buffer trimmed to its bytes; the writer no longer owns it.
    uint8_t *release(size_t *size) {
        *size = used_;
        uint8_t *out = static_cast<uint8_t *>(zu_realloc(buf_, used_ ? used_ : 1, "rle_write_mem buffer"));
        buf_ = nullptr;
        used_ = cap_ = 0;
        return out;
    }

  private:
    FILE *fp_;
    uint8_t *buf_ = nullptr;
    size_t used_ = 0;
    size_t cap_;
    bool failed_ = false;
};

uint8_t lo(size_t v) { return uint8_t(v & 0xFF); }
uint8_t hi(size_t v) { return uint8_t((v >> 8) & 0xFF); }

void skip_lines(RleOut &out, size_t n) {
    if (n < 256)
        out.put({0x01, uint8_t(n)});
    else
        out.put({0x41, 0, lo(n), hi(n)});
}

void skip_pixels(RleOut &out, size_t n) {
    if (n < 256)
        out.put({0x03, uint8_t(n)});
    else
        out.put({0x43, 0, lo(n), hi(n)});
}

void run_data(RleOut &out, size_t count, uint8_t value) {
    if (count <= 256)
        out.put({0x06, uint8_t(count - 1), value, 0});
    else
        out.put({0x46, 0, lo(count - 1), hi(count - 1), value, 0});
}

void byte_data(RleOut &out, const uint8_t *values, size_t count) {
    const size_t padded = count + (count & 1);
    uint8_t *p = out.reserve(2 + padded);
    p[0] = 0x05;
    p[1] = uint8_t(count - 1);
    memcpy(p + 2, values, count);
    if (count & 1) p[2 + count] = 0;
    out.commit(2 + padded);
}

// The picture as 3 or 4 bytes a pixel, row 0 first; null when the picture cannot be converted.
std::unique_ptr<uint8_t[]> to_bytes(const icv_image *bif, bool alpha, size_t *bytes) {
    const size_t w = bif->width, h = bif->height, bpp = alpha ? 4 : 3;
    if (!bif->data || w == 0 || h == 0 || w > kRleMaxPixelBytes / h ||
        w * h > kRleMaxPixelBytes / bpp)
        return nullptr;
    const size_t npix = w * h;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[npix * bpp]);
    if (!out) return nullptr;
    zu_advise_huge_pages(out.get(), npix * bpp);
    const double *src = bif->data;
    const size_t ch = bif->channels;
    uint8_t *dst = out.get();
    for (size_t i = 0; i < npix; i++, src += ch, dst += bpp)
        for (size_t k = 0; k < bpp; k++) dst[k] = icv_round_byte(src[k] * 255.0);
    *bytes = npix * bpp;
    return out;
}

// The background choice: 0 none, 1 a colour of at least 20 % of the pixels, 2 a colour of at
// least half of them (the pixels are then cleared to it first).
struct Background {
    int mode = 0;
    uint32_t rgb = 0;
};

// Colour counts in an open-addressed table that holds at most kMaxColors colours.
class ColorCounts {
  public:
    explicit ColorCounts(size_t npix) {
        size_t want = std::min(npix, kMaxColors) * 2;
        while (slots_ < want) {
            slots_ *= 2;
            shift_--;
        }
        keys_.assign(slots_, kEmpty);
        counts_.assign(slots_, 0);
    }
    // The count of `rgb` after adding one, or 0 when it is new and the table is full.
    size_t add(uint32_t rgb) {
        // The high bits of a multiplicative hash: the low ones follow the key's low bits alone.
        size_t i = uint32_t(rgb * 0x9E3779B1u) >> shift_;
        while (keys_[i] != kEmpty && keys_[i] != rgb) i = (i + 1) & (slots_ - 1);
        if (keys_[i] == kEmpty) {
            if (size_ == kMaxColors) return 0;
            keys_[i] = rgb;
            size_++;
        }
        last_ = i;
        return ++counts_[i];
    }
    // Adds one more of the colour added last.
    size_t add_last() { return ++counts_[last_]; }

  private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    size_t slots_ = 16;
    unsigned shift_ = 28;  // 32 - log2(slots_)
    size_t size_ = 0;
    size_t last_ = 0;
    std::vector<uint32_t> keys_;
    std::vector<size_t> counts_;
};

inline uint32_t rgb_at(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

Background choose_background(const uint8_t *pixels, size_t npix, size_t bpp) {
    Background bg;
    const size_t t20 = size_t(0.2 * double(npix));
    const size_t t50 = size_t(double(npix) / 2.0);
    ColorCounts counts(npix);
    size_t best = 0;
    uint32_t last = 0;
    for (size_t i = 0; i < npix; i++) {
        const uint32_t rgb = rgb_at(pixels + i * bpp);
        const size_t c = (i > 0 && rgb == last) ? counts.add_last() : counts.add(rgb);
        if (c == 0) break;  // more colours than the search looks at
        last = rgb;
        if (c <= best) continue;
        if (c >= t50) {
            bg.mode = 2;
            bg.rgb = rgb;
            break;
        }
        if (c >= t20 && bg.mode == 0) {
            bg.mode = 1;
            bg.rgb = rgb;
        }
        best = c;
    }
    return bg;
}

std::vector<std::string> stamp_comments() {
    const time_t now = time(nullptr);
    struct tm utc;
    memset(&utc, 0, sizeof(utc));
    gmtime_r(&now, &utc);
    char created[64];
    snprintf(created, sizeof(created), "CREATED=%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return {created, "SOFTWARE=Zarvik libimgconv", "FORMAT=UtahRLE"};
}

RleError write_header(const RleHeader &h, RleOut &out) {
    out.put({0x52, 0xCC, lo(h.xpos), hi(h.xpos), lo(h.ypos), hi(h.ypos), lo(h.xlen), hi(h.xlen),
             lo(h.ylen), hi(h.ylen), h.flags, h.ncolors, h.pixelbits, h.ncmap, h.cmaplen});
    if (h.flags & kRleNoBackground) {
        out.put({0});
    } else {
        uint8_t *p = out.reserve(h.background.size() + 1);
        memcpy(p, h.background.data(), h.background.size());
        size_t n = h.background.size();
        if (!(h.ncolors & 1)) p[n++] = 0;
        out.commit(n);
    }
    for (uint16_t e : h.colormap) out.put({lo(e), hi(e)});
    if (h.flags & kRleComment) {
        size_t n = 0;
        for (const std::string &c : h.comments) n += c.size() + 1;
        if (n > kRleMaxCommentBlock) return RleError::kCommentBlockTooLarge;
        out.put({lo(n), hi(n)});
        uint8_t *p = out.reserve(n + 1);
        for (const std::string &c : h.comments) {
            memcpy(p, c.c_str(), c.size() + 1);
            p += c.size() + 1;
        }
        if (n & 1) *p = 0;
        out.commit(n + (n & 1));
    }
    return RleError::kOk;
}

// Encodes one channel of one scanline from its values; `skippable` marks the pixels of the
// background colour (null when none may be skipped).
RleError encode_channel(const uint8_t *vals, const uint8_t *skippable, size_t w, RleOut &out) {
    const size_t max_steps = 10 * w;
    size_t steps = 0;
    size_t x = 0;
    while (x < w) {
        if (++steps > max_steps) return RleError::kOpcodeCountPerRowExceeded;
        if (skippable && skippable[x]) {
            size_t n = 1;
            while (x + n < w && n < kMaxRunLength && skippable[x + n]) n++;
            if (n >= 2) {
                skip_pixels(out, n);
                x += n;
                continue;
            }
        }
        if (x + 1 < w) {
            size_t n = 1;
            while (x + n < w && n < kMaxRunLength && vals[x + n] == vals[x]) n++;
            if (n >= 3) {
                run_data(out, n, vals[x]);
                x += n;
                continue;
            }
        }
        size_t j = x;
        while (j < w && j - x < kMaxLiteral) {
            if (j + 2 < w && vals[j] == vals[j + 1] && vals[j] == vals[j + 2]) break;
            j++;
        }
        if (j == x) j = x + 1;
        byte_data(out, vals + x, j - x);
        x = j;
    }
    return RleError::kOk;
}

// Whole rows that the reader restores from the background alone: every pixel of the background
// colour and, with alpha, opaque, as the reader fills alpha with 255.
bool is_background_row(const uint8_t *row, size_t w, size_t bpp, uint32_t bg) {
    for (size_t x = 0; x < w; x++) {
        const uint8_t *p = row + x * bpp;
        if (rgb_at(p) != bg || (bpp == 4 && p[3] != 255)) return false;
    }
    return true;
}

RleError encode(const RleImage &img, const Background &bg, RleOut &out) {
    const RleHeader &h = img.header;
    RleError err = write_header(h, out);
    if (err != RleError::kOk) return err;

    const size_t w = h.xlen, rows = h.ylen, bpp = h.pixel_stride();
    const bool alpha = h.flags & kRleAlpha;
    std::vector<uint8_t> vals(w), skippable(w);
    size_t r = 0;
    while (r < rows) {
        const uint8_t *row = img.pixels.get() + r * w * bpp;
        if (bg.mode != 0 && is_background_row(row, w, bpp, bg.rgb)) {
            size_t n = 1;
            while (r + n < rows && n < kMaxRunLength &&
                   is_background_row(row + n * w * bpp, w, bpp, bg.rgb))
                n++;
            skip_lines(out, n);
            r += n;
            continue;
        }
        if (bg.mode != 0)
            for (size_t x = 0; x < w; x++) skippable[x] = rgb_at(row + x * bpp) == bg.rgb;
        const size_t nch = alpha ? 4 : 3;
        for (size_t c = 0; c < nch; c++) {
            out.put({0x02, uint8_t(c == 3 ? 255 : c)});
            for (size_t x = 0; x < w; x++) vals[x] = row[x * bpp + c];
            const uint8_t *skip = (bg.mode != 0 && c < 3) ? skippable.data() : nullptr;
            err = encode_channel(vals.data(), skip, w, out);
            if (err != RleError::kOk) return err;
        }
        if (r + 1 < rows) skip_lines(out, 1);
        r++;
        if (!out.ok()) return RleError::kInternalError;
    }
    out.put({0x07, 0});
    return out.flush() ? RleError::kOk : RleError::kInternalError;
}

// The whole writer over one output; 0, or 1 after logging.
int write_image(const icv_image *bif, RleOut &out, const char *op) {
    if (bif->channels < 3) {
        zu_log("%s: image must have at least 3 channels (RGB)\n", op);
        return 1;
    }
    if (bif->width > kRleMaxDimension || bif->height > kRleMaxDimension) {
        zu_log("%s: dimensions exceed maximum (%u x %u)\n", op, kRleMaxDimension, kRleMaxDimension);
        return 1;
    }
    const bool alpha = bif->channels != 3 && bif->alpha_channel;
    RleImage img;
    img.pixels = to_bytes(bif, alpha, &img.pixel_bytes);
    if (!img.pixels) {
        zu_log("%s: conversion to 8-bit buffer failed\n", op);
        return 1;
    }
    const size_t npix = bif->width * bif->height, bpp = alpha ? 4 : 3;
    const Background bg = choose_background(img.pixels.get(), npix, bpp);

    RleHeader &h = img.header;
    h.xlen = uint16_t(bif->width);
    h.ylen = uint16_t(bif->height);
    h.ncolors = 3;
    h.pixelbits = 8;
    h.flags = kRleComment;
    if (alpha) h.flags |= kRleAlpha;
    if (bg.mode == 0) {
        h.flags |= kRleNoBackground;
    } else {
        h.background = {uint8_t(bg.rgb >> 16), uint8_t(bg.rgb >> 8), uint8_t(bg.rgb)};
        if (bg.mode == 2) h.flags |= kRleClearFirst;
    }
    h.comments = stamp_comments();

    RleError err = rle_validate_header(h);
    if (err == RleError::kOk) err = encode(img, bg, out);
    if (err != RleError::kOk) {
        rle_log_error(op, err);
        return 1;
    }
    return 0;
}

int write_guarded(const icv_image *bif, RleOut &out, const char *op) {
    try {
        return write_image(bif, out, op);
    } catch (const std::bad_alloc &) {
        rle_log_error(op, RleError::kAllocationExceedsCap);
    } catch (...) {
        rle_log_error(op, RleError::kInternalError);
    }
    return 1;
}

}  // namespace

int rle_write_stream(const icv_image *bif, FILE *fp, const char *op) {
    RleOut out(fp);
    return write_guarded(bif, out, op);
}

int rle_write_buffer(const icv_image *bif, uint8_t **data, size_t *size, const char *op) {
    RleOut out(nullptr);
    if (write_guarded(bif, out, op) != 0) return 1;
    *data = out.release(size);
    return 0;
}
