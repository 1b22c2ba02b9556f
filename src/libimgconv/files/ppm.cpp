// PPM: netpbm's portable pixmap. Files are read and written through netpbm; memory buffers
// hold the binary form "P6", parsed and written here. The first row of a PPM is the top of the
// picture, the image's last row.
#include <ctype.h>
#include <limits.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

extern "C" {
#include <netpbm/ppm.h>
}

#include <zu/log.h>
#include <zu/malloc.h>

#include "files/files_private.h"
#include "icv_private.h"

namespace icv {

namespace {

// netpbm reports its errors to standard error and then jumps back to the recovery point; the
// library reports its own message instead, so netpbm's text is swallowed while a call runs.
// The recovery point and the message hook are netpbm's process-wide state: the PPM file calls
// must not run on two threads at once.
extern "C" void netpbm_quiet(const char *) {}

// Arms a recovery point for netpbm's errors: without one, netpbm ends the process on a
// malformed file or a failed write. Must be paired with netpbm_disarm on every way out.
void netpbm_arm(jmp_buf *point, jmp_buf **saved) {
    pm_setusererrormsgfn(netpbm_quiet);
    pm_setjmpbufsave(point, saved);
}

void netpbm_disarm(jmp_buf *saved) {
    pm_setjmpbuf(saved);
    pm_setusererrormsgfn(nullptr);
}

// The bytes of the RGB-expanded samples, each rounded to the nearest integer (ties to even)
// and clamped to 0..255, NaN giving 0; no gamma is applied.
uint8_t *plain_rgb_bytes(const icv_image *bif, const char *writer, size_t *count) {
    *count = 0;
    if (bif->color_space == ICV_COLOR_SPACE_RGB)
        return writer_bytes(bif, false, writer, count);  // the same rounding, no gamma
    icv_image *copy = writer_copy(bif, false, writer);
    if (!copy) return nullptr;
    const size_t n = copy->width * copy->height * 3;
    uint8_t *out = static_cast<uint8_t *>(zu_malloc(n, "ppm_write data"));
    for (size_t i = 0; i < n; i++) out[i] = icv_round_byte(copy->data[i] * 255.0);
    icv_destroy(copy);
    *count = n;
    return out;
}

// Skips white space and "#" comments (to the next line feed or carriage return).
size_t skip_space_and_comments(const uint8_t *data, size_t size, size_t pos) {
    while (pos < size) {
        if (isspace(data[pos])) {
            pos++;
        } else if (data[pos] == '#') {
            while (pos < size && data[pos] != '\n' && data[pos] != '\r') pos++;
        } else {
            break;
        }
    }
    return pos;
}

// Reads a run of decimal digits at pos; false when there is none. Values beyond 32 bits are
// held at UINT64_MAX so that they fail the range checks.
bool read_number(const uint8_t *data, size_t size, size_t *pos, uint64_t *value) {
    size_t p = *pos;
    uint64_t v = 0;
    while (p < size && data[p] >= '0' && data[p] <= '9') {
        if (v <= UINT32_MAX) v = v * 10 + static_cast<uint64_t>(data[p] - '0');
        p++;
    }
    if (p == *pos) return false;
    *pos = p;
    *value = v <= UINT32_MAX ? v : UINT64_MAX;
    return true;
}

enum class Magic { kPixmap, kOtherNetpbm, kMalformed };

// Looks at the two magic bytes and puts them back: only pixmaps ("P3", "P6") go on to netpbm,
// whose readers of the other formats can leave memory behind when they fail.
Magic peek_magic(FILE *fp) {
    const int c1 = getc(fp);
    const int c2 = c1 == EOF ? EOF : getc(fp);
    if (c1 != 'P' || c2 < '1' || c2 > '7') return Magic::kMalformed;
    if (ungetc(c2, fp) == EOF || ungetc(c1, fp) == EOF) return Magic::kMalformed;
    return (c2 == '3' || c2 == '6') ? Magic::kPixmap : Magic::kOtherNetpbm;
}

// False when the stream is a regular file too short for the pixmap its header announces (3 bytes
// a pixel in the binary form, 6 in the binary form with two-byte samples, and at least a digit
// and a separator a sample in the plain form), so that such a file is refused before netpbm
// allocates the pixel array.
bool pixmap_may_fit(FILE *fp, int cols, int rows, pixval maxval, int format) {
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const long at = ftell(fp);
    if (at < 0 || at > st.st_size) return true;
    const uint64_t samples = static_cast<uint64_t>(cols) * static_cast<uint64_t>(rows) * 3;
    const uint64_t needed = format == RPPM_FORMAT ? samples * (maxval > 255 ? 2 : 1) : samples * 2 - 1;
    return static_cast<uint64_t>(st.st_size - at) >= needed;
}

}  // namespace

icv_image *ppm_read(FILE *fp) {
    switch (peek_magic(fp)) {
        case Magic::kPixmap: break;
        case Magic::kOtherNetpbm: return nullptr;
        case Magic::kMalformed: zu_log("ppm_read: malformed PPM data\n"); return nullptr;
    }

    jmp_buf point;
    jmp_buf *saved = nullptr;
    pixel **volatile pixels = nullptr;
    volatile int pixel_rows = 0;

    netpbm_arm(&point, &saved);
    if (setjmp(point) != 0) {
        // netpbm found the file malformed (or ran out of memory): nothing is kept.
        netpbm_disarm(saved);
        if (pixels) ppm_freearray(pixels, pixel_rows);
        zu_log("ppm_read: malformed PPM data\n");
        return nullptr;
    }

    int cols = 0, rows = 0, format = 0;
    pixval maxval = 0;
    ppm_readppminit(fp, &cols, &rows, &maxval, &format);
    if (format != PPM_FORMAT && format != RPPM_FORMAT) {
        netpbm_disarm(saved);
        return nullptr;
    }
    if (cols <= 0 || rows <= 0 ||
        icv_samples_exceed_cap(static_cast<size_t>(cols), static_cast<size_t>(rows), 3)) {
        netpbm_disarm(saved);
        zu_log("ppm_read: dimensions excessively large, causing integer overflow\n");
        return nullptr;
    }
    if (!pixmap_may_fit(fp, cols, rows, maxval, format)) {
        netpbm_disarm(saved);
        zu_log("ppm_read: malformed PPM data\n");
        return nullptr;
    }
    pixels = ppm_allocarray(cols, rows);
    pixel_rows = rows;
    for (int r = 0; r < rows; r++) ppm_readppmrow(fp, pixels[r], cols, maxval, format);
    netpbm_disarm(saved);

    const size_t width = static_cast<size_t>(cols), height = static_cast<size_t>(rows);
    icv_image *bif = icv_image_wrap(
        static_cast<double *>(zu_malloc(width * height * 3 * sizeof(double), "ppm_read data")),
        width, height, 3, ICV_COLOR_SPACE_RGB);
    const double scale = static_cast<double>(maxval);
    for (size_t r = 0; r < height; r++) {
        const pixel *src = pixels[r];
        double *dst = bif->data + (height - 1 - r) * width * 3;
        for (size_t c = 0; c < width; c++) {
            dst[3 * c] = PPM_GETR(src[c]) / scale;
            dst[3 * c + 1] = PPM_GETG(src[c]) / scale;
            dst[3 * c + 2] = PPM_GETB(src[c]) / scale;
        }
    }
    ppm_freearray(pixels, rows);
    return bif;
}

icv_image *ppm_read_mem(const uint8_t *data, size_t size) {
    if (size < 2 || data[0] != 'P' || data[1] != '6') {
        zu_log("ppm_read_mem: Invalid magic (expected P6)\n");
        return nullptr;
    }
    size_t pos = 2;
    uint64_t header[3] = {0, 0, 0};  // width, height, maximum value
    for (uint64_t &value : header) {
        pos = skip_space_and_comments(data, size, pos);
        if (!read_number(data, size, &pos, &value)) {
            zu_log("ppm_read_mem: Invalid header parameters\n");
            return nullptr;
        }
    }
    const uint64_t width = header[0], height = header[1], maxval = header[2];
    if (width == 0 || width > INT32_MAX || height == 0 || height > INT32_MAX || maxval == 0 ||
        maxval > 255) {
        zu_log("ppm_read_mem: Invalid header parameters\n");
        return nullptr;
    }
    if (pos < size && isspace(data[pos])) pos++;
    if (icv_samples_exceed_cap(width, height, 3)) {
        zu_log("ppm_read_mem: dimensions excessively large, causing integer overflow\n");
        return nullptr;
    }
    const size_t row_bytes = width * 3;
    if (size - pos < row_bytes * height) {
        zu_log("ppm_read_mem: Incomplete image data\n");
        return nullptr;
    }
    icv_image *bif = icv_image_wrap(
        static_cast<double *>(zu_malloc(row_bytes * height * sizeof(double), "ppm_read_mem data")),
        width, height, 3, ICV_COLOR_SPACE_RGB);
    const double scale = 1.0 / static_cast<double>(maxval);
    for (size_t r = 0; r < height; r++) {
        const uint8_t *src = data + pos + r * row_bytes;
        double *dst = bif->data + (height - 1 - r) * row_bytes;
        for (size_t i = 0; i < row_bytes; i++) dst[i] = src[i] * scale;
    }
    return bif;
}

// Hands what netpbm wrote into the memory stream on to the output and starts the memory stream
// again; false when the output takes less.
bool pass_on(FILE *mem, char *const *buffer, FILE *fp) {
    if (fflush(mem) != 0) return false;
    const long used = ftell(mem);
    if (used < 0) return false;
    const bool ok = fwrite(*buffer, 1, static_cast<size_t>(used), fp) == static_cast<size_t>(used);
    rewind(mem);
    return ok;
}

int ppm_write(const icv_image *bif, FILE *fp) {
    // netpbm counts columns and rows in ints.
    if (bif->width > INT_MAX || bif->height > INT_MAX) {
        zu_log("ppm_write : Color Space conflict");
        return 1;
    }
    size_t count = 0;
    uint8_t *bytes = plain_rgb_bytes(bif, "ppm_write", &count);
    if (!bytes) return 1;
    const int cols = static_cast<int>(bif->width), rows = static_cast<int>(bif->height);

    // netpbm writes each piece into a memory stream, which cannot fail short, and the piece is
    // passed on to the output here: a failing output is reported, where netpbm would end the
    // process (or, with a recovery point, lose its row buffer).
    char *buffer = nullptr;
    size_t buffer_size = 0;
    FILE *mem = open_memstream(&buffer, &buffer_size);
    if (!mem) {
        zu_free(bytes, "ppm_write data");
        zu_log("ppm_write : Short Write");
        return 1;
    }
    jmp_buf point;
    jmp_buf *saved = nullptr;
    pixel *volatile row = nullptr;
    volatile bool ok = true;
    netpbm_arm(&point, &saved);
    if (setjmp(point) != 0) {
        ok = false;  // netpbm ran out of memory
    } else {
        ppm_writeppminit(mem, cols, rows, 255, 0);
        ok = pass_on(mem, &buffer, fp);
        row = ppm_allocrow(static_cast<unsigned int>(cols));
        for (int r = rows - 1; ok && r >= 0; r--) {
            const uint8_t *src = bytes + static_cast<size_t>(r) * static_cast<size_t>(cols) * 3;
            for (int c = 0; c < cols; c++) PPM_ASSIGN(row[c], src[3 * c], src[3 * c + 1], src[3 * c + 2]);
            ppm_writeppmrow(mem, row, cols, 255, 0);
            ok = pass_on(mem, &buffer, fp);
        }
    }
    netpbm_disarm(saved);
    if (row) ppm_freerow(row);
    fclose(mem);
    free(buffer);
    zu_free(bytes, "ppm_write data");
    if (!ok) {
        zu_log("ppm_write : Short Write");
        return 1;
    }
    return 0;
}

int ppm_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    size_t count = 0;
    uint8_t *bytes = writer_bytes(bif, false, "ppm_write_mem", &count);
    if (!bytes) return 1;
    char header[128];
    const int header_len = snprintf(header, sizeof header, "P6\n%zu %zu\n255\n", bif->width, bif->height);
    const size_t hlen = static_cast<size_t>(header_len);
    uint8_t *out = static_cast<uint8_t *>(zu_malloc(hlen + count, "ppm_write_mem buffer"));
    memcpy(out, header, hlen);
    const size_t row_bytes = bif->width * 3;
    for (size_t r = 0; r < bif->height; r++)
        memcpy(out + hlen + r * row_bytes, bytes + (bif->height - 1 - r) * row_bytes, row_bytes);
    zu_free(bytes, "ppm_write_mem data");
    *data = out;
    *size = hlen + count;
    return 0;
}

}  // namespace icv
