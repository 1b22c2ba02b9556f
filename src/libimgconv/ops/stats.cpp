// Per-channel statistics: one pass over the samples for the histogram, extremes, sums and
// means; the moments, median and mode come from a histogram.
#include <math.h>
#include <stdint.h>

#include <icv/stats.h>
#include <zu/malloc.h>

namespace {

// Computes one value per channel from an image's interleaved samples, either directly or through a
// histogram. Extremes, sums and means read the samples, while the median and mode read bin counts
// and the moments combine both. A caller therefore runs icv_hist first and passes its bins, with
// the same image and bin count, to the functions that need them. Invalid images or unusable bins
// give a null result, and otherwise the returned array is the caller's to release.
bool valid(const icv_image *img) { return img && img->magic == ICV_IMAGE_MAGIC; }

// Missing data counts as zero pixels, so the sample loops never touch a null pointer.
size_t pixel_count(const icv_image *img) { return img->data ? img->width * img->height : 0; }

// Feeds every sample of channel c to visit(c, v), pixel after pixel.
template <typename Visit>
void each_sample(const icv_image *img, Visit visit) {
    // Samples of a pixel lie side by side: with 3 channels, channel 1 of pixel 2 is d[7].
    const size_t ch = img->channels;
    const double *d = img->data;
    for (size_t p = 0, n = pixel_count(img); p < n; p++)
        for (size_t c = 0; c < ch; c++) visit(c, d[p * ch + c]);
}

// Asks for at least one element even without channels. The contents are not initialised, so
// callers fill every entry.
double *channel_array(const icv_image *img, const char *label) {
    return static_cast<double *>(
        zu_malloc((img->channels ? img->channels : 1) * sizeof(double), label));
}

template <typename Keep>
double *extreme(const icv_image *img, const char *label, Keep keep) {
    if (!valid(img)) return nullptr;
    double *out = channel_array(img, label);
    const bool any = pixel_count(img) > 0;
    // Starting from the first pixel rather than from 0 gives the right maximum when all samples
    // are negative. An image without pixels reports 0.
    for (size_t c = 0; c < img->channels; c++) out[c] = any ? img->data[c] : 0.0;
    each_sample(img, [&](size_t c, double v) {
        if (keep(v, out[c])) out[c] = v;
    });
    return out;
}

// Does not check the image; every caller has done so before.
double *sums(const icv_image *img, const char *label) {
    double *out = channel_array(img, label);
    for (size_t c = 0; c < img->channels; c++) out[c] = 0;
    each_sample(img, [&](size_t c, double v) { out[c] += v; });
    return out;
}

// Means as icv_mean computes them, into an array labelled "sum values".
double *means(const icv_image *img) {
    double *out = sums(img, "sum values");
    const size_t n = pixel_count(img);
    for (size_t c = 0; c < img->channels; c++) out[c] = n ? out[c] / double(n) : 0.0;
    return out;
}

// Checks the pointers only. That each array really holds n_bins counts is up to the caller.
bool histogram_usable(const icv_image *img, size_t **bins, size_t n_bins) {
    if (!valid(img) || !bins || n_bins == 0) return false;
    for (size_t c = 0; c < img->channels; c++)
        if (!bins[c]) return false;
    return true;
}

// Averages the second or third power of each bin's distance from the mean, measured in bins and
// not in sample units. Samples 0.25 and 0.75 with 4 bins fall in bins 1 and 3; the centre is 4 *
// 0.5 = 2, so the variance is (1 + 1) / 2 = 1.
double *moment(const icv_image *img, size_t **bins, size_t n_bins, int power,
               const char *label) {
    if (!histogram_usable(img, bins, n_bins)) return nullptr;
    const size_t ch = img->channels;
    double *out = static_cast<double *>(zu_calloc(ch ? ch : 1, sizeof(double), label));
    double *mean = means(img);
    // The divisor comes from the image, not from the bins, so both must describe the same pixels.
    const size_t n = pixel_count(img);
    for (size_t c = 0; c < ch; c++) {
        const double centre = double(n_bins) * mean[c];
        double sum = 0;
        for (size_t i = 0; i < n_bins; i++) {
            const double d = double(i) - centre;
            const double dp = power == 2 ? d * d : d * d * d;
            sum = fma(double(bins[c][i]), dp, sum);
        }
        out[c] = n ? sum / double(n) : 0.0;
    }
    zu_free(mean, "sum values");
    return out;
}

int *bin_indices(const icv_image *img, const char *label) {
    return static_cast<int *>(zu_malloc((img->channels ? img->channels : 1) * sizeof(int), label));
}

}  // namespace

