// Numeric data conversion: format cookies, the array converter and the fixed-format converters.

#include <gtest/gtest.h>
#include <zu/cv.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The low byte of a cookie is the channel count, clamped to 1..255, so no valid cookie is 0 and 0
// can mean failure. Above it, 0x0100 marks host order, 0x0200 signed, and steps of 0x0400 give the
// type. "nsi" is thus 0x0C00 (int) + 0x0200 + 1 = 0x0E01.
TEST(CvCookie, FormatTexts) {
    struct Case {
        const char *name;
        const char *text;
        int cookie;
    };
    // An "s" is a sign when a type follows and the type short when nothing does: "ns" is 0x0801,
    // "nsi" a signed int. A missing order letter means network order, as in "999c". The suffixes L
    // and N add 0x4000 and 0x2000, while C adds nothing.
    const Case cases[] = {
        {"null", nullptr, 0},
        {"empty", "", 0},
        {"digits alone 8", "8", 0},
        {"digits alone 16", "16", 0},
        {"network 8-bit", "n8", 0x0401},
        {"network unsigned short", "nus", 0x0801},
        {"host unsigned short", "hus", 0x0901},
        {"host double", "hd", 0x1501},
        {"network double", "nd", 0x1401},
        {"channels host char", "3hc", 0x0503},
        {"network signed int", "nsi", 0x0E01},
        {"trailing s is the type", "ns", 0x0801},
        {"signed double", "hsd", 0x1701},
        {"signed 16 by digits", "hs16", 0x0B01},
        {"host long", "hl", 0x1101},
        {"network 64", "n64", 0x1001},
        {"suffix L", "nusL", 0x4801},
        {"suffix N", "husN", 0x2901},
        {"suffix C", "husC", 0x0901},
        {"bad suffix", "hdX", 0},
        {"five characters", "nusLx", 0},
        {"channel clamp high", "999c", 0x04FF},
        {"channel zero is one", "0hd", 0x1501},
        {"order only", "h", 0},
        {"unsigned without type", "nu", 0},
        {"1 without 6", "n1", 0},
        {"3 without 2", "n3x", 0},
        {"unknown type", "nz", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_cv_cookie(c.text), c.cookie);
    }
}

TEST(CvCookie, OptimizeAndItemLength) {
    // Byte order has no meaning for single bytes, so the two forms fold into one. Wider types have
    // to stay distinct.
    EXPECT_EQ(zu_cv_optimize(zu_cv_cookie("n8")), zu_cv_optimize(zu_cv_cookie("h8")));
    EXPECT_NE(zu_cv_optimize(zu_cv_cookie("nd")), zu_cv_optimize(zu_cv_cookie("hd")));
    EXPECT_NE(zu_cv_optimize(zu_cv_cookie("nus")), zu_cv_optimize(zu_cv_cookie("hus")));
    EXPECT_EQ(zu_cv_optimize(0), 0);
    // 0x1801 carries the type step after double (0x1400), which names no type. 0x1C00 below is one
    // step further and has item length 0.
    EXPECT_EQ(zu_cv_optimize(0x1801), 0);

    EXPECT_EQ(zu_cv_itemlen(zu_cv_cookie("hc")), 1u);
    EXPECT_EQ(zu_cv_itemlen(zu_cv_cookie("nus")), 2u);
    EXPECT_EQ(zu_cv_itemlen(zu_cv_cookie("ni")), 4u);
    EXPECT_EQ(zu_cv_itemlen(zu_cv_cookie("nl")), 8u);
    EXPECT_EQ(zu_cv_itemlen(zu_cv_cookie("hd")), 8u);
    EXPECT_EQ(zu_cv_itemlen(0), 0u);
    EXPECT_EQ(zu_cv_itemlen(0x1C00), 0u);
}

