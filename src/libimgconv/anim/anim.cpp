// Animations: the frame list, and reading and writing animated PNG and AVI (MJPG) files.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <icv/anim.h>
#include <icv/apngmini.h>
#include <icv/codecs.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// The most samples the frames of one read may hold together, whatever the file claims.
constexpr uint64_t kMaxReadSamples = uint64_t(1) << 28;
// The largest AVI frame chunk that is read.
constexpr uint32_t kMaxAviChunk = 0x10000000;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool valid_image(const icv_image *img) { return img && img->magic == ICV_IMAGE_MAGIC; }

// The delay given to an inserted frame: 25 fps gives 40000 microseconds. A rate of 0, which
// read_avi leaves behind for frame times above one second, falls back to 10 fps.
int32_t default_delay(const icv_anim *anim) {
    return 1000000 / (anim->fps > 0 ? anim->fps : 10);
}

// A microsecond delay clamped to what the frame record holds.
int32_t clamp_delay(double us) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(us > 0)) return 0;
    return us >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(us);
}

void destroy_frames(std::vector<icv_anim_frame> &frames) {
    for (icv_anim_frame &f : frames)
        if (f.image) icv_destroy(f.image);
    frames.clear();
}

// ---- animated PNG -------------------------------------------------------------------------

std::vector<uint8_t> load_file(const char *name) {
    FILE *fp = fopen(name, "rb");
    if (!fp) throw std::runtime_error("Could not open file for reading");
    std::unique_ptr<FILE, int (*)(FILE *)> closer(fp, fclose);
    if (fseek(fp, 0, SEEK_END) != 0) throw std::runtime_error("Could not determine file size");
    const long size = ftell(fp);
    if (size < 0) throw std::runtime_error("Could not determine file size");
    rewind(fp);
    std::vector<uint8_t> buf(static_cast<size_t>(size), 0);
    if (size > 0 && fread(buf.data(), 1, buf.size(), fp) != buf.size())
        throw std::runtime_error("Failed to read file contents");
    return buf;
}

// Decodes the file, draws the frames onto the canvas and turns each raster into an RGB image of
// doubles. Parsing trouble is logged and gives null; the caller owns the returned animation.
icv_anim *read_apng(const char *name) {
    std::vector<apngmini::Frame> rasters;
    uint32_t canvas_w = 0, canvas_h = 0;
    try {
        const std::vector<uint8_t> bytes = load_file(name);
        // The limit is in samples but decode counts pixels, and each pixel becomes three samples:
        // 268435456 / 3 = 89478485 pixels.
        apngmini::Animation anim =
            apngmini::decode(bytes.data(), bytes.size(), kMaxReadSamples / 3);
        canvas_w = anim.width;
        canvas_h = anim.height;
        const bool plain = std::all_of(anim.frames.begin(), anim.frames.end(), [](auto &f) {
            return f.x_offset == 0 && f.y_offset == 0 && f.dispose_op == 0 && f.blend_op == 0;
        });
        // Compositing enlarges each frame to the whole canvas, which decode's count of the frames'
        // own pixels doesn't cover. A thousand 1x1 frames on a 1000x1000 canvas are 1000 pixels to
        // decode but 3000000000 samples here, and are refused.
        if (!plain && uint64_t(anim.width) * anim.height * 3 * anim.frames.size() >
                          kMaxReadSamples)
            throw apngmini::Error("Frames exceed the memory limit");
        rasters = apngmini::composite(anim);
    } catch (const std::exception &e) {
        zu_log("icv_anim_read (APNG): Exception parsing file '%s': %s\n", name, e.what());
        return nullptr;
    }
    if (rasters.empty()) return nullptr;
    icv_anim *out = icv_anim_create(ICV_ANIM_APNG, int32_t(canvas_w), int32_t(canvas_h), 10);
    out->width = canvas_w;
    out->height = canvas_h;
    for (const apngmini::Frame &r : rasters) {
        icv_image *img = icv_create(r.width, r.height, ICV_COLOR_SPACE_RGB);
        if (!img) {
            zu_log("Failed to create img!\n");
            icv_anim_destroy(out);
            return nullptr;
        }
        // The raster's rows run from the top down and the image's from the bottom up, so of three
        // rows, row 0 goes to row 2. Alpha is dropped.
        for (size_t row = 0; row < r.height; row++) {
            const uint8_t *src = r.pixels.data() + row * r.width * 4;
            double *dst = img->data + (r.height - 1 - row) * r.width * 3;
            for (size_t x = 0; x < r.width; x++)
                for (int c = 0; c < 3; c++) dst[x * 3 + c] = src[x * 4 + c] / 255.0;
        }
        // A zero denominator counts as 100, so 5/0 becomes 50000 microseconds.
        const double den = r.delay_den ? double(r.delay_den) : 100.0;
        out->frames.push_back({img, clamp_delay(r.delay_num / den * 1000000.0)});
    }
    return out;
}

