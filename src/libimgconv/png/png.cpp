// PNG codec: not built yet; every call reports so and fails.
#include <icv/codecs.h>
#include <zu/log.h>

extern "C" {

int png_write(const icv_image *, FILE *) {
    zu_log("png_write: PNG support not built\n");
    return 1;
}

int png_write_mem(const icv_image *, uint8_t **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    zu_log("png_write_mem: PNG support not built\n");
    return 1;
}

icv_image *png_read(FILE *) {
    zu_log("png_read: PNG support not built\n");
    return nullptr;
}

icv_image *png_read_mem(const uint8_t *, size_t) {
    zu_log("png_read_mem: PNG support not built\n");
    return nullptr;
}

int icv_render_info_from_json(const char *, icv_render_info *) {
    zu_log("icv_render_info_from_json: PNG support not built\n");
    return 0;
}

}  // extern "C"
