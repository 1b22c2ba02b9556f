// Image files: the format from a name's prefix or extension, and the four calls that read and
// write files, streams and memory buffers in every format of the library.
#include <stdio.h>
#include <string.h>

#include <icv/codecs.h>
#include <icv/io.h>
#include <zu/log.h>
#include <zu/mime.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "files/files_private.h"

namespace {

// Image MIME context of the utility library's type tables.
constexpr int kMimeImageContext = 3;

// The text includes the colon and is matched with case. No entry begins with another, so at most
// one fits a name.
struct Prefix {
    const char *text;
    int format;
};

// Tried in this order.
constexpr Prefix kPrefixes[] = {
    {"PIX:", ZU_MIME_IMAGE_PIX}, {"PNG:", ZU_MIME_IMAGE_PNG}, {"JPEG:", ZU_MIME_IMAGE_JPEG},
    {"PPM:", ZU_MIME_IMAGE_PPM}, {"BMP:", ZU_MIME_IMAGE_BMP}, {"BW:", ZU_MIME_IMAGE_BW},
    {"DPIX:", ZU_MIME_IMAGE_DPIX}, {"RLE:", ZU_MIME_IMAGE_RLE}};

// The format and the name to open: with format 0 both come from the name (a prefix is cut off
// into `name`); otherwise the name is used as given. Null for the standard streams.
const char *resolve_name(const char *filename, int *format, struct zu_vls *name) {
    // An explicit format leaves a prefix in place: "PNG:a.png" is then opened under exactly that
    // name.
    if (*format != 0) return filename;
    *format = icv_format_from_name(filename, name);
    // The result points into `name`, so the caller must keep `name` until the file is open.
    return filename ? zu_vls_cstr(name) : nullptr;
}

// Only the headerless formats use width and height. If either is 0, bw and pix take the whole
// stream as one row, while dpix assumes 512 x 512.
icv_image *read_stream_format(FILE *fp, int format, size_t width, size_t height) {
    switch (format) {
        case ZU_MIME_IMAGE_BW: return icv::bw_read(fp, width, height);
        case ZU_MIME_IMAGE_DPIX: return icv::dpix_read(fp, width, height);
        case ZU_MIME_IMAGE_JPEG: return jpeg_read(fp);
        case ZU_MIME_IMAGE_PIX: return icv::pix_read(fp, width, height);
        case ZU_MIME_IMAGE_PNG: return png_read(fp);
        case ZU_MIME_IMAGE_PPM: return icv::ppm_read(fp);
        case ZU_MIME_IMAGE_RLE: return rle_read(fp);
        default: zu_log("icv_read not implemented for this format\n"); return nullptr;
    }
}

// The fallback is silent: "BMP:a.bmp" resolves to the BMP format, has no case here and is written
// to a.bmp as raw pix bytes.
int write_stream_format(const icv_image *bif, FILE *fp, int format) {
    switch (format) {
        case ZU_MIME_IMAGE_BW: return icv::bw_write(bif, fp);
        case ZU_MIME_IMAGE_DPIX: return icv::dpix_write(bif, fp);
        case ZU_MIME_IMAGE_JPEG: return jpeg_write(bif, fp);
        case ZU_MIME_IMAGE_PNG: return png_write(bif, fp);
        case ZU_MIME_IMAGE_PPM: return icv::ppm_write(bif, fp);
        case ZU_MIME_IMAGE_RLE: return rle_write(bif, fp);
        default: return pix_write(bif, fp);  // pix, and every format without a writer
    }
}

}  // namespace