// A sample as a byte; samples outside 0..1 are clamped and NaN gives 0.
uint8_t sample_byte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0 + 0.5);
}

// Converts each frame to top-down RGBA bytes, has apngmini encode the set and writes the result in
// one go. The file is opened only after encoding has succeeded, so an earlier failure leaves an
// existing file untouched.
int write_apng(const icv_anim *anim, uint32_t W, uint32_t H, const char *name) {
    apngmini::Animation a;
    a.width = W;
    a.height = H;
    a.num_plays = 0;
    for (const icv_anim_frame &fr : anim->frames) {
        const icv_image *img = fr.image;
        if (!valid_image(img) || !img->data || img->channels == 0) return -1;
        apngmini::Frame f;
        f.width = static_cast<uint32_t>(img->width);
        f.height = static_cast<uint32_t>(img->height);
        f.pixels.assign(size_t(f.width) * f.height * 4, 255);
        const bool grey = img->color_space == ICV_COLOR_SPACE_GRAY;
        const size_t ch = img->channels;
        // Index of the alpha sample: second in a grey image, fourth in a colour one. Without that
        // many channels the 255 filled in above stays.
        const size_t alpha = grey ? 1 : 3;
        for (size_t r = 0; r < f.height; r++) {
            const double *src = img->data + (f.height - 1 - r) * img->width * ch;
            uint8_t *dst = f.pixels.data() + r * f.width * 4;
            for (size_t x = 0; x < f.width; x++, src += ch, dst += 4) {
                for (int c = 0; c < 3; c++) dst[c] = sample_byte(src[grey || ch < 3 ? 0 : c]);
                if (ch > alpha) dst[3] = sample_byte(src[alpha]);
            }
        }
        const int32_t us = fr.delay_us > 0 ? fr.delay_us : 0;
        // The delay is stored in whole milliseconds: 41666 microseconds becomes 41/1000 s. Less
        // than a millisecond, such as 500 microseconds, is written as 1/10 s.
        const uint16_t ms = static_cast<uint16_t>((us / 1000) % 65536);
        f.delay_num = ms ? ms : 1;
        f.delay_den = ms ? 1000 : 10;
        a.frames.push_back(std::move(f));
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = apngmini::encode(a);
    } catch (const std::exception &) {
        return -1;
    }
    if (bytes.empty()) return -1;
    FILE *fp = fopen(name, "wb");
    if (!fp) return -1;
    const bool wrote = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // to reach the disk only at this point.
    const bool closed = fclose(fp) == 0;
    return wrote && closed ? 0 : -1;
}

// ---- AVI ------------------------------------------------------------------------------------

