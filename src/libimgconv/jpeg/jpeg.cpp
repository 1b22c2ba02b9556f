// JPEG codec on streams and memory buffers, through libjpeg (libjpeg-turbo). Pictures are coded
// as 8-bit RGB; the first scanline is the top of the picture, the image's last row.
//
// libjpeg reports errors through its error-exit hook, which jumps back to the recovery point of
// the routine. Everything a routine may have to release after the jump lives in a session
// record on the heap, so that its values are sound after the jump, and no C++ object with a
// destructor is alive across libjpeg calls.
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// clang-format off: jpeglib.h needs stdio.h first.
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <icv/codecs.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "codecs/sample_arrays.h"
#include "icv_private.h"

namespace {

// libjpeg's standard error manager, with the recovery point beside it so that the error-exit
// hook finds it from the libjpeg structure alone.
struct IcvJpegError {
    jpeg_error_mgr pub;
    jmp_buf recovery;
    void (*std_emit_message)(j_common_ptr, int);
    bool premature_end;  // the data ended before the image did
};

struct CompressSession {
    IcvJpegError err;
    jpeg_compress_struct cinfo;
    const icv_image *src;    // the picture written: the image itself, or `copy`
    icv_image *copy;         // the 3-channel RGB conversion, when one is needed
    uint8_t *bytes;          // the bytes of `copy`, or one row's bytes of `src`
    unsigned char *mem;      // libjpeg's output buffer (memory writer)
    unsigned long mem_size;  // and its size
};

struct DecompressSession {
    IcvJpegError err;
    jpeg_decompress_struct cinfo;
    uint8_t *row;     // one scanline's bytes
    double *samples;  // the picture's samples
};

constexpr size_t kJpegMaxDimension = JPEG_MAX_DIMENSION;

}  // namespace

// Error-exit hook: libjpeg prints its message, then control jumps back to the routine.
static void icv_jpeg_error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<IcvJpegError *>(cinfo->err)->recovery, 1);
}

// Message hook: as libjpeg's own, and notes when the data ended early (libjpeg then invents the
// end of the image and goes on), so that a cut-off picture is not returned as a good one.
static void icv_jpeg_emit_message(j_common_ptr cinfo, int msg_level) {
    IcvJpegError *err = reinterpret_cast<IcvJpegError *>(cinfo->err);
    if (msg_level < 0 && err->pub.msg_code == JWRN_JPEG_EOF && !err->premature_end) {
        // Always shown, even after other warnings: it is the reason the read fails.
        err->premature_end = true;
        (*err->pub.output_message)(cinfo);
        err->pub.num_warnings++;
        return;
    }
    err->std_emit_message(cinfo, msg_level);
}

