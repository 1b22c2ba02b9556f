// Sanitizing, arithmetic, saturation, fading, the convolution filters and fitting.
#include <math.h>

#include <zu/vls.h>

#include "../icv_fixture.h"

namespace {

// Builds a one-channel image whose samples are listed from the bottom row up. Tests that need only
// the dimensions pass an empty list.
icv_image *grey(size_t w, size_t h, const std::vector<double> &s) {
    return make_image(w, h, ICV_COLOR_SPACE_GRAY, 1, s);
}

TEST(IcvValueOps, SanitizeUnlessTheImageAsksNotTo) {
    ImageHolder img(grey(1, 1, {0.75}));
    // 0.75 + 0.5 = 1.25 is cut to 1, and the flag records that the samples are now within 0 to 1.
    ASSERT_EQ(icv_add_val(img.get(), 0.5), 0);
    EXPECT_EQ(img->data[0], 1.0);
    EXPECT_TRUE(img->flags & ICV_SANITIZED);

    img->data[0] = 0.75;
    // The flag is added with |=, so ICV_SANITIZED from the first call is still set. The check
    // below therefore shows that the second call clears it, as 1.25 is kept.
    img->flags |= ICV_NO_SANITIZE;
    ASSERT_EQ(icv_add_val(img.get(), 0.5), 0);
    EXPECT_EQ(img->data[0], 1.25);
    EXPECT_FALSE(img->flags & ICV_SANITIZED);

    ImageHolder div(grey(3, 1, {0.5, 0, 0.25}));
    // Dividing by zero is not an error: the call returns 0, and sanitizing turns infinity into 1
    // and NaN into 0.
    ASSERT_EQ(icv_divide_val(div.get(), 0), 0);  // inf, NaN, inf
    EXPECT_EQ(samples_of(div.get()), (std::vector<double>{1, 0, 1}));

    ImageHolder m(grey(2, 1, {0.5, 0.25}));
    ASSERT_EQ(icv_multiply_val(m.get(), -1), 0);
    EXPECT_EQ(samples_of(m.get()), (std::vector<double>{0, 0}));
    ImageHolder p(grey(2, 1, {0.5, 0.25}));
    // The squares 0.25 and 0.0625 are exact in binary, so they can be compared without a
    // tolerance.
    ASSERT_EQ(icv_pow_val(p.get(), 2), 0);
    EXPECT_EQ(samples_of(p.get()), (std::vector<double>{0.25, 0.0625}));

    ImageHolder s(grey(3, 1, {NAN, -2, 7}));
    ASSERT_EQ(icv_sanitize(s.get()), 0);
    // NaN and negative values become 0, and values above 1 become 1.
    EXPECT_EQ(samples_of(s.get()), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(icv_sanitize(nullptr), -1);
    EXPECT_EQ(icv_add_val(nullptr, 1), -1);
}

TEST(IcvImageOps, CombineIndexByIndexAndSanitize) {
    ImageHolder a(grey(2, 1, {0.6, 0}));
    ImageHolder b(grey(2, 1, {0.7, 0}));
    // 0.6 + 0.7 = 1.3 is cut to 1. The difference below, -0.1, is raised to 0.
    ImageHolder sum(icv_add(a.get(), b.get()));
    EXPECT_EQ(samples_of(sum.get()), (std::vector<double>{1, 0}));
    EXPECT_TRUE(sum->flags & ICV_SANITIZED);
    ImageHolder diff(icv_sub(a.get(), b.get()));
    EXPECT_EQ(samples_of(diff.get()), (std::vector<double>{0, 0}));
    ImageHolder prod(icv_multiply(a.get(), b.get()));
    EXPECT_DOUBLE_EQ(prod->data[0], 0.42);
    ImageHolder q(icv_divide(a.get(), a.get()));
    // Plain division would give exactly 1 here. A result just under 1 is what a tiny amount added
    // to the divisor produces, and with it 0 / 0 comes out as 0.
    EXPECT_LT(q->data[0], 1.0);
    EXPECT_GT(q->data[0], 0.999999);
    EXPECT_EQ(q->data[1], 0.0);
    EXPECT_EQ(a->data[0], 0.6);  // inputs untouched

    // Same width as `a` but three rows, so the sample counts differ and combining by index would
    // run past the shorter image.
    ImageHolder c(grey(2, 3, {}));
    LogCapture log;
    EXPECT_EQ(icv_add(a.get(), c.get()), nullptr);
    EXPECT_EQ(icv_divide(a.get(), c.get()), nullptr);
    // The messages end without a newline, so two refusals run together in the captured text.
    EXPECT_EQ(log.text(), "icv_add : Image Parameters not Equalicv_divide : Image Parameters not Equal");
    EXPECT_EQ(icv_sub(nullptr, a.get()), nullptr);
}

TEST(IcvSaturate, MixesTowardsGreyAndKeepsAlpha) {
    ImageHolder img(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {1, 0, 0}));
    ASSERT_EQ(icv_saturate(img.get(), 0), 0);
    // At factor 0 each color channel becomes the pixel's grey value. Pure red gives its weight,
    // 0.31, in all three.
    for (double v : samples_of(img.get())) EXPECT_DOUBLE_EQ(v, 0.31);

    ImageHolder rgba(make_image(2, 1, ICV_COLOR_SPACE_RGB, 4, {1, 0, 0, 0.5, 0, 1, 0, 0.25}));
    ASSERT_EQ(icv_saturate(rgba.get(), 0), 0);
    // Samples 0 to 3 are the red pixel and 4 to 7 the green one. Blue of the first pixel goes from
    // 0 to 0.31, red of the second from 0 to 0.61, and the alphas at 3 and 7 stay exactly as they
    // were.
    EXPECT_DOUBLE_EQ(rgba->data[2], 0.31);
    EXPECT_EQ(rgba->data[3], 0.5);
    EXPECT_DOUBLE_EQ(rgba->data[4], 0.61);
    EXPECT_EQ(rgba->data[7], 0.25);

    ImageHolder same(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {0.2, 0.4, 0.6}));
    // Factor 1 leaves no share for the grey value, so the pixel keeps its color.
    ASSERT_EQ(icv_saturate(same.get(), 1), 0);
    EXPECT_DOUBLE_EQ(same->data[2], 0.6);