bool read_u32(FILE *fp, uint32_t *v) {
    uint8_t b[4];
    if (fread(b, 1, 4, fp) != 4) return false;
    *v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool read_code(FILE *fp, char code[4]) { return fread(code, 1, 4, fp) == 4; }

void skip(FILE *fp, uint32_t n) {
    if (n) fseeko(fp, off_t(n), SEEK_CUR);
}

// RIFF chunks start on even offsets: a chunk of odd size is followed by one byte that its size
// field doesn't count.
void skip_pad(FILE *fp, uint32_t size) {
    if (size & 1) skip(fp, 1);
}

// Walks the chunks inside one AVI list and adds the JPEG frames it finds to the animation.
// read_avi uses one reader for the whole file, so the frame time and the sample total carry over
// from list to list.
struct AviReader {
    FILE *fp;
    icv_anim *anim;
    uint32_t time_per_frame = 100000;
    uint64_t samples = 0;
    // Set once the sample total passes the limit; it stops both chunk loops and makes read_avi
    // drop the whole animation.
    bool over_limit = false;

    // Reads the chunks of a list up to `end`; `movi` selects frame chunks.
    void list(off_t end, bool movi) {
        while (ftello(fp) < end && !over_limit) {
            char code[4];
            uint32_t size = 0;
            if (!read_code(fp, code)) return;
            if (!read_u32(fp, &size)) size = 0;
            if (!movi && memcmp(code, "avih", 4) == 0) {
                uint32_t t = 0;
                if (!read_u32(fp, &t)) t = 0;
                // Frames take this value at the moment they are added, so the avih chunk has to
                // come before the frames it applies to.
                time_per_frame = t;
                // Four bytes have been read already, so only the rest is skipped.
                if (size > 3) skip(fp, size - 4);
            } else if (movi && memcmp(code, "00dc", 4) == 0) {
                if (size > kMaxAviChunk) return;
                if (size > 0) frame(size);
            } else {
                skip(fp, size);
            }
            skip_pad(fp, size);
        }
    }

    // Reads one JPEG chunk and adds it as a frame. A short read or a picture that can't be decoded
    // adds nothing and sets no error.
    void frame(uint32_t size) {
        uint8_t *buf = static_cast<uint8_t *>(zu_malloc(size, "avi jpeg frame"));
        if (fread(buf, 1, size, fp) == size) {
            icv_image *img = jpeg_read_mem(buf, size);
            if (img) {
                samples += uint64_t(img->width) * img->height * img->channels;
                // This picture isn't in the frame list yet, so it has to be destroyed here; the
                // listed ones go with the animation in read_avi.
                if (samples > kMaxReadSamples) {
                    icv_destroy(img);
                    over_limit = true;
                } else {
                    anim->frames.push_back({img, clamp_delay(double(time_per_frame))});
                    anim->width = std::max(anim->width, uint32_t(img->width));
                    anim->height = std::max(anim->height, uint32_t(img->height));
                }
            }
        }
        zu_free(buf, "avi jpeg frame");
    }
};

// Goes through the top-level chunks of a RIFF file, handing the hdrl and movi lists to AviReader
// and skipping the rest. Returns null if the file isn't an AVI, yields no decoded frame or passes
// the sample limit.
icv_anim *read_avi(const char *name) {
    FILE *fp = fopen(name, "rb");
    if (!fp) return nullptr;
    uint8_t head[12];
    if (fread(head, 1, 12, fp) != 12 || memcmp(head, "RIFF", 4) != 0 ||
        memcmp(head + 8, "AVI", 3) != 0) {
        fclose(fp);
        return nullptr;
    }
    icv_anim *anim = icv_anim_create(ICV_ANIM_AVI, 0, 0, 10);
    AviReader rd{fp, anim};
    while (!rd.over_limit) {
        char code[4];
        uint32_t size = 0;
        if (!read_code(fp, code)) break;
        if (!read_u32(fp, &size)) size = 0;
        if (memcmp(code, "LIST", 4) == 0) {
            char type[4];
            if (!read_code(fp, type)) break;
            // The list size counts the four type bytes just read: a size of 100 leaves 96 bytes of
            // chunks from here.
            const off_t end = ftello(fp) + off_t(size) - 4;
            if (memcmp(type, "hdrl", 4) == 0)
                rd.list(end, false);
            else if (memcmp(type, "movi", 4) == 0)
                rd.list(end, true);
            else if (size > 4)
                skip(fp, size - 4);
        } else {
            skip(fp, size);
        }
        skip_pad(fp, size);
    }
    fclose(fp);
    // A frame time of 0 keeps the 10 fps set at creation; 40000 gives 25.
    if (rd.time_per_frame != 0) anim->fps = int32_t(1000000u / rd.time_per_frame);
    if (rd.over_limit || anim->frames.empty()) {
        icv_anim_destroy(anim);
        return nullptr;
    }
    return anim;
}

void le32(std::vector<uint8_t> &v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}
void le16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void fourcc(std::vector<uint8_t> &v, const char *s) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(s[i]));
}

// The 224 bytes before the first frame chunk, sizes of the file and the frame list left 0.
std::vector<uint8_t> avi_header(const icv_anim *anim, uint32_t W, uint32_t H, uint32_t M) {
    const uint32_t n = static_cast<uint32_t>(anim->frames.size());
    const uint32_t fps = static_cast<uint32_t>(anim->fps);
    std::vector<uint8_t> h;
    fourcc(h, "RIFF"), le32(h, 0), fourcc(h, "AVI ");
    // The sizes are constants because the layout is fixed: 192 is 4 type bytes, 64 for avih and
    // 124 for the strl list, whose own 116 is 4 + 64 + 48. Adding a field means changing them, and
    // also the position 216 that write_avi patches.
    fourcc(h, "LIST"), le32(h, 192), fourcc(h, "hdrl");
    fourcc(h, "avih"), le32(h, 56);
    le32(h, anim->fps < 1 ? 41667 : 1000000u / fps);
    le32(h, fps * M), le32(h, 0), le32(h, 0x10), le32(h, n), le32(h, 0), le32(h, 1), le32(h, M);
    le32(h, W), le32(h, H);
    for (int i = 0; i < 4; i++) le32(h, 0);
    fourcc(h, "LIST"), le32(h, 116), fourcc(h, "strl");
    fourcc(h, "strh"), le32(h, 56), fourcc(h, "vids"), fourcc(h, "MJPG");
    le32(h, 0), le16(h, 0), le16(h, 0), le32(h, 0), le32(h, 1), le32(h, fps), le32(h, 0);
    le32(h, n), le32(h, M), le32(h, 0xFFFFFFFFu), le32(h, 0);
    le16(h, 0), le16(h, 0), le16(h, uint16_t(W)), le16(h, uint16_t(H));
    fourcc(h, "strf"), le32(h, 40), le32(h, 40), le32(h, W), le32(h, H);
    le16(h, 1), le16(h, 24), fourcc(h, "MJPG"), le32(h, W * H * 3);
    for (int i = 0; i < 4; i++) le32(h, 0);
    fourcc(h, "LIST"), le32(h, 0), fourcc(h, "movi");
    return h;
}

