// icv_resize by its four methods, and icv_image_size from names and data lengths.
#include "../icv_fixture.h"

namespace {

// Each sample equals its own index, y * w + x, so an expected value shows which source pixels it
// came from.
icv_image *index_image(size_t w, size_t h) {
    std::vector<double> s(w * h);
    for (size_t i = 0; i < s.size(); i++) s[i] = double(i);
    return make_image(w, h, ICV_COLOR_SPACE_GRAY, 1, s);
}

TEST(IcvResize, UndersampleKeepsEveryFactorthPixel) {
    ImageHolder img(index_image(5, 5));
    // Width and height are passed as 0 because this method and the shrinking one work from the
    // factor alone.
    ASSERT_EQ(icv_resize(img.get(), ICV_RESIZE_UNDERSAMPLE, 0, 0, 2), 0);
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 2u);
    // 5 / 2 gives 2 pixels a side, taken from columns and rows 0 and 2: 0, 2, 2 * 5 = 10 and 12.
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0, 2, 10, 12}));
}

TEST(IcvResize, ShrinkAveragesWholeBlocks) {
    ImageHolder img(index_image(4, 4));
    ASSERT_EQ(icv_resize(img.get(), ICV_RESIZE_SHRINK, 0, 0, 2), 0);
    // The first block holds 0, 1, 4 and 5, whose mean is 2.5.
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{2.5, 4.5, 10.5, 12.5}));
    ImageHolder odd(index_image(5, 3));  // the last column and row are left out
    ASSERT_EQ(icv_resize(odd.get(), ICV_RESIZE_SHRINK, 0, 0, 2), 0);
    // Two whole blocks fit: 0, 1, 5, 6 with mean 3, and 2, 3, 7, 8 with mean 5.
    EXPECT_EQ(samples_of(odd.get()), (std::vector<double>{3, 5}));
}

TEST(IcvResize, NearestRoundsHalfUpAndBilinearInterpolates) {
    ImageHolder n(index_image(3, 1));
    ASSERT_EQ(icv_resize(n.get(), ICV_RESIZE_NINTERP, 5, 1, 0), 0);
    // The end pixels map onto each other, so the step is (3 - 1) / (5 - 1) = 0.5. The positions 0,
    // 0.5, 1, 1.5, 2 round to 0, 1, 1, 2, 2.
    EXPECT_EQ(samples_of(n.get()), (std::vector<double>{0, 1, 1, 2, 2}));

    ImageHolder b(index_image(3, 2));  // rows 0 1 2 / 3 4 5
    ASSERT_EQ(icv_resize(b.get(), ICV_RESIZE_BINTERP, 5, 3, 0), 0);
    // The step is 0.5 in both directions, so the middle row is the mean of the two source rows: (0
    // + 3) / 2 = 1.5 at its start.
    EXPECT_EQ(samples_of(b.get()), (std::vector<double>{0, 0.5, 1, 1.5, 2, 1.5, 2, 2.5, 3, 3.5,
                                                        3, 3.5, 4, 4.5, 5}));
    ImageHolder one(index_image(3, 2));
    // With one output pixel the step would divide by 1 - 1 = 0. The expected result is the first
    // source sample.
    ASSERT_EQ(icv_resize(one.get(), ICV_RESIZE_BINTERP, 1, 1, 0), 0);
    EXPECT_EQ(samples_of(one.get()), (std::vector<double>{0}));
}

