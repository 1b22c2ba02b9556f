// Image transfer between framebuffers and the outside: pix streams (3 bytes a pixel, bottom
// scanline first), images of the image library and PNG files; the linear colour map's users,
// the guessing of a raw image's size from its name or file size, and the row-order flip of
// captured window images.

#include <display/fb.h>
#include <icv/image.h>
#include <icv/ops.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fb_private.h"

namespace {

// Bytes of scanlines that fb_write_fp hands to one fwrite.
constexpr size_t kWriteBlockBytes = size_t{1} << 20;

// A known picture size, with the product of width and height stored as the lookup key.
struct raw_size {
    size_t npix, width, height;
};

// Searched from the start for an exact pixel count, so counts must stay distinct: a later entry
// with the same count would never be reached.
const raw_size kRawSizes[] = {
    {19200, 160, 120},     {24576, 192, 128},     {64000, 320, 200},     {76800, 320, 240},
    {98304, 384, 256},     {256000, 640, 400},    {307200, 640, 480},    {310400, 640, 485},
    {311040, 640, 486},    {327680, 640, 512},    {349200, 720, 485},    {349920, 720, 486},
    {393216, 768, 512},    {786432, 1024, 768},   {1036800, 1152, 900},  {1228800, 1280, 960},
    {1310720, 1280, 1024}, {1399680, 1440, 972},  {1572864, 1536, 1024}, {1920000, 1600, 1200},
    {2048000, 1600, 1280}, {6291456, 3072, 2048}, {12800000, 3200, 4000}, {14960000, 3400, 4400},
    {15510000, 4700, 3300},
};

// Reads an unsigned decimal number at *p that fits a signed 64-bit size.
bool read_size(const char *&p, size_t *out) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Checked before multiplying, so the value can't wrap: v * 10 plus the digit must stay
        // within INT64_MAX. On failure the output is untouched, but the text pointer may already
        // have moved.
        if (v > (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(*p - '0')) / 10)
            return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    }
    *out = static_cast<size_t>(v);
    return true;
}

// The first "-w<width>-n<height>" at a '-' of the text.
bool scan_name_size(const char *s, size_t *w, size_t *h) {
    // Each retry starts at the next dash, not where parsing stopped. In "a-w512-w640-n480" the
    // first dash fails because no "-n" follows 512, and the second gives 640 by 480.
    for (const char *dash = std::strchr(s, '-'); dash; dash = std::strchr(dash + 1, '-')) {
        const char *p = dash;
        size_t width, height;
        if (p[0] != '-' || p[1] != 'w') continue;
        p += 2;
        if (!read_size(p, &width)) continue;
        if (p[0] != '-' || p[1] != 'n') continue;
        p += 2;
        if (!read_size(p, &height)) continue;
        *w = width;
        *h = height;
        return true;
    }
    return false;
}

void vls_append(zu_vls *result, const char *text) {
    if (result) zu_vls_strcat(result, text);
}

// Consumes `bytes` bytes of the input: a seek for a named file, reads through `buf` otherwise.
// False once the input has ended.
bool skip_input(int fd, int64_t bytes, int fileinput, unsigned char *buf, size_t bufsize) {
    // Callers may pass a zero or negative remainder, which needs no input.
    if (bytes <= 0) return true;
    // A seek may go past the end of a file and still succeed, so for a named file the end shows at
    // the next read.
    if (fileinput) return zu_lseek(fd, bytes, SEEK_CUR) != -1;
    // Loops because the count may exceed the buffer and a read may come back short. With a
    // 300-byte buffer, 1000 bytes take reads of 300, 300, 300 and 100 if each is full. The
    // buffer's contents are overwritten.
    while (bytes > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(bytes, static_cast<int64_t>(bufsize)));
        const int64_t got = zu_mread(fd, buf, n);
        if (got <= 0) return false;
        bytes -= got;
    }
    return true;
}

}  // namespace