bool put(FILE *fp, const std::vector<uint8_t> &bytes) {
    return bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
}

bool patch32(FILE *fp, long at, uint32_t v) {
    std::vector<uint8_t> b;
    le32(b, v);
    return fseek(fp, at, SEEK_SET) == 0 && put(fp, b);
}

// Every write, seek and the close are checked; a failure gives -1.
int write_avi(const icv_anim *anim, uint32_t W, uint32_t H, const char *name) {
    // All the JPEGs are made first because the header needs their number and largest size, and so
    // that a frame that fails to compress doesn't touch the file.
    std::vector<std::vector<uint8_t>> jpegs;
    uint32_t M = 0;
    for (const icv_anim_frame &fr : anim->frames) {
        if (!valid_image(fr.image)) return -1;
        uint8_t *data = nullptr;
        size_t size = 0;
        if (jpeg_write_mem(fr.image, &data, &size) != 0 || !data) return -1;
        jpegs.emplace_back(data, data + size);
        zu_free(data, "icv_write_mem buffer");
        if (size > 0xFFFFFFF0u) return -1;
        M = std::max(M, static_cast<uint32_t>(size));
    }
    FILE *fp = fopen(name, "wb");
    if (!fp) return -1;
    // The header carries one rate for the whole file, taken from anim->fps; the frames' own delays
    // aren't written.
    bool ok = put(fp, avi_header(anim, W, H, M));
    std::vector<uint8_t> index;
    fourcc(index, "idx1");
    le32(index, static_cast<uint32_t>(jpegs.size() * 16));
    uint64_t offset = 0;
    for (const std::vector<uint8_t> &j : jpegs) {
        if (!ok) break;
        std::vector<uint8_t> head;
        const uint32_t L = static_cast<uint32_t>(j.size());
        fourcc(head, "00dc"), le32(head, L);
        ok = put(fp, head) && put(fp, j) && (!(L & 1) || fputc(0, fp) != EOF);
        fourcc(index, "00dc"), le32(index, 0x10), le32(index, uint32_t(offset)), le32(index, L);
        // Header, data and pad byte together, so a 5-byte picture adds 14.
        offset += 8 + uint64_t(L) + (L & 1);
    }
    ok = ok && put(fp, index);
    const long end = ok ? ftell(fp) : -1;
    // Fills in the two sizes left 0 in the header. For a single 5-byte picture the file is 224 +
    // 14 + 24 = 262 bytes, which puts 254 at byte 4 and 18 at byte 216.
    ok = ok && end >= 8 && patch32(fp, 4, uint32_t(end - 8)) &&
         patch32(fp, 216, uint32_t(4 + offset));
    const bool closed = fclose(fp) == 0;
    return ok && closed ? 0 : -1;
}

}  // namespace

// The caller owns the animation and releases it with icv_anim_destroy. A rate of 0 or less becomes
// 10.
icv_anim *icv_anim_create(int32_t format, int32_t width, int32_t height, int32_t fps) {
    icv_anim *anim = new icv_anim;
    anim->format = format;
    anim->width = static_cast<uint32_t>(width);
    anim->height = static_cast<uint32_t>(height);
    anim->fps = fps > 0 ? fps : 10;
    return anim;
}

int icv_anim_destroy(icv_anim *anim) {
    if (!anim) return 0;
    destroy_frames(anim->frames);
    delete anim;
    return 0;
}

size_t icv_anim_num_frames(const icv_anim *anim) { return anim ? anim->frames.size() : 0; }

