// The image record: creation, destruction, copies, colour-space conversions, row and pixel
// writes, and the byte conversions.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>

#include <zn/rand.h>

#include "icv_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// Set when the address sanitizer is active, so that the tests at the end of the file leave out
// their huge allocation requests.
#define ICV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a compiler without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define ICV_UNDER_ASAN 1
#endif
#endif

namespace {

TEST(IcvCreate, RefusedRequestsLogTheirStepAndGiveNull) {
    // One refused request with the exact log text it must produce. A channels value of 0 selects
    // icv_create, and any other value goes straight to icv_create_with_channels.
    struct Case {
        const char *name;
        size_t width, height;
        int color_space;
        size_t channels;  // 0: icv_create
        const char *log;
    };
    // When the inner call refuses, icv_create adds a line of its own, so those cases expect two
    // lines. An undefined colour space is caught by icv_create itself and gives one. For the
    // overflow case, SIZE_MAX / 2 times 3 no longer fits in size_t.
    const Case cases[] = {
        {"zero width", 0, 5, ICV_COLOR_SPACE_RGB, 0,
         "icv_create_with_channels : image dimensions must be greater than zero\n"
         "icv_create : image allocation failed\n"},
        {"zero height, grey", 4, 0, ICV_COLOR_SPACE_GRAY, 0,
         "icv_create_with_channels : image dimensions must be greater than zero\n"
         "icv_create : image allocation failed\n"},
        {"undefined colour space", 2, 2, 2, 0, "icv_create : Color Space Not Defined\n"},
        {"overflowing size", SIZE_MAX / 2, 3, ICV_COLOR_SPACE_RGB, 0,
         "icv_create_with_channels : image dimensions excessively large, causing integer "
         "overflow\nicv_create : image allocation failed\n"},
        {"RGB with 2 channels", 2, 2, ICV_COLOR_SPACE_RGB, 2,
         "icv_create_with_channels : invalid color space/channel combination\n"},
        {"grey with 3 channels", 2, 2, ICV_COLOR_SPACE_GRAY, 3,
         "icv_create_with_channels : invalid color space/channel combination\n"},
        {"channels alone, zero size", 0, 1, ICV_COLOR_SPACE_GRAY, 1,
         "icv_create_with_channels : image dimensions must be greater than zero\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps one case's messages out of the next comparison.
        LogCapture log;
        icv_image *img = c.channels ? icv_create_with_channels(c.width, c.height, c.color_space, c.channels)
                                    : icv_create(c.width, c.height, c.color_space);
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST(IcvCreate, NewImagesAreZeroedWithTheirLayout) {
    ImageHolder grey(icv_create(3, 2, ICV_COLOR_SPACE_GRAY));
    ASSERT_NE(grey.get(), nullptr);
    EXPECT_EQ(grey->magic, ICV_IMAGE_MAGIC);
    EXPECT_EQ(grey->channels, 1u);
    EXPECT_EQ(grey->alpha_channel, 0u);
    // The two flags record that both the structure and its samples came from the C library's
    // allocator. Later release and resize depend on them, and conversions that replace the samples
    // clear ICV_SYSTEM_DATA.
    EXPECT_EQ(grey->flags, ICV_SYSTEM_RECORD | ICV_SYSTEM_DATA);
    EXPECT_EQ(grey->gamma, 0.0f);
    EXPECT_EQ(grey->render_info, nullptr);
    for (double v : samples_of(grey.get())) EXPECT_EQ(v, 0.0);

    ImageHolder rgba(icv_create_with_channels(2, 2, ICV_COLOR_SPACE_RGB, 4));
    ASSERT_NE(rgba.get(), nullptr);
    // The field says that an alpha channel is present and is not its index: it is 1 for four
    // channels and for two.
    EXPECT_EQ(rgba->alpha_channel, 1u);
    ImageHolder ga(icv_create_with_channels(2, 2, ICV_COLOR_SPACE_GRAY, 2));
    EXPECT_EQ(ga->alpha_channel, 1u);
    ImageHolder rgb(icv_create(2, 2, ICV_COLOR_SPACE_RGB));
    EXPECT_EQ(rgb->channels, 3u);
    EXPECT_EQ(rgb->alpha_channel, 0u);
}

TEST(IcvImage, NullAndWrongMagicAreRefused) {
    // This record lives on the stack and has no samples, so each function must check the magic
    // number before it touches or frees anything.
    icv_image bogus{};
    bogus.magic = 0x12345678u;
    // Functions that return a status give -1 and those that return a pointer give null, for a null
    // image as well as for a wrong magic number.
    EXPECT_EQ(icv_destroy(nullptr), -1);
    EXPECT_EQ(icv_destroy(&bogus), -1);
    EXPECT_EQ(icv_zero(nullptr), nullptr);
    EXPECT_EQ(icv_zero(&bogus), nullptr);
    EXPECT_EQ(icv_image_copy(&bogus), nullptr);
    EXPECT_EQ(icv_gray2rgb(&bogus), -1);
    EXPECT_EQ(icv_rgb2gray(&bogus, 0, 0, 0, 0), -1);
    EXPECT_EQ(icv_data2uchar(&bogus), nullptr);
    EXPECT_EQ(icv_data2uchar(nullptr), nullptr);
    double px[3] = {0, 0, 0};
    EXPECT_EQ(icv_writepixel(&bogus, 0, 0, px), -1);
    EXPECT_EQ(icv_writeline(&bogus, 0, px, ICV_DATA_DOUBLES), -1);
    EXPECT_EQ(icv_image_set_render_info(nullptr, nullptr), -1);
    EXPECT_EQ(icv_image_get_render_info(nullptr), nullptr);
    // The pointer is valid here; the length of 0 alone causes the refusal.
    EXPECT_EQ(icv_uchar2double(reinterpret_cast<const uint8_t *>("x"), 0), nullptr);
}

TEST(IcvImage, ZeroClearsEverySample) {
    ImageHolder img(make_image(2, 1, ICV_COLOR_SPACE_RGB, 3, {1, 2, 3, 4, 5, 6}));
    // Clearing happens in place and the same pointer is returned.
    EXPECT_EQ(icv_zero(img.get()), img.get());
    for (double v : samples_of(img.get())) EXPECT_EQ(v, 0.0);
}

TEST(IcvWriteline, RowsAndPixelsLandWhereAddressed) {
    ImageHolder img(icv_create(3, 2, ICV_COLOR_SPACE_RGB));
    const uint8_t bytes[9] = {0, 51, 102, 153, 204, 255, 1, 2, 3};
    // Row 1 starts at sample 9, since a row is 3 pixels of 3 channels. Bytes are scaled to 0..1 by
    // dividing by 255.
    ASSERT_EQ(icv_writeline(img.get(), 1, bytes, ICV_DATA_BYTES), 0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(img->data[9 + i], bytes[i] / 255.0);

    // A byte row comes back unchanged through the output conversion without gamma.
    uint8_t *out = icv_data2uchar(img.get());
    // The output keeps the storage order, so row 1 is again at offset 9. A new image has gamma 0,
    // so no correction or dither disturbs the round trip.
    EXPECT_EQ(memcmp(out + 9, bytes, 9), 0);
    zu_free(out, "test buffer");

    const double row[9] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    ASSERT_EQ(icv_writeline(img.get(), 0, row, ICV_DATA_DOUBLES), 0);
    // Doubles are stored bit for bit, which is why memcmp is enough and no tolerance is needed.
    EXPECT_EQ(memcmp(img->data, row, sizeof row), 0);

    // A row index equal to the height changes nothing.
    const std::vector<double> before = samples_of(img.get());
    EXPECT_EQ(icv_writeline(img.get(), 2, row, ICV_DATA_DOUBLES), -1);
    EXPECT_EQ(icv_writeline(img.get(), 0, nullptr, ICV_DATA_DOUBLES), -1);
    // Compared after both refused calls, so neither the bad index nor the null row may have
    // written anything.
    EXPECT_EQ(samples_of(img.get()), before);

    const double px[3] = {7, 8, 9};
    ASSERT_EQ(icv_writepixel(img.get(), 2, 1, px), 0);
    // Column 2 of row 1 is pixel 2 + 1 * 3 = 5, so its samples are 15 to 17, the last three of the
    // image. Values above 1 are stored as given; clamping is left to the output conversion.
    EXPECT_EQ(img->data[3 * (2 + 1 * 3)], 7.0);
    EXPECT_EQ(img->data[3 * (2 + 1 * 3) + 2], 9.0);
    // Column 3 equals the width and row 2 equals the height: the first invalid index on each axis.
    EXPECT_EQ(icv_writepixel(img.get(), 3, 0, px), -1);
    EXPECT_EQ(icv_writepixel(img.get(), 0, 2, px), -1);
    EXPECT_EQ(icv_writepixel(img.get(), 0, 0, nullptr), -1);
}

TEST(IcvData2uchar, WithoutGammaRoundsToEvenAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double sample;
        uint8_t byte;
    };
    // Exact halves go to the even neighbour: 0.5 * 255 = 127.5 gives 128, while 0.5, 1.5 and 2.5
    // byte steps give 0, 2 and 2. NaN and negative samples give 0, and anything above 1 gives 255.
    const Case cases[] = {{0.5, 128},          {1.5, 255},           {nan, 0},   {-0.25, 0},
                          {0.0, 0},           {1.0, 255},           {0.5 / 255, 0},
                          {1.5 / 255, 2},     {2.5 / 255, 2},       {0.2, 51}};
    std::vector<double> samples;
    for (const Case &c : cases) samples.push_back(c.sample);
    // All samples go into one grey row, so the index of an output byte is also the index of its
    // case.
    ImageHolder img(make_image(samples.size(), 1, ICV_COLOR_SPACE_GRAY, 1, samples));
    uint8_t *out = icv_data2uchar(img.get());
    ASSERT_NE(out, nullptr);
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i], cases[i].byte);
    }
    zu_free(out, "test buffer");
}

TEST(IcvData2uchar, GammaIsCorrectedWithTheSameDitherEveryCall) {
    const std::vector<double> samples = {0.5, 0.25, 0.0, 1.0, 2.0, -1.0};
    ImageHolder img(make_image(6, 1, ICV_COLOR_SPACE_GRAY, 1, samples));
    // A non-zero gamma selects the other conversion path, which applies the power 1 / gamma and
    // adds dither before rounding.
    img->gamma = 2.2f;
    uint8_t *a = icv_data2uchar(img.get());
    uint8_t *b = icv_data2uchar(img.get());
    // The dither position is worked out afresh in each call. If it carried over from the first
    // call, the second buffer could differ.
    EXPECT_EQ(memcmp(a, b, 6), 0);

    // The dither starts one entry after the table position that entry 0 names.
    const size_t start = static_cast<size_t>((zn_rand_halftab[0] + 0.5) * (zn_randhalftabsize - 1));
    // The gamma field is a float, so 2.2f is widened here too; using the double 2.2 would give a
    // slightly different exponent.
    const double ex = 1.0 / static_cast<double>(2.2f);
    for (size_t i = 0; i < 2; i++) {
        // Sample i uses the table entry start + 1 + i, wrapping round at the end of the table.
        const double t = zn_rand_halftab[(start + 1 + i) % zn_randhalftabsize];
        EXPECT_EQ(a[i], static_cast<uint8_t>(nearbyint(pow(samples[i], ex) * 255.0 + (t + 0.5))));
    }
    EXPECT_EQ(a[3], 255);  // 1.0 stays 255 whatever the dither
    EXPECT_EQ(a[4], 255);  // above 1 is clamped to 1 first
    // A clamped 0 stays 0 under the power, so only the dither term is left to round, and it can
    // give 0 or 1.
    EXPECT_LE(a[5], 1);    // below 0 is clamped to 0 first
    zu_free(a, "test buffer");
    zu_free(b, "test buffer");
}

TEST(IcvUchar2double, EachByteIsDividedBy255) {
    const uint8_t bytes[3] = {0, 128, 255};
    double *d = icv_uchar2double(bytes, 3);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 128 / 255.0);
    EXPECT_EQ(d[2], 1.0);
    zu_free(d, "test buffer");
}

