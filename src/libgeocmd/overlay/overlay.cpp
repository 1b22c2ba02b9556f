// overlay: outside data over the scene. Plot3 files become a view object (drawing state) or
// display-list pseudo-objects; with -F an image file is loaded into the framebuffer of the
// current view's display manager.

#include <display/dm.h>
#include <display/fb.h>
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <icv/io.h>
#include <icv/ops.h>
#include <sys/stat.h>
#include <tracer/plot.h>
#include <zu/argv.h>
#include <zu/file.h>
#include <zu/mime.h>
#include <zu/name.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

// Checks that a database, a view and a display manager are present, parses the options and then
// takes one of two routes. With -F, overlay_fb settles the image's format and size, reads it and
// writes it into the framebuffer. Otherwise overlay_plot gathers one or more plot files into a
// single vlist block and turns that into a view object or pseudo-objects, depending on
// ged_new_draw. Both routes report through ged_result and release what they allocate themselves.
const char *kUsage = "Usage: overlay [options] file\n";
// Doubles as the mark for "no name given": overlay_plot compares against it to decide whether to
// name the view object after the file.
const char *kDefaultName = "_PLOT_OVERLAY_";
constexpr int kImageContext = 3;

// Holds the option values with their defaults. The destructor frees the name string, so the many
// early returns in ged_overlay_core need no cleanup for it.
struct Options {
    int help = 0, fb_mode = 0, inverse = 0, clear = 0, verbose = 0, zoom = 0;
    fastf_t char_size = 0;
    struct zu_vls vobj = ZU_VLS_EMPTY;
    int scr_xoff = 0, scr_yoff = 0, width = 0, height = 0, square = 0;
    int format = ZU_MIME_IMAGE_UNKNOWN;
    ~Options() { zu_vls_free(&vobj); }
};

int overlay_fb(struct ged *gedp, struct dm *dmp, struct fb *fbp, const Options &o,
               const char *file) {
    if (!zu_file_exists(file, nullptr)) {
        zu_vls_printf(gedp->ged_result, ": file %s not found", file);
        return GED_ERROR;
    }
    int format = o.format;
    // An explicit format wins. The file extension is consulted only when none was given, and a
    // file without one is then refused.
    if (format == ZU_MIME_IMAGE_UNKNOWN) {
        struct zu_vls ext = ZU_VLS_EMPTY;
        if (!zu_path_component(&ext, file, ZU_PATH_COMPONENT_EXT) || !zu_vls_strlen(&ext)) {
            zu_vls_free(&ext);
            zu_vls_printf(gedp->ged_result,
                          "no input file image type specified - need either a specified input "
                          "image type or a path that provides MIME information.\n");
            return GED_ERROR;
        }
        format = zu_file_mime(zu_vls_cstr(&ext), kImageContext);
        zu_vls_free(&ext);
    }

    size_t width = 0, height = 0;
    // A positive width or height overrides the square size. A square of 512 alone gives 512 by
    // 512; adding a width of 640 gives width 640 and height 0, because the square value is then
    // ignored entirely.
    const bool w_or_n = o.width > 0 || o.height > 0;
    if (o.square > 0 && !w_or_n) {
        width = height = static_cast<size_t>(o.square);
    } else if (w_or_n) {
        width = o.width > 0 ? static_cast<size_t>(o.width) : 0;
        height = o.height > 0 ? static_cast<size_t>(o.height) : 0;
    } else if (format == ZU_MIME_IMAGE_PIX || format == ZU_MIME_IMAGE_BW) {
        // These two formats carry no dimensions, so with no size option the width and height are
        // deduced from the file's byte count. Other formats go to icv_read with 0 by 0.
        struct stat sb;
        if (stat(file, &sb) != 0) {
            zu_vls_printf(gedp->ged_result, "unable to stat input file");
            return GED_ERROR;
        }
        if (!icv_image_size(nullptr, 0, static_cast<size_t>(sb.st_size), format, &width, &height)) {
            zu_vls_printf(gedp->ged_result,
                          "input image type does not have dimension information encoded, and "
                          "libimgconv was not able to deduce a size.  Please specify image width "
                          "in pixels with the \"-w\" option and image height in pixels with the "
                          "\"-n\" option.\n");
            return GED_ERROR;
        }
    }
    icv_image *img = icv_read(file, format, width, height);
    if (!img) {
        zu_vls_printf(gedp->ged_result, "icv_read failed to read %s.\n", file);
        return GED_ERROR;
    }
    // The result is kept and not acted on at once, so that the refresh and the release of the
    // image happen even when the transfer fails.
    const int ret = fb_read_icv(fbp, img, 0, 0, 0, 0, o.scr_xoff, o.scr_yoff, o.clear, o.zoom,
                                o.inverse, 0, 0, gedp->ged_result);
    dm_draw_begin(dmp);
    // The refresh covers the whole framebuffer, not just the area of the image, and has to sit
    // between the begin and end of a draw.
    fb_refresh(fbp, 0, 0, fb_getwidth(fbp), fb_getheight(fbp));
    dm_draw_end(dmp);
    icv_destroy(img);
    return ret;
}

