// Text drawings of pictures and the rectangle and quadrilateral crops.
#include "../icv_fixture.h"

namespace {

// A null result becomes the text "<null>", since building a std::string from a null pointer is
// undefined. The comparison then fails with a readable message.
std::string art(const icv_image *img, const icv_ascii_art_options *opts) {
    char *s = icv_ascii_art(img, opts);
    std::string out = s ? s : "<null>";
    zu_free(s, "test text");
    return out;
}

TEST(IcvAsciiArt, CharacterFollowsLuminanceBrightnessAndInversion) {
    struct Case {
        const char *name;
        int color_space;
        size_t channels;
        std::vector<double> samples;
        // The three values are colour, inversion and brightness. When default_opts is set they are
        // ignored and a null pointer is passed instead, which must act like no colour, no
        // inversion and brightness 1.
        icv_ascii_art_options opts;
        bool default_opts;
        const char *text;
    };
    // Dark is a blank and bright is @. Zero and negative brightness both end at the blank. A grey
    // 1 gives the same colon as pure red, because its one sample counts as red with no green or
    // blue. In colour, a sample of 1 becomes 255 in the terminal's 24-bit foreground sequence, and
    // a reset ends the line.
    const Case cases[] = {
        {"white", ICV_COLOR_SPACE_RGB, 3, {1, 1, 1}, {}, true, "@\n"},
        {"white inverted", ICV_COLOR_SPACE_RGB, 3, {1, 1, 1}, {0, 1, 1.0}, false, " \n"},
        {"white at brightness 0", ICV_COLOR_SPACE_RGB, 3, {1, 1, 1}, {0, 0, 0.0}, false, " \n"},
        {"black inverted", ICV_COLOR_SPACE_RGB, 3, {0, 0, 0}, {0, 1, 1.0}, false, "@\n"},
        {"grey reads as red only", ICV_COLOR_SPACE_GRAY, 1, {1}, {}, true, ":\n"},
        {"negative brightness", ICV_COLOR_SPACE_RGB, 3, {1, 1, 1}, {0, 0, -2.0}, false, " \n"},
        {"colour on a grey picture is plain", ICV_COLOR_SPACE_GRAY, 1, {1}, {1, 0, 1.0}, false,
         ":\n"},
        {"red in colour", ICV_COLOR_SPACE_RGB, 3, {1, 0, 0}, {1, 0, 1.0}, false,
         "\x1b[38;2;255;0;0m:\x1b[0m\n"},
    };
    for (const Case &c : cases) {
        ImageHolder img(make_image(1, 1, c.color_space, c.channels, c.samples));
        EXPECT_EQ(art(img.get(), c.default_opts ? nullptr : &c.opts), c.text) << c.name;
    }
    EXPECT_EQ(icv_ascii_art(nullptr, nullptr), nullptr);
}

TEST(IcvAsciiArt, LinesRunFromTheTopRowDown) {
    // Bottom row black and white, top row white and black.
    ImageHolder img(make_image(2, 2, ICV_COLOR_SPACE_RGB, 3,
                               {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
    // Storage starts with the bottom row, but text is printed from the top, so the second stored
    // row (white, black) comes out first.
    EXPECT_EQ(art(img.get(), nullptr), "@ \n @\n");
    icv_ascii_art_options colour = {1, 0, 1.0};
    // A colour sequence precedes each character, the blank included, and one reset stands before
    // the line break.
    EXPECT_EQ(art(img.get(), &colour),
              "\x1b[38;2;255;255;255m@\x1b[38;2;0;0;0m \x1b[0m\n"
              "\x1b[38;2;0;0;0m \x1b[38;2;255;255;255m@\x1b[0m\n");
}

// Each sample equals its own index in storage, so the values left after a crop tell which samples
// were taken. In a 4 x 3 grey ramp, column 1 of row 2 holds 2 * 4 + 1 = 9.
icv_image *ramp_image(size_t w, size_t h, size_t ch) {
    std::vector<double> s(w * h * ch);
    for (size_t i = 0; i < s.size(); i++) s[i] = double(i);
    return make_image(w, h, ch == 1 ? ICV_COLOR_SPACE_GRAY : ICV_COLOR_SPACE_RGB, ch, s);
}

TEST(IcvCropRect, RefusalsLogTheirReasonAndLeaveTheImage) {
    struct Case {
        unsigned x, y, w, h;
        const char *log;
    };
    // The offset counts as well as the size: 3 + 2 = 5 exceeds the width of 4, and 2 + 2 = 4
    // exceeds the height of 3. For x = 0xFFFFFFFF a 32-bit x + w would wrap to 0 and look valid,
    // so the bounds check must not depend on that sum.
    const Case cases[] = {
        {0, 0, 0, 2, "icv_crop_rect : ERROR: Horizontal Cut Size\n"},
        {0, 0, 2, 0, "icv_crop_rect : ERROR: Vertical Cut Size\n"},
        {0, 0, 5, 1, "icv_crop_rect : Cut not possible; input parameters exceed the width.\n"},
        {3, 0, 2, 1, "icv_crop_rect : Cut not possible; input parameters exceed the width.\n"},
        {0xFFFFFFFFu, 0, 1, 1,
         "icv_crop_rect : Cut not possible; input parameters exceed the width.\n"},
        {0, 2, 1, 2, "icv_crop_rect : Cut not possible; input parameters exceed the height.\n"},
        {0, 0, 1, 4, "icv_crop_rect : Cut not possible; input parameters exceed the height.\n"},
    };
    for (const Case &c : cases) {
        ImageHolder img(ramp_image(4, 3, 1));
        const auto before = samples_of(img.get());
        LogCapture log;
        EXPECT_EQ(icv_crop_rect(img.get(), c.x, c.y, c.w, c.h), -1) << c.log;
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(img->width, 4u);
        EXPECT_EQ(samples_of(img.get()), before);
    }
    // A null image is refused with the same -1 but without a log line.
    LogCapture log;
    EXPECT_EQ(icv_crop_rect(nullptr, 0, 0, 1, 1), -1);
    EXPECT_EQ(log.text(), "");
}

TEST(IcvCropRect, KeepsTheRectangleInStorageOrder) {
    ImageHolder whole(ramp_image(4, 3, 3));
    const auto before = samples_of(whole.get());
    ASSERT_EQ(icv_crop_rect(whole.get(), 0, 0, 4, 3), 0);
    EXPECT_EQ(samples_of(whole.get()), before);

    ImageHolder img(ramp_image(4, 3, 1));  // rows 0..3, 4..7, 8..11
    // Column 1, row 1, two by two takes 5 and 6 from the row 4..7, then 9 and 10 from 8..11. The
    // next cut applies to this smaller picture, so its column 1 holds 6 and 10.
    ASSERT_EQ(icv_crop_rect(img.get(), 1, 1, 2, 2), 0);
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 2u);
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{5, 6, 9, 10}));
    EXPECT_EQ(icv_rect(img.get(), 1, 0, 1, 2), 0);
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{6, 10}));
}

