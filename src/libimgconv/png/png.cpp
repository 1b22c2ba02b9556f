// PNG codec on streams and memory buffers. The stream writer stores the image's render
// information as a JSON text in a "Zarvik-scene" tEXt chunk and the stream reader reads it back;
// the memory forms keep every channel and carry no scene data.
//
// libpng reports errors by a long jump back to the routine that set its recovery point; the
// routines below therefore keep no C++ object with a destructor alive across libpng calls, and
// the blocks they may have to release after the jump live in volatile pointers.
#include <math.h>
#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <string.h>

#include <icv/codecs.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "codecs/sample_arrays.h"
#include "icv_private.h"
#include "png/scene_json.h"

namespace {

constexpr const char *kSceneKeyword = "Zarvik-scene";
constexpr size_t kMemInitialCapacity = 8192;

// True when the colour space and channel count form one of the four valid layouts.
bool valid_layout(const icv_image *bif) {
    if (bif->color_space == ICV_COLOR_SPACE_GRAY) return bif->channels == 1 || bif->channels == 2;
    if (bif->color_space == ICV_COLOR_SPACE_RGB) return bif->channels == 3 || bif->channels == 4;
    return false;
}

// Colour type of the stream writer: by colour space first, then by the channel count.
int stream_color_type(const icv_image *bif) {
    if (bif->color_space == ICV_COLOR_SPACE_GRAY)
        return bif->channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    return bif->channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
}

// Colour type of the memory writer: by the channel count alone (1 to 4).
int mem_color_type(size_t channels) {
    static const int kTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                  PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    return kTypes[channels - 1];
}

bool fits_png_size(const icv_image *bif) {
    return bif->width <= PNG_UINT_31_MAX && bif->height <= PNG_UINT_31_MAX;
}

// The bytes the writers store: the whole picture from icv_data2uchar when the image has a gamma
// (its dithering runs over the whole picture), else one row at a time.
bool bytes_by_row(const icv_image *bif) { return fabs(bif->gamma) < ZN_SMALL_FASTF; }

// The bytes of the writers: a buffer of the whole picture, or of one row.
uint8_t *new_write_bytes(const icv_image *bif, const char *label) {
    if (!bif->data || bif->width == 0 || bif->height == 0) return nullptr;
    if (!bytes_by_row(bif)) return icv_data2uchar(bif);
    return static_cast<uint8_t *>(zu_malloc(bif->width * bif->channels, label));
}

// Writes the image's rows top first: the PNG's first row is the image's last.
void write_rows_top_first(png_structp png, uint8_t *bytes, const icv_image *bif) {
    const size_t n = bif->width * bif->channels;
    const bool by_row = bytes_by_row(bif);
    for (size_t r = bif->height; r-- > 0;) {
        if (!by_row) {
            png_write_row(png, bytes + r * n);
            continue;
        }
        const double *in = bif->data + r * n;
        for (size_t i = 0; i < n; i++) bytes[i] = icv_round_byte(in[i] * 255.0);
        png_write_row(png, bytes);
    }
}

// Reads the picture's rows into a new sample array, PNG row r into image row height - 1 - r.
// Rows are read one at a time through a row buffer, or, for an interlaced picture, whole into
// the byte buffer; the caller releases both blocks (also after a libpng error).
// The blocks of a reader, released by the reader at its end or after a libpng error (volatile:
// they are set between the recovery point and the jump back to it).
struct ReadBlocks {
    uint8_t *volatile bytes = nullptr;
    uint8_t **volatile rows = nullptr;
    double *volatile samples = nullptr;

