// Tests of the Haar wavelet transforms.
#include <gtest/gtest.h>

#include <vector>

#include <zn/wavelet.h>

namespace {

// The five transforms of one element type, so typed tests can reach them.
template <typename T>
struct Wlt;

#define WLT_BIND(T)                                                                               \
    template <>                                                                                   \
    struct Wlt<T> {                                                                               \
        static void d1(T *s, T *d, size_t n, size_t c, size_t l)                                  \
        {                                                                                         \
            zn_wlt_haar_1d_##T##_decompose(s, d, n, c, l);                                        \
        }                                                                                         \
        static void r1(T *s, T *d, size_t n, size_t c, size_t sub, size_t l)                      \
        {                                                                                         \
            zn_wlt_haar_1d_##T##_reconstruct(s, d, n, c, sub, l);                                 \
        }                                                                                         \
        static void d2(T *s, T *d, size_t n, size_t c, size_t l)                                  \
        {                                                                                         \
            zn_wlt_haar_2d_##T##_decompose(s, d, n, c, l);                                        \
        }                                                                                         \
        static void r2(T *s, T *d, size_t n, size_t c, size_t sub, size_t l)                      \
        {                                                                                         \
            zn_wlt_haar_2d_##T##_reconstruct(s, d, n, c, sub, l);                                 \
        }                                                                                         \
        static void d2r(T *s, T *d, size_t w, size_t h, size_t c, size_t l)                       \
        {                                                                                         \
            zn_wlt_haar_2d_##T##_decompose2(s, d, w, h, c, l);                                    \
        }                                                                                         \
    };
WLT_BIND(double)
WLT_BIND(float)
WLT_BIND(char)
WLT_BIND(int)
WLT_BIND(short)
WLT_BIND(long)

template <typename T>
class WaveletTyped : public testing::Test {};
using ElementTypes = testing::Types<double, float, char, int, short, long>;
TYPED_TEST_SUITE(WaveletTyped, ElementTypes);

}  // namespace

TYPED_TEST(WaveletTyped, KnownCoefficientsAndRoundTrips)
{
    using T = TypeParam;
    using W = Wlt<T>;

    // 9, 7, 3, 5 -> overall average, coarse detail, fine details; and back.
    std::vector<T> sig = {9, 7, 3, 5};
    W::d1(nullptr, sig.data(), 4, 1, 1);
    EXPECT_EQ(sig, (std::vector<T>{6, 2, 1, -1}));
    W::r1(nullptr, sig.data(), 4, 1, 1, 4);
    EXPECT_EQ(sig, (std::vector<T>{9, 7, 3, 5}));

    // Two interleaved channels of multiples of 8 (exact at every level for every type): each
    // channel is transformed as if alone, with and without a caller scratch buffer.
    const std::vector<T> ch0 = {8, -16, 24, 0, 40, -8, 16, 32};
    const std::vector<T> ch1 = {-24, 48, 8, 8, 0, -40, 16, 56};
    std::vector<T> both(16);
    for (size_t i = 0; i < 8; i++) {
        both[2 * i] = ch0[i];
        both[2 * i + 1] = ch1[i];
    }
    std::vector<T> a = ch0, b = ch1, both2 = both;
    W::d1(nullptr, a.data(), 8, 1, 1);
    W::d1(nullptr, b.data(), 8, 1, 1);
    W::d1(nullptr, both.data(), 8, 2, 1);
    std::vector<T> scratch(8);
    W::d1(scratch.data(), both2.data(), 8, 2, 1);
    EXPECT_EQ(both, both2);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(both[2 * i], a[i]) << "sample " << i;
        EXPECT_EQ(both[2 * i + 1], b[i]) << "sample " << i;
    }
    W::r1(scratch.data(), both.data(), 8, 2, 1, 8);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(both[2 * i], ch0[i]) << "sample " << i;
        EXPECT_EQ(both[2 * i + 1], ch1[i]) << "sample " << i;
    }

    // A partial decomposition stops at the first length not above the limit, and a partial
    // reconstruction from there restores the signal.
    std::vector<T> part = ch0;
    W::d1(nullptr, part.data(), 8, 1, 2);
    EXPECT_EQ(part[0], (T)((8 - 16 + 24 + 0) / 4));
    EXPECT_EQ(part[1], (T)((40 - 8 + 16 + 32) / 4));
    W::r1(nullptr, part.data(), 8, 1, 2, 8);
    EXPECT_EQ(part, ch0);

    // A limit equal to the dimension changes nothing.
    std::vector<T> same = ch0;
    W::d1(nullptr, same.data(), 8, 1, 8);
    EXPECT_EQ(same, ch0);

    // 4 x 4 image of multiples of 16, two levels down to one average and back.
    std::vector<T> img(16), orig;
    for (int i = 0; i < 16; i++)
        img[i] = (T)(((i * 5) % 11 - 5) * 16);
    orig = img;
    T sum = 0;
    for (T v : img)
        sum = (T)(sum + v / 16);
    W::d2(nullptr, img.data(), 4, 1, 1);
    EXPECT_EQ(img[0], (T)(sum));  // the mean of the values, 16 * sum / 16
    W::r2(nullptr, img.data(), 4, 1, 1, 4);
    EXPECT_EQ(img, orig);
}