// Works out how many columns and rows of a picture can be drawn. With W = 512, a screen offset of
// 100, a picture 600 wide and a file offset of 50, the screen leaves 412 columns and the file 550,
// so xout is 412.
fb_placement fb_place(int W, int H, int pw, int ph, int file_xoff, int file_yoff, int scr_xoff,
                      int scr_yoff, int inverse) {
    fb_placement pl;
    // The arithmetic is in 64 bits so that extreme offsets can't overflow when negated or
    // subtracted.
    int64_t xout = int64_t{W} - std::abs(int64_t{scr_xoff});
    const int64_t ys = inverse ? -int64_t{scr_yoff} : int64_t{scr_yoff};
    int64_t yout = int64_t{H} - ys;
    // Strictly negative means off screen. An offset exactly equal to the screen size gives a count
    // of 0 instead, which callers have to handle themselves.
    if (xout < 0 || yout < 0) {
        pl.off_screen = true;
        return pl;
    }
    xout = std::min<int64_t>(xout, int64_t{pw} - file_xoff);
    yout = std::min<int64_t>(yout, int64_t{ph} - file_yoff);
    // A file offset past the picture's end makes the count negative, and it is raised to 0 here.
    pl.xout = static_cast<int>(std::max<int64_t>(xout, 0));
    pl.yout = static_cast<int>(std::max<int64_t>(yout, 0));
    return pl;
}

void fb_zoom_to(struct fb *ifp, int W, int H, int xout, int yout, int scr_xoff, int scr_yoff,
                int inverse) {
    // The largest whole zoom at which both directions fit, and at least 1. On a 512 by 512 screen
    // a 200 by 100 picture gives ratios 2 and 5, so the zoom is 2. The tests for zero avoid a
    // division by zero.
    const int zx = xout > 0 ? W / xout : 1;
    const int zy = yout > 0 ? H / yout : 1;
    const int z = std::max(1, std::min(zx, zy));
    // Inverse pictures fill downwards from row H + scr_yoff - 1. With H = 512, no offset and 100
    // rows they cover 511 down to 412, and the centre is 512 - 50 - 1 = 461.
    const int yc = inverse ? H + scr_yoff - yout / 2 - 1 : scr_yoff + yout / 2;
    fb_view(ifp, scr_xoff + xout / 2, yc, z, z);
}

// Draws rows already in memory, in blocks when block_lines is at least 1 and one scanline at a
// time otherwise. A failed write is noted in the result, if there is one, and drawing goes on.
void fb_draw_rows(struct fb *ifp, const unsigned char *rows, size_t row_bytes, int pw, int nx,
                  int ny, int block_lines, int scr_xoff, int scr_yoff, int H, int inverse,
                  const char *tag, struct zu_vls *result) {
    if (nx <= 0 || ny <= 0) return;
    // The block path writes the full width pw and ignores inverse, so callers must pass 0 when the
    // picture is clipped at the side or flipped. The rows must also be packed, with row_bytes
    // equal to pw * 3.
    if (block_lines >= 1) {
        for (int y = scr_yoff; y < scr_yoff + ny; y += block_lines) {
            // The last block may be shorter: 100 rows in blocks of 30 give heights 30, 30, 30 and
            // 10.
            const int h = std::min(block_lines, scr_yoff + ny - y);
            const int got =
                fb_writerect(ifp, scr_xoff, y, pw, h, rows + row_bytes * size_t(y - scr_yoff));
            if (got != pw * h && result)
                zu_vls_printf(result,
                              "%s: fb_writerect(x=%d, y=%d, w=%d, h=%d) failure, ret=%d, s/b=%d\n",
                              tag, scr_xoff, y, pw, h, got, 3 * block_lines * nx);
        }
        return;
    }
    const int outx = std::max(scr_xoff, 0);
    for (int j = 0; j < ny; j++) {
        const int row = inverse ? H + scr_yoff - 1 - j : scr_yoff + j;
        const ssize_t got = fb_write(ifp, outx, row, rows + row_bytes * size_t(j), size_t(nx));
        if (got != nx && result)
            zu_vls_printf(result, "%s: fb_write(x=%d, y=%d, npix=%d) ret=%d, s/b=%d\n", tag,
                          scr_xoff, row, nx, static_cast<int>(got), nx);
    }
}