TEST(IcvRgb2gray, SelectionCodesAndWeights) {
    // One conversion of a single pixel: the selection code, the three weights as passed, the pixel
    // and the grey value expected.
    struct Case {
        const char *name;
        int code;
        double wr, wg, wb;
        double r, g, b;
        double grey;
    };
    // With all weights 0 the selected channels are averaged. With two channels, a missing weight
    // becomes one half: 0.25 * 0.4 + 0.5 * 0.8 = 0.5. With all three it stays 0: 0.5 * 0.4 = 0.2.
    // A single channel without a weight is copied unclamped, and weights of unselected channels
    // are ignored, as the two 5s show. A weighted 2 * 0.7 = 1.4 is clamped to 1.
    const Case cases[] = {
        {"average of all three", ICV_GRAY_FROM_RGB, 0, 0, 0, 0.3, 0.6, 0.9, 0.6},
        {"red and green halves", ICV_GRAY_FROM_RG, 0, 0, 0, 0.3, 0.6, 0.9, 0.45},
        {"red weighted 2, clamped", ICV_GRAY_FROM_R, 2, 0, 0, 0.7, 0.1, 0.1, 1.0},
        {"red copied unclamped", ICV_GRAY_FROM_R, 0, 5, 5, 1.5, 0.1, 0.2, 1.5},
        {"green copied", ICV_GRAY_FROM_G, 0, 0, 0, 0.3, 0.6, 0.9, 0.6},
        {"blue copied", ICV_GRAY_FROM_B, 0, 0, 0, 0.3, 0.6, 0.9, 0.9},
        {"red and blue halves", ICV_GRAY_FROM_RB, 0, 0, 0, 0.2, 0.6, 0.4, 0.3},
        {"green and blue, one weight given", ICV_GRAY_FROM_GB, 0, 0.25, 0, 0.9, 0.4, 0.8, 0.5},
        {"weighted sum", ICV_GRAY_FROM_RGB, 0.5, 0.25, 0.25, 0.4, 0.8, 0.0, 0.4},
        {"one weight given, others stay 0", ICV_GRAY_FROM_RGB, 0.5, 0, 0, 0.4, 0.8, 0.8, 0.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder img(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {c.r, c.g, c.b}));
        ASSERT_EQ(icv_rgb2gray(img.get(), c.code, c.wr, c.wg, c.wb), 0);
        EXPECT_EQ(img->color_space, ICV_COLOR_SPACE_GRAY);
        EXPECT_EQ(img->channels, 1u);
        // The grey samples are in a new array that does not come from the C library, so the flag
        // must be cleared for the right release function to be used later.
        EXPECT_EQ(img->flags & ICV_SYSTEM_DATA, 0);
        // Weighted sums may round in the last digits, hence the small tolerance.
        EXPECT_NEAR(img->data[0], c.grey, 1e-15);
    }
}