// Reads one plot3 file into the block; false when the reader refuses it.
bool read_plot(struct ged *gedp, struct zv_vlblock *vbp, FILE *fp, fastf_t char_size) {
    // The stream is closed whether or not reading succeeds, so callers hand over fp and must not
    // close it again.
    const int ret = rt_uplot_to_vlist(vbp, fp, char_size, gedp->i->ged_gdp->gd_uplotOutputMode);
    std::fclose(fp);
    return ret >= 0;
}

int overlay_plot(struct ged *gedp, const Options &o, const char *file, const std::string &name) {
    struct zu_vls obj = ZU_VLS_EMPTY;
    // A chosen name "a" gives the view object "overlay::a". Without one, the name is built from
    // the core component of the file's path, after zu_vls_simplify.
    if (name != kDefaultName) {
        zu_vls_printf(&obj, "overlay::%s", name.c_str());
    } else {
        struct zu_vls core = ZU_VLS_EMPTY;
        zu_path_component(&core, file, ZU_PATH_COMPONENT_CORE);
        zu_vls_simplify(&core, nullptr, nullptr, nullptr);
        zu_vls_printf(&obj, "overlay::%s", zu_vls_cstr(&core));
        zu_vls_free(&core);
    }

    struct zv_vlblock *vbp = nullptr;
    // The argument is first tried as a literal file name and treated as a pattern only if that
    // cannot be opened, so an existing file whose name contains pattern characters is still found.
    FILE *fp = std::fopen(file, "rb");
    if (fp) {
        vbp = zv_vlblock_init(&rt_vlfree, 32);
        if (!read_plot(gedp, vbp, fp, o.char_size)) {
            zv_vlblock_free(vbp);
            zu_vls_free(&obj);
            return GED_ERROR;
        }
    } else {
        // Not a file: a pattern of names in the current folder.
        char **files = nullptr;
        const size_t count = zu_file_list(".", file, &files);
        if (count == 0) {
            zu_vls_printf(gedp->ged_result, "ged_overlay_core: failed to open file - %s\n", file);
            zu_argv_free(0, files);  // the empty list still holds its terminator
            zu_vls_free(&obj);
            return GED_ERROR;
        }
        // All matching files go into this one block and so end up under a single overlay name.
        vbp = zv_vlblock_init(&rt_vlfree, 32);
        bool ok = true;
        // It is all or nothing: the first file that fails to open or to read ends the loop, and
        // the block is dropped below without drawing the files already read.
        for (size_t k = 0; k < count && ok; k++) {
            FILE *mf = std::fopen(files[k], "rb");
            if (!mf) {
                zu_vls_printf(gedp->ged_result, "ged_overlay_core: failed to open file - %s\n",
                              files[k]);
                ok = false;
                break;
            }
            ok = read_plot(gedp, vbp, mf, o.char_size);
        }
        // The list is released before ok is tested, so that success and failure share this one
        // call.
        zu_argv_free(static_cast<int64_t>(count), files);
        if (!ok) {
            zv_vlblock_free(vbp);
            zu_vls_free(&obj);
            return GED_ERROR;
        }
    }

    if (gedp->ged_new_draw) {
        zv_vlblock_obj(vbp, gedp->ged_current_view, zu_vls_cstr(&obj));
    } else {
        // Pseudo-objects are named from the overlay's name: the second word, -N, or the default.
        _ged_cvt_vlblock_to_solids(gedp, vbp, name.c_str(), 0);
    }
    // The block still belongs to this function after either kind of drawing, so it is freed here
    // in both cases.
    zv_vlblock_free(vbp);
    zu_vls_free(&obj);
    return GED_OK;
}

}  // namespace

