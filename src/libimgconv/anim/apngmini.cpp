// apngmini: animated PNG decoding, compositing, frame optimisation and encoding. The still
// pictures inside an animation are handled by libpng; the animation chunks are handled here.
#include <icv/apngmini.h>

#include <png.h>
#include <setjmp.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

namespace apngmini {

namespace {

// Splits an animated PNG into frames, draws them as a viewer would, and packs frames back into a
// file. decode walks the chunks and, for each frame, builds a small still PNG in memory that
// decode_png_rgba passes to libpng; composite then applies offsets, blending and disposal on one
// canvas. encode goes the other way: it may trim the frames with optimize_frames, compresses each
// with encode_rgba_png and moves the picture data into animation chunks. The libpng helpers report
// failure by returning false, while decode and encode throw Error.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void put32(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// A PNG CRC covers the chunk's type and data but not its length field, so callers pass a pointer
// to the type.
uint32_t crc_of(const uint8_t *type_and_data, size_t n) {
    return static_cast<uint32_t>(crc32(0L, type_and_data, static_cast<uInt>(n)));
}

// One chunk at a position of the buffer.
struct Chunk {
    size_t pos = 0;
    uint32_t length = 0;
    const uint8_t *type = nullptr;
    const uint8_t *data = nullptr;
    // While this is false, type and data are null, so is() must not be called.
    bool complete = false;
    bool crc_ok = false;
    // 12 is the length, type and CRC fields of four bytes each: an IHDR with 13 data bytes takes
    // 25.
    size_t end() const { return pos + 12 + length; }
    bool is(const char *t) const { return memcmp(type, t, 4) == 0; }
};

// The bounds are tested by subtracting from size rather than adding to pos, so a huge length field
// can't wrap round. A chunk with a wrong CRC is still complete; decode tests both flags.
Chunk chunk_at(const uint8_t *buf, size_t size, size_t pos) {
    Chunk c;
    c.pos = pos;
    if (pos > size || size - pos < 12) return c;
    c.length = be32(buf + pos);
    if (c.length > size - pos - 12) return c;
    c.type = buf + pos + 4;
    c.data = buf + pos + 8;
    c.complete = true;
    c.crc_ok = crc_of(c.type, size_t(c.length) + 4) == be32(c.data + c.length);
    return c;
}

// Appends a chunk of the type and data, with its CRC.
void put_chunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t n) {
    put32(out, static_cast<uint32_t>(n));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    put32(out, crc_of(out.data() + start, n + 4));
}

struct ReadState {
    const uint8_t *data;
    size_t size, pos;
};

void read_fn(png_structp png, png_bytep out, png_size_t n) {
    auto *st = static_cast<ReadState *>(png_get_io_ptr(png));
    // png_error doesn't return: quiet_error jumps back to the setjmp in decode_png_rgba, so the
    // copy below is not reached.
    if (n > st->size - st->pos) png_error(png, "Read Error");
    memcpy(out, st->data + st->pos, n);
    st->pos += n;
}

void write_fn(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png))->insert(
        static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png))->end(), data, data + n);
}
void flush_fn(png_structp) {}

// libpng requires that its error handler not return. The jump leads to the setjmp of the helper
// that made the png struct, which cleans up and returns false.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

bool same_pixel(const uint8_t *a, const uint8_t *b) { return memcmp(a, b, 4) == 0; }

bool full_canvas(const Frame &f, const Animation &a) {
    return f.width == a.width && f.height == a.height && f.x_offset == 0 && f.y_offset == 0 &&
           f.dispose_op == 0 && f.blend_op == 0 &&
           f.pixels.size() >= uint64_t(a.width) * a.height * 4;
}

}  // namespace

