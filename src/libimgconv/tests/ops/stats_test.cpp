// Histograms, extremes, sums, means and the histogram moments, median and mode.
#include <icv/stats.h>

#include "../icv_fixture.h"

namespace {

// A histogram of one channel owned by the test.
struct Hist {
    // The channel count is copied because the destructor needs it to free the per-channel arrays
    // before the array of pointers. img must not be null here.
    Hist(const icv_image *img, size_t n) : bins(icv_hist(img, n)), channels(img->channels) {}
    ~Hist() {
        if (!bins) return;
        for (size_t c = 0; c < channels; c++) zu_free(bins[c], "test bins");
        zu_free(bins, "test bins");
    }
    size_t **bins;
    size_t channels;
};

// Copies n results into a vector and frees the library's array, so comparisons can be written in
// one line. values must be non-null and hold at least n elements, which means n has to match the
// image's channel count.
template <typename T>
std::vector<T> take(T *values, size_t n) {
    std::vector<T> v(values, values + n);
    zu_free(values, "test statistics");
    return v;
}

// A hand-made histogram of one channel.
struct FixedHist {
    // counts is declared before ptr and so is initialised first, which lets ptr point into its
    // storage. bins() then gives the pointer-to-pointer shape of a one-channel histogram, with
    // memory that stays with this object.
    explicit FixedHist(std::vector<size_t> c) : counts(std::move(c)), ptr(counts.data()) {}
    std::vector<size_t> counts;
    size_t *ptr;
    size_t **bins() { return &ptr; }
};

TEST(IcvHist, CountsSamplesIntoBins) {
    ImageHolder img(make_image(6, 1, ICV_COLOR_SPACE_GRAY, 1, {0, 0.05, 0.1, 0.99, 1.0, -0.2}));
    Hist h(img.get(), 10);
    ASSERT_NE(h.bins, nullptr);
    // Of ten bins, bin 0 takes 0, 0.05 and the negative -0.2, bin 1 takes 0.1, and the last takes
    // 0.99 as well as 1.0, which would otherwise land in bin 10.
    EXPECT_EQ(std::vector<size_t>(h.bins[0], h.bins[0] + 10),
              (std::vector<size_t>{3, 1, 0, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(icv_hist(img.get(), 0), nullptr);
    EXPECT_EQ(icv_hist(nullptr, 4), nullptr);

    ImageHolder rgb(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {0.1, 0.6, 0.9}));
    Hist hr(rgb.get(), 2);
    EXPECT_EQ(hr.bins[0][0], 1u);
    EXPECT_EQ(hr.bins[1][1], 1u);
    EXPECT_EQ(hr.bins[2][1], 1u);
}

TEST(IcvStats, ExtremesSumsAndMeansPerChannel) {
    ImageHolder one(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {0.1, 0.6, 0.9}));
    EXPECT_EQ(take(icv_max(one.get()), 3), (std::vector<double>{0.1, 0.6, 0.9}));
    EXPECT_EQ(take(icv_min(one.get()), 3), (std::vector<double>{0.1, 0.6, 0.9}));

    // Samples are interleaved: channel 0 holds 0.25 and 0.75, channel 1 holds 1 and 0.5. Mixing up
    // the channels would change all four results.
    ImageHolder two(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 2, {0.25, 1, 0.75, 0.5}));
    EXPECT_EQ(take(icv_max(two.get()), 2), (std::vector<double>{0.75, 1}));
    EXPECT_EQ(take(icv_min(two.get()), 2), (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(take(icv_sum(two.get()), 2), (std::vector<double>{1, 1.5}));
    EXPECT_EQ(take(icv_mean(two.get()), 2), (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(icv_mean(nullptr), nullptr);
}

TEST(IcvStats, HistogramMomentsMedianAndMode) {
    ImageHolder img(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 1, {0, 1}));
    Hist h(img.get(), 2);
    // Both values agree with distances counted in bins from 0.5 * 2 = 1: they are -1 and 0, whose
    // squares average 0.5 and cubes -0.5.
    EXPECT_EQ(take(icv_var(img.get(), h.bins, 2), 1), (std::vector<double>{0.5}));
    EXPECT_EQ(take(icv_skew(img.get(), h.bins, 2), 1), (std::vector<double>{-0.5}));

    ImageHolder four(make_image(4, 1, ICV_COLOR_SPACE_GRAY, 1, {}));
    // The counts add up to the four pixels. Their running total is 1, 2, 4, and bin 1 is where it
    // reaches half of 4.
    FixedHist med({1, 1, 2});
    EXPECT_EQ(take(icv_median(four.get(), med.bins(), 3), 1), (std::vector<int>{1}));
    // Bins 1 and 2 tie at 5, and the lower one is the mode.
    FixedHist mode({3, 5, 5});
    EXPECT_EQ(take(icv_mode(four.get(), mode.bins(), 3), 1), (std::vector<int>{1}));

    EXPECT_EQ(icv_var(img.get(), h.bins, 0), nullptr);
    EXPECT_EQ(icv_median(img.get(), nullptr, 2), nullptr);
    EXPECT_EQ(icv_mode(nullptr, h.bins, 2), nullptr);
}

TEST(IcvStats, ImageWithoutPixelsGivesZeros) {
    // Zero initialisation leaves width and height at 0. The results must then be 0, where dividing
    // a sum by the pixel count would give NaN.
    icv_image empty = {};
    empty.magic = ICV_IMAGE_MAGIC;
    empty.channels = 1;
    empty.color_space = ICV_COLOR_SPACE_GRAY;
    FixedHist h({0, 0});
    EXPECT_EQ(take(icv_mean(&empty), 1), (std::vector<double>{0}));
    EXPECT_EQ(take(icv_max(&empty), 1), (std::vector<double>{0}));
    EXPECT_EQ(take(icv_var(&empty, h.bins(), 2), 1), (std::vector<double>{0}));
    EXPECT_EQ(take(icv_median(&empty, h.bins(), 2), 1), (std::vector<int>{0}));
}

}  // namespace