TEST(IcvResize, RefusalsLogAndKeepTheImage) {
    struct Case {
        // An int, so that the table can also hold 7, which is none of the methods.
        int method;
        size_t w, h, factor;
        const char *log;
    };
    // All cases run on a 3 x 2 image, so factor 3 equals the width and exceeds only the height,
    // yet is refused. SIZE_MAX / 4 times 3 still fits in size_t as a sample count; it is the size
    // in bytes that overflows.
    const Case cases[] = {
        {ICV_RESIZE_UNDERSAMPLE, 0, 0, 0,
         "Cannot shrink image to 0 factor, factor should be a positive value."},
        {ICV_RESIZE_UNDERSAMPLE, 0, 0, 4,
         "Cannot under-sample image: factor is larger than image dimensions."},
        {ICV_RESIZE_SHRINK, 0, 0, 0,
         "Cannot shrink image to 0 factor, factor should be a positive value."},
        {ICV_RESIZE_SHRINK, 0, 0, 3,
         "Cannot shrink image: factor is larger than image dimensions."},
        {ICV_RESIZE_NINTERP, 0, 2, 0, "icv_resize : input and output dimensions must be non-zero.\n"},
        {ICV_RESIZE_BINTERP, 2, 0, 0, "icv_resize : input and output dimensions must be non-zero.\n"},
        {ICV_RESIZE_BINTERP, SIZE_MAX / 4, 3, 0,
         "icv_resize : output dimensions excessively large, causing integer overflow.\n"},
        {7, 2, 2, 1, "icv_resize : Invalid Option to resize"},
    };
    for (const Case &c : cases) {
        ImageHolder img(index_image(3, 2));
        LogCapture log;
        EXPECT_EQ(icv_resize(img.get(), static_cast<ICV_RESIZE_METHOD>(c.method), c.w, c.h,
                             c.factor),
                  -1);
        EXPECT_EQ(log.text(), c.log);
        // A refused call must leave the samples in place, so the checks have to come before any
        // freeing or overwriting.
        EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    }
    EXPECT_EQ(icv_resize(nullptr, ICV_RESIZE_NINTERP, 1, 1, 0), -1);
}

TEST(IcvImageSize, SizesFromNamesResolutionsAndLengths) {
    struct Case {
        const char *name;
        size_t dpi, length;
        int format;
        // Kept apart from the sizes because a known name can fill them in even when the length
        // does not match and the result is 0.
        int found;
        size_t w, h;  // 0, 0: outputs untouched
    };
    // The first format takes three bytes per pixel and the second one, hence the factor 3 in the
    // lengths below.
    const int pix = ZU_MIME_IMAGE_PIX, bw = ZU_MIME_IMAGE_BW;
    // 1280 * 720 is also 960 * 960, so a length alone gives the square and only the name "HD *"
    // gives 1280 x 720. Paper sizes are cut to whole pixels: A4 at 72 dpi is 595.3 x 841.9, giving
    // 595 x 841. Without a dpi, A4 takes its resolution from the length, or 300 when that is 0
    // too. Names must match exactly, so "HD" falls back to its length.
    const Case cases[] = {
        {nullptr, 0, 3 * 512 * 512, pix, 1, 512, 512},
        {nullptr, 0, 3 * 640 * 480, pix, 1, 640, 480},
        {nullptr, 0, 3 * 2550 * 3300, pix, 1, 2550, 3300},
        {nullptr, 0, 3 * 1280 * 720, pix, 1, 960, 960},
        {nullptr, 0, 640 * 480, bw, 1, 640, 480},
        {nullptr, 0, 2, pix, 0, 0, 0},
        {nullptr, 0, 3 * 7, pix, 0, 0, 0},
        {"A4", 300, 0, pix, 1, 2480, 3507},
        {"A4", 0, 0, pix, 1, 2480, 3507},
        {"A4", 72, 3 * 595 * 841, pix, 1, 595, 841},
        {"A4", 0, 3 * 595 * 841, pix, 1, 595, 841},
        {"A4", 0, 3 * 5, pix, 0, 0, 0},
        {"Letter", 100, 3 * 850 * 1100, pix, 1, 850, 1100},
        {"Letter", 100, 3 * 10, pix, 0, 850, 1100},
        {"HD *", 0, 0, pix, 1, 1280, 720},
        {"HD *", 0, 3 * 3, pix, 0, 1280, 720},
        {"HXGA *", 0, 0, pix, 1, 4096, 3072},
        {"HD", 0, 3 * 640 * 480, pix, 1, 640, 480},
        {"hd *", 0, 0, pix, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Reset for each case, so that sizes left over from an earlier one cannot pass as a
        // result.
        size_t w = 0, h = 0;
        // The name is replaced when null, since a null C string must not be streamed.
        EXPECT_EQ(icv_image_size(c.name, c.dpi, c.length, c.format, &w, &h), c.found)
            << (c.name ? c.name : "null") << " " << c.length;
        EXPECT_EQ(w, c.w) << (c.name ? c.name : "null") << " " << c.length;
        EXPECT_EQ(h, c.h) << (c.name ? c.name : "null") << " " << c.length;
    }
}

}  // namespace
