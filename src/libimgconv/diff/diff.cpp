// Exact comparison of two images and the picture of their differences.
#include <stdint.h>
#include <stdlib.h>

#include <icv/diff.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "icv_private.h"

namespace {

// Three bytes a pixel: the image's own bytes when it has three channels, else those of its
// 3-channel RGB conversion, so that grey, grey-and-alpha and RGBA pictures compare by colour
// and no comparison reads past the bytes made. Null when the image yields no bytes.
uint8_t *rgb_bytes(const icv_image *img) {
    if (img->magic != ICV_IMAGE_MAGIC) return nullptr;
    if (img->channels == 3) return icv_data2uchar(img);
    icv_image *rgb = icv_image_convert(img, 0, 3);
    if (!rgb) return nullptr;
    uint8_t *bytes = icv_data2uchar(rgb);
    icv_destroy(rgb);
    return bytes;
}

}  // namespace

extern "C" {

int icv_diff(size_t *matching, size_t *off_by_1, size_t *off_by_many, const icv_image *img1,
             const icv_image *img2) {
    if (!img1 || !img2) return -1;
    uint8_t *b1 = rgb_bytes(img1);
    uint8_t *b2 = rgb_bytes(img2);
    if (!b1 || !b2) {
        zu_free(b1, "image 1 rgb");
        zu_free(b2, "image 2 rgb");
        return -1;
    }
    const size_t p = img1->width * img1->height, q = img2->width * img2->height;
    const size_t common = p < q ? p : q;
    size_t equal = 0, one = 0, more = 0;
    for (size_t i = 0; i < common * 3; i++) {
        const int d = abs(static_cast<int>(b1[i]) - static_cast<int>(b2[i]));
        if (d == 0)
            equal++;
        else if (d == 1)
            one++;
        else
            more++;
    }
    if (p != q) more += 3 * ((p > q ? p : q) - common);
    if (matching) *matching += equal;
    if (off_by_1) *off_by_1 += one;
    if (off_by_many) *off_by_many += more;
    zu_free(b1, "image 1 rgb");
    zu_free(b2, "image 2 rgb");
    return (one != 0 || more != 0) ? 1 : 0;
}

icv_image *icv_diffimg(const icv_image *img1, const icv_image *img2) {
    if (!img1 || !img2 || img1->width == 0 || img2->width == 0) return nullptr;
    if (img1->width != img2->width || img1->height != img2->height ||
        img1->channels != img2->channels) {
        zu_log("icv_diffimg : Image Parameters not Equal");
        return nullptr;
    }
    uint8_t *b1 = rgb_bytes(img1);
    uint8_t *b2 = rgb_bytes(img2);
    if (!b1 || !b2) {
        zu_free(b1, "image 1 rgb");
        zu_free(b2, "image 2 rgb");
        return nullptr;
    }
    const size_t n = img1->width * img1->height;
    uint8_t *out = static_cast<uint8_t *>(zu_calloc(n * 3, 1, "diffimg output"));
    for (size_t p = 0; p < n; p++) {
        const uint8_t *x = b1 + 3 * p, *y = b2 + 3 * p;
        uint8_t *o = out + 3 * p;
        if (x[0] == y[0] && x[1] == y[1] && x[2] == y[2]) {
            // A dimmed grey: about a quarter of the luminance 0.35 r + 0.55 g + 0.1 b.
            const uint32_t grey = (x[0] * 22937u + x[1] * 36044u + x[2] * 6553u) >> 18;
            o[0] = o[1] = o[2] = static_cast<uint8_t>(grey);
        } else {
            for (int k = 0; k < 3; k++) {
                const int d = abs(static_cast<int>(x[k]) - static_cast<int>(y[k]));
                o[k] = d == 0 ? 0 : (d == 1 ? 192 : 255);
            }
        }
    }
    icv_image *diff = icv_image_from_bytes(out, img1->width, img1->height, 3, ICV_COLOR_SPACE_RGB);
    zu_free(b1, "image 1 rgb");
    zu_free(b2, "image 2 rgb");
    zu_free(out, "diffimg output");
    return diff;
}

double icv_adiff(const icv_image *img1, const icv_image *img2, int method) {
    if (!img1 || !img2 || !img1->data || !img2->data || img1->channels != img2->channels ||
        img1->width != img2->width || img1->height != img2->height)
        return -1.0;
    switch (method) {
        case 0: return pdiff_dct(img1, img2);
        case 1: return icv_ssim(img1, img2);
        default: zu_log("Unknown ICV approximate diff method: %d\n", method); return -1.0;
    }
}

}  // extern "C"
