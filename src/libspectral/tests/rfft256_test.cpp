// Tests of the generated 256-point kernels rfft256 and irfft256.
#include <gtest/gtest.h>
#include <math.h>
#include <spectral/fft.h>
#include <string.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fft_test_util.h"

namespace {

// Holds the generated 256-point kernels to account in two ways, by their text and by their
// results. The generator's report and emitted sources are read back and counted, so a change in
// the generated code shows even when the numbers still agree. The kernels are then run on
// impulses, compared byte for byte with rfft and irfft at the same length, and sent forward and
// back. All four transforms work in place, so a test that needs its input again keeps a copy.
constexpr int kN = 256;

// A file that can't be opened gives an empty string and no error, so callers must notice emptiness
// themselves.
std::string read_generated(const char *name) {
    std::ifstream in(std::string(SPECTRAL_GENERATED_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts matches that don't overlap, by the distance between the first iterator and the
// default-built end iterator.
size_t count_matches(const std::string &text, const std::regex &re) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                         std::sregex_iterator());
}

TEST(Rfft256Generator, EmitsExactlyTheButterfliesOfTheGeneralTransform) {
    // "kernel kind count" lines as the generator wrote them.
    std::map<std::string, long> counts;
    std::istringstream lines(read_generated("rfft256_counts.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kernel, kind;
        // A line that ends before its number leaves -1 here, which equals none of the expected
        // counts.
        long count = -1;
        fields >> kernel >> kind >> count;
        counts[kernel + " " + kind] = count;
    }
    // Some counts follow from the length: bit reversal of 256 points leaves 16 indices in place,
    // so (256 - 16) / 2 = 120 exchanges, and the inverse scales each of its 256 values once.
    const std::map<std::string, long> expected = {
        {"rfft256 exchanges", 120},     {"rfft256 length2", 85},     {"rfft256 zero_angle", 85},
        {"rfft256 sqrt_half", 42},      {"rfft256 general", 93},     {"rfft256 twiddle_pairs", 57},
        {"rfft256 negations", 127},     {"irfft256 exchanges", 120}, {"irfft256 length2", 85},
        {"irfft256 zero_angle", 85},    {"irfft256 sqrt_half", 42},  {"irfft256 general", 93},
        {"irfft256 twiddle_pairs", 57}, {"irfft256 scalings", 256},
    };
    // Comparing whole maps catches an extra or missing line as well as a wrong count.
    EXPECT_EQ(counts, expected);

    // The sources agree with the report: one group of four twiddle literals per pair of m and
    // k, the exchanges written out, and no loop or run-time trigonometry left.
    const std::regex twiddles(R"(const double c1_\d+ = [-+.0-9e()]+, s1_\d+ = [-+.0-9e()]+;)");
    // The pattern fixes the exact spelling and spacing of a swap, so a reformatted output fails
    // the count too.
    const std::regex exchange(
        R"(\{ const double t = x\[\d+\]; x\[\d+\] = x\[\d+\]; x\[\d+\] = t; \})");
    const std::regex control(R"(\b(for|while|if|goto|sin|cos|sincos)\b)");
    for (const char *file : {"rfft256.cpp", "irfft256.cpp"}) {
        SCOPED_TRACE(file);
        const std::string src = read_generated(file);
        ASSERT_FALSE(src.empty());
        EXPECT_EQ(count_matches(src, twiddles), 57u);
        EXPECT_EQ(count_matches(src, exchange), 120u);
        // Comments go first, since an ordinary "for" or "if" in their prose would count as control
        // flow.
        const std::string code = std::regex_replace(src, std::regex("//[^\n]*"), "");
        EXPECT_EQ(count_matches(code, control), 0u);
    }
}

TEST(Rfft256, Impulses) {
    std::vector<double> x(kN, 0.0);
    x[0] = 1;
    rfft256(x.data());
    // Positions 0 to 128 hold the real parts, and position 256 - k the imaginary part of bin k.
    for (int k = 0; k <= 128; ++k) EXPECT_EQ(x[k], 1.0) << k;
    for (int k = 129; k < kN; ++k) {
        EXPECT_EQ(x[k], 0.0) << k;
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of these zeros needs its own check.
        EXPECT_TRUE(signbit(x[k])) << k;
    }

    // The transform overwrote its input, so the whole array is cleared before the second impulse.
    std::fill(x.begin(), x.end(), 0.0);
    x[1] = 1;
    rfft256(x.data());
    EXPECT_EQ(x[128], -1.0);
    EXPECT_NEAR(x[255], -sin(2 * M_PI / kN), 1e-16);
    for (int k = 0; k <= 128; ++k) EXPECT_NEAR(x[k], cos(2 * M_PI * k / kN), 1e-15) << k;
    for (int k = 1; k < 128; ++k) EXPECT_NEAR(x[kN - k], -sin(2 * M_PI * k / kN), 1e-15) << k;
}

// Bit-for-bit equality with the general transforms, on random data and on data with extreme
// magnitudes and signed zeros.
TEST(Rfft256, EqualsGeneralTransformBitForBit) {
    std::vector<std::vector<double>> inputs;
    for (unsigned seed = 1; seed <= 20; ++seed) inputs.push_back(fft_test::random_signal(kN, seed));
    std::vector<double> extreme = fft_test::random_signal(kN, 99);
    // Values near 1e300 leave room for sums: 256 of them stay below 2.56e302, far from overflow.
    for (int i = 0; i < kN; i += 3) extreme[i] *= 1e300;
    for (int i = 1; i < kN; i += 5) extreme[i] *= 1e-310;
    // This runs last and wins where the strides meet: index 9 was scaled by 1e300 and still ends
    // as -0.0.
    for (int i = 2; i < kN; i += 7) extreme[i] = -0.0;
    inputs.push_back(extreme);

    for (size_t t = 0; t < inputs.size(); ++t) {
        SCOPED_TRACE(t);
        std::vector<double> general = inputs[t], kernel = inputs[t];
        rfft(general.data(), kN);
        rfft256(kernel.data());
        // memcmp tells -0.0 from 0.0, which a comparison of doubles would not.
        EXPECT_EQ(memcmp(general.data(), kernel.data(), kN * sizeof(double)), 0);

        // The inverse on the spectrum, and on the raw values read as a spectrum.
        for (const std::vector<double> &spectrum : {general, inputs[t]}) {
            std::vector<double> g = spectrum, k = spectrum;
            irfft(g.data(), kN);
            irfft256(k.data());
            EXPECT_EQ(memcmp(g.data(), k.data(), kN * sizeof(double)), 0);
        }
    }
}

TEST(Rfft256, RoundTrip) {
    const std::vector<double> x = fft_test::random_signal(kN, 5);
    std::vector<double> y = x;
    rfft256(y.data());
    irfft256(y.data());
    EXPECT_LE(fft_test::max_diff(x, y), 1e-15);
}

}  // namespace
