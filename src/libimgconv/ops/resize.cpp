// icv_resize: under-sampling and block averaging by a factor, nearest-neighbour and bilinear
// resampling to a size.
#include <stdint.h>
#include <string.h>

#include <icv/ops.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

int under_sample(icv_image *bif, size_t factor) {
    if (factor == 0) {
        zu_log("Cannot shrink image to 0 factor, factor should be a positive value.");
        return -1;
    }
    if (factor > bif->width || factor > bif->height) {
        zu_log("Cannot under-sample image: factor is larger than image dimensions.");
        return -1;
    }
    const size_t ch = bif->channels, W = bif->width;
    const size_t ow = W / factor, oh = bif->height / factor;
    double *d = bif->data, *o = bif->data;
    for (size_t r = 0; r < oh * factor; r += factor)
        for (size_t c = 0; c < ow * factor; c += factor) {
            memmove(o, d + (r * W + c) * ch, ch * sizeof(double));
            o += ch;
        }
    bif->width = ow;
    bif->height = oh;
    return icv_image_resize_data(bif, ow * oh * ch * sizeof(double), "under_sample : Reallocation");
}

int shrink_image(icv_image *bif, size_t factor) {
    if (factor == 0) {
        zu_log("Cannot shrink image to 0 factor, factor should be a positive value.");
        return -1;
    }
    if (factor > bif->width || factor > bif->height) {
        zu_log("Cannot shrink image: factor is larger than image dimensions.");
        return -1;
    }
    if (factor > 0xFFFFFFFFu) {
        zu_log("Cannot shrink image: factor is too large.");
        return -1;
    }
    const size_t ch = bif->channels, W = bif->width;
    const size_t ow = W / factor, oh = bif->height / factor;
    double *vals = static_cast<double *>(
        zu_malloc((ch ? ch : 1) * sizeof(double), "shrink_image : Pixel Values Temp Buffer"));
    const double area = double(factor) * double(factor);
    double *o = bif->data;
    for (size_t by = 0; by < oh; by++)
        for (size_t bx = 0; bx < ow; bx++) {
            for (size_t c = 0; c < ch; c++) vals[c] = 0;
            for (size_t y = by * factor; y < (by + 1) * factor; y++)
                for (size_t x = bx * factor; x < (bx + 1) * factor; x++)
                    for (size_t c = 0; c < ch; c++) vals[c] += bif->data[(y * W + x) * ch + c];
            for (size_t c = 0; c < ch; c++) *o++ = vals[c] / area;
        }
    bif->width = ow;
    bif->height = oh;
    const int ret =
        icv_image_resize_data(bif, ow * oh * ch * sizeof(double), "shrink_image : Reallocation");
    zu_free(vals, "shrink_image : Pixel Values Temp Buffer");
    return ret == 0 ? 0 : -1;
}

// Source coordinate of output position i of n over a source of m positions.
double source_pos(size_t i, size_t n, size_t m) {
    if (n < 2 || m < 2) return 0;
    return double(i) * double(m - 1) / double(n - 1);
}

int interp(icv_image *bif, size_t w, size_t h, bool bilinear) {
    const size_t W = bif->width, H = bif->height, ch = bif->channels;
    if (w == 0 || h == 0 || W == 0 || H == 0) {
        zu_log("icv_resize : input and output dimensions must be non-zero.\n");
        return -1;
    }
    const size_t max_samples = SIZE_MAX / sizeof(double);
    if (w > max_samples / h || (ch != 0 && w * h > max_samples / ch)) {
        zu_log("icv_resize : output dimensions excessively large, causing integer overflow.\n");
        return -1;
    }
    double *out = static_cast<double *>(zu_malloc(
        (w * h * ch != 0 ? w * h * ch : 1) * sizeof(double),
        bilinear ? "binterp : out data" : "ninterp : out_data"));
    const double *in = bif->data;
    double *o = out;
    for (size_t i = 0; i < h; i++) {
        const double r = source_pos(i, h, H);
        if (!bilinear) {
            size_t sr = static_cast<size_t>(r + 0.5);
            if (sr > H - 1) sr = H - 1;
            for (size_t j = 0; j < w; j++) {
                size_t sc = static_cast<size_t>(source_pos(j, w, W) + 0.5);
                if (sc > W - 1) sc = W - 1;
                memcpy(o, in + (sr * W + sc) * ch, ch * sizeof(double));
                o += ch;
            }
            continue;
        }
        const size_t r0 = static_cast<size_t>(r), r1 = r0 + 1 < H ? r0 + 1 : H - 1;
        const double fr = r - double(r0);
        const double *row0 = in + r0 * W * ch, *row1 = in + r1 * W * ch;
        for (size_t j = 0; j < w; j++) {
            const double q = source_pos(j, w, W);
            const size_t q0 = static_cast<size_t>(q), q1 = q0 + 1 < W ? q0 + 1 : W - 1;
            const double fq = q - double(q0);
            for (size_t c = 0; c < ch; c++) {
                const double p00 = row0[q0 * ch + c], p01 = row0[q1 * ch + c];
                const double p10 = row1[q0 * ch + c], p11 = row1[q1 * ch + c];
                const double a = p00 + fq * (p01 - p00);
                const double b = p10 + fq * (p11 - p10);
                *o++ = a + fr * (b - a);
            }
        }
    }
    icv_image_free_data(bif, bilinear ? "binterp : Input Data" : "ninterp : in_data");
    bif->data = out;
    bif->width = w;
    bif->height = h;
    return 0;
}

}  // namespace

int icv_resize(icv_image *bif, ICV_RESIZE_METHOD method, size_t out_width, size_t out_height,
               size_t factor) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC) return -1;
    switch (method) {
        case ICV_RESIZE_UNDERSAMPLE: return under_sample(bif, factor);
        case ICV_RESIZE_SHRINK: return shrink_image(bif, factor);
        case ICV_RESIZE_NINTERP: return interp(bif, out_width, out_height, false);
        case ICV_RESIZE_BINTERP: return interp(bif, out_width, out_height, true);
    }
    zu_log("icv_resize : Invalid Option to resize");
    return -1;
}
