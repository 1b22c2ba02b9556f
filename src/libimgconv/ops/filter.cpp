// 3 x 3 convolution filters on one image and on three consecutive frames; border samples are
// repeated.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include <icv/filter.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

bool valid(const icv_image *img) { return img && img->magic == ICV_IMAGE_MAGIC; }

// Kernel row 0 applies to the row below the output sample, column 0 to the column on the left.
bool filter_kernel(int type, double kern[9], double *offset) {
    static const double kSmooth[9] = {3, 5, 3, 5, 10, 5, 3, 5, 3};
    *offset = 0;
    switch (type) {
        case ICV_FILTER_SMOOTH:
            for (int i = 0; i < 9; i++) kern[i] = kSmooth[i] / 42.0;
            return true;
        case ICV_FILTER_EDGE:
            for (int i = 0; i < 9; i++) kern[i] = -1.0 / 16.0;
            kern[4] = 0.5;
            *offset = 0.5;
            return true;
        case ICV_FILTER_X_GRADIENT:
            for (int r = 0; r < 3; r++) {
                kern[3 * r] = 1.0 / 6.0;
                kern[3 * r + 1] = 0;
                kern[3 * r + 2] = -1.0 / 6.0;
            }
            *offset = 0.5;
            return true;
        case ICV_FILTER_Y_GRADIENT:
            for (int c = 0; c < 3; c++) {
                kern[c] = 1.0 / 6.0;
                kern[3 + c] = 0;
                kern[6 + c] = -1.0 / 6.0;
            }
            *offset = 0.5;
            return true;
        case ICV_FILTER_SHARPEN: {
            static const double kSharpen[9] = {-1, -2, -1, -2, 13, -2, -1, -2, -1};
            memcpy(kern, kSharpen, sizeof kSharpen);
            return true;
        }
        case ICV_FILTER_IDENTITY:
            for (int i = 0; i < 9; i++) kern[i] = 0;
            kern[4] = 1;
            return true;
        case ICV_FILTER_BOX:
            for (int i = 0; i < 9; i++) kern[i] = 1.0 / 9.0;
            return true;
    }
    return false;
}

bool samples_fit(const icv_image *img) {
    const size_t w = img->width, h = img->height, ch = img->channels;
    if (!img->data || w == 0 || h == 0 || ch == 0) return false;
    const size_t max = SIZE_MAX / sizeof(double);
    return w <= max / h && w * h <= max / ch;
}

// The 3 x 3 weighted sum around (row i, column j) of channel k, borders repeated.
double convolve(const icv_image *img, const double *kern, size_t i, size_t j, size_t k) {
    const size_t W = img->width, H = img->height, ch = img->channels;
    double sum = 0;
    for (int r = 0; r < 3; r++) {
        size_t row = i + r == 0 ? 0 : i + r - 1;
        if (row > H - 1) row = H - 1;
        for (int c = 0; c < 3; c++) {
            size_t col = j + c == 0 ? 0 : j + c - 1;
            if (col > W - 1) col = W - 1;
            sum += kern[3 * r + c] * img->data[(row * W + col) * ch + k];
        }
    }
    return sum;
}

}  // namespace

int icv_filter(icv_image *img, ICV_FILTER filter_type) {
    if (!valid(img)) return -1;
    double kern[9], offset;
    if (!filter_kernel(filter_type, kern, &offset)) {
        zu_log("Filter Type not Implemented.\n");
        return -1;
    }
    if (!samples_fit(img)) return -1;
    const size_t W = img->width, H = img->height, ch = img->channels;
    double *out = static_cast<double *>(
        zu_malloc(W * H * ch * sizeof(double), "icv_filter : out_image_data"));
    double *o = out;
    for (size_t i = 0; i < H; i++)
        for (size_t j = 0; j < W; j++)
            for (size_t k = 0; k < ch; k++) *o++ = offset + convolve(img, kern, i, j, k);
    icv_image_free_data(img, "icv:filter Input Image Data");
    img->data = out;
    return 0;
}

int icv_filter3_kernel(ICV_FILTER3 filter_type, double *kern, double *offset) {
    if (!kern || !offset) return -1;
    *offset = 0;
    switch (filter_type) {
        case ICV_FILTER3_SMOOTH: {
            static const double outer[9] = {1, 3, 1, 3, 5, 3, 1, 3, 1};
            static const double middle[9] = {3, 5, 3, 5, 10, 5, 3, 5, 3};
            for (int i = 0; i < 9; i++) {
                kern[i] = kern[18 + i] = outer[i] / 84.0;
                kern[9 + i] = middle[i] / 84.0;
            }
            return 0;
        }
        case ICV_FILTER3_EDGE: {
            static const double outer[9] = {-1, -2, -1, -2, -4, -2, -1, -2, -1};
            static const double middle[9] = {-2, -4, -2, -4, 56, -4, -2, -4, -2};
            for (int i = 0; i < 9; i++) {
                kern[i] = kern[18 + i] = outer[i];
                kern[9 + i] = middle[i];
            }
            return 0;
        }
        case ICV_FILTER3_CENTER_WEIGHTED:
            for (int i = 0; i < 27; i++) kern[i] = 1.0 / 53.0;
            kern[13] = 27.0 / 53.0;
            return 0;
        case ICV_FILTER3_NEXT_WEIGHTED:
            for (int i = 0; i < 18; i++) kern[i] = 1.0 / 69.0;
            for (int i = 18; i < 27; i++) kern[i] = 2.0 / 69.0;
            kern[22] = 35.0 / 69.0;
            return 0;
        case ICV_FILTER3_IDENTITY:
            for (int i = 0; i < 27; i++) kern[i] = 0;
            kern[13] = 1;
            return 0;
    }
    return -1;
}

icv_image *icv_filter3(const icv_image *old_img, const icv_image *curr_img,
                       const icv_image *new_img, ICV_FILTER3 filter_type) {
    if (!valid(old_img) || !valid(curr_img) || !valid(new_img)) return nullptr;
    const icv_image *frames[3] = {old_img, curr_img, new_img};
    for (const icv_image *f : {old_img, new_img})
        if (f->width != curr_img->width || f->height != curr_img->height ||
            f->channels != curr_img->channels) {
            zu_log("icv_filter3 : Image Parameters not Equal");
            return nullptr;
        }
    for (const icv_image *f : {old_img, new_img})
        if (f->color_space != curr_img->color_space) {
            zu_log("icv_filter3 : Image Color Spaces not Equal");
            return nullptr;
        }
    double *kern =
        static_cast<double *>(zu_malloc(27 * sizeof(double), "icv_filter3 : Kernel Allocation"));
    double offset = 0;
    icv_image *out = nullptr;
    if (icv_filter3_kernel(filter_type, kern, &offset) != 0) {
        zu_log("Filter Type not Implemented.\n");
    } else if (samples_fit(old_img) && samples_fit(curr_img) && samples_fit(new_img)) {
        out = icv_create_with_channels(curr_img->width, curr_img->height, curr_img->color_space,
                                       curr_img->channels);
        if (out) {
            double *o = out->data;
            for (size_t i = 0; i < curr_img->height; i++)
                for (size_t j = 0; j < curr_img->width; j++)
                    for (size_t k = 0; k < curr_img->channels; k++) {
                        double v = offset;
                        for (int f = 0; f < 3; f++) v += convolve(frames[f], kern + 9 * f, i, j, k);
                        *o++ = v;
                    }
        }
    }
    zu_free(kern, "icv_filter3 : Kernel Allocation");
    return out;
}