    ImageHolder g(grey(1, 1, {0.5}));
    LogCapture log;
    EXPECT_EQ(icv_saturate(g.get(), 0), -1);
    EXPECT_EQ(log.text(), "icv_saturate : Saturates only RGB Images");
}

TEST(IcvFade, ScalesWithinRange) {
    ImageHolder img(grey(2, 1, {0.5, 1}));
    ASSERT_EQ(icv_fade(img.get(), 0.5), 0);
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0.25, 0.5}));
    LogCapture log;
    // The multiplier has to lie within 0 to 1, and a value on either side is refused with the same
    // message.
    EXPECT_EQ(icv_fade(img.get(), 1.5), -1);
    EXPECT_EQ(icv_fade(img.get(), -0.1), -1);
    EXPECT_EQ(log.text(), "ERROR : Multiplier invalid. Image not Faded."
                          "ERROR : Multiplier invalid. Image not Faded.");
    // These are still the results of the first fade, so the two refused calls changed nothing.
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0.25, 0.5}));
}

TEST(IcvFilter, KernelsOnConstantAndRampImages) {
    // The sample at column x, row y is 3 * y + x, with row 0 at the bottom. The values exceed 1 on
    // purpose of the arithmetic below: results are compared unclamped.
    const std::vector<double> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    ImageHolder id(grey(3, 3, ramp));
    ASSERT_EQ(icv_filter(id.get(), ICV_FILTER_IDENTITY), 0);
    EXPECT_EQ(samples_of(id.get()), ramp);

    // Box and smooth weights add up to 1 and keep a constant image as it is. Edge weights add up
    // to 0, which leaves only the offset of 0.5.
    for (auto [type, want] : {std::pair{ICV_FILTER_BOX, 0.3}, std::pair{ICV_FILTER_EDGE, 0.5},
                              std::pair{ICV_FILTER_SMOOTH, 0.3}}) {
        ImageHolder c(grey(3, 2, std::vector<double>(6, 0.3)));
        ASSERT_EQ(icv_filter(c.get(), type), 0);
        // Every pixel of this 3 x 2 image touches the border, so a border that did not repeat
        // would change the results.
        for (double v : samples_of(c.get())) EXPECT_NEAR(v, want, 1e-12) << type;
    }
    // Rows grow by 3 upwards: the y gradient weighs the row below positively.
    ImageHolder y(grey(3, 3, ramp));
    ASSERT_EQ(icv_filter(y.get(), ICV_FILTER_Y_GRADIENT), 0);
    // The row below holds 0, 1, 2 and the row above 6, 7, 8, so the value is 0.5 + (3 - 21) / 6 =
    // -2.5. It stays negative, so the filter does not clamp.
    EXPECT_NEAR(y->data[4], 0.5 + (3 * 1.0 - 3 * 7.0) / 6.0, 1e-12);
    // The border repeats: at the bottom-left corner the x gradient sees columns 0, 0, 1.
    ImageHolder x(grey(3, 3, ramp));
    ASSERT_EQ(icv_filter(x.get(), ICV_FILTER_X_GRADIENT), 0);
    // Each of the three rows seen gives left minus right = -1, and 0.5 - 3 / 6 = 0.
    EXPECT_NEAR(x->data[0], 0.5 + 3 * (0 - 1) / 6.0, 1e-12);

    ImageHolder keep(grey(3, 3, ramp));
    LogCapture log;
    EXPECT_EQ(icv_filter(keep.get(), static_cast<ICV_FILTER>(7)), -1);
    EXPECT_EQ(log.text(), "Filter Type not Implemented.\n");
    // An unknown filter type has to be refused before any sample is written.
    EXPECT_EQ(samples_of(keep.get()), ramp);
}