// Draws one RGBA pixel over another, with colours not multiplied by alpha. Value 200 at alpha 128
// over 100 at alpha 255 gives s = 32640, t = 32385 and u = 65025, so the result is (32640 * 200 +
// 32385 * 100) / 65025 = 150 with alpha 255.
void blend_over(const uint8_t *src, uint8_t *dst) {
    const unsigned a = src[3], b = dst[3];
    if (a == 0) return;
    if (a == 255 || b == 0) {
        memcpy(dst, src, 4);
        return;
    }
    const unsigned s = a * 255, t = (255 - a) * b, u = s + t;
    for (int c = 0; c < 3; c++) dst[c] = static_cast<uint8_t>((s * src[c] + t * dst[c]) / u);
    dst[3] = static_cast<uint8_t>(u / 255);
}

// Decodes a still PNG to 8-bit RGBA, rows from the top down. If libpng reports an error, pixels is
// emptied and width and height are left unset.
bool decode_png_rgba(const uint8_t *data, size_t size, std::vector<uint8_t> *pixels,
                     uint32_t *width, uint32_t *height) {
    if (!data || size < 8 || memcmp(data, kSignature, 8) != 0) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    ReadState st = {data, size, 0};
    // Declared before setjmp, because a longjmp that skipped the destructor of a later object
    // would be undefined behaviour.
    std::vector<png_bytep> rows;
    pixels->clear();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        pixels->clear();
        return false;
    }
    png_set_read_fn(png, &st, read_fn);
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The steps from here ask libpng to turn 16-bit, palette, grey and colour-key pictures into
    // four bytes per pixel. They must be set before png_read_update_info, which applies them to
    // the reported row size.
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_RGB ||
        colour == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const size_t rowbytes = png_get_rowbytes(png, info);
    if (rowbytes != size_t(w) * 4) png_error(png, "unexpected layout");
    pixels->resize(rowbytes * h);
    rows.resize(h);
    for (uint32_t r = 0; r < h; r++) rows[r] = pixels->data() + size_t(r) * rowbytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return true;
}

// Compresses RGBA rows into a complete PNG in out, replacing what was there, which lets encode
// reuse one buffer. A level of -1 leaves libpng's default. pixels must hold width * height * 4
// bytes; encode tests that before passing a frame.
bool encode_rgba_png(const uint8_t *pixels, uint32_t width, uint32_t height, int level,
                     std::vector<uint8_t> *out) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(height);
    out->clear();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out->clear();
        return false;
    }
    png_set_write_fn(png, out, write_fn, flush_fn);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (level != -1) png_set_compression_level(png, level);
    png_set_filter(png, 0, 0xB0);
    png_set_compression_strategy(png, 1);
    for (uint32_t r = 0; r < height; r++)
        rows[r] = const_cast<png_bytep>(pixels + size_t(r) * width * 4);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads a PNG into frames that are still undrawn: each has its own size, offset and blend
