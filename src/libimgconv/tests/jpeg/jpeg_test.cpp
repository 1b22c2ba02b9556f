// JPEG codec: the coding settings, row order, conversions on writing, damaged and oversized input,
// and a reference picture compared with the JPEG library's own decoder program.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec_test_support.h"

using namespace codec_test;

namespace {

// The one input that the tests do not build themselves. SpiderTextureMatchesDjpeg skips when it
// cannot be read, so nothing else may depend on it.
constexpr const char *kSpider = "/usr/share/assimp/models/OBJ/SpiderTex.jpg";

// A smooth picture with some detail; every row differs.
ImagePtr picture(size_t w, size_t h, size_t channels) {
    // Channel 0 rises with x, channel 1 with y, and channels from 2 on stay at 0.5 * 0.8 + 0.1 =
    // 0.5. Samples run from 0.1 to just under 0.9, which leaves room for coding error on both
    // sides before a value clips at 0 or 1.
    return make_image(w, h, channels, [w, h](size_t x, size_t y, size_t c) {
        return (double(x) / w * (c == 0) + double(y) / h * (c == 1) + 0.5 * (c >= 2)) * 0.8 + 0.1;
    });
}

// Reports a failed write with EXPECT, since gtest's ASSERT macros need a void function. The bytes
// come back by value, so callers can keep them after `out` is gone.
std::vector<uint8_t> write_mem(const icv_image *img) {
    OutBuffer out;
    EXPECT_EQ(0, jpeg_write_mem(img, &out.data, &out.size));
    return out.bytes();
}

// Offset of the first marker 0xFF `code` in a JPEG, or 0 when there is none.
size_t find_marker(const std::vector<uint8_t> &jpg, uint8_t code) {
    // Starting past the two opening bytes keeps offset 0 free to mean "none". The scan compares
    // byte pairs and does not step from segment to segment, so the first matching pair wins
    // wherever it lies.
    for (size_t i = 2; i + 1 < jpg.size(); i++)
        if (jpg[i] == 0xFF && jpg[i + 1] == code) return i;
    return 0;
}

// Checks the settings on the header bytes themselves, because a decoded picture would not show
// which sampling or quantization was used.
TEST(JpegWrite, SettingsAreBaselineQuality90WithoutSubsampling) {
    ImagePtr img = picture(32, 16, 3);
    const std::vector<uint8_t> jpg = write_mem(img.get());
    // Guards the fixed indexes below, which would otherwise read past a short or empty buffer.
    ASSERT_GT(jpg.size(), 4u);
    EXPECT_EQ(0xFF, jpg[0]);
    EXPECT_EQ(0xD8, jpg[1]);

    // Baseline frame, 32 x 16, three components each sampled 1 x 1.
    const size_t sof = find_marker(jpg, 0xC0);
    // Offset 0 means the marker is missing, and the header offsets below would then read unrelated
    // bytes.
    ASSERT_NE(0u, sof);
    EXPECT_EQ(0u, find_marker(jpg, 0xC2)) << "progressive frame";
    // The marker and the segment length take two bytes each, so the sample precision is at +4, the
    // height at +5 and the width at +7. Both sizes are stored high byte first, and height comes
    // before width.
    EXPECT_EQ(8, jpg[sof + 4]);
    EXPECT_EQ(16, jpg[sof + 5] << 8 | jpg[sof + 6]);
    EXPECT_EQ(32, jpg[sof + 7] << 8 | jpg[sof + 8]);
    // Must hold before the loop, which reads one entry per component.
    ASSERT_EQ(3, jpg[sof + 9]);
    // Component entries start at +10 and take three bytes: id, sampling, table number. The
    // sampling bytes are thus at +11, +14 and +17, and 0x11 holds a horizontal and a vertical
    // factor of 1 in its two halves.
    for (int c = 0; c < 3; c++) EXPECT_EQ(0x11, jpg[sof + 11 + 3 * c]) << c;

    // Quality 90 scales the standard luminance table by 0.2: its first entry, 16, becomes 3.
    const size_t dqt = find_marker(jpg, 0xDB);
    ASSERT_NE(0u, dqt);
    // This byte holds the entry size in its high half and the table number in its low half, so 0
    // means 8-bit entries for table 0. The entries follow from +5.
    EXPECT_EQ(0, jpg[dqt + 4]);
    EXPECT_EQ(3, jpg[dqt + 5]);
}

TEST(JpegWrite, RowOrderAndConversionsOnWriting) {
    ImagePtr rgb = picture(24, 20, 3);
    // Bottom half black, top half white.
    ImagePtr halves = make_image(16, 16, 3, [](size_t, size_t y, size_t) { return y < 8 ? 0.0 : 1.0; });
    OutBuffer out;
    ASSERT_EQ(0, jpeg_write_mem(halves.get(), &out.data, &out.size));
    ImagePtr back(jpeg_read_mem(out.data, out.size));
    ASSERT_TRUE(back);
    // Row 1 is near the bottom and row 14 near the top, both clear of the edge at row 8. The round
    // trip shows only that writer and reader agree; SpiderTextureMatchesDjpeg ties the reader's
    // row order to the top of a real picture.
    EXPECT_LT(sample(back.get(), 3, 1, 0), 0.1);
    EXPECT_GT(sample(back.get(), 3, 14, 0), 0.9);

    // An RGBA image is written from its first three channels.
    ImagePtr rgba = make_image(24, 20, 4, [&](size_t x, size_t y, size_t c) {
        return c == 3 ? 0.25 : sample(rgb.get(), x, y, c);
    });
    // Equality of the whole files shows that the alpha of 0.25 is neither blended into the colors
    // nor stored.
    EXPECT_EQ(write_mem(rgb.get()), write_mem(rgba.get()));

    // A GRAY image is expanded to RGB: three equal channels on reading.
    ImagePtr grey = make_image(24, 20, 1, [](size_t x, size_t y, size_t) { return (x + y) / 44.0; });
    const std::vector<uint8_t> gjpg = write_mem(grey.get());
    ImagePtr gback(jpeg_read_mem(gjpg.data(), gjpg.size()));
    ASSERT_TRUE(gback);
    EXPECT_EQ(3u, gback->channels);
    EXPECT_EQ(ICV_COLOR_SPACE_RGB, gback->color_space);
    for (size_t y = 0; y < 20; y++)
        for (size_t x = 0; x < 24; x++) {
            // Channels of one pixel may differ by two 8-bit steps from color conversion and
            // rounding. The comparison with the source below allows four, as it also takes in the
            // coding loss.
            EXPECT_NEAR(sample(gback.get(), x, y, 0), sample(gback.get(), x, y, 1), 2.0 / 255);
            EXPECT_NEAR(sample(gback.get(), x, y, 0), sample(gback.get(), x, y, 2), 2.0 / 255);
            EXPECT_NEAR(sample(grey.get(), x, y, 0), sample(gback.get(), x, y, 0), 4.0 / 255);
        }
}

TEST(JpegWrite, RgbIsWrittenWithoutItsGamma) {
    // The 3-channel conversion of an RGB image carries no gamma, so none is applied.
    ImagePtr plain = picture(24, 20, 3), with_gamma = picture(24, 20, 3);
    with_gamma->gamma = 2.2f;
    // Applying the gamma would change the samples and with them the coded bytes, so equal files
    // prove it was ignored.
    EXPECT_EQ(write_mem(plain.get()), write_mem(with_gamma.get()));
}

TEST(JpegWrite, StreamAndMemoryWritersAgree) {
    ImagePtr img = picture(40, 30, 3);
    TempFile f(".jpg");
    FILE *fp = fopen(f.c_str(), "wb");
    ASSERT_EQ(0, jpeg_write(img.get(), fp));
    // Closing flushes the stream's buffer; without it read_file could see a short file. The writer
    // leaves closing to its caller.
    fclose(fp);
    EXPECT_EQ(write_mem(img.get()), read_file(f.path()));

    fp = fopen(f.c_str(), "rb");
    ImagePtr back(jpeg_read(fp));
    fclose(fp);
    ASSERT_TRUE(back);
    EXPECT_EQ(40u, back->width);
    EXPECT_EQ(30u, back->height);
    EXPECT_EQ(0u, back->flags);
    EXPECT_EQ(0.0f, back->gamma);
    // Compares in storage order, so a flipped or shifted row would fail here too. The margin of
    // eight 8-bit steps covers the coding loss.
    for (size_t i = 0; i < 40 * 30 * 3; i++) EXPECT_NEAR(img->data[i], back->data[i], 8.0 / 255) << i;
}

TEST(JpegWrite, ConversionFailureLeavesOutputsEmpty) {
    ImagePtr img = picture(4, 4, 3);
    img->color_space = 7;
    LogCapture log;
    OutBuffer out;
    // A nonzero start value makes the zero checked below proof that the failing call reset the
    // size.
    out.size = 3;
    EXPECT_EQ(1, jpeg_write_mem(img.get(), &out.data, &out.size));
    EXPECT_EQ(nullptr, out.data);
    EXPECT_EQ(0u, out.size);
    EXPECT_EQ("jpeg_write_mem : Color Space conflict", log.text());
    // Puts a valid color space back before `img` is released at the end of the test.
    img->color_space = ICV_COLOR_SPACE_RGB;
}

// The library's default handler for fatal errors ends the process, so merely reaching the next
// case is part of this check.
TEST(JpegRead, CutAndDamagedBuffersFailWithoutEndingTheProcess) {
    ImagePtr img = picture(64, 48, 3);
    const std::vector<uint8_t> jpg = write_mem(img.get());
    // The scan marker separates the headers from the coded data. Half of this offset cuts inside
    // the headers, and the midpoint between it and the end cuts inside the scan.
    const size_t sos = find_marker(jpg, 0xDA);
    ASSERT_NE(0u, sos);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"inside the header", std::vector<uint8_t>(jpg.begin(), jpg.begin() + long(sos / 2))},
        {"inside the scan", std::vector<uint8_t>(jpg.begin(), jpg.begin() + long(sos + (jpg.size() - sos) / 2))},
        {"not a JPEG", {'P', '6', '\n', '1', ' ', '1', '\n'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A cut scan must give null too, not a partly filled picture.
        EXPECT_EQ(nullptr, jpeg_read_mem(c.bytes.data(), c.bytes.size()));
    }
    // A valid pointer with no bytes and a null pointer with a nonzero length are refused
    // separately.
    EXPECT_EQ(nullptr, jpeg_read_mem(jpg.data(), 0));
    EXPECT_EQ(nullptr, jpeg_read_mem(nullptr, 10));
}

TEST(JpegRead, OversizedHeadersAreRefusedBeforeAllocating) {
    ImagePtr img = picture(16, 16, 3);
    std::vector<uint8_t> jpg = write_mem(img.get());
    const size_t sof = find_marker(jpg, 0xC0);
    ASSERT_NE(0u, sof);
    // 30000 x 30000 pixels: allowed by JPEG, above the image sample cap.
    jpg[sof + 5] = jpg[sof + 7] = 30000 >> 8;
    // 30000 is 0x7530, so both sizes become the bytes 0x75 0x30. The header now claims 2.7 billion
    // samples while the file stays as small as before.
    jpg[sof + 6] = jpg[sof + 8] = 30000 & 0xFF;
    {
        // The block ends this capture before the one for the stream reader starts, so each log is
        // compared on its own.
        LogCapture log;
        EXPECT_EQ(nullptr, jpeg_read_mem(jpg.data(), jpg.size()));
        EXPECT_EQ("jpeg_read_mem: dimensions excessively large, causing integer overflow\n", log.text());
    }
    TempFile f(".jpg");
    write_file(f.path(), jpg);
    FILE *fp = fopen(f.c_str(), "rb");
    LogCapture log;
    EXPECT_EQ(nullptr, jpeg_read(fp));
    fclose(fp);
    EXPECT_EQ("jpeg_read: dimensions excessively large, causing integer overflow\n", log.text());
}

TEST(JpegReference, SpiderTextureMatchesDjpeg) {
    const std::vector<uint8_t> bytes = read_file(kSpider);
    if (bytes.empty()) GTEST_SKIP() << kSpider << " is not installed (Debian package assimp-testmodels)";
    const std::string djpeg = tool_path("djpeg");
    if (djpeg.empty()) GTEST_SKIP() << "djpeg is not installed (Debian package libjpeg-turbo-progs)";
    std::string out;
    ASSERT_EQ(0, run_command(djpeg + " -ppm " + kSpider, &out));
    Ppm ppm;
    ASSERT_TRUE(parse_ppm(out, &ppm));

    FILE *fp = fopen(kSpider, "rb");
    ImagePtr img(jpeg_read(fp));
    fclose(fp);
    ASSERT_TRUE(img);
    EXPECT_EQ(249u, img->width);
    EXPECT_EQ(250u, img->height);
    EXPECT_EQ(3u, img->channels);
    // The row loop indexes the PPM's pixels by the image's size, so the sizes must agree first.
    ASSERT_EQ(ppm.width, img->width);
    ASSERT_EQ(ppm.height, img->height);
    // The PPM's first row is the top of the picture, the image's last row.
    const std::vector<uint8_t> got = sample_bytes(img.get());
    const size_t row = img->width * 3;
    // Counts whole rows, so a mismatch gives one number and not a failure for each byte. No
    // tolerance is allowed: both sides decode the same file.
    size_t differing = 0;
    for (size_t y = 0; y < img->height; y++)
        differing += memcmp(&got[y * row], &ppm.pixels[(img->height - 1 - y) * row], row) != 0;
    EXPECT_EQ(0u, differing);

    ImagePtr mem(jpeg_read_mem(bytes.data(), bytes.size()));
    ASSERT_TRUE(mem);
    // The memory reader must give the same samples as the stream reader, which ties it to djpeg's
    // output as well.
    EXPECT_EQ(got, sample_bytes(mem.get()));
}

}  // namespace
