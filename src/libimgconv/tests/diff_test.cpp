// Image comparison: exact counts, the difference picture, SSIM and the approximate dispatcher.
#include <math.h>

#include "icv_fixture.h"

namespace {

// A width x height RGB picture with varied bytes.
icv_image *ramp(size_t width, size_t height) {
    // Sample i holds byte (i * 37) % 256, so i = 0, 1, 2 give 0, 37, 74 and i = 7 wraps to 3.
    // Since 37 is odd, no byte repeats within 256 samples. Two calls with the same size give equal
    // pictures, which the tests use as a pair before changing one. The caller owns the result.
    icv_image *img = icv_create(width, height, ICV_COLOR_SPACE_RGB);
    for (size_t i = 0; i < width * height * 3; i++) img->data[i] = ((i * 37) % 256) / 255.0;
    return img;
}

struct Counts {
    size_t equal = 0, one = 0, more = 0;
};

// Passes the three fields by address, so reusing one Counts for a second comparison adds to the
// earlier numbers. Start a new Counts for each independent check.
int diff(Counts &c, const icv_image *a, const icv_image *b) {
    return icv_diff(&c.equal, &c.one, &c.more, a, b);
}

TEST(IcvDiff, IdenticalImagesAddEveryValueToTheEqualCount) {
    ImageHolder img(ramp(5, 4));
    Counts c;
    c.equal = 10;  // counts are added to, never reset
    EXPECT_EQ(diff(c, img.get(), img.get()), 0);
    EXPECT_EQ(c.equal, 10u + 3 * 5 * 4);
    EXPECT_EQ(c.one, 0u);
    EXPECT_EQ(c.more, 0u);
}

TEST(IcvDiff, OffByOneAndMore) {
    ImageHolder a(ramp(3, 3)), b(ramp(3, 3));
    // Sample 4 is pixel 1, channel 1. Its byte goes from 4 * 37 = 148 to 149, which leaves 26 of
    // the 27 samples equal.
    b->data[4] += 1 / 255.0;  // one green value up by one step
    Counts c;
    EXPECT_EQ(diff(c, a.get(), b.get()), 1);
    EXPECT_EQ(c.equal, 3u * 9 - 1);
    EXPECT_EQ(c.one, 1u);
    EXPECT_EQ(c.more, 0u);

    // Jumping to the farther end of the range makes the gap larger than one step whatever the ramp
    // holds there. Here the byte is 296 % 256 = 40, so the sample becomes 1.0. The change to
    // sample 4 is still in place, hence only the `more` count is checked.
    b->data[8] = a->data[8] > 0.5 ? 0.0 : 1.0;
    Counts d;
    EXPECT_EQ(diff(d, a.get(), b.get()), 1);
    EXPECT_EQ(d.more, 1u);

    // The result is the same with no place to count into.
    EXPECT_EQ(icv_diff(nullptr, nullptr, nullptr, a.get(), b.get()), 1);
    EXPECT_EQ(icv_diff(nullptr, nullptr, nullptr, a.get(), a.get()), 0);
    // A missing image gives -1, which keeps a failed comparison apart from 1, the result for
    // images that differ.
    EXPECT_EQ(icv_diff(nullptr, nullptr, nullptr, nullptr, a.get()), -1);
}

TEST(IcvDiff, DifferentPixelCountsCompareTheCommonPixels) {
    // Four pixels meet three. The three common pixels give 9 equal samples, and the 3 samples of
    // the leftover pixel are counted as `more`, so the images differ although every colour is the
    // same.
    ImageHolder a(uniform_rgb(2, 2, 0.5, 0.5, 0.5)), b(uniform_rgb(3, 1, 0.5, 0.5, 0.5));
    Counts c;
    EXPECT_EQ(diff(c, a.get(), b.get()), 1);
    EXPECT_EQ(c.equal, 9u);
    EXPECT_EQ(c.more, 3u);
}

TEST(IcvDiff, OtherChannelCountsCompareAsRgb) {
    // A grey image equals its RGB expansion; RGBA compares by its colour alone.
    ImageHolder grey(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 1, {0.2, 0.8}));
    ImageHolder rgb(make_image(2, 1, ICV_COLOR_SPACE_RGB, 3, {0.2, 0.2, 0.2, 0.8, 0.8, 0.8}));
    // The two alpha values, 0.0 and 1.0, differ from each other so that any use of alpha in the
    // comparison would show.
    ImageHolder rgba(make_image(2, 1, ICV_COLOR_SPACE_RGB, 4, {0.2, 0.2, 0.2, 0.0, 0.8, 0.8, 0.8, 1.0}));
    Counts c;
    EXPECT_EQ(diff(c, grey.get(), rgb.get()), 0);
    EXPECT_EQ(c.equal, 6u);
    EXPECT_EQ(icv_diff(nullptr, nullptr, nullptr, rgba.get(), rgb.get()), 0);

