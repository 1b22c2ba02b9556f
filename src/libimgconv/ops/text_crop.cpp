// Text drawings of images and the rectangle and quadrilateral crops.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <icv/ops.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "icv_private.h"

namespace {

// Turns images into character drawings and cuts rectangles or four-cornered regions out of them.
// The drawing maps each pixel's brightness to one of these ten characters, ordered from blank to
// dense, and leaves the image unchanged. Both crops build a complete new sample array first and
// then swap it into the same image, so a refused crop leaves the image as it was.
constexpr char kRamp[] = " .:-=+*#%@";

bool valid(const icv_image *img) { return img && img->magic == ICV_IMAGE_MAGIC; }

// Gives the image a new sample array of width x height pixels.
void replace_data(icv_image *img, double *data, size_t width, size_t height, const char *label) {
    // The old array has to go while img->data still points to it. Both callers have finished
    // reading it by then.
    icv_image_free_data(img, label);
    img->data = data;
    // The new array comes from zu_malloc, so the flag must not carry over from the old one.
    img->flags = static_cast<uint16_t>(img->flags & ~ICV_SYSTEM_DATA);
    img->width = width;
    img->height = height;
}

}  // namespace

char *icv_ascii_art(const icv_image *img, const icv_ascii_art_options *opts) {
    if (!valid(img)) return nullptr;
    // Null options mean no inversion, brightness 1 and no colour.
    const bool invert = opts && opts->invert;
    const double brightness = opts ? opts->brightness : 1.0;
    const size_t ch = img->channels;
    const bool colour = opts && opts->colorize && ch >= 3;
    std::string out;
    if (img->width == 0 || img->height == 0 || ch == 0 || !img->data)
        return zu_strdupm("", "icv_ascii_art");
    // Pixel positions are computed in size_t; the picture is bounded by its own allocation.
    out.reserve(img->width * img->height + img->height);
    // Starts at the last stored row, which becomes the top text line. The test before the
    // decrement lets the unsigned counter stop after row 0.
    for (size_t row = img->height; row-- > 0;) {
        for (size_t col = 0; col < img->width; col++) {
            const double *p = img->data + (row * img->width + col) * ch;
            const int r = static_cast<int>(p[0] * 255.0);
            const int g = ch > 1 ? static_cast<int>(p[1] * 255.0) : 0;
            const int b = ch > 2 ? static_cast<int>(p[2] * 255.0) : 0;
            const float lum = fmaf(static_cast<float>(b), 0.114f,
                                   fmaf(static_cast<float>(r), 0.299f,
                                        static_cast<float>(g) * 0.587f));
            const unsigned l = lum > 0.0f ? static_cast<unsigned>(lum) : 0u;
            float v = static_cast<float>(brightness) * static_cast<float>(l);
            // Written as a negation so that NaN, from a NaN brightness for example, also becomes
            // 0.
            if (!(v > 0.0f)) v = 0.0f;
            // Converting a float beyond the unsigned range is undefined, so large values are
            // caught before the cast.
            unsigned vi = v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned>(v);
            if (vi > 255) vi = 255;
            // Spreads 0 to 255 over the ten characters in steps of about 25.6: 25 gives 0, 26
            // gives 1, 128 gives 5 and 255 gives 1275 / 128 = 9.
            unsigned k = vi * 5 / 128;
            if (k > 9) k = 9;
            if (colour) {
                char esc[48];
                // The mask keeps each number to three digits at most, so the sequence fits esc. It
                // carries the pixel's own colour, which brightness does not change.
                snprintf(esc, sizeof esc, "\x1b[38;2;%d;%d;%dm", r & 255, g & 255, b & 255);
                out += esc;
            }
            out += kRamp[invert ? 9 - k : k];
        }
        // Resets the colour before the line break so it does not run into whatever is printed
        // next.
        if (colour) out += "\x1b[0m";
        out += '\n';
    }
    return zu_strdupm(out.c_str(), "icv_ascii_art");
}