TEST(Wavelet, SquareQuadrantsOfATwoByTwoImage)
{
    struct Case {
        const char *name;
        double a, b, c, d;
    };
    const Case cases[] = {{"ramp", 1, 2, 3, 4}, {"mixed signs", 8, -2, 0.5, 6}, {"flat", 3, 3, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double img[4] = {c.a, c.b, c.c, c.d};
        zn_wlt_haar_2d_double_decompose(nullptr, img, 2, 1, 1);
        EXPECT_DOUBLE_EQ(img[0], (c.a + c.b + c.c + c.d) / 4);
        EXPECT_DOUBLE_EQ(img[1], ((c.a - c.b) + (c.c - c.d)) / 4);
        EXPECT_DOUBLE_EQ(img[2], ((c.a + c.b) - (c.c + c.d)) / 4);
        EXPECT_DOUBLE_EQ(img[3], ((c.a - c.b) - (c.c - c.d)) / 4);
        float fimg[4] = {(float)c.a, (float)c.b, (float)c.c, (float)c.d};
        zn_wlt_haar_2d_float_decompose(nullptr, fimg, 2, 1, 1);
        for (int i = 0; i < 4; i++)
            EXPECT_FLOAT_EQ(fimg[i], (float)img[i]) << "element " << i;
        zn_wlt_haar_2d_double_reconstruct(nullptr, img, 2, 1, 1, 2);
        EXPECT_DOUBLE_EQ(img[0], c.a);
        EXPECT_DOUBLE_EQ(img[1], c.b);
        EXPECT_DOUBLE_EQ(img[2], c.c);
        EXPECT_DOUBLE_EQ(img[3], c.d);
    }

    // A subimage size not below the limit leaves the image alone.
    double img[4] = {1, 2, 3, 4};
    zn_wlt_haar_2d_double_reconstruct(nullptr, img, 2, 1, 2, 2);
    EXPECT_EQ(img[0], 1.0);
    EXPECT_EQ(img[3], 4.0);
}

TEST(Wavelet, IntegerTypesTruncateAndWrap)
{
    // Odd sums are truncated toward zero, so they do not come back exactly.
    char c[2] = {3, 0};
    zn_wlt_haar_1d_char_decompose(nullptr, c, 2, 1, 1);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 1);
    zn_wlt_haar_1d_char_reconstruct(nullptr, c, 2, 1, 1, 2);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[1], 0);
    char n[2] = {-3, 0};
    zn_wlt_haar_1d_char_decompose(nullptr, n, 2, 1, 1);
    EXPECT_EQ(n[0], -1);
    EXPECT_EQ(n[1], -1);

    // char and short form sums as int: 100 + 100 does not overflow on the way.
    char big[2] = {100, 100};
    zn_wlt_haar_1d_char_decompose(nullptr, big, 2, 1, 1);
    EXPECT_EQ(big[0], 100);
    EXPECT_EQ(big[1], 0);
    // ... and keep the low bits of a rebuilt sample that leaves the range: 100 + 100 = 200.
    char wrap[2] = {100, 100};
    zn_wlt_haar_1d_char_reconstruct(nullptr, wrap, 2, 1, 1, 2);
    EXPECT_EQ(wrap[0], (char)(200 - 256));
    EXPECT_EQ(wrap[1], 0);

    // long: sums beyond 2^53 lose their low bits in the halving.
    long l[2] = {(1L << 53) + 1, 0};
    zn_wlt_haar_1d_long_decompose(nullptr, l, 2, 1, 1);
    EXPECT_EQ(l[0], 1L << 52);
}

