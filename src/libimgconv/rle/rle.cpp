// Utah RLE codec: not built yet; every call reports so and fails.
#include <icv/codecs.h>
#include <zu/log.h>

extern "C" {

int rle_write(const icv_image *, FILE *) {
    zu_log("rle_write: RLE support not built\n");
    return 1;
}

icv_image *rle_read(FILE *) {
    zu_log("rle_read: RLE support not built\n");
    return nullptr;
}

int rle_write_mem(const icv_image *, uint8_t **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    zu_log("rle_write_mem: RLE support not built\n");
    return 1;
}

icv_image *rle_read_mem(const uint8_t *, size_t) {
    zu_log("rle_read_mem: RLE support not built\n");
    return nullptr;
}

}  // extern "C"