// settings, and composite makes full pictures of them. A still PNG gives one frame with a delay of
// 1/10 s. max_pixels limits the frames' total, 0 meaning no limit.
Animation decode(const uint8_t *buf, size_t size, uint64_t max_pixels) {
    if (!buf || size < 8 || memcmp(buf, kSignature, 8) != 0) throw Error("Not a PNG file");
    const Chunk ihdr = chunk_at(buf, size, 8);
    if (!ihdr.complete || !ihdr.crc_ok || ihdr.length != 13 || !ihdr.is("IHDR"))
        throw Error("Missing or invalid IHDR chunk");
    Animation anim;
    anim.width = be32(ihdr.data);
    anim.height = be32(ihdr.data + 4);
    if (anim.width == 0 || anim.height == 0 ||
        uint64_t(anim.width) * anim.height > kMaxCanvasPixels)
        throw Error("Canvas dimensions too large or zero");
    const std::vector<uint8_t> ihdr_chunk(buf + 8, buf + 8 + 25);

    // Header scan up to the first picture data or frame control.
    std::vector<uint8_t> header_chunks;
    bool animated = false, stopped_at_fctl = false;
    uint32_t frame_count = 1;
    size_t pos = ihdr.end();
    // Stops with pos on the first IDAT or fcTL. Other chunks, such as a palette, are kept because
    // each rebuilt frame PNG needs them too; acTL is left out as it concerns the animation only.
    for (;;) {
        const Chunk c = chunk_at(buf, size, pos);
        if (!c.complete || !c.crc_ok) break;
        if (c.is("acTL")) {
            if (c.length == 8) {
                animated = true;
                frame_count = be32(c.data);
                anim.num_plays = be32(c.data + 4);
            }
        } else if (c.is("IDAT")) {
            break;
        } else if (c.is("fcTL")) {
            stopped_at_fctl = true;
            break;
        } else {
            header_chunks.insert(header_chunks.end(), buf + c.pos, buf + c.end());
        }
        pos = c.end();
    }
    if (!animated) anim.num_plays = 1;
    // An fcTL ahead of the IDAT makes the default picture the first frame; otherwise that picture
    // isn't part of the animation and is skipped below.
    const bool default_is_frame0 = animated && stopped_at_fctl;

    // One counter runs through fcTL and fdAT chunks together: a first frame stored in IDAT uses 0
    // for its fcTL, the next frame uses 1, and its fdAT chunks 2, 3 and so on. IDAT has no number.
    uint32_t seq = 0;
    uint64_t pixels_so_far = 0;
    for (uint32_t k = 0; k < frame_count; k++) {
        Frame f;
        std::vector<uint8_t> idat;
        if (animated) {
            if (k == 0 && !default_is_frame0)
                for (Chunk c = chunk_at(buf, size, pos); c.complete && c.crc_ok && c.is("IDAT");
                     c = chunk_at(buf, size, pos))
                    pos = c.end();
            const Chunk fc = chunk_at(buf, size, pos);
            if (!fc.complete || !fc.crc_ok || fc.length != 26 || !fc.is("fcTL"))
                throw Error("Expected fcTL chunk");
            if (be32(fc.data) != seq++) throw Error("Invalid fcTL sequence number");
            pos = fc.end();
            f.width = be32(fc.data + 4);
            f.height = be32(fc.data + 8);
            f.x_offset = be32(fc.data + 12);
            f.y_offset = be32(fc.data + 16);
            f.delay_num = be16(fc.data + 20);
            f.delay_den = be16(fc.data + 22);
            f.dispose_op = fc.data[24];
            f.blend_op = fc.data[25];
            // The sums are made in 64 bits; in 32 bits a large offset plus the width could wrap
            // and pass the test.
            if (f.width == 0 || f.height == 0 || uint64_t(f.x_offset) + f.width > anim.width ||
                uint64_t(f.y_offset) + f.height > anim.height)
                throw Error("Frame dimensions out of bounds");
            if (f.blend_op > 1) f.blend_op = 0;
            if (f.dispose_op > 2) f.dispose_op = 0;
            // Disposal 2 restores what was there before the frame, and before the first one the
            // canvas is empty, so clearing does the same.
            if (k == 0 && f.dispose_op == 2) f.dispose_op = 1;
            for (Chunk c = chunk_at(buf, size, pos); c.complete && c.crc_ok;
                 c = chunk_at(buf, size, pos)) {
                if (c.is("fdAT")) {
                    if (c.length >= 4) {
                        if (be32(c.data) != seq++) throw Error("Invalid fdAT sequence number");
                        idat.insert(idat.end(), c.data + 4, c.data + c.length);
                    }
                } else if (c.is("IDAT")) {
                    if (!(k == 0 && default_is_frame0)) break;
                    idat.insert(idat.end(), c.data, c.data + c.length);
                } else if (c.is("fcTL") || c.is("IEND")) {
                    break;
                }
                pos = c.end();
            }
        } else {
            f.width = anim.width;
            f.height = anim.height;
            f.delay_num = 1;
            f.delay_den = 10;
            for (Chunk c = chunk_at(buf, size, pos); c.complete && c.crc_ok;
                 c = chunk_at(buf, size, pos)) {
                if (c.is("IEND")) break;
                if (c.is("IDAT")) idat.insert(idat.end(), c.data, c.data + c.length);
                pos = c.end();
            }
        }
        if (idat.empty()) throw Error("Empty frame data");
        // Counted before libpng unpacks this frame, so that small compressed data can't expand
        // past the limit first.
        pixels_so_far += uint64_t(f.width) * f.height;
        if (max_pixels && pixels_so_far > max_pixels)
            throw Error("Frames exceed the memory limit");

        std::vector<uint8_t> png(kSignature, kSignature + 8);
        // Bytes 8 to 20 of the chunk are its 13 data bytes. Only width and height are replaced, so
        // depth and colour type stay those of the file; a width of 300 becomes 0, 0, 1, 44.
        std::vector<uint8_t> hdr(ihdr_chunk.begin() + 8, ihdr_chunk.begin() + 21);
        hdr[0] = uint8_t(f.width >> 24), hdr[1] = uint8_t(f.width >> 16);
        hdr[2] = uint8_t(f.width >> 8), hdr[3] = uint8_t(f.width);
        hdr[4] = uint8_t(f.height >> 24), hdr[5] = uint8_t(f.height >> 16);
        hdr[6] = uint8_t(f.height >> 8), hdr[7] = uint8_t(f.height);
        put_chunk(png, "IHDR", hdr.data(), hdr.size());
        png.insert(png.end(), header_chunks.begin(), header_chunks.end());
        put_chunk(png, "IDAT", idat.data(), idat.size());
        put_chunk(png, "IEND", nullptr, 0);
        uint32_t w = 0, h = 0;
        if (!decode_png_rgba(png.data(), png.size(), &f.pixels, &w, &h) || w != f.width ||
            h != f.height)
            throw Error("Failed to decode frame PNG data");
        anim.frames.push_back(std::move(f));
    }
    return anim;
}