TEST(CvConvert, ByteSwapAndCopy) {
    // network to host 16-bit swaps each pair of bytes, also in place
    const unsigned char net[6] = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01};
    uint16_t host[3] = {};
    // The capacity is in bytes, the last argument and the result in items.
    EXPECT_EQ(zu_cv(host, "hus", sizeof host, net, "nus", 3), 3u);
    EXPECT_EQ(host[0], 0x1234);
    EXPECT_EQ(host[1], 0xABCD);
    EXPECT_EQ(host[2], 0x0001);
    unsigned char inplace[6];
    memcpy(inplace, net, 6);
    // Input and output may be the same buffer here, where both item sizes are equal.
    EXPECT_EQ(zu_cv(inplace, "hus", 6, inplace, "nus", 3), 3u);
    EXPECT_EQ(memcmp(inplace, host, 6), 0);

    // signedness alone changes nothing: -1 becomes 65535
    const int16_t s[2] = {-1, 7};
    uint16_t u[2] = {};
    EXPECT_EQ(zu_cv(u, "hus", sizeof u, s, "hs16", 2), 2u);
    EXPECT_EQ(u[0], 65535);
    EXPECT_EQ(u[1], 7);

    // doubles in network order
    const double d[2] = {1.0, -2.5};
    unsigned char nd[16];
    EXPECT_EQ(zu_cv(nd, "nd", sizeof nd, d, "hd", 2), 2u);
    // 1.0 is 0x3FF0000000000000 as an IEEE double, so its first bytes in network order are 3F and
    // F0.
    EXPECT_EQ(nd[0], 0x3F);
    EXPECT_EQ(nd[1], 0xF0);
    double back[2] = {};
    EXPECT_EQ(zu_cv(back, "hd", sizeof back, nd, "nd", 2), 2u);
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[1], -2.5);
}

TEST(CvConvert, ThroughDoubles) {
    // truncation toward zero, low bits kept
    const double d[3] = {1.9, -1.9, 300.0};
    uint8_t b[3] = {};
    // -1.9 truncates to -1, whose low byte is 0xFF = 255. 300 is 0x12C, whose low byte is 0x2C =
    // 44.
    EXPECT_EQ(zu_cv(b, "hu8", sizeof b, d, "hd", 3), 3u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 255);
    EXPECT_EQ(b[2], 44);

    const unsigned char all_ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    double out = 0;
    // The same four bytes are read twice, so only the sign letter decides between 4294967295 and
    // -1.
    EXPECT_EQ(zu_cv(&out, "hd", 8, all_ones, "nui", 1), 1u);
    EXPECT_EQ(out, 4294967295.0);
    EXPECT_EQ(zu_cv(&out, "hd", 8, all_ones, "nsi", 1), 1u);
    EXPECT_EQ(out, -1.0);

    // host doubles to network signed 16-bit and back
    const double v[3] = {-2.0, 1000.75, 32767.0};
    unsigned char ns[6];
    // -2 becomes 0xFFFE, stored as FF FE. 1000.75 loses its fraction on the way out, so it returns
    // as 1000.
    EXPECT_EQ(zu_cv(ns, "nss", sizeof ns, v, "hd", 3), 3u);
    EXPECT_EQ(ns[0], 0xFF);
    EXPECT_EQ(ns[1], 0xFE);
    double vb[3] = {};
    EXPECT_EQ(zu_cv(vb, "hd", sizeof vb, ns, "nss", 3), 3u);
    EXPECT_EQ(vb[0], -2.0);
    EXPECT_EQ(vb[1], 1000.0);
    EXPECT_EQ(vb[2], 32767.0);
}