namespace {

void init_error(IcvJpegError *err, jpeg_error_mgr **slot) {
    *slot = jpeg_std_error(&err->pub);
    err->pub.error_exit = icv_jpeg_error_exit;
    err->std_emit_message = err->pub.emit_message;
    err->pub.emit_message = icv_jpeg_emit_message;
    err->premature_end = false;
}

// True when the image is written straight from its own samples: an RGB image of 3 or 4 channels,
// whose conversion would be a new 3-channel image of its first three channels without gamma.
bool writes_directly(const icv_image *bif) {
    return bif->magic == ICV_IMAGE_MAGIC && bif->data && bif->color_space == ICV_COLOR_SPACE_RGB &&
           (bif->channels == 3 || bif->channels == 4) && bif->width > 0 && bif->height > 0;
}

bool fits_jpeg(const icv_image *img, const char *writer) {
    if (img->width <= kJpegMaxDimension && img->height <= kJpegMaxDimension) return true;
    zu_log("%s : image larger than %zu pixels a side\n", writer, kJpegMaxDimension);
    return false;
}

// The image as 3-channel RGB, or null after logging the writer's conversion message.
icv_image *rgb_copy(const icv_image *bif, const char *writer) {
    icv_image *copy = icv_image_convert(bif, 0, 3);
    if (!copy) {
        zu_log("%s : Color Space conflict", writer);
        return nullptr;
    }
    if (copy->channels != 3) {
        zu_log("%s : Channel count conflict (expected 3, got %d)", writer,
               static_cast<int>(copy->channels));
        icv_destroy(copy);
        return nullptr;
    }
    return copy;
}

// The compression settings of both writers.
void set_compression(jpeg_compress_struct *cinfo, const icv_image *img) {
    cinfo->image_width = static_cast<JDIMENSION>(img->width);
    cinfo->image_height = static_cast<JDIMENSION>(img->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 90, TRUE);
    for (int c = 0; c < 3; c++) {
        cinfo->comp_info[c].h_samp_factor = 1;
        cinfo->comp_info[c].v_samp_factor = 1;
    }
    cinfo->optimize_coding = TRUE;
    cinfo->dct_method = JDCT_ISLOW;
}

// The bytes of image row r: from the conversion's bytes, or made from the image's first three
// channels (without gamma, as the conversion would have them).
JSAMPROW row_bytes(CompressSession *s, size_t r) {
    const size_t width = s->src->width;
    if (s->copy) return s->bytes + r * width * 3;
    const size_t ch = s->src->channels;
    const double *in = s->src->data + r * width * ch;
    for (size_t x = 0; x < width; x++, in += ch)
        for (size_t k = 0; k < 3; k++) s->bytes[3 * x + k] = icv_round_byte(in[k] * 255.0);
    return s->bytes;
}

// Compresses s->src into the destination set on s->cinfo; libjpeg errors jump out.
void compress_rows(CompressSession *s) {
    set_compression(&s->cinfo, s->src);
    jpeg_start_compress(&s->cinfo, TRUE);
    s->bytes = s->copy ? icv_data2uchar(s->copy)
                       : static_cast<uint8_t *>(zu_malloc(s->src->width * 3, "jpeg_write data"));
    const size_t height = s->src->height;
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        JSAMPROW row = row_bytes(s, height - 1 - s->cinfo.next_scanline);
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
}

void release(CompressSession *s, const char *bytes_label) {
    jpeg_destroy_compress(&s->cinfo);
    zu_free(s->bytes, bytes_label);
    free(s->mem);
    icv_destroy(s->copy);
    zu_free(s, "jpeg compress session");
}

// Reads the header and checks the picture against the size cap; false after logging `reader`'s
// message. libjpeg errors jump out.
bool read_header(DecompressSession *s, const char *reader) {
    jpeg_read_header(&s->cinfo, TRUE);
    if (icv_samples_exceed_cap(s->cinfo.image_width, s->cinfo.image_height, 3)) {
        zu_log("%s: dimensions excessively large, causing integer overflow\n", reader);
        return false;
    }
    s->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_components != 3) {
        zu_log("%s: unexpected component count: %d\n", reader, s->cinfo.output_components);
        return false;
    }
    const size_t width = s->cinfo.output_width, height = s->cinfo.output_height;
    if (width != 0 && (SIZE_MAX / width) / 24 < height) {
        zu_log("%s: dimensions excessively large, causing integer overflow\n", reader);
        return false;
    }
    return true;
}

// Decompresses the rows, top scanline into the image's last row, and makes the image; null when
// the data ended before the picture did. libjpeg errors jump out.
icv_image *decompress_rows(DecompressSession *s, const char *bytes_label) {
    const size_t width = s->cinfo.output_width, height = s->cinfo.output_height;
    s->row = static_cast<uint8_t *>(zu_malloc(width * 3, bytes_label));
    s->samples = icv_new_samples(width * height * 3, "uchar2data : double data");
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        const size_t r = height - 1 - s->cinfo.output_scanline;
        JSAMPROW row = s->row;
        jpeg_read_scanlines(&s->cinfo, &row, 1);
        icv_bytes_to_samples(s->row, s->samples + r * width * 3, width * 3);
    }
    if (s->err.premature_end) return nullptr;
    jpeg_finish_decompress(&s->cinfo);
    icv_image *bif = icv_image_wrap(s->samples, width, height, 3, ICV_COLOR_SPACE_RGB);
    s->samples = nullptr;
    return bif;
}