TEST(IcvRgb2gray, AlphaIsIgnoredAndBadArgumentsRefused) {
    // With alpha 0, any scaling by alpha would show up as black; the result is still the plain
    // average, 0.6.
    ImageHolder rgba(make_image(1, 1, ICV_COLOR_SPACE_RGB, 4, {0.3, 0.6, 0.9, 0.0}));
    ASSERT_EQ(icv_rgb2gray(rgba.get(), ICV_GRAY_FROM_RGB, 0, 0, 0), 0);
    EXPECT_EQ(rgba->alpha_channel, 0u);
    EXPECT_NEAR(rgba->data[0], 0.6, 1e-15);

    ImageHolder rgb(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {0.3, 0.6, 0.9}));
    LogCapture log;
    EXPECT_EQ(icv_rgb2gray(rgb.get(), 7, 0, 0, 0), -1);
    EXPECT_EQ(log.text(), "ERROR: Wrong Arguments for Color");
    // A refused code leaves the image in RGB.
    EXPECT_EQ(rgb->color_space, ICV_COLOR_SPACE_RGB);

    // A grey image is left as it is; an unknown colour space is an error.
    ImageHolder grey(make_image(1, 1, ICV_COLOR_SPACE_GRAY, 1, {0.25}));
    // The colour space is looked at before the selection code, so code 7 is no error for an image
    // that is already grey.
    EXPECT_EQ(icv_rgb2gray(grey.get(), 7, 0, 0, 0), 0);
    EXPECT_EQ(grey->data[0], 0.25);
    grey->color_space = 5;
    // Drops the earlier message. The next two calls log without a line end, so their texts run
    // together in the comparison.
    log.clear();
    EXPECT_EQ(icv_rgb2gray(grey.get(), 0, 0, 0, 0), -1);
    EXPECT_EQ(icv_gray2rgb(grey.get()), -1);
    EXPECT_EQ(log.text(), "ERROR : color_space errorERROR : color_space error");
    // Gives the image a valid colour space again before its holder destroys it.
    grey->color_space = ICV_COLOR_SPACE_GRAY;
}