TEST(CvConvert, OutOfRangeDoublesSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    {
        // Values beyond the intermediate integer go to the limits of the output type and NaN
        // becomes 0. 4294967301 is 2^32 + 5, which still fits in 64 bits, so it is cut to 5
        // instead of saturating.
        const double in[5] = {1e300, -1e300, nan, 4294967301.0, -inf};
        int32_t out[5] = {};
        EXPECT_EQ(zu_cv(out, "hsi", sizeof out, in, "hd", 5), 5u);
        EXPECT_EQ(out[0], INT32_MAX);
        EXPECT_EQ(out[1], INT32_MIN);
        EXPECT_EQ(out[2], 0);
        EXPECT_EQ(out[3], 5);  // inside the 64-bit intermediate: low 32 bits
        EXPECT_EQ(out[4], INT32_MIN);
    }
    {
        // A negative double clamps to 0 for unsigned int, in contrast to the 8-bit case earlier,
        // where -1.9 passed through a signed intermediate and ended as 255.
        const double in[3] = {-5.0, 1e30, inf};
        uint32_t out[3] = {};
        EXPECT_EQ(zu_cv(out, "hui", sizeof out, in, "hd", 3), 3u);
        EXPECT_EQ(out[0], 0u);
        EXPECT_EQ(out[1], UINT32_MAX);
        EXPECT_EQ(out[2], UINT32_MAX);
    }
    {
        // Outputs narrower than 32 bits saturate only when the input leaves the 32-bit range, as
        // 1e12 does. 70000 stays inside it and is cut to 4464.
        const double in[4] = {1e12, -1e12, nan, 70000.0};
        int8_t s8[4] = {};
        uint16_t u16[4] = {};
        EXPECT_EQ(zu_cv(s8, "hsc", sizeof s8, in, "hd", 4), 4u);
        EXPECT_EQ(zu_cv(u16, "hus", sizeof u16, in, "hd", 4), 4u);
        EXPECT_EQ(s8[0], 127);
        EXPECT_EQ(s8[1], -128);
        EXPECT_EQ(s8[2], 0);
        EXPECT_EQ(u16[0], 65535);
        EXPECT_EQ(u16[1], 0);
        EXPECT_EQ(u16[3], 70000 - 65536);  // inside the 32-bit intermediate: low 16 bits
    }
}

