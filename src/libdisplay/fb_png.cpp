// Loading PNG files onto a framebuffer through libpng. Every libpng error returns to a recovery
// point and becomes "png-fb: <libpng's text>"; pictures above 8192 x 8192 are refused by
// libpng's own user limits.

#include <display/fb.h>
#include <png.h>
#include <zu/vls.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fb_private.h"

namespace {

// Decodes a PNG stream into one block of 8-bit RGB pixels and then draws that block on a
// framebuffer. fb_read_png checks the signature, sets up libpng with the handlers below, and asks
// for transformations that bring each colour type to three bytes a pixel. A PngJob ties the parts
// together: the error handler finds the message string in it, and the recovery point finds the
// buffers to free. The framebuffer is first touched after libpng's structures are gone, so a
// decoding error leaves it as it was.
constexpr png_uint_32 kMaxSide = 8192;

// What the error handler needs; lives on the caller's stack across the recovery point.
struct PngJob {
    zu_vls *result;
    // Both buffers come from malloc and stay null until then, so the recovery point can free them
    // at any stage.
    png_bytep image;
    png_bytepp rows;
};

// libpng requires that an error handler does not return, hence the jump to the setjmp in
// fb_read_png. The message is written first, and a null result just loses the text.
void png_error_fn(png_structp png, png_const_charp msg) {
    auto *job = static_cast<PngJob *>(png_get_error_ptr(png));
    if (job->result) zu_vls_printf(job->result, "png-fb: %s\n", msg ? msg : "");
    png_longjmp(png, 1);
}

// Installed so that libpng's default handler does not print warnings to stderr; they are dropped.
void png_warning_fn(png_structp, png_const_charp) {}

void say(zu_vls *result, const char *text) {
    if (result) zu_vls_strcat(result, text);
}

// The returned text is used as a printf format with the bit depth as its one argument, so each
// line needs exactly one %d.
const char *color_type_line(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY: return "color type: b/w (bit depth=%d)\n";
        case PNG_COLOR_TYPE_RGB: return "color type: RGB (bit depth=%d)\n";
        case PNG_COLOR_TYPE_PALETTE: return "color type: color palette (bit depth=%d)\n";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "color type: b/w with alpha channel (bit depth=%d)\n";
        case PNG_COLOR_TYPE_RGB_ALPHA: return "color type: RGB with alpha channel (bit depth=%d)\n";
        default: return "Unrecognized color type (bit depth=%d)\n";
    }
}

}  // namespace