// Turns frames into what a viewer would show, each the size of the canvas. If no frame needs
// drawing, they are returned unchanged with their own size, which may be smaller than the canvas.
std::vector<Frame> composite(const Animation &anim) {
    const bool plain = std::all_of(anim.frames.begin(), anim.frames.end(), [](const Frame &f) {
        return f.x_offset == 0 && f.y_offset == 0 && f.dispose_op == 0 && f.blend_op == 0;
    });
    if (plain) return anim.frames;
    const uint64_t area = uint64_t(anim.width) * anim.height;
    if (area == 0 || area > kMaxCanvasPixels) return {};
    const size_t W = anim.width, H = anim.height;
    std::vector<uint8_t> canvas(W * H * 4, 0), saved;
    std::vector<Frame> out;
    for (size_t i = 0; i < anim.frames.size(); i++) {
        const Frame &f = anim.frames[i];
        const int d = (i == 0 && f.dispose_op == 2) ? 1 : f.dispose_op;
        // Kept before drawing, because disposal 2 goes back to the canvas as it was without this
        // frame.
        if (d == 2) saved = canvas;
        const bool replace = i == 0 || f.blend_op == 0;
        const size_t rows_held = f.width ? f.pixels.size() / (size_t(f.width) * 4) : 0;
        for (size_t r = 0; r < f.height && r < rows_held; r++) {
            const size_t cy = size_t(f.y_offset) + r;
            if (cy >= H) break;
            for (size_t c = 0; c < f.width; c++) {
                const size_t cx = size_t(f.x_offset) + c;
                if (cx >= W) break;
                const uint8_t *src = f.pixels.data() + (r * f.width + c) * 4;
                uint8_t *dst = canvas.data() + (cy * W + cx) * 4;
                if (replace)
                    memcpy(dst, src, 4);
                else
                    blend_over(src, dst);
            }
        }
        // The picture is taken before disposal, which only affects what the next frame is drawn
        // on.
        Frame shown;
        shown.pixels = canvas;
        shown.width = anim.width;
        shown.height = anim.height;
        shown.delay_num = f.delay_num;
        shown.delay_den = f.delay_den;
        out.push_back(std::move(shown));
        // Clears the frame's rectangle to transparent, cut off at the canvas edge: width 20 at
        // offset 90 on a canvas of 100 clears 10 columns. The offset test keeps W - f.x_offset
        // from wrapping.
        if (d == 1 && f.x_offset < W) {
            const size_t n = std::min<size_t>(f.width, W - f.x_offset);
            for (size_t r = 0; r < f.height; r++) {
                const size_t cy = size_t(f.y_offset) + r;
                if (cy >= H) break;
                memset(canvas.data() + (cy * W + f.x_offset) * 4, 0, n * 4);
            }
        } else if (d == 2) {
            canvas = saved;
        }
    }
    return out;
}