TEST(IcvRectDeathTest, FailedCutEndsTheProcessWithStatusOne) {
    ImageHolder img(ramp_image(2, 2, 1));
    // icv_rect ends the process where icv_crop_rect returns -1, so the call runs in a child
    // process. The empty pattern accepts whatever it prints to stderr.
    EXPECT_EXIT(icv_rect(img.get(), 0, 0, 3, 1), testing::ExitedWithCode(1), "");
}

TEST(IcvCrop, OwnCornersReproduceTheImage) {
    ImageHolder img(make_image(2, 2, ICV_COLOR_SPACE_GRAY, 1, {0.1, 0.2, 0.3, 0.4}));
    // The corners run upper left, upper right, lower right, lower left as x, y pairs, with y 0 at
    // the bottom, followed by the output size.
    ASSERT_EQ(icv_crop(img.get(), 0, 1, 1, 1, 1, 0, 0, 0, 2, 2), 0);
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
}

TEST(IcvCrop, ResamplesBilinearlyAndClampsCorners) {
    // A 3 x 2 grey ramp; 3 columns between the lower corners sample at x 0, 1, 2.
    ImageHolder img(make_image(3, 2, ICV_COLOR_SPACE_GRAY, 1, {0, 1, 2, 10, 11, 12}));
    ASSERT_EQ(icv_crop(img.get(), 0, 1, 2, 1, 2, 0, 0, 0, 3, 3), 0);
    EXPECT_EQ(img->width, 3u);
    EXPECT_EQ(img->height, 3u);
    // Three rows between y 0 and y 1 sample at 0, 0.5 and 1, so the middle row is the mean of its
    // neighbours: (0 + 10) / 2 = 5, then 6 and 7.
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0, 1, 2, 5, 6, 7, 10, 11, 12}));

    // A corner outside the picture is clamped to its last column.
    ImageHolder far(make_image(2, 2, ICV_COLOR_SPACE_GRAY, 1, {0, 1, 2, 3}));
    // x 9 becomes 1, the last column. All four corners lie on row 0, so both output rows repeat 0,
    // 1.
    ASSERT_EQ(icv_crop(far.get(), 0, 0, 9, 0, 9, 0, 0, 0, 2, 2), 0);
    EXPECT_EQ(samples_of(far.get()), (std::vector<double>{0, 1, 0, 1}));
}

TEST(IcvCrop, RefusesFewerThanTwoRowsOrColumns) {
    const char *msg =
        "icv_crop : Invalid crop dimensions (must be at least 2x2 and fit in memory).\n";
    ImageHolder img(make_image(2, 2, ICV_COLOR_SPACE_GRAY, 1, {0, 1, 2, 3}));
    // With both end points sampled, the step is the distance divided by count - 1, which has no
    // value for a count of 1. Rows and columns are tried separately so that neither check can hide
    // the other.
    for (auto [rows, cols] : {std::pair{1u, 2u}, std::pair{2u, 1u}}) {
        LogCapture log;
        EXPECT_EQ(icv_crop(img.get(), 0, 1, 1, 1, 1, 0, 0, 0, rows, cols), -1);
        EXPECT_EQ(log.text(), msg);
    }
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(icv_crop(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2), -1);
}

}  // namespace
