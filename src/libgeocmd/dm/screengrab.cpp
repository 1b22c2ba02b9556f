// screengrab (screen_grab): what a display manager shows, or its embedded framebuffer, saved as
// an image file in any format of the image library; and the image-format option converter.

#include <display/dm.h>
#include <display/fb.h>
#include <geocmd/util.h>
#include <icv/image.h>
#include <icv/io.h>
#include <zu/malloc.h>
#include <zu/mime.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include <cstring>

#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

constexpr int kImageContext = 3;  // the image types of the MIME tables

const char *kUsage = "Usage: screengrab [-h] [-F] [-D name] [--format fmt] [file.img]\n";

}  // namespace

// Option callback for the parser: it reads only argv[0] and returns 1, the number of arguments it
// used, or -1 on failure. A null msg silences the error text, and a null set_var turns the call
// into a pure check of the name.
int ged_image_format_opt(struct zu_vls *msg, size_t argc, const char **argv, void *set_var) {
    if (argc == 0 || !argv || !argv[0] || !argv[0][0]) {
        if (msg) zu_vls_printf(msg, "ERROR: missing required argument: %s\n", "mime format");
        return -1;
    }
    const int type = zu_file_mime(argv[0], kImageContext);
    if (type < 0 || type == ZU_MIME_IMAGE_UNKNOWN) {
        if (msg) zu_vls_sprintf(msg, "Error - unknown geometry file type: %s \n", argv[0]);
        return -1;
    }
    if (set_var) *static_cast<int *>(set_var) = type;
    return 1;
}

// Works in two stages: it first settles which display manager or framebuffer to read, then builds
// an icv image from it and writes that to the named file. A bad -D name is therefore reported even
// when no file name was given. Both -h and a missing file name print the help and return GED_HELP.
int ged_screen_grab_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    // Later messages are appended to this string, so text left by an earlier command has to go
    // first.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);

    int help = 0, grab_fb = 0;
    int format = 0;  // 0: the image library picks the format from the name
    struct zu_vls dm_name = ZU_VLS_EMPTY;
    // The rows hold the addresses of the locals above, which the parser fills in directly. The
    // all-null row ends the table, and the same table supplies the help text.
    struct zu_opt_desc d[5] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"F", "fb", "", nullptr, &grab_fb, "screengrab framebuffer instead of scene display"},
        {"D", "dm", "name", zu_opt_vls, &dm_name, "name of DM to screengrab"},
        {"", "format", "fmt", ged_image_format_opt, &format, "output image file format"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Frees dm_name on every return below; msgs is not covered and is freed by hand on both paths.
    struct Cleanup {
        zu_vls *v;
        ~Cleanup() { zu_vls_free(v); }
    } cleanup{&dm_name};

    struct zu_vls msgs = ZU_VLS_EMPTY;
    // Skips the command name. The argc check above keeps argc - 1 from wrapping round when it is
    // cast to size_t.
    const int left = zu_opt_parse(&msgs, static_cast<size_t>(argc - 1), argv + 1, d);
    if (left < 0) {
        zu_vls_vlscat(gedp->ged_result, &msgs);
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    if (help) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_HELP;
    }

    // The display manager: the named one, or the current view's.
    struct dm *dmp = nullptr;
    if (zu_vls_strlen(&dm_name)) {
        struct zu_ptbl *views = zv_set_views(&gedp->ged_views);
        // Stops at the first view whose display manager has exactly this path name; views without
        // a display manager are passed over.
        for (int64_t k = 0; views && k < views->count && !dmp; k++) {
            auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
            auto *vd = static_cast<struct dm *>(v->gv_display);
            if (vd && std::strcmp(zu_vls_cstr(dm_get_pathname(vd)), zu_vls_cstr(&dm_name)) == 0)
                dmp = vd;
        }
        if (!dmp) {
            zu_vls_sprintf(gedp->ged_result, "DM %s specified, but not found in active set\n",
                           zu_vls_cstr(&dm_name));
            return GED_ERROR;
        }
    } else {
        dmp = static_cast<struct dm *>(gedp->ged_current_view->gv_display);
        if (!dmp) {
            zu_vls_printf(gedp->ged_result,
                          ": no current display manager set and no valid name specified\n");
            return GED_ERROR;
        }
    }
    struct fb *fbp = nullptr;
    if (grab_fb) {
        fbp = dm_get_fb(dmp);
        if (!fbp) {
            zu_vls_printf(gedp->ged_result, ": display manager does not have a framebuffer");
            return GED_ERROR;
        }
    }
    if (left < 1) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_HELP;
    }
    // Parsing started at argv + 1, so the first argument left over by the options is found here.
    const char *file = argv[1];

    icv_image *img = nullptr;
    if (grab_fb) {
        img = fb_write_icv(fbp);
        if (!img) {
            zu_vls_printf(gedp->ged_result, ": could not create icv_image from framebuffer.");
            return GED_ERROR;
        }
    } else {
        const int width = dm_get_width(dmp);
        const int height = dm_get_height(dmp);
        unsigned char *bytes = nullptr;
        dm_get_display_image(dmp, &bytes, 1, 0);
        // A buffer can arrive together with an unusable size, so it is still freed on this path.
        // Past this test both dimensions are positive and safe to cast to size_t.
        if (!bytes || width <= 0 || height <= 0) {
            // Names the display manager whose image is missing.
            zu_vls_printf(gedp->ged_result, "%s: display manager did not return image data.",
                          zu_vls_cstr(dm_get_pathname(dmp)));
            if (bytes) zu_free(bytes, "image data");
            return GED_ERROR;
        }
        img = icv_create(static_cast<size_t>(width), static_cast<size_t>(height),
                         ICV_COLOR_SPACE_RGB);
        if (!img) {
            zu_vls_printf(gedp->ged_result, ": could not create icv_image write structure.");
            zu_free(bytes, "image data");
            return GED_ERROR;
        }
        // The display's last row becomes the image's first.
        for (int i = 0; i < height; i++) {
            // Rows are packed at 3 bytes per pixel. With width 4 and height 3, row 0 is read from
            // offset 3 * 4 * 2 = 24 and row 2 from offset 0. The leading size_t cast keeps the
            // product out of int arithmetic, where a large display could overflow.
            icv_writeline(img, static_cast<size_t>(i),
                          bytes + static_cast<size_t>(3) * width * (height - 1 - i),
                          ICV_DATA_BYTES);
        }
        zu_free(bytes, "image data");
    }
    // Both branches arrive here owning only img. A format of 0 means no --format was given.
    icv_write(img, file, format);
    icv_destroy(img);
    return GED_OK;
}
