// Colour-space conversion in place, conversion into a writer's channel layout, and the
// conversions between bytes and samples (with gamma correction and dithering on output).
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <icv/image.h>
#include <zn/rand.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "icv_private.h"

namespace {

// Replaces the image's sample array by `data` (from zu_malloc), releasing the old one with the
// allocator that made it.
void replace_data(icv_image *img, double *data, const char *old_label) {
    // The old array must go first: icv_image_free_data chooses the allocator by ICV_SYSTEM_DATA
    // and then clears that bit, which marks the new array as one for zu_free.
    icv_image_free_data(img, old_label);
    img->data = data;
}

// New image of `channels` channels holding the first `channels` samples of each pixel of src.
icv_image *first_channels(const icv_image *src, int color_space, size_t channels) {
    // The new record starts zeroed, so gamma and render information of src are not carried over.
    // src must have at least `channels` samples per pixel.
    icv_image *out = icv_create_with_channels(src->width, src->height, color_space, channels);
    if (!out) return nullptr;
    const size_t n = src->width * src->height;
    for (size_t p = 0; p < n; p++)
        for (size_t k = 0; k < channels; k++)
            out->data[p * channels + k] = src->data[p * src->channels + k];
    return out;
}

bool is_zero(double w) { return fabs(w) < ZN_SMALL_FASTF; }

// NaN passes through unchanged because both comparisons are false; icv_data2uchar therefore
// replaces NaN before calling this.
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }


}  // namespace

extern "C" {

// An image that is already RGB counts as success and keeps its channels, a fourth one included. On
// -1 the image is unchanged.
int icv_gray2rgb(icv_image *img) {
    if (!img || img->magic != ICV_IMAGE_MAGIC) return -1;
    if (img->color_space == ICV_COLOR_SPACE_RGB) return 0;
    if (img->color_space != ICV_COLOR_SPACE_GRAY) {
        zu_log("ERROR : color_space error");
        return -1;
    }
    const size_t n = img->width * img->height;
    // The division test shows whether the product wrapped. The limit of SIZE_MAX / 24 leaves room
    // for three 8-byte doubles per pixel in the allocation below.
    if ((img->height != 0 && img->width > SIZE_MAX / img->height) || n > SIZE_MAX / 24) {
        zu_log("ERROR : Image size too large to convert to RGB");
        return -1;
    }
    if (n == 0 || !img->data) return -1;
    double *out = static_cast<double *>(zu_malloc(n * 3 * sizeof(double), "Out Image Data"));
    for (size_t p = 0; p < n; p++) {
        // Stepping by the image's own channel count skips the second sample of 2-channel grey,
        // which is why the alpha flag is cleared afterwards.
        const double g = img->data[p * img->channels];
        out[3 * p] = out[3 * p + 1] = out[3 * p + 2] = g;
    }
    // The grey samples are the source of the loop above, so they can be released only now.
    replace_data(img, out, "icv_gray2rgb : gray image data");
    img->color_space = ICV_COLOR_SPACE_RGB;
    img->channels = 3;
    img->alpha_channel = 0;
    return 0;
}

int icv_rgb2gray(icv_image *img, int color, double rweight, double gweight, double bweight) {
    if (!img || img->magic != ICV_IMAGE_MAGIC) return -1;
    if (img->color_space == ICV_COLOR_SPACE_GRAY) return 0;
    if (img->color_space != ICV_COLOR_SPACE_RGB) {
        zu_log("ERROR : color_space error");
        return -1;
    }
    // The code indexes kSelected below, so the range check has to come first.
    if (color < ICV_GRAY_FROM_RGB || color > ICV_GRAY_FROM_GB) {
        zu_log("ERROR: Wrong Arguments for Color");
        return -1;
    }

    // Which colours the code selects; the others get weight 0.
    static const bool kSelected[7][3] = {{true, true, true},  {true, false, false},
                                         {false, true, false}, {false, false, true},
                                         {true, true, false},  {true, false, true},
                                         {false, true, true}};
    // Weights are not normalised. With red and green selected and weights 0.3, 0 and 0.5, blue
    // drops to 0 and green becomes 1/2, giving 0.3 r + 0.5 g.
    double w[3] = {rweight, gweight, bweight};
    int selected = 0;
    for (int k = 0; k < 3; k++) {
        if (!kSelected[color][k]) w[k] = 0.0;
        selected += kSelected[color][k];
    }
    // Taken before the next loop fills in shares; afterwards a call without weights could no
    // longer be told from one with them.
    const bool all_zero = is_zero(w[0]) && is_zero(w[1]) && is_zero(w[2]);
    // A selected weight of 0 shares the whole among the selected colours (code 0 keeps it 0).
    if (color != ICV_GRAY_FROM_RGB)
        for (int k = 0; k < 3; k++)
            if (kSelected[color][k] && is_zero(w[k])) w[k] = 1.0 / selected;

    const size_t n = img->width * img->height;
    if (n == 0 || !img->data) return -1;
    const size_t ch = img->channels;
    double *out = static_cast<double *>(zu_malloc(n * sizeof(double), "Out Image Data"));
    for (size_t p = 0; p < n; p++) {
        const double *px = img->data + p * ch;
        const double r = px[0], g = px[1], b = px[2];
        // Without weights, the plain mean or the single chosen channel is stored unclamped, so
        // samples outside 0..1 survive. Two-colour codes go to the weighted branch with 1/2 each.
        if (all_zero && color <= ICV_GRAY_FROM_B) {
            switch (color) {
                case ICV_GRAY_FROM_RGB: out[p] = (r + g + b) / 3.0; break;
                case ICV_GRAY_FROM_R: out[p] = r; break;
                case ICV_GRAY_FROM_G: out[p] = g; break;
                default: out[p] = b; break;
            }
        } else {
            out[p] = clamp01(fma(w[2], b, fma(w[1], g, w[0] * r)));
        }
    }
    replace_data(img, out, "icv_image_rgb2gray : rgb image data");
    img->color_space = ICV_COLOR_SPACE_GRAY;
    img->channels = 1;
    img->alpha_channel = 0;
    return 0;
}

// The source is never changed: in-place conversions run on a copy. Just two targets exist, grey
// with 1 channel and RGB with 3; other requests give null. The caller destroys the result.
icv_image *icv_image_convert(const icv_image *bif, int want_gray, size_t channels) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC || !bif->data) return nullptr;

    if (want_gray && channels == 1) {
        // The copy keeps gamma and render information, and so does a result converted in place
        // from it. Grey with 2 channels goes through first_channels and loses both.
        icv_image *copy = icv_image_copy(bif);
        if (!copy) return nullptr;
        if (copy->color_space == ICV_COLOR_SPACE_GRAY && copy->channels == 2) {
            icv_image *grey = first_channels(copy, ICV_COLOR_SPACE_GRAY, 1);
            icv_destroy(copy);
            copy = grey;
            if (!copy) return nullptr;
        } else if (copy->color_space == ICV_COLOR_SPACE_RGB &&
                   icv_rgb2gray(copy, ICV_GRAY_FROM_RGB, 0.0, 0.0, 0.0) != 0) {
            icv_destroy(copy);
            return nullptr;
        }
        if (copy->color_space == ICV_COLOR_SPACE_GRAY && copy->channels == 1) return copy;
        icv_destroy(copy);
        return nullptr;
    }

    if (!want_gray && channels == 3) {
        if (bif->color_space == ICV_COLOR_SPACE_GRAY) {
            icv_image *copy = icv_image_copy(bif);
            if (!copy) return nullptr;
            if (icv_gray2rgb(copy) == 0 && copy->channels == 3) return copy;
            icv_destroy(copy);
            return nullptr;
        }
        // This route starts from a fresh record with gamma 0, so bytes made from the result are
        // not gamma-corrected, unlike those of a grey source converted above.
        if (bif->color_space == ICV_COLOR_SPACE_RGB && (bif->channels == 3 || bif->channels == 4))
            return first_channels(bif, ICV_COLOR_SPACE_RGB, 3);
    }
    return nullptr;
}