extern "C" {

// A prefix wins over the extension: "PNG:a.jpg" gives PNG and the trimmed name "a.jpg". `trimmed`
// may be null when only the format is wanted, and it is left untouched for a null filename.
int icv_format_from_name(const char *filename, struct zu_vls *trimmed) {
    if (!filename) return ZU_MIME_IMAGE_PIX;
    for (const Prefix &p : kPrefixes) {
        const size_t n = strlen(p.text);
        if (strncmp(filename, p.text, n) == 0) {
            if (trimmed) zu_vls_strcpy(trimmed, filename + n);
            return p.format;
        }
    }
    // Without a prefix the whole name is copied, so a caller can open `trimmed` in both cases.
    if (trimmed) zu_vls_strcpy(trimmed, filename);
    struct zu_vls ext;
    zu_vls_init(&ext);
    // Pix stands when the name has no extension or the type table does not know it.
    int format = ZU_MIME_IMAGE_PIX;
    if (zu_path_component(&ext, filename, ZU_PATH_COMPONENT_EXT)) {
        const int found = zu_file_mime(zu_vls_cstr(&ext), kMimeImageContext);
        if (found > 0) format = found;
    }
    zu_vls_free(&ext);
    return format;
}

// Format 0 takes the format from the name; a null filename reads standard input, as pix if the
// format is 0. Gives null when the file cannot be opened or its reader fails.
icv_image *icv_read(const char *filename, int format, size_t width, size_t height) {
    struct zu_vls name;
    zu_vls_init(&name);
    const char *open_name = resolve_name(filename, &format, &name);
    FILE *fp = stdin;
    if (open_name) {
        fp = fopen(open_name, "rb");
        if (!fp) {
            zu_log("ERROR: Cannot open file %s for reading\n", filename);
            zu_vls_free(&name);
            return nullptr;
        }
    }
    icv_image *bif = read_stream_format(fp, format, width, height);
    // Only a stream opened here is closed; standard input stays open for the caller.
    if (fp != stdin) {
        fflush(fp);
        fclose(fp);
    }
    zu_vls_free(&name);
    return bif;
}

// There is no name to derive a format from, so the caller must pass the actual one.
icv_image *icv_read_mem(const uint8_t *data, size_t size, int format, size_t width,
                        size_t height) {
    // Refusing an empty buffer here means that bw_read_mem, which makes one row of `size` pixels
    // when no dimensions are given, is not asked for a row of 0.
    if (!data || size == 0) return nullptr;
    switch (format) {
        case ZU_MIME_IMAGE_BW: return icv::bw_read_mem(data, size, width, height);
        case ZU_MIME_IMAGE_DPIX: return icv::dpix_read_mem(data, size, width, height);
        case ZU_MIME_IMAGE_JPEG: return jpeg_read_mem(data, size);
        case ZU_MIME_IMAGE_PIX: return icv::pix_read_mem(data, size, width, height);
        case ZU_MIME_IMAGE_PNG: return png_read_mem(data, size);
        case ZU_MIME_IMAGE_PPM: return icv::ppm_read_mem(data, size);
        case ZU_MIME_IMAGE_RLE: return rle_read_mem(data, size);
        default: zu_log("icv_read_mem not implemented for this format\n"); return nullptr;
    }
}

// Returns -1 for an invalid image, 1 when the file cannot be opened, and otherwise the writer's
// own result. A null filename writes to standard output.
int icv_write(const icv_image *bif, const char *filename, int format) {
    struct zu_vls name;
    zu_vls_init(&name);
    const char *open_name = resolve_name(filename, &format, &name);
    // This must come before fopen, since mode "wb" empties an existing file: a bad image then
    // leaves the old file as it was.
    if (!bif || bif->magic != ICV_IMAGE_MAGIC) {
        zu_vls_free(&name);
        return -1;
    }
    FILE *fp = stdout;
    if (open_name) {
        fp = fopen(open_name, "wb");
        if (!fp) {
            perror("fopen");
            zu_log("ERROR: icv_write failed to get a FILE pointer for %s\n", filename);
            zu_vls_free(&name);
            return 1;
        }
    }
    const int ret = write_stream_format(bif, fp, format);
    if (fp != stdout) {
        fflush(fp);
        fclose(fp);
    } else {
        // Standard output is flushed so that the image's bytes leave the buffer now, but it is
        // kept open for later output.
        fflush(fp);
    }
    zu_vls_free(&name);
    return ret;
}

// A null argument gives 1 with the outputs untouched. After that they are cleared first, so a
// caller that gets -1 for a bad magic number or 1 for an unknown format finds a null buffer and
// size 0.
int icv_write_mem(const icv_image *bif, uint8_t **data, size_t *size, int format) {
    if (!bif || !data || !size) return 1;
    *data = nullptr;
    *size = 0;
    if (bif->magic != ICV_IMAGE_MAGIC) return -1;
    switch (format) {
        case ZU_MIME_IMAGE_BW: return icv::bw_write_mem(bif, data, size);
        case ZU_MIME_IMAGE_DPIX: return icv::dpix_write_mem(bif, data, size);
        case ZU_MIME_IMAGE_JPEG: return jpeg_write_mem(bif, data, size);
        case ZU_MIME_IMAGE_PIX: return icv::pix_write_mem(bif, data, size);
        case ZU_MIME_IMAGE_PNG: return png_write_mem(bif, data, size);
        case ZU_MIME_IMAGE_PPM: return icv::ppm_write_mem(bif, data, size);
        case ZU_MIME_IMAGE_RLE: return rle_write_mem(bif, data, size);
        // Unlike the stream writer, this does not fall back to pix; a format without a case is an
        // error.
        default:
            zu_log("ERROR: icv_write_mem not implemented for this format\n");
            return 1;
    }
}

}  // extern "C"