extern "C" {

int fb_common_name_size(size_t *widthp, size_t *heightp, const char *name) {
    if (!widthp || !heightp || !name) return 0;
    return scan_name_size(name, widthp, heightp) ? 1 : 0;
}

int fb_common_image_size(size_t *widthp, size_t *heightp, size_t npix) {
    if (!widthp || !heightp || npix == 0) return 0;
    for (const raw_size &r : kRawSizes) {
        if (r.npix != npix) continue;
        *widthp = r.width;
        *heightp = r.height;
        return 1;
    }
    // The added 0.999 rounds up nearly every fraction, and the exact integer product below
    // decides. For 262144 the side is 512 and matches; for 1000 it is 32, whose square is 1024, so
    // the size is refused.
    const size_t side = static_cast<size_t>(std::floor(std::sqrt(static_cast<double>(npix)) + 0.999));
    if (side * side != npix) return 0;
    *widthp = *heightp = side;
    return 1;
}

int fb_common_file_size(size_t *widthp, size_t *heightp, const char *filename, int pixel_size) {
    if (!widthp || !heightp) return 0;
    *widthp = *heightp = 0;
    if (!filename || !*filename || pixel_size < 1) return 0;
    const char *slash = std::strchr(filename, '/');
    // A size in the name wins over the file's length, and the file needn't exist for it.
    if (scan_name_size(slash ? slash + 1 : filename, widthp, heightp)) return 1;
    struct stat st;
    if (stat(filename, &st) != 0) return 0;
    // The division drops a trailing partial pixel. A file of 786432 bytes at 3 bytes a pixel has
    // 262144 pixels, which is then found to be 512 by 512.
    const size_t npix = static_cast<size_t>(st.st_size) / static_cast<size_t>(pixel_size);
    if (npix == 0) return 0;
    return fb_common_image_size(widthp, heightp, npix);
}

// Reverses the row order in place by way of a full temporary copy: row y takes row height - 1 - y.
// Rows must be packed without padding, at 4 bytes a pixel with alpha and 3 without.
void flip_display_image_vertically(unsigned char *image, size_t width, size_t height, int alpha) {
    if (!image || width == 0 || height < 2) return;
    const size_t row = width * (alpha ? 4 : 3);
    auto *tmp = static_cast<unsigned char *>(zu_malloc(row * height, "inverted image"));
    for (size_t y = 0; y < height; y++)
        std::memcpy(tmp + y * row, image + (height - 1 - y) * row, row);
    std::memcpy(image, tmp, row * height);
    zu_free(tmp, "inverted image");
}

// Writes at most the framebuffer's height in rows, but each row keeps the requested width. A null
// framebuffer writes no pixels and returns 0.
int fb_write_fp(struct fb *ifp, FILE *fp, int req_width, int req_height, int crunch, int inverse,
                struct zu_vls *result) {
    if (req_width <= 0 || req_height <= 0) return 0;
    const size_t line_bytes = static_cast<size_t>(req_width) * 3;
    const int h = ifp ? std::min(req_height, fb_getheight(ifp)) : 0;
    const int w = ifp ? std::min(req_width, fb_getwidth(ifp)) : 0;
    // Scanlines go out in blocks of about a mebibyte: the stream sees the same bytes in far
    // fewer writes. A block that cannot be had falls back to one scanline.
    size_t block_lines = std::clamp<size_t>(kWriteBlockBytes / line_bytes, 1, std::max(h, 1));
    // Zeroed memory supplies the black padding to the right of a narrow framebuffer. A requested
    // width of 512 needs 1536 bytes a line, so up to 682 lines fit in a block.
    auto *block = static_cast<unsigned char *>(std::calloc(block_lines * line_bytes, 1));
    if (!block && block_lines > 1) {
        block_lines = 1;
        block = static_cast<unsigned char *>(std::calloc(line_bytes, 1));
    }
    if (!block) {
        if (result) zu_vls_printf(result, "fb_write_to_pix_fp: malloc(%d) failure",
                                  static_cast<int>(line_bytes));
        return 1;
    }
    fb_colormap cmap;
    // The colour map is applied only on request, and only if it can be read and isn't linear,
    // since a linear map would leave the bytes unchanged.
    const bool mapping = h > 0 && crunch && fb_rmap(ifp, &cmap) >= 0 && !fb_is_linear_cmap(&cmap);
    size_t filled = 0;
    for (int k = 0; k < h; k++) {
        const int y = inverse ? h - 1 - k : k;
        unsigned char *line = block + filled * line_bytes;
        // Pixels beyond the framebuffer's width stay black.
        if (mapping && w < req_width) std::memset(line + w * 3, 0, line_bytes - w * 3);
        if (w > 0) fb_read(ifp, 0, y, line, static_cast<size_t>(w));
        if (mapping) {
            for (int x = 0; x < req_width; x++) {
                unsigned char *p = line + 3 * x;
                p[0] = static_cast<unsigned char>(cmap.cm_red[p[0]] >> 8);
                p[1] = static_cast<unsigned char>(cmap.cm_green[p[1]] >> 8);
                p[2] = static_cast<unsigned char>(cmap.cm_blue[p[2]] >> 8);
            }
        }
        // Gathers rows until the block is full or the last row is in, so a short final block is
        // written too.
        if (++filled < block_lines && k + 1 < h) continue;
        if (std::fwrite(block, 1, filled * line_bytes, fp) != filled * line_bytes) {
            perror("fwrite");
            break;
        }
        filled = 0;
    }
    std::free(block);
    return 0;
}

int fb_read_fd(struct fb *ifp, int fd, int file_width, int file_height, int file_xoff,
               int file_yoff, int, int, int scr_xoff, int scr_yoff, int fileinput,
               const char *file_name, int one_line_only, int multiple_lines, int autosize,
               int inverse, int clear, int zoom, struct zu_vls *) {
    if (fileinput && autosize) {
        size_t w = 0, h = 0;
        // The limits guard the casts to int below. If no size is found, the width and height
        // passed in stay in force.
        if (fb_common_file_size(&w, &h, file_name, 3) && w <= INT32_MAX && h <= INT32_MAX) {
            file_width = static_cast<int>(w);
            file_height = static_cast<int>(h);
        } else {
            std::fprintf(stderr, "pix-fb: unable to autosize\n");
        }
    }
    const int W = fb_getwidth(ifp);
    const int H = fb_getheight(ifp);
    // Negative file offsets count as 0; offsets at or past the picture's end draw nothing.
    file_xoff = std::max(file_xoff, 0);
    file_yoff = std::max(file_yoff, 0);
    if (file_width <= 0 || file_height <= 0) return 0;
    const fb_placement pl = fb_place(W, H, file_width, file_height, file_xoff, file_yoff, scr_xoff,
                               scr_yoff, inverse);
    // A picture wholly off screen draws nothing.
    if (pl.off_screen) return 0;
    const int xout = pl.xout, yout = pl.yout;

    // Whole rows can go straight from the input to the screen only if no column is cut off. Since
    // xout equals file_width only with a file offset of zero, no columns need skipping between
    // rows.
    const bool multi = multiple_lines >= 1 && !inverse && !one_line_only && !zoom &&
                       xout == file_width && file_width <= W;
    const int lines = multi ? std::max(1, std::min(multiple_lines, yout)) : 1;
    // At least one pixel even when nothing will be drawn, so the allocation size is never zero.
    const size_t buf_pixels = static_cast<size_t>(std::max(xout, 1)) * lines;
    const size_t buf_bytes = buf_pixels * 3;
    // A buffer that cannot be had is reported and the load refused; the process goes on.
    auto *buf = static_cast<unsigned char *>(std::calloc(buf_bytes, 1));
    if (!buf) {
        std::fprintf(stderr, "pix-fb:  malloc(%d) failure for scanline buffer\n",
                     static_cast<int>(buf_bytes));
        return 1;
    }
    // Clearing and zooming come before the test for an empty picture, so they take effect even if
    // no row is drawn.
    if (clear) fb_clear(ifp, nullptr);
    if (zoom) fb_zoom_to(ifp, W, H, xout, yout, scr_xoff, scr_yoff, inverse);

    const int64_t scan_bytes = int64_t{file_width} * 3;
    // The skip moves past whole scanlines below the file offset. It is tried only when there is
    // something to draw, so otherwise no input is consumed.
    if (xout <= 0 || yout <= 0 ||
        !skip_input(fd, int64_t{file_yoff} * scan_bytes, fileinput, buf, buf_bytes)) {
        std::free(buf);
        return 0;
    }

    if (multi) {
        for (int y = scr_yoff; y < scr_yoff + yout; y += lines) {
            const int64_t got = zu_mread(fd, buf, buf_bytes);
            if (got <= 0) break;
            int n = lines;
            if (static_cast<size_t>(got) < buf_bytes) {
                const int64_t pix = got / 3;
                // Rounds up so that a partial last row is still drawn: with 100 pixels a row, 750
                // bytes are 250 pixels and give 3 rows. Fewer than 3 bytes give no row and end the
                // loop.
                n = static_cast<int>((pix + xout - 1) / xout);
                if (n == 0) break;
            }
            const int h = std::min(n, scr_yoff + yout - y);
            const int ret = fb_writerect(ifp, scr_xoff, y, file_width, h, buf);
            if (ret != file_width * h)
                std::fprintf(stderr,
                             "pix-fb: fb_writerect(x=%d, y=%d, w=%lu, h=%lu) failure, ret=%d, "
                             "s/b=%d\n",
                             scr_xoff, y, static_cast<unsigned long>(file_width),
                             static_cast<unsigned long>(h), ret, static_cast<int>(buf_bytes));
        }
        std::free(buf);
        return 0;
    }

    // A negative screen offset hides that many columns at the left. They are skipped in the input,
    // and drawing starts at column 0.
    const int xskip = scr_xoff < 0 ? -scr_xoff : 0;
    const int outx = std::max(scr_xoff, 0);
    // Pixels of each input scanline that land on screen: never more than the scanline holds
    // after the skipped columns, so every row starts at its own scanline.
    const int run = static_cast<int>(
        std::min<int64_t>(xout, std::max<int64_t>(0, int64_t{file_width} - file_xoff - xskip)));
    for (int k = 0; k < yout; k++) {
        const int y = inverse ? H + scr_yoff - 1 - k : scr_yoff + k;
        if (y < 0 || y >= H) {
            // A row outside the screen still uses up its scanline, which keeps the rows after it
            // in step with the input.
            if (!skip_input(fd, scan_bytes, fileinput, buf, buf_bytes)) break;
            continue;
        }
        if (!skip_input(fd, (int64_t{xskip} + file_xoff) * 3, fileinput, buf, buf_bytes)) break;
        if (run > 0) {
            const int64_t got = zu_mread(fd, buf, static_cast<size_t>(run) * 3);
            if (got < 1) break;
            const ssize_t ret = fb_write(ifp, outx, y, buf, static_cast<size_t>(run));
            if (ret != run)
                std::fprintf(stderr, "pix-fb: fb_write(x=%d, y=%d, npix=%d) ret=%d, s/b=%d\n",
                             scr_xoff, y, run, static_cast<int>(ret), run);
        }
        // Takes the input to the start of the next scanline. For a picture 600 wide at offset -50
        // on a 512-wide screen, 50 pixels are skipped, 462 drawn and 88 skipped here, which adds
        // up to 600.
        const int64_t rest = int64_t{file_width} - file_xoff - xskip - run;
        if (!skip_input(fd, rest * 3, fileinput, buf, buf_bytes)) break;
    }
    std::free(buf);
    return 0;
}

int fb_read_icv(struct fb *ifp, struct icv_image *img, int file_xoff, int file_yoff,
                int file_maxwidth, int file_maxheight, int scr_xoff, int scr_yoff, int clear,
                int zoom, int inverse, int one_line_only, int multiple_lines,
                struct zu_vls *result) {
    if (!ifp || !img || img->magic != ICV_IMAGE_MAGIC || !img->data) return 1;

    // Work on an RGB copy, so that the caller's image stays as it was.
    icv_image *copy = icv_create(img->width, img->height, ICV_COLOR_SPACE_RGB);
    if (!copy) {
        vls_append(result, "failed to create image copy");
        return 1;
    }
    copy->gamma = img->gamma;
    const size_t npix = img->width * img->height;
    const bool grey = img->color_space == ICV_COLOR_SPACE_GRAY;
    for (size_t p = 0; p < npix; p++) {
        // A grey source repeats its first channel three times. Other sources supply their first
        // three channels, so they need at least that many, and further channels are dropped.
        const double *src = img->data + p * img->channels;
        for (int c = 0; c < 3; c++) copy->data[3 * p + c] = grey ? src[0] : src[c];
    }
    if (file_xoff || file_yoff || file_maxwidth || file_maxheight) {
        // A maximum of 0 means up to the picture's edge: a width of 640 with an offset of 100
        // leaves 540. An offset at or past the edge leaves nothing and is refused.
        const int64_t cw = file_maxwidth ? file_maxwidth : int64_t(img->width) - file_xoff;
        const int64_t ch = file_maxheight ? file_maxheight : int64_t(img->height) - file_yoff;
        if (file_xoff < 0 || file_yoff < 0 || cw <= 0 || ch <= 0 ||
            icv_crop_rect(copy, static_cast<unsigned>(file_xoff), static_cast<unsigned>(file_yoff),
                          static_cast<unsigned>(cw), static_cast<unsigned>(ch)) != 0) {
            vls_append(result, "failed to crop image");
            icv_destroy(copy);
            return 1;
        }
    }
    unsigned char *bytes = icv_data2uchar(copy);
    // Read from the copy after cropping, because the caller's image still has the uncropped size.
    const int iw = static_cast<int>(copy->width);
    const int ih = static_cast<int>(copy->height);
    const int W = fb_getwidth(ifp);
    const int H = fb_getheight(ifp);
    const fb_placement pl = fb_place(W, H, iw, ih, 0, 0, scr_xoff, scr_yoff, inverse);
    int ret = 0;
    if (!pl.off_screen && bytes) {
        const int xout = pl.xout, yout = pl.yout;
        if (clear) fb_clear(ifp, nullptr);
        // Zooming to a picture with no rows is reported as failure. A picture wholly off screen
        // returns 0 instead.
        if (zoom && yout == 0) {
            ret = 1;
        } else {
            if (zoom)
                fb_zoom_to(ifp, W, H, xout, yout, scr_xoff, scr_yoff, inverse);
            else
                fb_view(ifp, W / 2, H / 2, 1, 1);
            // Blocks need every column on screen, so the width left after the horizontal offset
            // must hold the whole picture. Otherwise 0 is passed and fb_draw_rows goes line by
            // line.
            const bool multi = multiple_lines >= 1 && !zoom && !one_line_only && !inverse &&
                               W >= iw && W - std::abs(scr_xoff) >= iw;
            fb_draw_rows(ifp, bytes, size_t(iw) * 3, iw, xout, yout, multi ? multiple_lines : 0,
                         scr_xoff, scr_yoff, H, inverse, "icv-fb", result);
        }
    }
    if (bytes) zu_free(bytes, "unsigned char image data");
    icv_destroy(copy);
    return ret;
}

// Copies the framebuffer into a new RGB image that the caller owns. A null framebuffer gives an
// image record with zero size and no data, while a framebuffer without pixels gives null.
struct icv_image *fb_write_icv(struct fb *ifp) {
    if (!ifp) {
        auto *empty = static_cast<icv_image *>(std::calloc(1, sizeof(icv_image)));
        if (!empty) return nullptr;
        empty->magic = ICV_IMAGE_MAGIC;
        empty->color_space = ICV_COLOR_SPACE_RGB;
        empty->channels = 3;
        empty->flags = ICV_SYSTEM_RECORD | ICV_SYSTEM_DATA;
        return empty;
    }
    const int w = fb_getwidth(ifp);
    const int h = fb_getheight(ifp);
    if (w <= 0 || h <= 0) return nullptr;
    icv_image *img = icv_create(static_cast<size_t>(w), static_cast<size_t>(h), ICV_COLOR_SPACE_RGB);
    if (!img) return nullptr;
    auto *line = static_cast<unsigned char *>(zu_calloc(static_cast<size_t>(w), 3, "raw image"));
    for (int y = 0; y < h; y++) {
        fb_read(ifp, 0, y, line, static_cast<size_t>(w));
        // Row y of the framebuffer becomes row y of the image, so the row order is kept. If a row
        // fails, the partial image is destroyed and null is returned, but the line buffer is still
        // freed below.
        if (icv_writeline(img, static_cast<size_t>(y), line, ICV_DATA_BYTES) != 0) {
            icv_destroy(img);
            img = nullptr;
            break;
        }
    }
    zu_free(line, "raw image");
    return img;
}

}  // extern "C"
