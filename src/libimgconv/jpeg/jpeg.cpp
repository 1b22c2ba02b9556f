// JPEG codec: not built yet; every call reports so and fails.
#include <icv/codecs.h>
#include <zu/log.h>

extern "C" {

int jpeg_write(const icv_image *, FILE *) {
    zu_log("jpeg_write: JPEG support not built\n");
    return 1;
}

int jpeg_write_mem(const icv_image *, uint8_t **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    zu_log("jpeg_write_mem: JPEG support not built\n");
    return 1;
}

icv_image *jpeg_read(FILE *) {
    zu_log("jpeg_read: JPEG support not built\n");
    return nullptr;
}

icv_image *jpeg_read_mem(const uint8_t *, size_t) {
    zu_log("jpeg_read_mem: JPEG support not built\n");
    return nullptr;
}

}  // extern "C"