    ImageHolder bad(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 1, {0.2, 0.8}));
    // Frees the samples but keeps the image structure, which its holder still destroys. Both calls
    // must notice the missing samples instead of reading them.
    icv_image_free_data(bad.get(), "test");
    EXPECT_EQ(icv_diff(nullptr, nullptr, nullptr, bad.get(), rgb.get()), -1);
    EXPECT_EQ(icv_diffimg(bad.get(), grey.get()), nullptr);
}

TEST(IcvDiffimg, EqualPixelsDimAndDifferingChannelsLight) {
    ImageHolder a(make_image(3, 1, ICV_COLOR_SPACE_RGB, 3,
                             {10 / 255.0, 20 / 255.0, 30 / 255.0, 1, 1, 1, 0.5, 0.25, 0.75}));
    ImageHolder b(make_image(3, 1, ICV_COLOR_SPACE_RGB, 3,
                             {11 / 255.0, 20 / 255.0, 40 / 255.0, 1, 1, 1, 0.5, 0.25, 0.75}));
    ImageHolder d(icv_diffimg(a.get(), b.get()));
    ASSERT_NE(d.get(), nullptr);
    EXPECT_EQ(d->color_space, ICV_COLOR_SPACE_RGB);
    EXPECT_EQ(d->channels, 3u);
    EXPECT_EQ(d->flags, 0);
    uint8_t *bytes = icv_data2uchar(d.get());
    // In a pixel that differs, a channel off by one becomes 192, a channel off by more 255 and an
    // equal channel 0: 10/11, 20/20, 30/40 give 192, 0, 255. An equal pixel becomes grey at a
    // quarter of its luminance; white gives 255 * 65534 >> 18 = 63.
    const uint8_t expected[9] = {192, 0, 255, 63, 63, 63, 0, 0, 0};
    // The third pixel is the dimmed luminance of (128, 64, 191).
    const uint8_t grey = static_cast<uint8_t>((128 * 22937u + 64 * 36044u + 191 * 6553u) >> 18);
    for (int i = 0; i < 6; i++) EXPECT_EQ(bytes[i], expected[i]) << i;
    for (int i = 6; i < 9; i++) EXPECT_EQ(bytes[i], grey) << i;
    EXPECT_EQ(grey, 24);
    zu_free(bytes, "test buffer");
}

TEST(IcvDiffimg, SelfDifferenceIsDimGrey) {
    ImageHolder a(ramp(6, 5));
    ImageHolder d(icv_diffimg(a.get(), a.get()));
    uint8_t *bytes = icv_data2uchar(d.get());
    for (size_t p = 0; p < 30; p++) {
        // 63 is what a white pixel dims to, so no equal pixel can be brighter.
        EXPECT_LE(bytes[3 * p], 63);
        EXPECT_EQ(bytes[3 * p], bytes[3 * p + 1]);
        EXPECT_EQ(bytes[3 * p], bytes[3 * p + 2]);
    }
    zu_free(bytes, "test buffer");
}