TEST(Wavelet, RectangularDecompositionStopsAtTheShorterSide)
{
    // 8 x 2: one level only, because the height reaches the limit after it.
    double img[16], want[16];
    for (int i = 0; i < 16; i++)
        img[i] = want[i] = (double)((i * 7) % 16);
    zn_wlt_haar_2d_double_decompose2(nullptr, img, 8, 2, 1, 1);
    // Row pass on each row of 8, then column pass on the 8 columns of 2.
    double rows[16];
    for (int r = 0; r < 2; r++) {
        for (int k = 0; k < 4; k++) {
            rows[r * 8 + k] = (want[r * 8 + 2 * k] + want[r * 8 + 2 * k + 1]) * 0.5;
            rows[r * 8 + 4 + k] = (want[r * 8 + 2 * k] - want[r * 8 + 2 * k + 1]) * 0.5;
        }
    }
    for (int k = 0; k < 8; k++) {
        EXPECT_DOUBLE_EQ(img[k], (rows[k] + rows[8 + k]) * 0.5) << "column " << k;
        EXPECT_DOUBLE_EQ(img[8 + k], (rows[k] - rows[8 + k]) * 0.5) << "column " << k;
    }

    // A square image through the rectangular form matches the square form.
    double sq[64], sq2[64];
    for (int i = 0; i < 64; i++)
        sq[i] = sq2[i] = (double)((i * 13) % 29) - 7.0;
    zn_wlt_haar_2d_double_decompose(nullptr, sq, 8, 1, 1);
    zn_wlt_haar_2d_double_decompose2(nullptr, sq2, 8, 8, 1, 1);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(sq[i], sq2[i]) << "element " << i;
}

TEST(WaveletDeath, BadSizesEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    double d[16] = {0};
    EXPECT_EXIT(zn_wlt_haar_1d_double_decompose(nullptr, d, 6, 1, 1), testing::ExitedWithCode(12),
                "value 6 should be power of 2 \\(2\\^64\\)");
    EXPECT_EXIT(zn_wlt_haar_2d_double_decompose2(nullptr, d, 4, 3, 1, 1),
                testing::ExitedWithCode(12), "value 3 should be power of 2");
    EXPECT_EXIT(zn_wlt_haar_1d_double_decompose(nullptr, d, 1UL << 31, 1, 1),
                testing::ExitedWithCode(12), "value 2147483648 should be power of 2");
    EXPECT_EXIT(zn_wlt_haar_1d_double_reconstruct(nullptr, d, 8, 1, 8, 8),
                testing::ExitedWithCode(12),
                "Dimension 8 should be greater than subimage size \\(8\\)");
    EXPECT_EXIT(zn_wlt_haar_1d_double_reconstruct(nullptr, d, 8, 1, 4, 2),
                testing::ExitedWithCode(12),
                "Channels limit 2 should be greater than subimage size \\(4\\)");
    EXPECT_EXIT(zn_wlt_haar_1d_double_reconstruct(nullptr, d, 8, 1, 1, 16),
                testing::ExitedWithCode(12),
                "Dimension 8 should be greater than or equal to the channels limit \\(16\\)");
    // The square 2D reconstruction refuses a limit beyond the image as the 1D form does.
    EXPECT_EXIT(zn_wlt_haar_2d_double_reconstruct(nullptr, d, 4, 1, 1, 8),
                testing::ExitedWithCode(12),
                "Dimension 4 should be greater than or equal to the channels limit \\(8\\)");
}