TEST(CvConvert, SixtyFourBitPairs) {
    // byte order and widening are exact
    const uint64_t wide = 0x0102030405060708ull;
    unsigned char net[8];
    EXPECT_EQ(zu_cv(net, "nl", 8, &wide, "hl", 1), 1u);
    EXPECT_EQ(net[0], 0x01);
    EXPECT_EQ(net[7], 0x08);
    uint64_t back = 0;
    EXPECT_EQ(zu_cv(&back, "hl", 8, net, "nl", 1), 1u);
    EXPECT_EQ(back, wide);

    const int32_t neg[2] = {-2, 2147483647};
    int64_t widened[2] = {};
    // A signed input is sign-extended, so -2 stays -2. The unsigned network short FF FE further
    // down is zero-extended to 65534 instead.
    EXPECT_EQ(zu_cv(widened, "hsl", sizeof widened, neg, "hsi", 2), 2u);
    EXPECT_EQ(widened[0], -2);
    EXPECT_EQ(widened[1], 2147483647);
    const unsigned char us[2] = {0xFF, 0xFE};
    EXPECT_EQ(zu_cv(widened, "hl", 8, us, "nus", 1), 1u);
    EXPECT_EQ(widened[0], 65534);

    // pairs that cannot be exact are refused, touching nothing
    struct Case {
        const char *name;
        const char *out_fmt;
        const char *in_fmt;
        const char *message;
    };
    // The message names the side that cannot be handled: a 64-bit input for the first two rows, a
    // 64-bit output for the last.
    const Case refused[] = {
        {"64-bit to double", "hd", "nl", "Unimplemented input format\n"},
        {"64-bit to 32-bit", "hi", "hl", "Unimplemented input format\n"},
        {"double to 64-bit", "hl", "hd", "Unimplemented output format\n"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        unsigned char in[16] = {1, 2, 3, 4, 5, 6, 7, 8};
        unsigned char out[16];
        // The fill differs from every input byte, so a refused conversion that wrote its first
        // item anyway would be caught.
        memset(out, 0xAA, sizeof out);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zu_cv(out, c.out_fmt, sizeof out, in, c.in_fmt, 2), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(out[0], 0xAA);
    }
}

TEST(CvConvert, CapacityAndInvalidArguments) {
    const uint16_t in[4] = {1, 2, 3, 4};
    unsigned char out[8] = {};
    // Six bytes hold three shorts, so the fourth item is dropped and the result says so. A
    // capacity smaller than one item, such as 1 byte for a short or 6 for a double, converts
    // nothing.
    EXPECT_EQ(zu_cv(out, "nus", 6, in, "hus", 4), 3u);
    EXPECT_EQ(zu_cv(out, "nus", 1, in, "hus", 4), 0u);
    EXPECT_EQ(zu_cv(out, "nd", 6, in, "hus", 4), 0u);
    EXPECT_EQ(zu_cv(out, "nus", 8, in, "hus", 0), 0u);
    EXPECT_EQ(zu_cv(out, "bogus", 8, in, "hus", 4), 0u);
    EXPECT_EQ(zu_cv(out, "nus", 8, in, "", 4), 0u);
    // The invalid type is passed as a raw cookie, which skips the text parser and reaches the
    // converter's own check.
    EXPECT_EQ(zu_cv_w_cookie(out, 0x1C01, 8, in, zu_cv_cookie("hus"), 4), 0u);
    EXPECT_EQ(zu_cv(nullptr, "nus", 8, in, "hus", 4), 0u);
}

TEST(CvConvert, ManyItemsThroughDoubles) {
    // More items than one pass of the widening path ever held
    const size_t n = 10000;
    std::vector<unsigned char> net(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // Builds the big-endian input by hand. The largest index, 9999, is 0x270F and is stored as
        // 27 0F, so every index fits in 16 bits.
        net[2 * i] = static_cast<unsigned char>(i >> 8);
        net[2 * i + 1] = static_cast<unsigned char>(i);
    }
    // -1.0 is not an expected result, so an item skipped between two passes would show.
    std::vector<double> out(n, -1.0);
    EXPECT_EQ(zu_cv(out.data(), "hd", out.size() * 8, net.data(), "nus", n), n);
    // ASSERT stops at the first wrong item instead of reporting thousands.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], static_cast<double>(i)) << i;
}

TEST(CvArray, FixedFormatConverters) {
    const unsigned char fe[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    int64_t sl = 0;
    uint64_t ul = 0;
    // Reads four network bytes per item but writes eight, so the capacity is counted in 8-byte
    // values; with 7 bytes, as below, not one fits.
    EXPECT_EQ(zu_cv_ntohsl(&sl, 8, fe, 1), 1u);
    EXPECT_EQ(sl, -2);
    EXPECT_EQ(zu_cv_ntohul(&ul, 8, fe, 1), 1u);
    EXPECT_EQ(ul, 4294967294u);
    EXPECT_EQ(zu_cv_ntohsl(&sl, 7, fe, 1), 0u);

    // one value out through a 4-byte capacity and back through an 8-byte one
    const int64_t v = -123456;
    unsigned char four[4];
    // Going out, each 64-bit value takes just four bytes. -123456 survives because it fits in a
    // signed 32-bit integer.
    EXPECT_EQ(zu_cv_htonsl(four, 4, &v, 1), 1u);
    EXPECT_EQ(zu_cv_ntohsl(&sl, 8, four, 1), 1u);
    EXPECT_EQ(sl, v);
    // This value needs 33 bits. The top one is dropped without an error, leaving 0xFFFFFFFF.
    const uint64_t big = 0x1FFFFFFFFull;
    EXPECT_EQ(zu_cv_htonul(four, 4, &big, 1), 1u);
    EXPECT_EQ(zu_cv_ntohul(&ul, 8, four, 1), 1u);
    EXPECT_EQ(ul, 0xFFFFFFFFu);

    const int16_t ss[3] = {-2, 3, 0x1234};
    unsigned char two[6];
    // Five bytes hold two whole shorts; the odd byte is not used for part of a third.
    EXPECT_EQ(zu_cv_htonss(two, 5, ss, 3), 2u);
    EXPECT_EQ(zu_cv_htonss(two, 6, ss, 3), 3u);
    EXPECT_EQ(two[0], 0xFF);
    EXPECT_EQ(two[1], 0xFE);
    int16_t sback[3] = {};
    EXPECT_EQ(zu_cv_ntohss(sback, sizeof sback, two, 3), 3u);
    EXPECT_EQ(sback[0], -2);
    EXPECT_EQ(sback[2], 0x1234);
    uint16_t uback[3] = {};
    EXPECT_EQ(zu_cv_ntohus(uback, sizeof uback, two, 3), 3u);
    // The bytes written for -2 read as 65534 through the unsigned converter.
    EXPECT_EQ(uback[0], 0xFFFE);
    const uint16_t us[1] = {0xBEEF};
    EXPECT_EQ(zu_cv_htonus(two, 2, us, 1), 1u);
    EXPECT_EQ(two[0], 0xBE);
    EXPECT_EQ(two[1], 0xEF);
}

}  // namespace
