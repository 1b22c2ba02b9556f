// The perceptual DCT hash: resampling, equalisation, the hash bits and pdiff_dct.
#include <math.h>

#include <numeric>
#include <stdexcept>

#include "../hash/dct_hash.h"
#include "icv_fixture.h"

namespace {

using imghash::DCTHasher;
using imghash::FloatImage;
using imghash::ImageSampler;

// Fills the samples from a linear congruential sequence whose unsigned arithmetic wraps, so one
// seed gives the same picture on every run. Each sample is an exact byte over 255, taken from bits
// 16 to 23 of the state, so rint(sample * 255) recovers that byte.
icv_image *pattern(size_t width, size_t height, unsigned seed) {
    icv_image *img = icv_create(width, height, ICV_COLOR_SPACE_RGB);
    unsigned s = seed;
    for (size_t i = 0; i < width * height * 3; i++) {
        s = s * 1103515245u + 12345u;
        img->data[i] = ((s >> 16) % 256) / 255.0;
    }
    return img;
}

TEST(PdiffDct, IdenticalAndUniformPicturesGiveZero) {
    ImageHolder a(pattern(150, 90, 1));
    EXPECT_EQ(pdiff_dct(a.get(), a.get()), 0.0);
    // Colour and size both differ here. The distance is still 0 because equalisation turns a
    // picture of one colour into uniform grey 1, so the two hashes start from the same input.
    ImageHolder red(uniform_rgb(20, 30, 1, 0, 0)), grey(uniform_rgb(300, 7, 0.5, 0.5, 0.5));
    EXPECT_EQ(pdiff_dct(red.get(), grey.get()), 0.0);
}

TEST(PdiffDct, IncreasingByteMappingAt128GivesZero) {
    // Both start as the same picture, since the seed is the same. At 128 x 128 there is one source
    // pixel per target pixel, so no averaging blurs the byte mapping below.
    ImageHolder a(pattern(128, 128, 7)), b(pattern(128, 128, 7));
    for (size_t i = 0; i < 128 * 128 * 3; i++) {
        // Folding the bytes into 0..127 leaves room for the mapping: 0 becomes 1 and 127 becomes
        // 255, so nothing clips and no two levels merge.
        const double byte = fmod(rint(a->data[i] * 255.0), 128.0);
        a->data[i] = byte / 255.0;
        b->data[i] = (2.0 * byte + 1.0) / 255.0;  // strictly increasing on 0..127
    }
    EXPECT_EQ(pdiff_dct(a.get(), b.get()), 0.0);
}

TEST(PdiffDct, DifferentPicturesDifferInManyBits) {
    ImageHolder a(pattern(128, 128, 1)), b(pattern(128, 128, 2));
    const double d = pdiff_dct(a.get(), b.get());
    EXPECT_GT(d, 300.0);
    // A hash is 128 bytes, so 1024 differing bits is the largest possible distance.
    EXPECT_LE(d, 1024.0);
}

TEST(PdiffDct, RefusesAnythingButThreeChannels) {
    ImageHolder grey(make_image(4, 4, ICV_COLOR_SPACE_GRAY, 1, {}));
    ImageHolder rgba(make_image(4, 4, ICV_COLOR_SPACE_RGB, 4, {}));
    ImageHolder rgb(uniform_rgb(4, 4, 0, 0, 0));
    // The cast gives the null entry the same type as the others; a bare nullptr would stop the
    // braced list from deducing one element type.
    for (const icv_image *bad : {grey.get(), rgba.get(), static_cast<icv_image *>(nullptr)}) {
        LogCapture log;
        // The value -1 cannot be mistaken for a distance, which is a count of bits. Each bad
        // picture is tried on both sides, and each call logs one line.
        EXPECT_EQ(pdiff_dct(bad, rgb.get()), -1.0);
        EXPECT_EQ(pdiff_dct(rgb.get(), bad), -1.0);
        EXPECT_EQ(log.text(), "ERROR: pdiff_dct requires exactly 3 channels per image\n"
                              "ERROR: pdiff_dct requires exactly 3 channels per image\n");
    }
}

TEST(ImageSampler, SpreadTablesShareColumnsEvenly) {
    {
        ImageSampler s;
        ImageHolder wide(pattern(200, 1, 3));
        s.feed(*wide.get());
        const std::vector<uint32_t> &cols = s.column_table();
        ASSERT_EQ(cols.size(), 128u);
        // 72 targets take two source columns and 56 take one: 144 + 56 = 200.
        EXPECT_EQ(std::count(cols.begin(), cols.end(), 2u), 72);
        EXPECT_EQ(std::count(cols.begin(), cols.end(), 1u), 56);
        EXPECT_EQ(std::accumulate(cols.begin(), cols.end(), 0u), 200u);
        // One row spread over all 128 target rows.
        ASSERT_EQ(s.row_table().size(), 1u);
        // When the source is the smaller side, the table has one entry per source row and counts
        // target rows instead.
        EXPECT_EQ(s.row_table()[0], 128u);
    }
    ImageSampler s;
    ImageHolder wide(pattern(256, 128, 3));
    s.feed(*wide.get());
    const std::vector<uint32_t> &cols = s.column_table();
    ASSERT_EQ(cols.size(), 128u);
    // An exact ratio of 2 still gives uneven ends: 3 + 126 * 2 + 1 = 256.
    EXPECT_EQ(cols.front(), 3u);
    EXPECT_EQ(cols.back(), 1u);
    for (size_t i = 1; i < 127; i++) EXPECT_EQ(cols[i], 2u) << i;

    // The first target column is the mean of the first three source columns of the top row.
    const double *top = wide->data + 127 * 256 * 3;
    // Indices 0, 3 and 6 are the red samples of three neighbouring pixels. Each is rounded to a
    // byte before averaging, and 128 source rows map one to one, so only columns are averaged.
    const float mean = (static_cast<float>(rint(top[0] * 255)) / 255.0f +
                        static_cast<float>(rint(top[3] * 255)) / 255.0f +
                        static_cast<float>(rint(top[6] * 255)) / 255.0f) / 3.0f;
    EXPECT_FLOAT_EQ(s.image().at(0, 0, 0), mean);
}

TEST(ImageSampler, SinglePixelFillsTheWholeTarget) {
    ImageHolder one(uniform_rgb(1, 1, 0.2, 0.4, 0.6));
    ImageSampler s;
    s.feed(*one.get());
    for (size_t r = 0; r < 128; r++)
        for (size_t c = 0; c < 128; c++) {
            EXPECT_FLOAT_EQ(s.image().at(r, c, 0), 51 / 255.0f);
            EXPECT_FLOAT_EQ(s.image().at(r, c, 2), 153 / 255.0f);
        }
    // Equalised, each channel contributes a third: uniform grey 1.
    const FloatImage grey = s.equalize();
    EXPECT_EQ(grey.channels, 1u);
    EXPECT_FLOAT_EQ(grey.at(64, 64, 0), 1.0f);
}

TEST(ImageSampler, TopRowOfThePictureIsTargetRowZero) {
    // 256 rows: the first target row is the mean of the top three source rows, the next of two.
    ImageHolder img(uniform_rgb(128, 256, 0, 0, 0));
    // Rows are stored bottom first, so rows 252 to 255 are the top four of the picture.
    for (size_t i = 0; i < 128 * 4 * 3; i++) img->data[(252 * 128 * 3) + i] = 1.0;  // top four rows
    ImageSampler s;
    s.feed(*img.get());
    EXPECT_EQ(s.row_table()[0], 3u);
    EXPECT_FLOAT_EQ(s.image().at(0, 5, 1), 1.0f);
    // Target row 0 uses up three of the four white rows. Row 1 averages the fourth with a black
    // one, giving 0.5, and row 2 sees only black.
    EXPECT_FLOAT_EQ(s.image().at(1, 5, 1), 0.5f);
    EXPECT_FLOAT_EQ(s.image().at(2, 5, 1), 0.0f);
}

TEST(ImageSampler, ByteConversionOfOddSamples) {
    ImageHolder img(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {NAN, INFINITY, 1.5}));
    ImageSampler s;
    s.feed(*img.get());
    EXPECT_EQ(s.image().at(0, 0, 0), 0.0f);
    // Infinity gives 0 as NaN does, while the finite 1.5 is clamped to 1.
    EXPECT_EQ(s.image().at(0, 0, 1), 0.0f);
    EXPECT_EQ(s.image().at(0, 0, 2), 1.0f);
}