// Overwrites the delay of each existing frame, so delays set one by one are lost. 24 fps gives
// 41666 microseconds; above 1000000 the division would give 0, so 1 is used.
int icv_anim_set_fps(icv_anim *anim, int32_t fps) {
    if (!anim || fps <= 0) return -1;
    anim->fps = fps;
    const int32_t delay = fps > 1000000 ? 1 : 1000000 / fps;
    for (icv_anim_frame &f : anim->frames) f.delay_us = delay;
    return 0;
}

int icv_anim_set_frame_delay(icv_anim *anim, size_t index, int32_t delay_us) {
    if (!anim || index >= anim->frames.size()) return -1;
    anim->frames[index].delay_us = delay_us;
    return 0;
}

// Stores a copy, so the caller keeps its own image. An index equal to the frame count appends; a
// larger one fails.
int icv_anim_insert_frame(icv_anim *anim, size_t index, const icv_image *img) {
    if (!anim || !img || index > anim->frames.size()) return -1;
    icv_image *copy = icv_image_copy(img);
    if (!copy) return -1;
    anim->frames.insert(anim->frames.begin() + static_cast<ptrdiff_t>(index),
                        {copy, default_delay(anim)});
    return 0;
}

int icv_anim_add_frame(icv_anim *anim, const icv_image *img) {
    return anim ? icv_anim_insert_frame(anim, anim->frames.size(), img) : -1;
}

// The copy is made before the old image is destroyed, so a failed copy leaves the frame as it was.
// The frame's delay is kept.
int icv_anim_replace_frame(icv_anim *anim, size_t index, const icv_image *img) {
    if (!anim || !img || index >= anim->frames.size()) return -1;
    icv_image *copy = icv_image_copy(img);
    if (!copy) return -1;
    if (anim->frames[index].image) icv_destroy(anim->frames[index].image);
    anim->frames[index].image = copy;
    return 0;
}

int icv_anim_remove_frame(icv_anim *anim, size_t index) {
    if (!anim || index >= anim->frames.size()) return -1;
    if (anim->frames[index].image) icv_destroy(anim->frames[index].image);
    anim->frames.erase(anim->frames.begin() + static_cast<ptrdiff_t>(index));
    return 0;
}

// Returns a copy that stays valid after the animation changes or is destroyed; the caller has to
// destroy it.
icv_image *icv_anim_get_frame(const icv_anim *anim, size_t index) {
    if (!anim || index >= anim->frames.size()) return nullptr;
    return icv_image_copy(anim->frames[index].image);
}

// Picks a reader from the first bytes of the file and turns to the name only when they aren't
// recognised. The file is closed after this look, and the reader opens it again.
icv_anim *icv_anim_read(const char *filename) {
    if (!filename) return nullptr;
    FILE *fp = fopen(filename, "rb");
    if (!fp) {
        zu_log("icv_anim_read: Unsupported format or missing support for '%s'\n", filename);
        return nullptr;
    }
    uint8_t head[12];
    const size_t got = fread(head, 1, sizeof head, fp);
    fclose(fp);
    try {
        if (got >= 8 && memcmp(head, kPngSignature, 8) == 0) return read_apng(filename);
        if (got == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "AVI", 3) == 0)
            return read_avi(filename);
        // The readers check the content themselves, so a misnamed file still gives null.
        if (strstr(filename, ".apng") || strstr(filename, ".png")) return read_apng(filename);
        if (strstr(filename, ".avi") || strstr(filename, ".mjpg")) return read_avi(filename);
    } catch (const std::exception &) {
        return nullptr;  // memory exhausted while building the frame list
    }
    zu_log("icv_anim_read: Unsupported format or missing support for '%s'\n", filename);
    return nullptr;
}

int icv_anim_write(const icv_anim *anim, const char *filename) {
    if (!anim || !filename || anim->frames.empty()) return -1;
    uint32_t W = anim->width, H = anim->height;
    // If either side of the canvas is unset, both are raised to the largest valid frame: a 0x100
    // animation with a 640x480 frame is written as 640x480.
    if (W == 0 || H == 0)
        for (const icv_anim_frame &f : anim->frames)
            if (valid_image(f.image)) {
                W = std::max(W, uint32_t(f.image->width));
                H = std::max(H, uint32_t(f.image->height));
            }
    try {
        if (anim->format == ICV_ANIM_APNG) return write_apng(anim, W, H, filename);
        if (anim->format == ICV_ANIM_AVI) return write_avi(anim, W, H, filename);
    } catch (const std::exception &) {
        return -1;
    }
    return -1;
}
