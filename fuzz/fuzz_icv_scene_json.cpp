// Feeds arbitrary text to the scene-text reader of PNG files. Whatever it accepts is written into
// a PNG with the stream writer and read back; writing what came back must give the same file, so
// the scene text survives its own round trip.

#include <icv/codecs.h>
#include <icv/image.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"

namespace {

// The PNG that the stream writer makes of a 2 x 1 picture carrying `info` (copied).
std::string png_with(const icv_render_info *info) {
    icv_image *img = icv_create(2, 1, ICV_COLOR_SPACE_RGB);
    img->data[0] = 0.25;
    img->data[5] = 1.0;
    icv_render_info *copy = icv_render_info_create();
    if (info->db_filename) copy->db_filename = zu_strdupm(info->db_filename, "render_info db_filename");
    if (info->objects) copy->objects = zu_strdupm(info->objects, "render_info objects");
    memcpy(copy->viewrotscale, info->viewrotscale, sizeof(copy->viewrotscale));
    memcpy(copy->eye_model, info->eye_model, sizeof(copy->eye_model));
    copy->viewsize = info->viewsize;
    copy->aspect = info->aspect;
    copy->perspective = info->perspective;
    icv_image_set_render_info(img, copy);

    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    if (!fp) abort();
    if (png_write(img, fp) != 0) abort();  // the writer takes any render information
    fclose(fp);
    icv_destroy(img);
    std::string out(buf, len);
    free(buf);
    return out;
}

icv_image *png_read_bytes(const std::string &png) {
    FILE *fp = fmemopen(const_cast<char *>(png.data()), png.size(), "rb");
    if (!fp) abort();
    icv_image *img = png_read(fp);
    fclose(fp);
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const std::string text(reinterpret_cast<const char *>(data), size);
    icv_render_info *info = icv_render_info_create();
    if (icv_render_info_from_json(text.c_str(), info) == 1) {
        const std::string first = png_with(info);
        icv_image *back = png_read_bytes(first);
        if (!back || !back->render_info) abort();  // a text the writer made must read back
        if (png_with(back->render_info) != first) abort();
        icv_destroy(back);
    }
    icv_render_info_destroy(info);
    return 0;
}
