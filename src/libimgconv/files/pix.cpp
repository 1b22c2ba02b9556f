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
    return writer_bytes_to_buffer(bif, false, "pix_write_mem", data, size);
}

}  // namespace icv

extern "C" int pix_write(const icv_image *bif, FILE *fp) {
    if (!bif || !fp || bif->magic != ICV_IMAGE_MAGIC) return 1;
    return icv::write_writer_bytes(bif, fp, false, "pix_write", "pix_write : Short Write");
}
