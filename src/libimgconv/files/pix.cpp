// pix: headerless RGB bytes, three per pixel, the image's row 0 first.
#include <string.h>

#include <icv/io.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "files/files_private.h"
#include "icv_private.h"

namespace icv {

icv_image *pix_read(FILE *fp, size_t width, size_t height) {
    uint8_t *bytes = nullptr;
    if (width != 0 && height != 0) {
        if (width > SIZE_MAX / height || width * height > SIZE_MAX / 3) {
            zu_log("pix_read: dimensions excessively large, causing integer overflow\n");
            return nullptr;
        }
        const size_t want = width * height * 3;
        if (read_stream(fp, want, &bytes) != want) {
            zu_log("pix_read: Error Occurred while Reading\n");
            zu_free(bytes, "icv read buffer");
            return nullptr;
        }
    } else {
        // Without a size the whole stream is one row; a trailing incomplete pixel is dropped.
        width = read_stream(fp, SIZE_MAX, &bytes) / 3;
        height = 1;
        if (width == 0) {
            zu_free(bytes, "icv read buffer");
            return nullptr;
        }
    }
    icv_image *bif = icv_image_from_bytes(bytes, width, height, 3, ICV_COLOR_SPACE_RGB);
    zu_free(bytes, "icv read buffer");
    return bif;
}

icv_image *pix_read_mem(const uint8_t *data, size_t size, size_t width, size_t height) {
    if (width != 0 && height != 0) {
        if (width > SIZE_MAX / height || width * height > SIZE_MAX / 3) {
            zu_log("pix_read_mem: dimensions excessively large, causing integer overflow\n");
            return nullptr;
        }
        if (size < width * height * 3) {
            zu_log("pix_read_mem: provided size is smaller than width*height*3\n");
            return nullptr;
        }
        // With a size given the picture is made of the first width x height pixels; only a
        // buffer without a size becomes one row of all its complete pixels.
        return icv_image_from_bytes(data, width, height, 3, ICV_COLOR_SPACE_RGB);
    }
    return icv_image_from_bytes(data, size / 3, 1, 3, ICV_COLOR_SPACE_RGB);
}

int pix_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    size_t count = 0;
    uint8_t *bytes = writer_bytes(bif, false, "pix_write_mem", &count);
    if (!bytes) return 1;
    *data = bytes;  // already a zu_malloc buffer of exactly the file's bytes
    *size = count;
    return 0;
}

}  // namespace icv

extern "C" int pix_write(const icv_image *bif, FILE *fp) {
    if (!bif || !fp || bif->magic != ICV_IMAGE_MAGIC) return 1;
    size_t count = 0;
    uint8_t *bytes = icv::writer_bytes(bif, false, "pix_write", &count);
    if (!bytes) return 1;
    const size_t written = fwrite(bytes, 1, count, fp);
    zu_free(bytes, "pix_write data");
    if (written != count) {
        zu_log("pix_write : Short Write");
        return 1;
    }
    return 0;
}