// Byte 255 becomes exactly 1.0, and scaling by 255 with icv_round_byte restores each original
// byte. The caller owns the array.
double *icv_uchar2double(const uint8_t *data, size_t num) {
    if (!data || num == 0) return nullptr;
    double *out = static_cast<double *>(zu_malloc(num * sizeof(double), "uchar2data : double data"));
    for (size_t i = 0; i < num; i++) out[i] = data[i] / 255.0;
    return out;
}

uint8_t *icv_data2uchar(const icv_image *bif) {
    if (!bif || bif->magic != ICV_IMAGE_MAGIC || !bif->data) return nullptr;
    const size_t n = bif->width * bif->height * bif->channels;
    if (n == 0) return nullptr;
    uint8_t *out = static_cast<uint8_t *>(zu_malloc(n, "data2uchar : unsigned char data"));
    const double *in = bif->data;

    // A gamma of about 0 means no correction; this branch also keeps the reciprocal below from
    // dividing by zero.
    if (is_zero(bif->gamma)) {
        for (size_t i = 0; i < n; i++) out[i] = icv_round_byte(in[i] * 255.0);
        return out;
    }

    // Gamma correction, dithered with the fixed half-table; the cursor is local, so every call
    // dithers with the same sequence.
    const double ex = 1.0 / static_cast<double>(bif->gamma);
    const size_t table_size = static_cast<size_t>(zn_randhalftabsize);
    // The table's first entry, scaled to an index, gives the starting point. The loop advances
    // before it reads and wraps to 0 at the end, so the index stays inside the table.
    size_t cursor = static_cast<size_t>((zn_rand_halftab[0] + 0.5) * (table_size - 1));
    for (size_t i = 0; i < n; i++) {
        if (++cursor >= table_size) cursor = 0;
        double v = in[i];
        // NaN counts as full brightness here, while the branch without gamma turns it into 0. The
        // clamp keeps negative samples from pow, which would give NaN for them with a fractional
        // exponent.
        v = (v == v) ? clamp01(v) : 1.0;
        const double c = pow(v, ex);
        // The dither is added after scaling and so is in byte units. With gamma 2, a sample of
        // 0.25 becomes 0.5 and then 127.5 before the dither; sums above 255 are clamped by the
        // rounding.
        out[i] = icv_round_byte(c * 255.0 + (static_cast<double>(zn_rand_halftab[cursor]) + 0.5));
    }
    return out;
}

}  // extern "C"
