// png (pngwf): the display list's wireframe as a square RGB PNG image, projected through the
// current view and rasterised with an integer line walk, without any display manager.

#include <png.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_walk.h"
#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

const char *kUsage = "[-c r/g/b] [-s size] file";

// Settings kept from run to run.
unsigned char bg_colour[3] = {255, 255, 255};
// The side of the square image in pixels. The -s option accepts values from 50 to kMaxSize.
unsigned int image_size = 512;
// Half of image_size, rounded down, used by to_pixel as both scale and offset. The two must change
// together, or points would be scaled for another image size.
unsigned int half_size = 256;
ged_capture::Projection projection;

// Sizes whose pixel coordinates no longer fit 16 bits are refused.
constexpr unsigned int kMaxSize = 32766;

// The canvas has size + 1 rows of size + 1 pixels, so both coordinates run from 0 to size
// inclusive. It only borrows the memory: draw_png allocates it and frees it.
struct Canvas {
    unsigned char **rows;  // rows[j]: canvas row j, row 0 at the bottom
    unsigned int size;
};

// Plots a line between two pixel points from its lower end upward.
inline void draw_line(const Canvas &c, int sx, int sy, int ex, int ey,
                      const unsigned char *colour) {
    // The narrowing loses nothing as long as coordinates stay at or below kMaxSize, since 32766 is
    // under the 16-bit limit of 32767.
    int16_t x0 = static_cast<int16_t>(sx), y0 = static_cast<int16_t>(sy);
    int16_t x1 = static_cast<int16_t>(ex), y1 = static_cast<int16_t>(ey);
    // After this swap y0 is the lower end, so y can only rise and the loops need to test just the
    // upper edge.
    if (y1 < y0) {
        int16_t t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
    }
    const int size = static_cast<int>(c.size);
    // A lower end outside the row table draws nothing. There is no such test for x: the caller
    // must pass x values from 0 to size, which draw_png arranges with its clip box.
    if (y0 < 0 || y0 > size) return;
    const int dx = x1 - x0, dy = y1 - y0;
    const int xstep = x1 == x0 ? 0 : (dx >= 1 ? 1 : -1);
    const int adx = dx < 0 ? -dx : dx;
    const int major = adx > dy ? adx : dy;
    const int minor = adx > dy ? dy : adx;
    // The error term decides when the shorter direction takes a step. From (0,0) to (4,2), major
    // is 4, minor is 2 and err starts at 0. It then alternates between -2 and 0, which plots
    // (0,0), (1,0), (2,1), (3,1), (4,2).
    int err = major / 2 - minor;
    // The count is tested after a pixel is stored, so major + 1 pixels are drawn and both ends are
    // included. Two equal points give one pixel.
    int count = major;
    int x = x0, y = y0;
    // The colour in locals: stores into the canvas cannot change it.
    const unsigned char r = colour[0], g = colour[1], b = colour[2];
    unsigned char *const *rows = c.rows;
    if (adx > dy) {
        // Mostly sideways: y moves up now and then.
        const int rise = y1 != y0 ? 1 : 0;
        unsigned char *row = rows[y];
        for (;;) {
            unsigned char *px = row + 3 * x;
            px[0] = r;
            px[1] = g;
            px[2] = b;
            if (count-- == 0) break;
            if (err < 0) {
                err += major - minor;
                y += rise;
                // The upper end may lie above the canvas, so the walk stops before it reads a row
                // pointer past the table.
                if (y > size) break;
                row = rows[y];
            } else {
                err -= minor;
            }
            x += xstep;
        }
        return;
    }
    // Mostly upward: one row per pixel.
    for (;;) {
        unsigned char *px = rows[y] + 3 * x;
        px[0] = r;
        px[1] = g;
        px[2] = b;
        if (count-- == 0) break;
        if (err < 0) {
            err += major - minor;
            x += xstep;
        } else {
            err -= minor;
        }
        y++;
        if (y > size) break;
    }
}

// Maps a view coordinate from -1..1 to a pixel. With half_size 256, -1 gives 0, 0.5 gives 384 and
// 1 gives 512, which is why the canvas needs size + 1 rows and columns.
inline int to_pixel(fastf_t v) {
    return static_cast<int>(v * half_size + half_size);
}