    void release(const char *bytes_label) {
        zu_free(rows, "row_pointers");
        zu_free(bytes, bytes_label);
        zu_free(samples, "uchar2data : double data");
        rows = nullptr;
        bytes = nullptr;
        samples = nullptr;
    }
};

// Reads the picture's rows into a new sample array (b->samples), PNG row r into image row
// height - 1 - r: one at a time through a row buffer, or, for an interlaced picture, whole into
// the byte buffer.
void read_rows_bottom_first(png_structp png, size_t width, size_t height, size_t channels,
                            bool interlaced, ReadBlocks *b, const char *bytes_label) {
    const size_t n = width * channels;
    b->samples = icv_new_samples(n * height, "uchar2data : double data");
    if (!interlaced) {
        b->bytes = static_cast<uint8_t *>(zu_malloc(n, bytes_label));
        for (size_t r = 0; r < height; r++) {
            png_read_row(png, b->bytes, nullptr);
            icv_bytes_to_samples(b->bytes, b->samples + (height - 1 - r) * n, n);
        }
        return;
    }
    b->bytes = static_cast<uint8_t *>(zu_malloc(n * height, bytes_label));
    b->rows = static_cast<uint8_t **>(zu_malloc(height * sizeof(uint8_t *), "row_pointers"));
    for (size_t r = 0; r < height; r++) b->rows[r] = b->bytes + (height - 1 - r) * n;
    png_read_image(png, b->rows);
    icv_bytes_to_samples(b->bytes, b->samples, n * height);
}

// The memory writer's growing output buffer.
struct MemSink {
    uint8_t *data;
    size_t used;
    size_t capacity;
};

// The memory reader's input: the buffer and a cursor into it.
struct MemSource {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

}  // namespace

// libpng write callback over a MemSink: appends each block, growing the buffer as needed.
static void png_mem_write(png_structp png, png_bytep block, png_size_t n) {
    MemSink *sink = static_cast<MemSink *>(png_get_io_ptr(png));
    if (!sink) png_error(png, "png_write_mem: IO pointer is NULL");
    if (n > SIZE_MAX - sink->used) png_error(png, "png_write_mem: output too large");
    if (sink->used + n > sink->capacity) {
        size_t grown = sink->capacity ? sink->capacity * 2 : kMemInitialCapacity;
        if (grown < sink->capacity || grown < sink->used + n) grown = sink->used + n;
        sink->data = static_cast<uint8_t *>(zu_realloc(sink->data, grown, "png_mem buffer"));
        sink->capacity = grown;
    }
    memcpy(sink->data + sink->used, block, n);
    sink->used += n;
}

// libpng flush callback of the memory writer: nothing to flush.
static void png_mem_flush(png_structp) {}

// libpng read callback over a MemSource: copies from the cursor and advances it.
static void png_mem_read(png_structp png, png_bytep out, png_size_t n) {
    MemSource *src = static_cast<MemSource *>(png_get_io_ptr(png));
    if (!src) png_error(png, "png_read_mem: IO pointer is NULL");
    if (n > src->size - src->pos) png_error(png, "png_read_mem: Read beyond end of buffer");
    memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

namespace {

// The libpng part of png_write, once the bytes and the scene text are made. 0, or 1.
int png_write_stream(const icv_image *bif, uint8_t *bytes, const char *scene, FILE *fp) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        zu_log("ERROR: Unable to create png header\n");
        return 1;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bif->width),
                 static_cast<png_uint_32>(bif->height), 8, stream_color_type(bif),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (scene) {
        png_text text;
        memset(&text, 0, sizeof(text));
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char *>(kSceneKeyword);
        text.text = const_cast<char *>(scene);
        text.text_length = strlen(scene);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    write_rows_top_first(png, bytes, bif);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

extern "C" {

int png_write(const icv_image *bif, FILE *fp) {
    if (!bif || !fp || bif->magic != ICV_IMAGE_MAGIC) {
        zu_log("png_write: null image or file pointer\n");
        return 1;
    }
    // Channel counts that do not match the colour space would make libpng read past the rows.
    if (bif->channels < 1 || bif->channels > 4 || !valid_layout(bif)) {
        zu_log("png_write : Invalid number of channels (%d)\n", static_cast<int>(bif->channels));
        return 1;
    }
    if (!fits_png_size(bif)) {
        zu_log("ERROR: Unable to create png header\n");
        return 1;
    }
    uint8_t *bytes = new_write_bytes(bif, "png_write data");
    if (!bytes) {
        zu_log("png_write: image has no samples\n");
        return 1;
    }
    char *scene = nullptr;
    if (bif->render_info && !icv_scene_json_text(bif->render_info, &scene)) {
        zu_free(bytes, "png_write data");
        zu_log("ERROR: Unable to create png header\n");
        return 1;
    }
    const int ret = png_write_stream(bif, bytes, scene, fp);
    zu_free(scene, "png_write scene text");
    zu_free(bytes, "png_write data");
    return ret;
}

int png_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!bif || !data || !size || bif->magic != ICV_IMAGE_MAGIC) return 1;

    MemSink sink = {static_cast<uint8_t *>(zu_malloc(kMemInitialCapacity, "png_mem buffer")), 0,
                    kMemInitialCapacity};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        zu_log("png_write_mem: Cannot create png_struct\n");
        zu_free(sink.data, "png_mem buffer");
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        zu_log("png_write_mem: Cannot create png_info\n");
        png_destroy_write_struct(&png, nullptr);
        zu_free(sink.data, "png_mem buffer");
        return 1;
    }
    uint8_t *volatile bytes = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        zu_log("png_write_mem: Error writing PNG to memory\n");
        png_destroy_write_struct(&png, &info);
        zu_free(sink.data, "png_mem buffer");
        zu_free(bytes, "png_write_mem data");
        return 1;
    }
    png_set_write_fn(png, &sink, png_mem_write, png_mem_flush);
    if (bif->channels < 1 || bif->channels > 4) {
        zu_log("png_write_mem: Unsupported number of channels (%zu)\n", bif->channels);
        png_destroy_write_struct(&png, &info);
        zu_free(sink.data, "png_mem buffer");
        return 1;
    }
    if (!fits_png_size(bif)) png_error(png, "png_write_mem: image too large");
    png_set_IHDR(png, info, static_cast<png_uint_32>(bif->width),
                 static_cast<png_uint_32>(bif->height), 8, mem_color_type(bif->channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    bytes = new_write_bytes(bif, "png_write_mem data");
    if (!bytes) {
        png_destroy_write_struct(&png, &info);
        zu_free(sink.data, "png_mem buffer");
        return 1;
    }
    write_rows_top_first(png, bytes, bif);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    zu_free(bytes, "png_write_mem data");

    if (sink.used != 0 && sink.used < sink.capacity)
        sink.data = static_cast<uint8_t *>(zu_realloc(sink.data, sink.used, "png_mem buffer trim"));
    *data = sink.data;
    *size = sink.used;
    return 0;
}

icv_image *png_read(FILE *fp) {
    if (!fp) {
        zu_log("png_read: null file pointer\n");
        return nullptr;
    }
    uint8_t sig[8];
    if (fread(sig, 1, sizeof(sig), fp) != sizeof(sig)) {
        zu_log("png-pix: ERROR: Failed while reading file header!!!\n");
        return nullptr;
    }
    if (png_sig_cmp(sig, 0, sizeof(sig))) {
        zu_log("png-pix: This is not a PNG file!!!\n");
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        zu_log("png-pix: png_create_read_struct() failed!!\n");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        zu_log("png-pix: png_create_info_struct() failed!!\n");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }

    icv_image *volatile bif = nullptr;
    ReadBlocks blocks;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        blocks.release("png_read data");
        if (bif) icv_destroy(bif);
        zu_log("png_read: Error reading PNG file\n");
        return nullptr;
    }
    bif = static_cast<icv_image *>(zu_calloc(1, sizeof(icv_image), "icv_image"));
    bif->magic = ICV_IMAGE_MAGIC;
    png_init_io(png, fp);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const size_t width = png_get_image_width(png, info);
    const size_t height = png_get_image_height(png, info);
    if (icv_samples_exceed_cap(width, height, 3)) {
        zu_log("png_read: dimensions excessively large, causing integer overflow\n");
        png_destroy_read_struct(&png, &info, nullptr);
        icv_destroy(bif);
        return nullptr;
    }

    const int color_type = png_get_color_type(png, info);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);

