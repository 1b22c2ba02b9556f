// Structural similarity of two images over an 11 x 11 Gaussian window, every channel.
#include <math.h>

#include <algorithm>
#include <vector>

#include <icv/diff.h>
#include <zu/log.h>

namespace {

// Scores how alike two images are: for each sample it compares the means, variances and covariance
// of both images under the window, then averages the results, so identical images score about 1.
// The weights are built once and shared by later calls. Column offsets are prepared per call and
// row offsets per row, so the inner loop only looks up and sums.
constexpr int kWindow = 11;
constexpr int kHalf = 5;
// The eleven weights add up to 1, so the weighted sums below are means without a division.
constexpr double kGauss[kWindow] = {0.001028, 0.007597, 0.035994, 0.109340, 0.213445, 0.265192,
                                    0.213445, 0.109340, 0.035994, 0.007597, 0.001028};
// Stabilising constants for samples of range 1: 0.01^2 and 0.03^2.
constexpr double kC1 = 1e-4;
constexpr double kC2 = 9e-4;

struct Weights {
    double w[kWindow][kWindow];
    Weights() {
        for (int a = 0; a < kWindow; a++)
            for (int b = 0; b < kWindow; b++) w[a][b] = kGauss[a] * kGauss[b];
    }
};

const Weights &window() {
    static const Weights weights;
    return weights;
}

}  // namespace

extern "C" double icv_ssim(const icv_image *img1, const icv_image *img2) {
    if (!img1 || !img2 || img1->magic != ICV_IMAGE_MAGIC || img2->magic != ICV_IMAGE_MAGIC)
        return -1.0;
    if (img1->width != img2->width || img1->height != img2->height ||
        img1->channels != img2->channels) {
        zu_log("icv_ssim : Image dimensions or channels do not match.\n");
        return -1.0;
    }
    const size_t w = img1->width, h = img1->height, ch = img1->channels;
    if (w == 0 || h == 0 || ch == 0 || !img1->data || !img2->data) return -1.0;
    const double(&wt)[kWindow][kWindow] = window().w;
    const double *x = img1->data, *y = img2->data;

    // Column offsets of the window, clamped at the picture's edges, for every column.
    std::vector<size_t> cols(w * kWindow);
    for (size_t j = 0; j < w; j++)
        for (int b = 0; b < kWindow; b++) {
            // Signed, because j + b - 5 goes below 0 near the left edge, where a size_t would
            // wrap. With w = 3 and j = 0 the columns are 0 six times, 1 once and 2 four times.
            const long long c = static_cast<long long>(j) + b - kHalf;
            cols[j * kWindow + b] =
                static_cast<size_t>(std::clamp<long long>(c, 0, static_cast<long long>(w) - 1)) * ch;
        }

    double total = 0.0;
    size_t rows[kWindow];
    for (size_t i = 0; i < h; i++) {
        for (int a = 0; a < kWindow; a++) {
            const long long r = static_cast<long long>(i) + a - kHalf;
            rows[a] = static_cast<size_t>(std::clamp<long long>(r, 0, static_cast<long long>(h) - 1)) * w * ch;
        }
        for (size_t j = 0; j < w; j++) {
            const size_t *cj = &cols[j * kWindow];
            for (size_t k = 0; k < ch; k++) {
                double mx = 0.0, my = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
                for (int a = 0; a < kWindow; a++) {
                    const double *xr = x + rows[a] + k, *yr = y + rows[a] + k;
                    for (int b = 0; b < kWindow; b++) {
                        const double wv = wt[a][b], xv = xr[cj[b]], yv = yr[cj[b]];
                        mx = fma(wv, xv, mx);
                        my = fma(wv, yv, my);
                        sxx = fma(wv * xv, xv, sxx);
                        syy = fma(wv * yv, yv, syy);
                        sxy = fma(wv * xv, yv, sxy);
                    }
                }
                // Rounding can leave a flat area with a tiny negative variance, so it is held at
                // 0; a covariance may rightly be negative.
                const double vx = std::max(sxx - mx * mx, 0.0);
                const double vy = std::max(syy - my * my, 0.0);
                const double cxy = sxy - mx * my;
                // Flat images of 0 and 1 give 1e-4 * 9e-4 / (1.0001 * 9e-4), about 0.0001. The
                // constants keep the divisor above 0 where both images are black.
                total += (2.0 * mx * my + kC1) * (2.0 * cxy + kC2) /
                         ((mx * mx + my * my + kC1) * (vx + vy + kC2));
            }
        }
    }
    return total / static_cast<double>(h * w * ch);
}
