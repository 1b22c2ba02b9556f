// Tests of the complex transforms cfft and icfft, their size checks and tables, and cdiv.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>
#include <spectral/fft.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "fft_test_util.h"

namespace {

using fft_test::max_diff;
using fft_test::random_complex;

bool same_bits(const std::vector<fft_complex> &a, const std::vector<fft_complex> &b) {
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(fft_complex)) == 0;
}

std::vector<fft_complex> forward(std::vector<fft_complex> z) {
    cfft(z.data(), static_cast<int>(z.size()));
    return z;
}

// What a call of cfft or icfft with size n writes to standard error; the data must stay as
// they were.
std::string refusal(void (*transform)(fft_complex *, int), int n) {
    const std::vector<fft_complex> orig = random_complex(16, 3);
    std::vector<fft_complex> z = orig;
    testing::internal::CaptureStderr();
    transform(z.data(), n);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(same_bits(z, orig)) << "data changed for n = " << n;
    return err;
}

TEST(Cfft, RefusedSizesAreReportedAndChangeNothing) {
    // Tables for 8 first, so the refusals have tables to keep.
    const std::vector<fft_complex> z8 = random_complex(8, 8);
    const std::vector<fft_complex> before = forward(z8);

    const std::string too_large =
        "fft: Only compiled for max size of 65536\nfft: Can't do the requested 65537\n";
    const std::string winograd = "fft: What do you think this is, a Winograd transform?\n";
    struct Case {
        int n;
        std::string message;
    };
    const Case cases[] = {
        {65537, too_large},
        {131072, "fft: Only compiled for max size of 65536\nfft: Can't do the requested 131072\n"},
        {12, "fft: Can only do powers of two, not 12\n" + winograd},
        {0, "fft: Can only do powers of two, not 0\n" + winograd},
        {-8, "fft: Can only do powers of two, not -8\n" + winograd},
        {INT32_MIN, "fft: Can only do powers of two, not -2147483648\n" + winograd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(refusal(cfft, c.n), c.message);
        EXPECT_EQ(refusal(icfft, c.n), c.message);
    }

    // The tables for 8 are still there: no message, the same result.
    testing::internal::CaptureStderr();
    const std::vector<fft_complex> after = forward(z8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(same_bits(before, after));
    // The largest size is accepted.
    testing::internal::CaptureStderr();
    std::vector<fft_complex> big(65536, fft_complex{1, 0});
    cfft(big.data(), 65536);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(big[0].re, 65536.0);
}

// The table size is 0 when the library is loaded, so a first call with size 0 finds nothing to
// check and writes nothing. The check needs a process of its own.
void zero_size_calls() {
    fft_complex z{1, 2};
    cfft(&z, 0);
    icfft(&z, 0);
    exit(z.re == 1 && z.im == 2 ? 0 : 1);
}

TEST(CfftDeathTest, FirstZeroSizeCallIsSilent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zero_size_calls(), testing::ExitedWithCode(0), testing::StrEq(""));
}

// Reads the process's virtual memory size from /proc, in bytes.
long virtual_memory_size() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) * 1024;
    return -1;
}

// Builds tables for 8, then asks for 65536 with room left for small allocations only (two
// tables of 512 KiB do not fit); exits with 0 when the data and the tables for 8 were kept.
void refused_allocation() {
    const std::vector<fft_complex> z8 = random_complex(8, 1);
    const std::vector<fft_complex> before = forward(z8);
    const std::vector<fft_complex> orig(65536, fft_complex{1, 0});
    std::vector<fft_complex> big = orig;
    const long size = virtual_memory_size();
    const rlimit limit{static_cast<rlim_t>(size + (256 << 10)), RLIM_INFINITY};
    if (size <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) exit(2);
    cfft(big.data(), 65536);
    const bool kept = same_bits(big, orig) && same_bits(forward(z8), before);
    exit(kept ? 0 : 1);
}

// Tables that cannot be allocated are a refusal that keeps the previous tables.
TEST(CfftDeathTest, TablesThatCannotBeAllocatedAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not run under an address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refused_allocation(), testing::ExitedWithCode(0),
                testing::StrEq("fft: Can't allocate tables for 65536\n"));
}

TEST(Cfft, AgreesWithFftw) {
    for (int n = 1; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<fft_complex> z = random_complex(n, n);
        EXPECT_LE(max_diff(forward(z), fft_test::fftw_dft(z, FFTW_FORWARD)), 1e-12 * n);
        std::vector<fft_complex> inv = z;
        icfft(inv.data(), n);
        std::vector<fft_complex> ref = fft_test::fftw_dft(z, FFTW_BACKWARD);
        for (fft_complex &v : ref) v = {v.re / n, v.im / n};
        EXPECT_LE(max_diff(inv, ref), 1e-12 * n);
        // Switching direction at the same size gives the input back.
        std::vector<fft_complex> back = forward(z);
        icfft(back.data(), n);
        EXPECT_LE(max_diff(back, z), 1e-14);
    }
}