TEST(IcvFilter3, IdentityCopiesTheMiddleFrameAndChecksTheFrames) {
    ImageHolder a(grey(2, 2, {0.1, 0.2, 0.3, 0.4}));
    ImageHolder b(grey(2, 2, {0.5, 0.6, 0.7, 0.8}));
    ImageHolder c(grey(2, 2, {0.9, 1.0, 0.0, 0.1}));
    ImageHolder id(icv_filter3(a.get(), b.get(), c.get(), ICV_FILTER3_IDENTITY));
    ASSERT_NE(id.get(), nullptr);
    // Only the middle frame has weight; a share of `a` or `c` would shift the samples.
    EXPECT_EQ(samples_of(id.get()), samples_of(b.get()));

    // 27 weights cover 3 x 3 pixels in three frames. The offset starts at 1 so that the first pass
    // shows it is really set to 0.
    double k[27], off = 1;
    for (int t = 0; t < 5; t++) {
        ASSERT_EQ(icv_filter3_kernel(static_cast<ICV_FILTER3>(t), k, &off), 0);
        double sum = 0;
        for (double w : k) sum += w;
        // Weights adding up to 1 keep the brightness of equal frames, while the edge kernel
        // cancels it to 0.
        EXPECT_NEAR(sum, t == ICV_FILTER3_EDGE ? 0.0 : 1.0, 1e-12) << t;
        EXPECT_EQ(off, 0.0);
    }
    ImageHolder other_space(grey(2, 2, {}));
    // Only this field differs from the other frames, so the size check passes and the color space
    // check must refuse.
    other_space->color_space = ICV_COLOR_SPACE_RGB;
    ImageHolder big(grey(3, 2, {}));
    LogCapture log;
    EXPECT_EQ(icv_filter3(a.get(), b.get(), c.get(), static_cast<ICV_FILTER3>(5)), nullptr);
    EXPECT_EQ(icv_filter3(a.get(), b.get(), big.get(), ICV_FILTER3_SMOOTH), nullptr);
    EXPECT_EQ(icv_filter3(a.get(), b.get(), other_space.get(), ICV_FILTER3_SMOOTH), nullptr);
    // The log holds the refusals in call order; of these messages only the first ends with a
    // newline.
    EXPECT_EQ(log.text(), "Filter Type not Implemented.\nicv_filter3 : Image Parameters not Equal"
                          "icv_filter3 : Image Color Spaces not Equal");
    EXPECT_EQ(icv_filter3(nullptr, b.get(), c.get(), ICV_FILTER3_SMOOTH), nullptr);
}

TEST(IcvFit, ResizesCropsAndReportsThePlacement) {
    // `w0` x `h0` is the image, `W` x `H` the area to fill, and `w` x `h` the expected result. The
    // report lists width, height, column offset and row offset.
    struct Case {
        size_t w0, h0, W, H;
        double scale;
        size_t w, h;
        const char *report;
    };
    // In the first case 100 x 50 grows to the full width, 200 x 100, and the spare 100 rows give
    // an offset of 50. In the last, half the width is 100, so the height becomes 400; (200 - 400)
    // / 2 has no unsigned value and is reported as 0.
    const Case cases[] = {
        {100, 50, 200, 200, 1.0, 200, 100, "200 100 0 50"},
        {50, 100, 200, 200, 1.0, 200, 200, "200 200 0 0"},  // taller: cropped to the area
        {100, 100, 200, 200, 2.0, 200, 200, "200 200 0 0"},
        {100, 50, 200, 200, 0.5, 100, 50, "100 50 50 75"},
        {50, 200, 200, 200, 0.5, 100, 400, "100 400 50 0"},  // the row offset would wrap
    };
    for (const Case &c : cases) {
        ImageHolder img(icv_create(c.w0, c.h0, ICV_COLOR_SPACE_RGB));
        // A new string for each case keeps the reports apart, and it is freed at the end of the
        // pass.
        zu_vls msg = ZU_VLS_EMPTY;
        EXPECT_EQ(icv_fit(img.get(), &msg, c.W, c.H, c.scale), 0);
        EXPECT_STREQ(zu_vls_cstr(&msg), c.report);
        EXPECT_EQ(img->width, c.w);
        EXPECT_EQ(img->height, c.h);
        zu_vls_free(&msg);
    }
    // A null image gives 1 here, not the -1 that the value operations return.
    EXPECT_EQ(icv_fit(nullptr, nullptr, 10, 10, 1), 1);
}

}  // namespace
