// bw: headerless grey bytes, one per pixel, the image's row 0 first.
#include <string.h>

#include <zu/log.h>
#include <zu/malloc.h>

#include "files/files_private.h"
#include "icv_private.h"

namespace icv {

icv_image *bw_read(FILE *fp, size_t width, size_t height) {
    uint8_t *bytes = nullptr;
    if (width != 0 && height != 0) {
        if (width > SIZE_MAX / height) {
            zu_log("bw_read: dimensions excessively large, causing integer overflow\n");
            return nullptr;
        }
        const size_t want = width * height;
        if (read_stream(fp, want, &bytes) != want) {
            zu_log("bw_read: Error Occurred while Reading\n");
            zu_free(bytes, "icv read buffer");
            return nullptr;
        }
    } else {
        // Without a size the whole stream is one row.
        width = read_stream(fp, SIZE_MAX, &bytes);
        height = 1;
        if (width == 0) return nullptr;
    }
    icv_image *bif = icv_image_from_bytes(bytes, width, height, 1, ICV_COLOR_SPACE_GRAY);
    zu_free(bytes, "icv read buffer");
    return bif;
}

icv_image *bw_read_mem(const uint8_t *data, size_t size, size_t width, size_t height) {
    if (width != 0 && height != 0) {
        if (width > SIZE_MAX / height) {
            zu_log("bw_read_mem: dimensions excessively large, causing integer overflow\n");
            return nullptr;
        }
        if (size < width * height) {
            zu_log("bw_read_mem: provided size is smaller than width*height\n");
            return nullptr;
        }
        // With a size given the picture is made of the first width x height bytes; only a
        // buffer without a size becomes one row of all its bytes, as the stream reader does.
        return icv_image_from_bytes(data, width, height, 1, ICV_COLOR_SPACE_GRAY);
    }
    return icv_image_from_bytes(data, size, 1, 1, ICV_COLOR_SPACE_GRAY);
}

int bw_write(const icv_image *bif, FILE *fp) {
    return write_writer_bytes(bif, fp, true, "bw_write", "bw_write : Short Write\n");
}

int bw_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    return writer_bytes_to_buffer(bif, true, "bw_write_mem", data, size);
}

}  // namespace icv