// Makes a separate block of counts for each channel plus the array pointing to them, so a caller
// has to release each block and then the array. With 256 bins, sample 0.5 goes to bin 128.
size_t **icv_hist(const icv_image *img, size_t n_bins) {
    if (!valid(img) || n_bins == 0) return nullptr;
    const size_t ch = img->channels;
    size_t **bins = static_cast<size_t **>(
        zu_malloc((ch ? ch : 1) * sizeof(size_t *), "icv_init_bins : Histogram Bins"));
    for (size_t c = 0; c < ch; c++)
        bins[c] = static_cast<size_t *>(zu_calloc(
            n_bins, sizeof(size_t), "icv_init_bins : Histogram Array for Channels"));
    each_sample(img, [&](size_t c, double v) {
        const double x = v * double(n_bins);
        size_t k = 0;
        // Sample 1.0 gives x = n_bins, one past the end, and is counted in the last bin like
        // everything above it. Testing this first also keeps huge values away from the integer
        // conversion.
        if (x >= double(n_bins))
            k = n_bins - 1;
        else if (x > 0)  // negative and NaN samples count in bin 0
            k = static_cast<size_t>(x);
        bins[c][k]++;
    });
    return bins;
}

double *icv_max(const icv_image *img) {
    return extreme(img, "max values", [](double v, double cur) { return v > cur; });
}

double *icv_min(const icv_image *img) {
    return extreme(img, "min values", [](double v, double cur) { return v < cur; });
}

double *icv_sum(const icv_image *img) { return valid(img) ? sums(img, "sum values") : nullptr; }

double *icv_mean(const icv_image *img) { return valid(img) ? means(img) : nullptr; }

double *icv_var(const icv_image *img, size_t **bins, size_t n_bins) {
    return moment(img, bins, n_bins, 2, "variance values");
}

double *icv_skew(const icv_image *img, size_t **bins, size_t n_bins) {
    return moment(img, bins, n_bins, 3, "skewness values");
}

// Finds the first bin where the running count reaches half the pixels. Counts 1, 1, 2 give half =
// 2 and bin 1. Without pixels, half is 0 and bin 0 qualifies at once.
int *icv_median(const icv_image *img, size_t **bins, size_t n_bins) {
    if (!histogram_usable(img, bins, n_bins)) return nullptr;
    int *out = bin_indices(img, "median values");
    const double half = double(pixel_count(img)) * 0.5;
    for (size_t c = 0; c < img->channels; c++) {
        // Remains the answer if the counts never reach half, as with bins that hold fewer samples
        // than the image.
        out[c] = 0;
        double run = 0;
        for (size_t i = 0; i < n_bins; i++) {
            run += double(bins[c][i]);
            if (run >= half) {
                out[c] = static_cast<int>(i);
                break;
            }
        }
    }
    return out;
}

int *icv_mode(const icv_image *img, size_t **bins, size_t n_bins) {
    if (!histogram_usable(img, bins, n_bins)) return nullptr;
    int *out = bin_indices(img, "mode values");
    for (size_t c = 0; c < img->channels; c++) {
        size_t best = 0;
        // The strict comparison gives ties to the lowest bin: counts 3, 5, 5 yield bin 1.
        for (size_t i = 1; i < n_bins; i++)
            if (bins[c][i] > bins[c][best]) best = i;
        out[c] = static_cast<int>(best);
    }
    return out;
}