int draw_png(struct ged *gedp, FILE *fp) {
    const unsigned int size = image_size;
    const size_t row_bytes = 3 * static_cast<size_t>(size + 1);
    auto **image = static_cast<unsigned char **>(
        zu_malloc((size + 1) * sizeof(unsigned char *), "draw_png, image"));
    auto *bytes =
        static_cast<unsigned char *>(zu_malloc(row_bytes * (size + 1), "draw_png, bytes"));
    // A grey background has three equal bytes, so one memset fills it. Other colours must be
    // copied pixel by pixel.
    if (bg_colour[0] == bg_colour[1] && bg_colour[1] == bg_colour[2]) {
        std::memset(bytes, bg_colour[0], row_bytes * (size + 1));
    } else {
        for (size_t k = 0; k < static_cast<size_t>(size + 1) * (size + 1); k++)
            std::memcpy(bytes + 3 * k, bg_colour, 3);
    }
    // The image's first row is the canvas's top row.
    for (unsigned int j = 0; j <= size; j++) image[j] = bytes + row_bytes * (size - j);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        zu_vls_printf(gedp->ged_result, "Could not create PNG write structure\n");
        zu_free(image, "draw_png, image");
        zu_free(bytes, "draw_png, bytes");
        return GED_ERROR;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        zu_vls_printf(gedp->ged_result, "Could not create PNG info structure\n");
        png_destroy_write_struct(&png, nullptr);
        zu_free(image, "draw_png, image");
        zu_free(bytes, "draw_png, bytes");
        return GED_ERROR;
    }
    // A write failure inside libpng comes back here instead of ending the process.
    if (setjmp(png_jmpbuf(png))) {
        // png, info, image and bytes were set before setjmp and are not changed after it, so their
        // values are still defined when the jump lands here.
        zu_vls_printf(gedp->ged_result, "png: error writing the image\n");
        png_destroy_write_struct(&png, &info);
        zu_free(image, "draw_png, image");
        zu_free(bytes, "draw_png, bytes");
        return GED_ERROR;
    }
    png_init_io(png, fp);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    // The file takes size by size pixels, one row and one column less than the canvas. Canvas row
    // 0 and the last pixel of each row are therefore not written.
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0);
    png_write_info(png, info);

    // Rows indexed from the bottom for the line walk.
    Canvas canvas{image, size};
    auto **by_row = static_cast<unsigned char **>(
        zu_malloc((size + 1) * sizeof(unsigned char *), "draw_png, rows"));
    // This table points into the same bytes as image, in the opposite order: by_row[0] and
    // image[size] are the same row. What the line walk draws is thus what libpng writes, without a
    // copy.
    for (unsigned int j = 0; j <= size; j++) by_row[j] = bytes + row_bytes * j;
    canvas.rows = by_row;

    struct zview *v = gedp->ged_current_view;
    mat_t m;
    const bool perspective = ged_capture::capture_matrix(v, m, true);
    // x and y are cut to the -1..1 square, which keeps to_pixel within the canvas. The huge z
    // limits mean that depth cuts nothing off in practice.
    static const fastf_t clip_min[3] = {-1.0, -1.0, -1e73};
    static const fastf_t clip_max[3] = {1.0, 1.0, 1e73};
    const unsigned char *colour = bg_colour;
    // The first callback remembers the colour of an object and the second draws segments with the
    // colour remembered last. Until an object sets it, the colour is that of the background.
    ged_capture::walk_display_list(
        gedp->i->ged_gdp->gd_headDisplay, m, perspective, projection, clip_min, clip_max,
        [&](struct zv_scene_obj *s) { colour = s->color; },
        [&](const fastf_t *a, const fastf_t *b) {
            draw_line(canvas, to_pixel(a[X]), to_pixel(a[Y]), to_pixel(b[X]), to_pixel(b[Y]),
                      colour);
        });

    png_write_image(png, image);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    zu_free(by_row, "draw_png, rows");
    zu_free(image, "draw_png, image");
    zu_free(bytes, "draw_png, bytes");
    return GED_OK;
}

}  // namespace

int ged_png_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }

    // The option scanner keeps its position in a global, so it must be reset or a second run would
    // start where the last one ended.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "c:s:")) != -1) {
        switch (c) {
            case 'c': {
                int r, g, b;
                // The %*c skips one character of any kind, so 255/0/0 and 255,0,0 are both
                // accepted. Values out of range are clamped below: 300 becomes 255 and -5 becomes
                // 0.
                if (std::sscanf(zu_optarg, "%d%*c%d%*c%d", &r, &g, &b) != 3) {
                    zu_vls_printf(gedp->ged_result, "%s: bad color - %s", argv[0], zu_optarg);
                    return GED_ERROR;
                }
                auto clamp = [](int x) {
                    return static_cast<unsigned char>(x < 0 ? 0 : x > 255 ? 255 : x);
                };
                bg_colour[0] = clamp(r);
                bg_colour[1] = clamp(g);
                bg_colour[2] = clamp(b);
                break;
            }
            case 's': {
                unsigned int s;
                // With %u a text such as -5 wraps round to a very large number, so the upper limit
                // refuses negative sizes too.
                if (std::sscanf(zu_optarg, "%u", &s) != 1 || s > kMaxSize) {
                    zu_vls_printf(gedp->ged_result, "%s: bad size - %s", argv[0], zu_optarg);
                    return GED_ERROR;
                }
                if (s < 50) {
                    zu_vls_printf(gedp->ged_result,
                                  "%s: bad size - %s, must be greater than or equal to 50\n",
                                  argv[0], zu_optarg);
                    return GED_ERROR;
                }
                image_size = s;
                // For an odd size the division rounds down: 51 gives 25, and the drawing then
                // covers pixels 0 to 50.
                half_size = s / 2;
                break;
            }
            default:
                zu_vls_printf(gedp->ged_result, "%s: Unrecognized option - %s", argv[0],
                              argv[zu_optind - 1]);
                return GED_ERROR;
        }
    }
    if (argc - zu_optind != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_ERROR;
    }
    FILE *fp = std::fopen(argv[zu_optind], "wb");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "%s: Error opening file - %s\n", argv[0], argv[zu_optind]);
        return GED_ERROR;
    }
    const int ret = draw_png(gedp, fp);
    std::fclose(fp);
    return ret;
}