TEST(IcvGray2rgb, GreyIsSpreadOverThreeChannelsAndAlphaDropped) {
    // The samples are pairs of grey and alpha. The expected 0.75 from the second pair shows that
    // its alpha of 0.5 is dropped without scaling the grey.
    ImageHolder ga(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 2, {0.25, 1.0, 0.75, 0.5}));
    ASSERT_EQ(icv_gray2rgb(ga.get()), 0);
    EXPECT_EQ(ga->color_space, ICV_COLOR_SPACE_RGB);
    EXPECT_EQ(ga->channels, 3u);
    EXPECT_EQ(ga->alpha_channel, 0u);
    EXPECT_EQ(ga->flags & ICV_SYSTEM_DATA, 0);
    EXPECT_EQ(samples_of(ga.get()), (std::vector<double>{0.25, 0.25, 0.25, 0.75, 0.75, 0.75}));

    ImageHolder rgb(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {0.1, 0.2, 0.3}));
    double *before = rgb->data;
    EXPECT_EQ(icv_gray2rgb(rgb.get()), 0);
    // An image that is already RGB keeps the very same array; nothing is reallocated.
    EXPECT_EQ(rgb->data, before);
    EXPECT_EQ(samples_of(rgb.get()), (std::vector<double>{0.1, 0.2, 0.3}));
}