// Returns 0 when the picture was handled, even if it lies wholly off the screen, and 1 on a
// failure or when a zoom is asked for and no row is left to show. Messages go to result, which may
// be null. The caller keeps ownership of fp_in.
extern "C" int fb_read_png(struct fb *ifp, FILE *fp_in, int file_xoff, int file_yoff,
                           int scr_xoff, int scr_yoff, int clear, int zoom, int inverse,
                           int one_line_only, int multiple_lines, int verbose, int header_only,
                           double def_screen_gamma, struct zu_vls *result) {
    unsigned char header[8];
    if (!fp_in || std::fread(header, 1, 8, fp_in) != 8) {
        say(result, "png-fb: ERROR: Failed while reading file header!!!\n");
        return 1;
    }
    if (png_sig_cmp(header, 0, 8) != 0) {
        say(result, "png-fb: This is not a PNG file!!!\n");
        return 1;
    }
    PngJob job{result, nullptr, nullptr};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_error_fn, png_warning_fn);
    if (!png) {
        say(result, "png-fb: png_create_read_struct() failed!!\n");
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        say(result, "png-fb: png_create_info_struct() failed!!\n");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 1;
    }
    // jp is set before setjmp and not changed later, so it still holds its value after the jump.
    // Until libpng is finished, no object with a destructor may be created below, because a
    // longjmp would skip it.
    PngJob *const jp = &job;
    if (setjmp(png_jmpbuf(png))) {
        std::free(jp->image);
        std::free(jp->rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    // The limits have to be set before png_read_info, which checks the picture's size against
    // them.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_init_io(png, fp_in);
    // The eight signature bytes were already taken from the stream, and libpng must not look for
    // them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    // Expansion turns palettes into RGB, low grey depths into 8 bits and transparency into alpha.
    // With 16-bit samples cut to 8 and grey made RGB, only a possible alpha byte remains, which
    // the background step below removes.
    png_set_expand(png);
    png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const int pw = static_cast<int>(png_get_image_width(png, info));
    const int ph = static_cast<int>(png_get_image_height(png, info));
    if (verbose && result) {
        zu_vls_printf(result, color_type_line(color_type), bit_depth);
        zu_vls_printf(result, "Image size: %d X %d\n", pw, ph);
    }
    // The header alone answers this request, so the function leaves before any pixel is decoded
    // and without using ifp.
    if (header_only) {
        if (result) zu_vls_printf(result, "WIDTH=%d HEIGHT=%d\n", pw, ph);
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }

    // Alpha is composited over the file's background, or black.
    png_color_16p file_bg = nullptr;
    if (png_get_bKGD(png, info, &file_bg)) {
        if (verbose && result &&
            (color_type == PNG_COLOR_TYPE_GRAY_ALPHA || color_type == PNG_COLOR_TYPE_RGB_ALPHA))
            zu_vls_printf(result, "background color: %d %d %d\n", file_bg->red, file_bg->green,
                          file_bg->blue);
        // The file's background is stored in the file's own format, such as a palette index, so
        // libpng is told to expand it; the black used otherwise needs no expansion.
        png_set_background(png, file_bg, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
        png_color_16 black{};
        png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    double file_gamma = 0.5;
    if (!png_get_gAMA(png, info, &file_gamma)) file_gamma = 0.5;
    png_set_gamma(png, def_screen_gamma, file_gamma);
    if (verbose && result) {
        zu_vls_printf(result, "file gamma: %f, additional screen gamma: %f\n", file_gamma,
                      def_screen_gamma);
        say(result, png_get_interlace_type(png, info) == PNG_INTERLACE_NONE ? "not interlaced\n"
                                                                            : "interlaced\n");
    }
    // This must come before png_read_update_info settles the transformations, so that
    // png_read_image merges the passes of an interlaced picture.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = static_cast<size_t>(pw) * 3;
    // The buffers below are sized for exactly three bytes a pixel, so another layout would overrun
    // them. png_error goes to the recovery point like libpng's own errors.
    if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row layout");

    // Rows are stored bottom row first, as a framebuffer holds them.
    jp->image = static_cast<png_bytep>(std::malloc(row_bytes * static_cast<size_t>(ph)));
    jp->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(ph)));
    // One check covers both allocations, since the recovery point frees whichever succeeded.
    if (!jp->image || !jp->rows) png_error(png, "out of memory for the image");
    // With ph = 3, libpng's top row 0 goes to the third row of the block and its row 2 to the
    // start.
    for (int r = 0; r < ph; r++) jp->rows[r] = jp->image + row_bytes * static_cast<size_t>(ph - 1 - r);
    png_read_image(png, jp->rows);
    // Text and time chunks may follow the pixels, so the end of the file is read before they are
    // listed.
    png_read_end(png, info);
    if (verbose && result) {
        png_textp text = nullptr;
        int ntext = 0;
        png_get_text(png, info, &text, &ntext);
        for (int k = 0; k < ntext; k++) zu_vls_printf(result, "%s: %s\n", text[k].key, text[k].text);
        png_timep mod = nullptr;
        if (png_get_tIME(png, info, &mod))
            zu_vls_printf(result, "Last modified: %d/%d/%d %d:%d:%d\n", mod->month, mod->day,
                          mod->year, mod->hour, mod->minute, mod->second);
    }
    // The text and time entries belong to info and must be printed before this.
    png_destroy_read_struct(&png, &info, nullptr);
    unsigned char *image = jp->image;
    std::free(jp->rows);

    // Place the picture; negative file offsets count as 0.
    const int xoff = std::max(file_xoff, 0);
    const int yoff = std::max(file_yoff, 0);
    const int W = fb_getwidth(ifp);
    const int H = fb_getheight(ifp);
    const fb_placement pl = fb_place(W, H, pw, ph, xoff, yoff, scr_xoff, scr_yoff, inverse);
    int ret = 0;
    if (!pl.off_screen) {
        if (clear) fb_clear(ifp, nullptr);
        if (zoom && pl.yout == 0)
            ret = 1;
        else if (zoom)
            fb_zoom_to(ifp, W, H, pl.xout, pl.yout, scr_xoff, scr_yoff, inverse);
        // Block drawing passes whole picture rows of pw pixels, so it needs rows that are uncut,
        // start at column 0 and fit the framebuffer's width.
        const bool multi = multiple_lines >= 1 && !zoom && !one_line_only && !inverse &&
                           pl.xout == pw && xoff == 0 && pw <= W;
        // yoff counts from the bottom, as the rows are stored. A picture 100 wide has 300 bytes a
        // row, so yoff = 2 and xoff = 10 start 630 bytes into the block.
        if (ret == 0 && pl.xout > 0 && pl.yout > 0)
            fb_draw_rows(ifp, image + row_bytes * size_t(yoff) + size_t(xoff) * 3, row_bytes, pw,
                         pl.xout, pl.yout, multi ? multiple_lines : 0, scr_xoff, scr_yoff, H,
                         inverse, "png-fb", result);
    }
    std::free(image);
    return ret;
}