TEST(Cfft, KnownSpectra) {
    // One value, two values.
    std::vector<fft_complex> one{{2.5, -1}};
    cfft(one.data(), 1);
    EXPECT_TRUE(same_bits(one, {{2.5, -1}}));
    icfft(one.data(), 1);
    EXPECT_TRUE(same_bits(one, {{2.5, -1}}));
    std::vector<fft_complex> two{{3, 1}, {5, -2}};
    cfft(two.data(), 2);
    EXPECT_TRUE(same_bits(two, {{8, -1}, {-2, 3}}));
    icfft(two.data(), 2);
    EXPECT_TRUE(same_bits(two, {{3, 1}, {5, -2}}));

    for (int n : {8, 16, 1024}) {
        SCOPED_TRACE(n);
        // An impulse gives 1 everywhere.
        std::vector<fft_complex> z(n, fft_complex{0, 0});
        z[0] = {1, 0};
        for (const fft_complex &v : forward(z)) {
            EXPECT_EQ(v.re, 1.0);
            EXPECT_EQ(v.im, 0.0);
        }
        // e^(+2 pi i j/n) gives n at position 1 and zeros elsewhere.
        for (int j = 0; j < n; ++j) z[j] = {cos(2 * M_PI * j / n), sin(2 * M_PI * j / n)};
        const std::vector<fft_complex> spectrum = forward(z);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(spectrum[k].re, k == 1 ? n : 0.0, 1e-12 * n) << k;
            EXPECT_NEAR(spectrum[k].im, 0.0, 1e-12 * n) << k;
        }
    }
}

// On real data, position k of the complex spectrum is the pair that rfft stores at k and n - k.
TEST(Cfft, RealDataMatchesHalfComplexLayout) {
    const int n = 512;
    std::vector<double> x = fft_test::random_signal(n, 11);
    std::vector<fft_complex> z(n);
    for (int j = 0; j < n; ++j) z[j] = {x[j], 0};
    cfft(z.data(), n);
    rfft(x.data(), n);
    const double tol = 1e-12 * n;
    EXPECT_NEAR(z[0].re, x[0], tol);
    EXPECT_NEAR(z[n / 2].re, x[n / 2], tol);
    EXPECT_NEAR(z[0].im, 0.0, tol);
    EXPECT_NEAR(z[n / 2].im, 0.0, tol);
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(z[k].re, x[k], tol) << k;
        EXPECT_NEAR(z[k].im, x[n - k], tol) << k;
        // The upper half is the conjugate.
        EXPECT_NEAR(z[n - k].re, x[k], tol) << k;
        EXPECT_NEAR(z[n - k].im, -x[n - k], tol) << k;
    }
}

// Changing sizes rebuilds the tables each time; every result equals that of the first build.
TEST(Cfft, SizeChangesRebuildTables) {
    const std::vector<fft_complex> z8 = random_complex(8, 21), z16 = random_complex(16, 22);
    const std::vector<fft_complex> first8 = forward(z8), first16 = forward(z16);
    std::vector<fft_complex> inv8 = z8;
    icfft(inv8.data(), 8);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(same_bits(forward(z16), first16));
        EXPECT_TRUE(same_bits(forward(z8), first8));
        std::vector<fft_complex> again = z8;
        icfft(again.data(), 8);
        EXPECT_TRUE(same_bits(again, inv8));
    }
    EXPECT_LE(max_diff(first8, fft_test::fftw_dft(z8, FFTW_FORWARD)), 1e-13);
}

TEST(Cdiv, Quotients) {
    const fft_complex a{1, 2}, b{3, 4};
    fft_complex q;
    cdiv(&q, &a, &b);
    EXPECT_NEAR(q.re, 0.44, 1e-16);
    EXPECT_NEAR(q.im, 0.08, 1e-16);

    // The result may be written over either operand.
    fft_complex x = a;
    cdiv(&x, &x, &b);
    EXPECT_EQ(memcmp(&x, &q, sizeof q), 0);
    fft_complex y = b;
    cdiv(&y, &a, &y);
    EXPECT_EQ(memcmp(&y, &q, sizeof q), 0);
    fft_complex z = a;
    cdiv(&z, &z, &z);
    EXPECT_EQ(z.re, 1.0);
    EXPECT_EQ(z.im, 0.0);

    // A zero divisor gives IEEE infinities or NaNs, and no message.
    const fft_complex zero{0, 0};
    testing::internal::CaptureStderr();
    cdiv(&q, &a, &zero);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(isfinite(q.re));
    EXPECT_FALSE(isfinite(q.im));
}

}  // namespace