int icv_crop_rect(icv_image *img, unsigned int x, unsigned int y, unsigned int width,
                  unsigned int height) {
    if (!valid(img)) return -1;
    if (width == 0) {
        zu_log("icv_crop_rect : ERROR: Horizontal Cut Size\n");
        return -1;
    }
    if (height == 0) {
        zu_log("icv_crop_rect : ERROR: Vertical Cut Size\n");
        return -1;
    }
    // The width is tested first so that the subtraction cannot wrap below zero. In an image 100
    // wide, a cut of 40 may start at x = 60 at the latest.
    if (width > img->width || x > img->width - width) {
        zu_log("icv_crop_rect : Cut not possible; input parameters exceed the width.\n");
        return -1;
    }
    if (height > img->height || y > img->height - height) {
        zu_log("icv_crop_rect : Cut not possible; input parameters exceed the height.\n");
        return -1;
    }
    const size_t ch = img->channels;
    const size_t row_samples = size_t(width) * ch;
    double *out = static_cast<double *>(
        zu_malloc(size_t(height) * row_samples * sizeof(double), "icv_rect : Cropped Image Data"));
    // Copies row by row because the kept part of each source row is followed by samples that are
    // dropped; y counts rows in storage order.
    for (size_t r = 0; r < height; r++)
        memcpy(out + r * row_samples, img->data + ((y + r) * img->width + x) * ch,
               row_samples * sizeof(double));
    replace_data(img, out, width, height, "icv image input data");
    return 0;
}

// Unlike icv_crop_rect, a failure goes to zu_exit with status 1 instead of being reported to the
// caller.
int icv_rect(icv_image *img, unsigned int x, unsigned int y, unsigned int width,
             unsigned int height) {
    if (icv_crop_rect(img, x, y, width, height) != 0) zu_exit(1, nullptr);
    return 0;
}

// Stretches the quadrilateral with the four given corners onto a grid of cols x rows pixels. For
// each output row it finds a point on the left and the right edge, then walks between them and
// blends the four nearest source pixels. Row 0 runs from the ll corner to the lr corner, the last
// row from ul to ur.
int icv_crop(icv_image *img, unsigned int ulx, unsigned int uly, unsigned int urx,
             unsigned int ury, unsigned int lrx, unsigned int lry, unsigned int llx,
             unsigned int lly, unsigned int rows, unsigned int cols) {
    if (!valid(img)) return -1;
    const size_t W = img->width, H = img->height, ch = img->channels;
    const size_t max_samples = SIZE_MAX / sizeof(double);
    // Two is the minimum because the steps divide by rows - 1 and cols - 1. The sample limit is
    // divided by ch, rather than multiplying the size, so the test itself cannot overflow.
    if (W == 0 || H == 0 || rows < 2 || cols < 2 || !img->data ||
        (ch != 0 && size_t(rows) * cols > max_samples / ch)) {
        zu_log("icv_crop : Invalid crop dimensions (must be at least 2x2 and fit in memory).\n");
        return -1;
    }
    double *out = static_cast<double *>(
        zu_malloc(size_t(rows) * cols * ch * sizeof(double), "icv_crop: Out Image"));
    const double *src = img->data;
    auto P = [&](size_t px, size_t py, size_t c) { return src[(py * W + px) * ch + c]; };
    double *o = out;
    for (unsigned i = 0; i < rows; i++) {
        const double v = double(i) / double(rows - 1);
        // Corners are converted to double before subtracting, since an unsigned difference would
        // wrap when ul is smaller than ll.
        const double lx = llx + v * (double(ulx) - double(llx));
        const double ly = lly + v * (double(uly) - double(lly));
        const double rx = lrx + v * (double(urx) - double(lrx));
        const double ry = lry + v * (double(ury) - double(lry));
        for (unsigned j = 0; j < cols; j++) {
            const double u = double(j) / double(cols - 1);
            double x = lx + u * (rx - lx);
            double y = ly + u * (ry - ly);
            // Points outside the picture take the nearest edge pixel. This also keeps the value
            // non-negative for the cast to size_t.
            x = x < 0 ? 0 : (x > double(W - 1) ? double(W - 1) : x);
            y = y < 0 ? 0 : (y > double(H - 1) ? double(H - 1) : y);
            const size_t x0 = static_cast<size_t>(x), y0 = static_cast<size_t>(y);
            // On the last column there is no right neighbour, so the column is paired with itself.
            const size_t x1 = x0 + 1 < W ? x0 + 1 : W - 1;
            const size_t y1 = y0 + 1 < H ? y0 + 1 : H - 1;
            const double fx = x - double(x0), fy = y - double(y0);
            for (size_t c = 0; c < ch; c++) {
                // Blends along x in two rows, then along y between them. At x = 2.25, a is 0.75 of
                // column 2 plus 0.25 of column 3.
                const double a = P(x0, y0, c) + fx * (P(x1, y0, c) - P(x0, y0, c));
                const double b = P(x0, y1, c) + fx * (P(x1, y1, c) - P(x0, y1, c));
                *o++ = a + fy * (b - a);
            }
        }
    }
    // The grid's cols become the width and its rows the height, the reverse of the parameter order
    // of icv_crop.
    replace_data(img, out, cols, rows, "icv_crop : frees input image buffer");
    return 0;
}
