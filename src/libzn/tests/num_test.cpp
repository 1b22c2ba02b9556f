// Tests of the floating-point limits, neighbours, ulp and the version banner.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include <zn/num.h>

namespace {

// Compares floating-point limits with exact bit patterns, then checks neighbour and ulp functions
// at ordinary, zero, extreme and non-finite values, and finally the version text. The two bits_of
// overloads copy a value's bytes into an integer of the same width, so a limit that is off by one
// unit in the last place still fails. The overload is chosen by the limit function's return type.
uint64_t bits_of(double d)
{
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

uint32_t bits_of(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

TEST(Num, LimitBitPatterns)
{
    // The exponent field 0x3cb is 971, and 971 - 1023 = -52, so the value is 2^-52.
    EXPECT_EQ(bits_of(zn_dbl_epsilon()), 0x3cb0000000000000ull);
    EXPECT_EQ(bits_of(zn_flt_epsilon()), 0x34000000u);
    EXPECT_EQ(bits_of(zn_dbl_min()), 0x0010000000000000ull);
    EXPECT_EQ(bits_of(zn_dbl_max()), 0x7fefffffffffffffull);
    EXPECT_EQ(bits_of(zn_flt_min()), 0x00800000u);
    EXPECT_EQ(bits_of(zn_flt_max()), 0x7f7fffffu);
    // This is 2^-63, whose square 2^-126 is the smallest normal float.
    EXPECT_EQ(bits_of(zn_flt_min_sqrt()), 0x20000000u);
    EXPECT_EQ(bits_of(zn_flt_max_sqrt()), 0x5f7fffffu);
    EXPECT_EQ(bits_of(zn_dbl_min_sqrt()), 0x2000000000000000ull);
    EXPECT_EQ(bits_of(zn_dbl_max_sqrt()), 0x5fefffffffffffffull);

    EXPECT_EQ(zn_dbl_epsilon(), 2.220446049250313e-16);
    EXPECT_EQ(zn_flt_max_sqrt(), 1.8446742974197924e+19f);
    // The float square-root limit squares without overflow; 2^64 would not.
    const volatile float fs = zn_flt_max_sqrt();
    // The volatile operand makes the multiplication happen at run time.
    EXPECT_TRUE(isfinite(fs * fs));
    // The square rounds to one step below the largest float; the cast to float drops any extra
    // precision first.
    EXPECT_EQ((double)(float)(fs * fs), 3.4028232635611926e+38);
}

TEST(Num, UlpAndNeighbours)
{
    struct Case {
        const char *name;
        double x, ulp;
    };
    const Case cases[] = {
        {"one", 1.0, 0x1p-52},
        {"minus one", -1.0, 0x1p-53},
        {"zero", 0.0, 4.9406564584124654e-324},
        {"largest finite", 1.7976931348623157e308, INFINITY},
        {"plus infinity", INFINITY, INFINITY},
        {"minus infinity", -INFINITY, -INFINITY},
        {"two", 2.0, 0x1p-51},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zn_ulp(c.x), c.ulp);
    }
    // NaN compares unequal even to itself, so it cannot sit in the table.
    EXPECT_TRUE(isnan(zn_ulp(NAN)));

    EXPECT_EQ(zn_ulpf(1.0f), 1.1920928955078125e-07f);
    EXPECT_EQ(zn_ulpf(3.4028234663852886e+38f), INFINITY);
    EXPECT_EQ(zn_ulpf(-INFINITY), -INFINITY);

    EXPECT_EQ(zn_nextafter_up(1.7976931348623157e308), INFINITY);
    EXPECT_EQ(zn_nextafter_dn(0.0), -4.9406564584124654e-324);
    EXPECT_EQ(zn_nextafter_up(1.0), 1.0 + 0x1p-52);
    EXPECT_EQ(zn_nextafterf_up(1.0f), 1.0f + 0x1p-23f);
    EXPECT_EQ(zn_nextafterf_dn(1.0f), 1.0f - 0x1p-24f);
}

TEST(Num, VersionBanner)
{
    const char *v1 = zn_version();
    // Copied before the second call, so a change to the shared text would show up.
    const std::string text = v1;
    const char *v2 = zn_version();
    EXPECT_EQ(v1, v2);
    EXPECT_EQ(text, v2);
    // Searching backwards from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(text.rfind("Zarvik Release ", 0), 0u);
    EXPECT_NE(text.find("  The Zarvik Numerical Computation Library\n    "), std::string::npos);
    EXPECT_LT(text.size(), 1024u);
    EXPECT_EQ(text.back(), '\n');
}