int ged_overlay_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    struct zview *v = gedp->ged_current_view;
    if (!v) {
        zu_vls_printf(gedp->ged_result, ": no current view set\n");
        return GED_ERROR;
    }
    // The display manager is required for plot files too, although only the framebuffer route uses
    // it.
    auto *dmp = static_cast<struct dm *>(v->gv_display);
    if (!dmp) {
        zu_vls_printf(gedp->ged_result, ": no display manager currently active");
        return GED_ERROR;
    }

    Options o;
    // The entries point into o, so parsing writes straight to its fields. The array has room for
    // fourteen options and the null entry that ends the list; adding an option means raising the
    // size.
    struct zu_opt_desc d[15] = {
        {"h", "help", "", nullptr, &o.help, "Print help and exit"},
        {"F", "fb", "", nullptr, &o.fb_mode, "Overlay image on framebuffer"},
        {"s", "size", "#", zu_opt_fastf_t, &o.char_size, "[Plot] Character size for plot drawing"},
        {"N", "view-obj", "name", zu_opt_vls, &o.vobj, "[Plot] Name of view object"},
        {"i", "inverse", "", nullptr, &o.inverse, "[Fb]   Draw upside-down"},
        {"c", "clear", "", nullptr, &o.clear, "[Fb]   Clear framebuffer before drawing"},
        {"v", "verbose", "", nullptr, &o.verbose, "[Fb]   Verbose reporting"},
        {"z", "zoom", "", nullptr, &o.zoom, "[Fb]   Zoom image to fill screen"},
        {"X", "scr_xoff", "#", zu_opt_int, &o.scr_xoff, "[Fb]   X drawing offset in framebuffer"},
        {"Y", "scr_yoff", "#", zu_opt_int, &o.scr_yoff, "[Fb]   Y drawing offset in framebuffer"},
        {"w", "width", "#", zu_opt_int, &o.width, "[Fb]   image width"},
        {"n", "height", "#", zu_opt_int, &o.height, "[Fb]   image height"},
        {"S", "square", "#", zu_opt_int, &o.square, "[Fb]   image width/height (for square image)"},
        {"", "format", "fmt", ged_image_format_opt, &o.format, "[Fb]   image file format"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

    if (argc == 1) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_HELP;
    }
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // Parsing starts after the command word and leaves the words that are not options at the
    // front, so the file is then argv[1] and an optional name argv[2].
    const int left = zu_opt_parse(&msgs, static_cast<size_t>(argc - 1), argv + 1, d);
    if (left < 0) {
        zu_vls_vlscat(gedp->ged_result, &msgs);
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    if (o.help) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_HELP;
    }

    struct fb *fbp = nullptr;
    if (!o.fb_mode) {
        // A character size of practically zero, below about 1.2e-7, counts as not given and
        // becomes one hundredth of the view scale: a scale of 500 gives 5.
        if (std::fabs(o.char_size) < 1.0 / (1 << 23)) o.char_size = v->gv_scale * 0.01;
    } else {
        // The framebuffer is looked up only with -F, so plots also work on a display manager that
        // has none.
        fbp = dm_get_fb(dmp);
        if (!fbp) {
            zu_vls_printf(gedp->ged_result, ": display manager does not have a framebuffer");
            return GED_ERROR;
        }
    }
    if (left < 1 || left > 2) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_HELP;
    }
    // The second word takes precedence over -N, and the default name remains when neither is
    // given.
    std::string name = kDefaultName;
    if (left == 2)
        name = argv[2];
    else if (zu_vls_strlen(&o.vobj))
        name = zu_vls_cstr(&o.vobj);

    if (o.fb_mode) return overlay_fb(gedp, dmp, fbp, o, argv[1]);
    return overlay_plot(gedp, o, argv[1], name);
}