// A square picture whose coefficient C[i][j] has the sign sign(i, j): the sum of the matching
// basis products, which are orthogonal.
template <class Sign>
FloatImage with_signs(const DCTHasher &h, size_t n, size_t k, Sign sign) {
    // The hasher's current basis must already be the n x k one, stored row by row, because it is
    // indexed here as basis[r * k + i].
    FloatImage img(n, n, 1);
    const std::vector<float> &basis = h.basis();
    for (size_t r = 0; r < n; r++)
        for (size_t c = 0; c < n; c++) {
            double v = 0.0;
            for (size_t i = 0; i < k; i++)
                for (size_t j = 0; j < k; j++)
                    v += sign(i, j) * static_cast<double>(basis[r * k + i]) * basis[c * k + j];
            img.at(r, c, 0) = static_cast<float>(v);
        }
    return img;
}

TEST(DctHasher, BitsFollowTheSquareShells) {
    DCTHasher h;
    EXPECT_EQ(h.size(), 128u);
    EXPECT_EQ(h.basis().size(), 128u * 32);
    // Positive coefficients at C[0][1], C[1][1], C[2][0] and C[2][2] only.
    auto sign = [](size_t i, size_t j) {
        const bool positive = (i == 0 && j == 1) || (i == 1 && j == 1) || (i == 2 && j == 0) ||
                              (i == 2 && j == 2);
        return positive ? 1.0 : -1.0;
    };
    const std::vector<uint8_t> bits = h.hash(with_signs(h, 128, 32, sign));
    ASSERT_EQ(bits.size(), 128u);
    // In order: C00 C01 C10 C11 C02 C12 C20 C21 | C22 ...
    EXPECT_EQ(bits[0], 0b01001010);
    EXPECT_EQ(bits[1], 0b00000001);
    for (size_t i = 2; i < bits.size(); i++) EXPECT_EQ(bits[i], 0) << i;
}

TEST(DctHasher, OtherSidesRebuildTheBasis) {
    DCTHasher h;
    auto all_positive = [](size_t, size_t) { return 1.0; };
    FloatImage sixty_four(64, 64, 1);
    // This call is what switches the hasher to side 64, and with_signs below reads the basis it
    // leaves behind.
    const std::vector<uint8_t> bits = h.hash(sixty_four);
    EXPECT_EQ(h.size(), 64u);
    EXPECT_EQ(bits.size(), 128u);
    const std::vector<uint8_t> ones = h.hash(with_signs(h, 64, 32, all_positive));
    for (uint8_t b : ones) EXPECT_EQ(b, 0xff);

    EXPECT_TRUE(h.hash(FloatImage(2, 2, 1)).empty());  // K = 1
    // The basis is rebuilt for side 2 even though the hash comes out empty.
    EXPECT_EQ(h.size(), 2u);
    EXPECT_THROW(h.hash(FloatImage(64, 32, 1)), std::runtime_error);
    // EXPECT_THROW checks only the type, so the message needs an explicit catch.
    try {
        h.hash(FloatImage(8, 8, 3));
        FAIL() << "a 3-channel picture must be refused";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "DCT: image must be square and single-channel");
    }
}

}  // namespace
