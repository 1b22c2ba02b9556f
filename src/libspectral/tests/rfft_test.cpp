// Tests of the general real transforms rfft and irfft.
#include <gtest/gtest.h>
#include <math.h>
#include <spectral/fft.h>
#include <stdint.h>

#include <vector>

#include "fft_test_util.h"

namespace {

using fft_test::max_diff;
using fft_test::random_signal;

// Checks rfft and irfft at many lengths against spectra worked out by hand, against FFTW and
// against each other. The transforms work in place, so forward and inverse take their vector by
// value and return the changed copy, which lets a test nest them and still hold the original.
// Spectra use FFTW's halfcomplex order: real parts of bins 0 to n/2 first, then the imaginary
// parts from the highest bin down to bin 1. The inverse includes the division by n.
std::vector<double> forward(std::vector<double> x) {
    rfft(x.data(), static_cast<int>(x.size()));
    return x;
}

std::vector<double> inverse(std::vector<double> x) {
    irfft(x.data(), static_cast<int>(x.size()));
    return x;
}

TEST(Rfft, KnownSpectra) {
    const double cot_pi_8 = 1 / tan(M_PI / 8), cot_3pi_8 = 1 / tan(3 * M_PI / 8);
    struct Case {
        const char *name;
        std::vector<double> signal, spectrum;
    };
    // For the ramp 1 2 3 4, bin 0 is the sum 10, bin 1 is (1 - 3) + (4 - 2)i and bin 2 is 1 - 2 +
    // 3 - 4 = -2. Stored in order that gives 10, -2, -2, 2.
    std::vector<Case> cases = {
        {"two points", {3, 5}, {8, -2}},
        {"ramp of 4", {1, 2, 3, 4}, {10, -2, -2, 2}},
        {"ramp of 8",
         {1, 2, 3, 4, 5, 6, 7, 8},
         {36, -4, -4, -4, -4, 4 * cot_3pi_8, 4, 4 * cot_pi_8}},
        {"constant of 16",
         std::vector<double>(16, 0.5),
         {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // sin and cos of one turn over 16 points: -n/2 at position n - 1, n/2 at position 1.
    Case sine{"sine of 16", {}, std::vector<double>(16, 0.0)};
    Case cosine{"cosine of 16", {}, std::vector<double>(16, 0.0)};
    for (int j = 0; j < 16; ++j) {
        sine.signal.push_back(sin(2 * M_PI * j / 16));
        cosine.signal.push_back(cos(2 * M_PI * j / 16));
    }
    sine.spectrum[15] = -8;
    cosine.spectrum[1] = 8;
    cases.push_back(sine);
    cases.push_back(cosine);

    // Each case is used both ways, so signal and spectrum must have the same length.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = forward(c.signal);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.spectrum[k], 1e-13) << k;
        const std::vector<double> back = inverse(c.spectrum);
        for (size_t j = 0; j < back.size(); ++j) EXPECT_NEAR(back[j], c.signal[j], 1e-15) << j;
    }
    // Small integer cases are exact.
    EXPECT_EQ(forward({1, 2, 3, 4}), (std::vector<double>{10, -2, -2, 2}));
    EXPECT_EQ(inverse({10, -2, -2, 2}), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(inverse({8, -2}), (std::vector<double>{3, 5}));
}

// Sizes without a transform leave the data untouched, and neither direction reads or writes
// beyond the n values it is given.
TEST(Rfft, UntransformableSizesLeaveDataUntouched) {
    // 1 << 30 is a power of two and must still be refused; with four values behind the pointer, a
    // transform that went ahead would leave the vector.
    const int sizes[] = {1, 0, -4, -1, 3, 6, 12, 100, 1 << 30, INT32_MAX, INT32_MIN};
    for (int n : sizes) {
        SCOPED_TRACE(n);
        const std::vector<double> orig = {1.5, -2.25, 3.0, 4.0};
        std::vector<double> x = orig;
        rfft(x.data(), n);
        EXPECT_EQ(x, orig);
        irfft(x.data(), n);
        EXPECT_EQ(x, orig);
    }
}

TEST(Rfft, AgreesWithFftw) {
    for (int n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<double> x = random_signal(n, n);
        // The bound grows with the length, from 2e-12 at n = 2 to about 6.6e-8 at 65536.
        EXPECT_LE(max_diff(forward(x), fft_test::fftw_r2r(x, FFTW_R2HC)), 1e-12 * n);
        std::vector<double> hc2r = fft_test::fftw_r2r(x, FFTW_HC2R);
        // FFTW leaves its inverse unscaled, while irfft has already divided by n.
        for (double &v : hc2r) v /= n;
        EXPECT_LE(max_diff(inverse(x), hc2r), 1e-12 * n);
    }
}

TEST(Rfft, RoundTrips) {
    for (int n : {2, 4, 8, 1024, 65536}) {
        SCOPED_TRACE(n);
        const std::vector<double> x = random_signal(n, 7 * n);
        // Coming back to the signal allows the same error at each length; the other order allows
        // one that grows with n.
        EXPECT_LE(max_diff(inverse(forward(x)), x), 1e-14);
        // A random array read as a spectrum comes back too.
        EXPECT_LE(max_diff(forward(inverse(x)), x), 1e-14 * n);
    }
}

}  // namespace