// Builds a record with its fields set away from their defaults, so a field missed by a copy is
// noticed. The strings are duplicated on the heap because the record owns them. The caller must
// pass the record to an image or destroy it.
icv_render_info *sample_render_info() {
    icv_render_info *info = icv_render_info_create();
    info->db_filename = zu_strdupm("model.g", "render_info db_filename");
    info->objects = zu_strdupm("a b", "render_info objects");
    for (int i = 0; i < 16; i++) info->viewrotscale[i] = i * 0.5;
    info->eye_model[0] = 1;
    info->eye_model[1] = 2;
    info->eye_model[2] = 3;
    info->viewsize = 250;
    info->aspect = 1.5;
    info->perspective = 45;
    return info;
}

TEST(IcvImageCopy, DeepCopyOwnsItsOwnSamplesAndSceneData) {
    // A bare pointer is used because the source must be destroyed halfway through the test, before
    // any holder would do it.
    icv_image *src = make_image(2, 1, ICV_COLOR_SPACE_RGB, 3, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    src->gamma = 1.8f;
    src->flags |= ICV_SANITIZED;
    // The image takes over the record, so it is not released separately here.
    icv_image_set_render_info(src, sample_render_info());

    ImageHolder copy(icv_image_copy(src));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(copy->data, src->data);
    EXPECT_EQ(samples_of(copy.get()), samples_of(src));
    EXPECT_EQ(copy->gamma, 1.8f);
    // The copy carries over ICV_SANITIZED, and has the two allocation flags because its own record
    // and samples come from the C library.
    EXPECT_EQ(copy->flags, ICV_SANITIZED | ICV_SYSTEM_RECORD | ICV_SYSTEM_DATA);
    ASSERT_NE(copy->render_info, nullptr);
    EXPECT_NE(copy->render_info->db_filename, src->render_info->db_filename);
    // Everything read from the copy after this point would be dangling if it still shared a string
    // or a record with the source.
    icv_destroy(src);

    const icv_render_info *info = icv_image_get_render_info(copy.get());
    EXPECT_STREQ(info->db_filename, "model.g");
    EXPECT_STREQ(info->objects, "a b");
    // Element 15 was set to 15 * 0.5 = 7.5, so the whole matrix has been copied up to its last
    // entry.
    EXPECT_EQ(info->viewrotscale[15], 7.5);
    EXPECT_EQ(info->eye_model[2], 3.0);
    EXPECT_EQ(info->viewsize, 250.0);
    EXPECT_EQ(info->aspect, 1.5);
    EXPECT_EQ(info->perspective, 45.0);

    // A null render information releases the old one and leaves none.
    EXPECT_EQ(icv_image_set_render_info(copy.get(), nullptr), 0);
    EXPECT_EQ(icv_image_get_render_info(copy.get()), nullptr);
}

TEST(IcvImageCopy, InvalidSourcesGiveNull) {
    ImageHolder img(icv_create(2, 2, ICV_COLOR_SPACE_RGB));
    img->channels = 2;  // RGB with 2 channels is no valid layout
    EXPECT_EQ(icv_image_copy(img.get()), nullptr);
    // The valid layout is put back so that the next refusal can only come from the missing
    // samples.
    img->channels = 3;
    icv_image_free_data(img.get(), "test");
    // Releasing the samples also resets the pointer and the flag. This is what makes the repeated
    // call at the end harmless, and the holder can still destroy the record.
    EXPECT_EQ(img->data, nullptr);
    EXPECT_EQ(img->flags & ICV_SYSTEM_DATA, 0);
    EXPECT_EQ(icv_image_copy(img.get()), nullptr);
    icv_image_free_data(img.get(), "test");  // nothing to release twice
}

TEST(IcvRenderInfo, NewRecordIsEmptyWithUnitAspect) {
    icv_render_info *info = icv_render_info_create();
    EXPECT_EQ(info->db_filename, nullptr);
    EXPECT_EQ(info->objects, nullptr);
    // The aspect ratio is the one number that does not start at 0.
    EXPECT_EQ(info->aspect, 1.0);
    EXPECT_EQ(info->viewsize, 0.0);
    EXPECT_EQ(info->perspective, 0.0);
    for (double v : info->viewrotscale) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(icv_render_info_destroy(info), 0);
    // Destroying a null record counts as success, unlike icv_destroy, which returns -1 for a null
    // image.
    EXPECT_EQ(icv_render_info_destroy(nullptr), 0);
}

TEST(IcvImageConvert, WritersGetOneGreyOrThreeRgbChannels) {
    // RGBA becomes a new RGB image of the first three samples, without gamma.
    ImageHolder rgba(make_image(1, 1, ICV_COLOR_SPACE_RGB, 4, {0.1, 0.2, 0.3, 0.4}));
    rgba->gamma = 2.0f;
    icv_image_set_render_info(rgba.get(), icv_render_info_create());
    // The second argument is the colour space wanted and the third the channel count. This path
    // builds a fresh image, so the gamma and the scene record set above are not carried over.
    ImageHolder rgb(icv_image_convert(rgba.get(), 0, 3));
    ASSERT_NE(rgb.get(), nullptr);
    EXPECT_EQ(rgb->channels, 3u);
    EXPECT_EQ(rgb->gamma, 0.0f);
    EXPECT_EQ(rgb->render_info, nullptr);
    EXPECT_EQ(samples_of(rgb.get()), (std::vector<double>{0.1, 0.2, 0.3}));

    // Grey becomes RGB through a deep copy, which keeps the gamma.
    ImageHolder grey(make_image(1, 1, ICV_COLOR_SPACE_GRAY, 1, {0.5}));
    grey->gamma = 2.0f;
    ImageHolder expanded(icv_image_convert(grey.get(), 0, 3));
    EXPECT_EQ(samples_of(expanded.get()), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(expanded->gamma, 2.0f);

    // Grey with alpha becomes one grey channel of the first samples; RGB averages.
    ImageHolder ga(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 2, {0.2, 1.0, 0.8, 0.0}));
    // Only every second sample is kept: 0.2 and 0.8 stay, and the alphas 1.0 and 0.0 are skipped.
    ImageHolder g1(icv_image_convert(ga.get(), 1, 1));
    EXPECT_EQ(samples_of(g1.get()), (std::vector<double>{0.2, 0.8}));
    ImageHolder g2(icv_image_convert(rgb.get(), 1, 1));
    // The average is (0.1 + 0.2 + 0.3) / 3 = 0.2.
    EXPECT_NEAR(g2->data[0], 0.2, 1e-15);
    EXPECT_EQ(rgb->channels, 3u);  // the source is left as it is

    // Any other request gives null.
    EXPECT_EQ(icv_image_convert(rgb.get(), 0, 4), nullptr);
    EXPECT_EQ(icv_image_convert(rgb.get(), 1, 3), nullptr);
    EXPECT_EQ(icv_image_convert(nullptr, 0, 3), nullptr);
}

TEST(IcvImageResizeData, KeepsContentsAndRefusesZero) {
    ImageHolder img(make_image(2, 1, ICV_COLOR_SPACE_RGB, 3, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(icv_image_resize_data(img.get(), 0, "test"), -1);
    // The size is in bytes, not samples: twelve doubles are twice the six the image holds, and the
    // old ones must survive the growth.
    ASSERT_EQ(icv_image_resize_data(img.get(), 12 * sizeof(double), "test"), 0);
    EXPECT_EQ(img->data[5], 6.0);
    EXPECT_EQ(icv_image_resize_data(nullptr, 8, "test"), -1);

#ifndef ICV_UNDER_ASAN
    // A failed resize of the C library's array keeps the old one.
    double *before = img->data;
    // No allocator can supply half the address range, so this forces the failure path: -1 is
    // returned and the image still owns its old array.
    EXPECT_EQ(icv_image_resize_data(img.get(), SIZE_MAX / 2, "test"), -1);
    EXPECT_EQ(img->data, before);
#endif
}

// The opposite outcome to the previous test: an image made by a reader does not get -1 back from a
// failed resize. EXPECT_EXIT runs the block in a child process and checks exit code 12 and the
// message on standard error, so the test program itself goes on.
TEST(IcvImageResizeDataDeathTest, ExhaustedUtilityAllocatorIsFatal) {
#ifdef ICV_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
#else
    // A reader's image holds its samples in the utility allocator, whose exhaustion ends the
    // process.
    EXPECT_EXIT(
        {
            icv_image *img = icv_read_mem(reinterpret_cast<const uint8_t *>("abc"), 3,
                                          ZU_MIME_IMAGE_PIX, 0, 0);
            icv_image_resize_data(img, SIZE_MAX / 2, "test");
        },
        testing::ExitedWithCode(12), "unable to allocate");
#endif
}

}  // namespace
