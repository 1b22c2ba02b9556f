// Volume plug-in: "PNG Reader" is meant to import volume data from PNG images. In this version
// it traces its calls and, for a file that is a PNG image, writes a fixed test object (the
// sphere "test" of radius 1 at the origin, titled "GCV plugin test"); the image's pixels are
// never read. Any other file is neither claimed nor read.

#include <stdio.h>
#include <string.h>

#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>

namespace {

struct png_read_opts {
    int32_t colored;
};

// Whether the file starts as a PNG image does: the eight signature bytes, then the image
// header chunk (13 data bytes, type "IHDR").
bool is_png_image(const char *path) {
    static const unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    FILE *fp = path ? fopen(path, "rb") : nullptr;
    if (!fp) return false;
    unsigned char head[sizeof(kStart)];
    const bool png = fread(head, 1, sizeof(head), fp) == sizeof(head) && memcmp(head, kStart, sizeof(head)) == 0;
    fclose(fp);
    return png;
}

int png_can_read(const char *data) {
    zu_log("VOL_PLUGIN: entered png_can_read, data=%p\n", static_cast<const void *>(data));
    return is_png_image(data) ? 1 : 0;
}

void create_opts(zu_opt_desc **desc, void **data) {
    zu_log("VOL_PLUGIN: entered create_opts()\n");
    auto *o = static_cast<png_read_opts *>(zu_calloc(1, sizeof(png_read_opts), "struct png_read_opts"));
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(2, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"c", "colored", "", zu_opt_bool, &o->colored, "Check if it is coloured"};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_log("VOL_PLUGIN: entered free_opts()\n");
    zu_free(data, "options_data");
}

int png_read(gcv_context *context, const gcv_opts *, const void *options_data, const char *path) {
    const auto *o = static_cast<const png_read_opts *>(options_data);
    if (!is_png_image(path)) {
        zu_log("'%s' is not a PNG image\n", path);
        return 0;
    }
    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    zu_log("importing from PNG file '%s'\n", path);
    zu_log("image is coloured: %s\n", o && o->colored ? "True" : "False");
    mk_id(wdbp, "GCV plugin test");
    const point_t origin = {0.0, 0.0, 0.0};
    mk_sph(wdbp, "test", origin, 1.0);
    return 1;
}

const gcv_filter png_reader = {"PNG Reader", GCV_FILTER_READ, 30,  // ZU_MIME_MODEL_UNKNOWN
                               png_can_read, create_opts, free_opts, png_read};
const gcv_filter *const filters[] = {&png_reader, nullptr};
const gcv_plugin plugin = {filters};

}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