void release(DecompressSession *s, const char *bytes_label) {
    jpeg_destroy_decompress(&s->cinfo);
    zu_free(s->row, bytes_label);
    zu_free(s->samples, "uchar2data : double data");
    zu_free(s, "jpeg decompress session");
}

// A session for writing `bif`: straight from its samples, or from its 3-channel RGB conversion;
// null after logging `writer`'s message when it cannot be written.
CompressSession *new_compress_session(const icv_image *bif, const char *writer) {
    icv_image *copy = nullptr;
    if (!writes_directly(bif) && !(copy = rgb_copy(bif, writer))) return nullptr;
    if (!fits_jpeg(copy ? copy : bif, writer)) {
        icv_destroy(copy);
        return nullptr;
    }
    CompressSession *s =
        static_cast<CompressSession *>(zu_calloc(1, sizeof(CompressSession), "jpeg compress session"));
    s->copy = copy;
    s->src = copy ? copy : bif;
    init_error(&s->err, &s->cinfo.err);
    return s;
}

DecompressSession *new_decompress_session() {
    DecompressSession *s = static_cast<DecompressSession *>(
        zu_calloc(1, sizeof(DecompressSession), "jpeg decompress session"));
    init_error(&s->err, &s->cinfo.err);
    return s;
}

}  // namespace

extern "C" {

int jpeg_write(const icv_image *bif, FILE *fp) {
    if (!bif || !fp) {
        zu_log("jpeg_write: null image or file pointer\n");
        return 1;
    }
    CompressSession *const s = new_compress_session(bif, "jpeg_write");
    if (!s) return 1;
    if (setjmp(s->err.recovery)) {
        release(s, "jpeg_write data");
        return 1;
    }
    jpeg_create_compress(&s->cinfo);
    jpeg_stdio_dest(&s->cinfo, fp);
    compress_rows(s);
    release(s, "jpeg_write data");
    return 0;
}

int jpeg_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!bif || !data || !size) return 1;
    CompressSession *const s = new_compress_session(bif, "jpeg_write_mem");
    if (!s) return 1;
    if (setjmp(s->err.recovery)) {
        release(s, "jpeg_write_mem data");
        return 1;
    }
    jpeg_create_compress(&s->cinfo);
    jpeg_mem_dest(&s->cinfo, &s->mem, &s->mem_size);
    compress_rows(s);
    int ret = 1;
    if (s->mem && s->mem_size != 0) {
        *data = static_cast<uint8_t *>(zu_malloc(s->mem_size, "icv_write_mem buffer"));
        memcpy(*data, s->mem, s->mem_size);
        *size = s->mem_size;
        ret = 0;
    }
    release(s, "jpeg_write_mem data");
    return ret;
}

icv_image *jpeg_read(FILE *fp) {
    if (!fp) {
        zu_log("jpeg_read: null file pointer\n");
        return nullptr;
    }
    DecompressSession *const s = new_decompress_session();
    if (setjmp(s->err.recovery)) {
        release(s, "jpeg_read uchar data");
        return nullptr;
    }
    jpeg_create_decompress(&s->cinfo);
    jpeg_stdio_src(&s->cinfo, fp);
    icv_image *bif = read_header(s, "jpeg_read") ? decompress_rows(s, "jpeg_read image") : nullptr;
    release(s, "jpeg_read uchar data");
    return bif;
}

icv_image *jpeg_read_mem(const uint8_t *data, size_t size) {
    if (!data || size == 0) return nullptr;
    DecompressSession *const s = new_decompress_session();
    if (setjmp(s->err.recovery)) {
        release(s, "jpeg_read_mem image");
        return nullptr;
    }
    jpeg_create_decompress(&s->cinfo);
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    icv_image *bif =
        read_header(s, "jpeg_read_mem") ? decompress_rows(s, "jpeg_read_mem image") : nullptr;
    release(s, "jpeg_read_mem image");
    return bif;
}

}  // extern "C"