    // The scene text, when one of the text chunks before the image data holds it.
    png_textp texts = nullptr;
    int ntexts = 0;
    png_get_text(png, info, &texts, &ntexts);
    for (int i = 0; i < ntexts; i++) {
        if (!texts[i].key || !texts[i].text) continue;
        if (strcmp(texts[i].key, kSceneKeyword) != 0) continue;
        icv_render_info *ri = icv_render_info_create();
        if (icv_render_info_from_json(texts[i].text, ri))
            bif->render_info = ri;
        else
            icv_render_info_destroy(ri);
        break;
    }

    // Alpha is composited over the file's background colour, or over black.
    png_color_16p file_bg = nullptr;
    if (png_get_bKGD(png, info, &file_bg) && file_bg) {
        png_set_background(png, file_bg, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
        png_color_16 black;
        memset(&black, 0, sizeof(black));
        png_set_background(png, &black, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
    }
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * 3)
        png_error(png, "png_read: unexpected row layout");

    read_rows_bottom_first(png, width, height, 3, interlaced, &blocks, "png_read data");
    png_destroy_read_struct(&png, &info, nullptr);

    bif->width = width;
    bif->height = height;
    bif->channels = 3;
    bif->color_space = ICV_COLOR_SPACE_RGB;
    bif->data = blocks.samples;
    blocks.samples = nullptr;
    blocks.release("png_read data");
    return bif;
}

icv_image *png_read_mem(const uint8_t *data, size_t size) {
    if (!data || size == 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    MemSource src = {data, size, 0};
    ReadBlocks blocks;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        blocks.release("png_read_mem unsigned char data");
        zu_log("png_read_mem: Error reading PNG buffer\n");
        return nullptr;
    }
    png_set_read_fn(png, &src, png_mem_read);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16) png_set_strip_16(png);
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);

    size_t channels = 1;
    int color_space = ICV_COLOR_SPACE_GRAY;
    switch (color_type) {
        case PNG_COLOR_TYPE_RGB: channels = 3; color_space = ICV_COLOR_SPACE_RGB; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; color_space = ICV_COLOR_SPACE_RGB; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        default: break;
    }
    if (icv_samples_exceed_cap(width, height, channels)) {
        zu_log("png_read_mem: dimensions excessively large, causing integer overflow\n");
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    const size_t row_bytes = png_get_rowbytes(png, info);
    if (bit_depth != 8 || row_bytes != size_t(width) * channels)
        png_error(png, "png_read_mem: unexpected row layout");

    read_rows_bottom_first(png, width, height, channels, interlaced, &blocks,
                           "png_read_mem unsigned char data");
    png_destroy_read_struct(&png, &info, nullptr);
    double *samples = blocks.samples;
    blocks.samples = nullptr;
    blocks.release("png_read_mem unsigned char data");
    return icv_image_wrap(samples, width, height, channels, color_space);
}

}  // extern "C"