TEST(IcvDiffimg, RefusesUnequalImages) {
    ImageHolder a(ramp(2, 2)), taller(ramp(2, 3));
    LogCapture log;
    // Unequal sizes are reported in the log, while a null image is refused without a message.
    EXPECT_EQ(icv_diffimg(a.get(), taller.get()), nullptr);
    EXPECT_EQ(log.text(), "icv_diffimg : Image Parameters not Equal");
    log.clear();
    EXPECT_EQ(icv_diffimg(nullptr, a.get()), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(IcvSsim, IdenticalImagesScoreOne) {
    ImageHolder a(ramp(13, 9));
    EXPECT_NEAR(icv_ssim(a.get(), a.get()), 1.0, 1e-12);
    // Method 1 is the SSIM score, so it must agree with the direct call.
    EXPECT_NEAR(icv_adiff(a.get(), a.get(), 1), 1.0, 1e-12);
}

TEST(IcvSsim, SinglePixelKnownAnswer) {
    // Every window position reads the single sample: no variance, so the score is the
    // luminance term (2ab + C1) / (a^2 + b^2 + C1).
    ImageHolder a(make_image(1, 1, ICV_COLOR_SPACE_GRAY, 1, {0.2}));
    ImageHolder b(make_image(1, 1, ICV_COLOR_SPACE_GRAY, 1, {0.4}));
    // With a = 0.2 and b = 0.4, 2ab is 0.16 and a^2 + b^2 is 0.2, so the expected score is about
    // 0.8001.
    EXPECT_NEAR(icv_ssim(a.get(), b.get()), (0.16 + 1e-4) / (0.2 + 1e-4), 1e-6);
}

TEST(IcvSsim, DifferencesLowerTheScoreSymmetrically) {
    ImageHolder a(ramp(16, 16)), b(ramp(16, 16));
    // A step of 7 is no multiple of 3, so the inverted samples fall in all three channels.
    for (size_t i = 0; i < 16 * 16 * 3; i += 7) b->data[i] = 1.0 - b->data[i];
    const double ab = icv_ssim(a.get(), b.get());
    EXPECT_LT(ab, 0.9);
    EXPECT_GT(ab, -1.0);
    EXPECT_DOUBLE_EQ(ab, icv_ssim(b.get(), a.get()));
}

TEST(IcvSsim, RefusesMismatchedImages) {
    ImageHolder a(ramp(2, 2)), b(ramp(2, 3));
    LogCapture log;
    EXPECT_EQ(icv_ssim(a.get(), b.get()), -1.0);
    EXPECT_EQ(log.text(), "icv_ssim : Image dimensions or channels do not match.\n");
    // A zeroed structure is no valid image and is refused silently, unlike the size mismatch
    // above.
    icv_image bogus{};
    log.clear();
    EXPECT_EQ(icv_ssim(&bogus, a.get()), -1.0);
    EXPECT_EQ(log.text(), "");
}

TEST(IcvAdiff, MethodsAndRefusals) {
    ImageHolder red(uniform_rgb(8, 8, 1, 0, 0)), blue(uniform_rgb(8, 8, 0, 0, 1));
    LogCapture log;
    // The pictures match in size and channels here, so the call gets as far as looking at the
    // method number.
    EXPECT_EQ(icv_adiff(red.get(), blue.get(), 2), -1.0);
    EXPECT_EQ(log.text(), "Unknown ICV approximate diff method: 2\n");

    // Two uniform pictures equalise to the same grey.
    EXPECT_EQ(icv_adiff(red.get(), blue.get(), 0), 0.0);

    ImageHolder g1(make_image(4, 4, ICV_COLOR_SPACE_GRAY, 1, {}));
    ImageHolder g2(make_image(4, 4, ICV_COLOR_SPACE_GRAY, 1, {}));
    log.clear();
    EXPECT_EQ(icv_adiff(g1.get(), g2.get(), 0), -1.0);
    EXPECT_EQ(log.text(), "ERROR: pdiff_dct requires exactly 3 channels per image\n");

    // Unequal sizes or channel counts fail silently before any method.
    ImageHolder small(uniform_rgb(4, 4, 1, 0, 0));
    log.clear();
    EXPECT_EQ(icv_adiff(red.get(), small.get(), 1), -1.0);
    // Method 7 does not exist either, yet nothing is logged: the size check comes before the
    // method is looked at.
    EXPECT_EQ(icv_adiff(red.get(), small.get(), 7), -1.0);
    EXPECT_EQ(icv_adiff(nullptr, small.get(), 1), -1.0);
    EXPECT_EQ(log.text(), "");
}

TEST(IcvAdiff, FourChannelImages) {
    ImageHolder a(make_image(3, 3, ICV_COLOR_SPACE_RGB, 4, {})), b(make_image(3, 3, ICV_COLOR_SPACE_RGB, 4, {}));
    // 3 * 3 pixels of 4 channels make 36 samples. The cycles of 5 and 3 values give pictures that
    // differ, in alpha as well.
    for (size_t i = 0; i < 36; i++) {
        a->data[i] = (i % 5) / 4.0;
        b->data[i] = (i % 3) / 2.0;
    }
    // Method 1 takes four channels, whereas method 0 insists on three.
    EXPECT_DOUBLE_EQ(icv_adiff(a.get(), b.get(), 1), icv_ssim(a.get(), b.get()));
    LogCapture log;
    EXPECT_EQ(icv_adiff(a.get(), b.get(), 0), -1.0);
    EXPECT_EQ(log.text(), "ERROR: pdiff_dct requires exactly 3 channels per image\n");
}

}  // namespace