// Replaces each frame after the first by the smallest rectangle that differs from the frame
// before. With disposal 0 throughout, the canvas then holds the previous input frame when the next
// is drawn. Each frame must cover the canvas with full pixel data, which encode checks through
// full_canvas before calling.
Animation optimize_frames(const Animation &anim) {
    Animation out;
    out.width = anim.width;
    out.height = anim.height;
    out.num_plays = anim.num_plays;
    if (anim.frames.empty()) return out;
    out.frames.push_back(anim.frames[0]);
    const size_t W = anim.width, H = anim.height;
    for (size_t i = 1; i < anim.frames.size(); i++) {
        const uint8_t *cur = anim.frames[i].pixels.data();
        const uint8_t *prev = anim.frames[i - 1].pixels.data();
        // Starts as an inverted box that the first differing pixel turns round. Differences at (3,
        // 4) and (7, 5) give x 3 to 7 and y 4 to 5, a 5x2 frame at offset 3, 4.
        size_t x0 = W, y0 = H, x1 = 0, y1 = 0;
        for (size_t y = 0; y < H; y++)
            for (size_t x = 0; x < W; x++)
                if (!same_pixel(cur + (y * W + x) * 4, prev + (y * W + x) * 4)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // Identical frames leave the box inverted. One pixel at the origin is sent instead, since
        // a frame can't be empty and its delay must be kept.
        if (x0 > x1 || y0 > y1) x0 = x1 = y0 = y1 = 0;
        Frame f;
        f.width = static_cast<uint32_t>(x1 - x0 + 1);
        f.height = static_cast<uint32_t>(y1 - y0 + 1);
        f.x_offset = static_cast<uint32_t>(x0);
        f.y_offset = static_cast<uint32_t>(y0);
        f.delay_num = anim.frames[i].delay_num;
        f.delay_den = anim.frames[i].delay_den;
        f.dispose_op = 0;
        // Stays true while drawing each new pixel over the old one gives exactly the new pixel.
        // Opaque pixels and those over a transparent one do so; a transparent one does only if
        // nothing changes there. If one pixel fails, the whole rectangle is replaced instead of
        // blended.
        bool over_ok = true;
        for (size_t y = y0; y <= y1; y++)
            for (size_t x = x0; x <= x1; x++) {
                const uint8_t *n = cur + (y * W + x) * 4, *p = prev + (y * W + x) * 4;
                f.pixels.insert(f.pixels.end(), n, n + 4);
                if (!over_ok || n[3] == 255) continue;
                if (n[3] == 0) {
                    over_ok = same_pixel(n, p);
                    continue;
                }
                if (p[3] == 0) continue;
                uint8_t blended[4];
                memcpy(blended, p, 4);
                blend_over(n, blended);
                over_ok = same_pixel(blended, n);
            }
        f.blend_op = over_ok ? 1 : 0;
        out.frames.push_back(std::move(f));
    }
    return out;
}

// Writes the signature, headers and frames in order. Given a sink, each finished piece goes to it
// and the returned vector stays empty. The sink must use the bytes before it returns, and it has
// already received the earlier pieces if a later frame throws.
std::vector<uint8_t> encode(const Animation &input,
                            const std::function<void(const uint8_t *, size_t)> &sink) {
    if (input.width == 0 || input.height == 0 || input.frames.empty())
        throw Error("Invalid animation parameters");
    const uint64_t area = uint64_t(input.width) * input.height;
    const bool optimise = input.frames.size() > 1 && area <= kMaxCanvasPixels &&
                          std::all_of(input.frames.begin(), input.frames.end(),
                                      [&](const Frame &f) { return full_canvas(f, input); });
    const Animation anim = optimise ? optimize_frames(input) : input;

    std::vector<uint8_t> out;
    auto emit = [&](std::vector<uint8_t> &piece) {
        if (sink) {
            sink(piece.data(), piece.size());
        } else {
            out.insert(out.end(), piece.begin(), piece.end());
        }
        piece.clear();
    };
    std::vector<uint8_t> piece(kSignature, kSignature + 8);
    uint8_t hdr[13];
    std::vector<uint8_t> tmp;
    put32(tmp, anim.width);
    put32(tmp, anim.height);
    memcpy(hdr, tmp.data(), 8);
    hdr[8] = 8, hdr[9] = 6, hdr[10] = 0, hdr[11] = 0, hdr[12] = 0;
    put_chunk(piece, "IHDR", hdr, 13);
    tmp.clear();
    put32(tmp, static_cast<uint32_t>(anim.frames.size()));
    put32(tmp, anim.num_plays);
    put_chunk(piece, "acTL", tmp.data(), 8);
    emit(piece);

    uint32_t seq = 0;
    size_t written = 0;
    std::vector<uint8_t> png;
    for (size_t k = 0; k < anim.frames.size(); k++) {
        const Frame &f = anim.frames[k];
        if (uint64_t(f.x_offset) + f.width > anim.width || f.width == 0 || f.height == 0 ||
            uint64_t(f.y_offset) + f.height > anim.height)
            throw Error("Invalid frame dimensions or offset");
        const bool is_default = k == 0 && f.width == anim.width && f.height == anim.height &&
                                f.x_offset == 0 && f.y_offset == 0 && f.blend_op == 0;
        // A first frame that can't serve as the default picture gets a transparent one put before
        // it. That one comes ahead of the first fcTL, which is how decode knows that it isn't a
        // frame.
        if (k == 0 && !is_default) {
            const std::vector<uint8_t> blank(size_t(area) * 4, 0);
            if (!encode_rgba_png(blank.data(), anim.width, anim.height, 9, &png))
                throw Error("Failed to encode default image");
            for (Chunk c = chunk_at(png.data(), png.size(), 8); c.complete;
                 c = chunk_at(png.data(), png.size(), c.end()))
                if (c.is("IDAT")) piece.insert(piece.end(), png.data() + c.pos, png.data() + c.end());
            emit(piece);
        }
        tmp.clear();
        put32(tmp, seq++);
        put32(tmp, f.width);
        put32(tmp, f.height);
        put32(tmp, f.x_offset);
        put32(tmp, f.y_offset);
        put16(tmp, f.delay_num);
        put16(tmp, f.delay_den);
        tmp.push_back(f.dispose_op);
        tmp.push_back(f.blend_op);
        put_chunk(piece, "fcTL", tmp.data(), tmp.size());
        if (f.pixels.size() < uint64_t(f.width) * f.height * 4 ||
            !encode_rgba_png(f.pixels.data(), f.width, f.height, 9, &png))
            throw Error("Failed to encode frame");
        for (Chunk c = chunk_at(png.data(), png.size(), 8); c.complete;
             c = chunk_at(png.data(), png.size(), c.end())) {
            if (!c.is("IDAT")) continue;
            // The default picture keeps its IDAT chunks as they are. Other picture data goes into
            // fdAT chunks, each with the next sequence number in front of the compressed bytes.
            if (is_default) {
                piece.insert(piece.end(), png.data() + c.pos, png.data() + c.end());
            } else {
                tmp.clear();
                put32(tmp, seq++);
                tmp.insert(tmp.end(), c.data, c.data + c.length);
                put_chunk(piece, "fdAT", tmp.data(), tmp.size());
            }
        }
        emit(piece);
        written++;
    }
    if (written < anim.frames.size()) throw Error("Not all frames were written");
    put_chunk(piece, "IEND", nullptr, 0);
    emit(piece);
    return out;
}

}  // namespace apngmini
