// Tests of the UUID calls and of the SHA-1 digest behind name-based UUIDs.

#include <gtest/gtest.h>
#include <string.h>
#include <zu/uuid.h>

#include <string>

// The digest is private to the library; its unit is compiled into this test to check it against
// the published test vectors.
#include "../sha1.cpp"

namespace {

std::string hex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string sha1_hex(const std::string &msg, size_t chunk) {
    zu::Sha1 sha;
    for (size_t at = 0; at < msg.size(); at += chunk)
        sha.update(msg.data() + at, std::min(chunk, msg.size() - at));
    uint8_t d[20];
    sha.finish(d);
    return hex(d, 20);
}

TEST(UuidSha1, PublishedTestVectors) {
    struct Case {
        const char *name;
        std::string message;
        const char *digest;
    };
    const Case cases[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {"million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sha1_hex(c.message, c.message.size() + 1), c.digest);
        EXPECT_EQ(sha1_hex(c.message, 7), c.digest) << "fed in uneven pieces";
    }
}

TEST(UuidCreate, NameBasedIsSha1OfNamespaceAndName) {
    // The 448-bit vector split into a 16-byte namespace and a 40-byte name
    const char *msg = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    uint8_t out[16];
    ASSERT_EQ(
        zu_uuid_create(out, strlen(msg) - 16, (const uint8_t *)msg + 16, (const uint8_t *)msg), 5);
    // 84983e44 1c3bd26e baae4aa1 f95129e5, with byte 6 set to version 5 and byte 8 to the variant
    EXPECT_EQ(hex(out, 16), "84983e441c3b526ebaae4aa1f95129e5");

    uint8_t again[16];
    zu_uuid_create(again, strlen(msg) - 16, (const uint8_t *)msg + 16, (const uint8_t *)msg);
    EXPECT_EQ(memcmp(out, again, 16), 0);

    // Chained: the UUID just made is the namespace of the next
    uint8_t chained[16];
    const uint8_t name[] = {'x'};
    EXPECT_EQ(zu_uuid_create(chained, 1, name, out), 5);
    EXPECT_GE(chained[6], 0x50);
    EXPECT_LE(chained[6], 0x5F);
    EXPECT_GE(chained[8], 0x80);
    EXPECT_LE(chained[8], 0xBF);
    EXPECT_NE(memcmp(chained, out, 16), 0);
}

TEST(UuidCreate, RandomWhenNoName) {
    uint8_t a[16], b[16];
    const uint8_t name[] = {1, 2, 3};
    EXPECT_EQ(zu_uuid_create(a, 0, name, nullptr), 4) << "the namespace is not used";
    EXPECT_EQ(zu_uuid_create(b, 3, nullptr, nullptr), 4);
    EXPECT_NE(memcmp(a, b, 16), 0);
    EXPECT_EQ(a[6] & 0xF0, 0x40);
    EXPECT_EQ(a[8] & 0xC0, 0x80);
}

TEST(UuidCompare, NullsAndByteOrder) {
    uint8_t lo[16] = {0x7F}, hi[16] = {0x80};
    uint8_t tail_lo[16] = {0}, tail_hi[16] = {0};
    tail_hi[15] = 1;
    EXPECT_EQ(zu_uuid_compare(lo, lo), 0);
    EXPECT_EQ(zu_uuid_compare(lo, hi), -1);
    EXPECT_EQ(zu_uuid_compare(hi, lo), 1);
    EXPECT_EQ(zu_uuid_compare(tail_lo, tail_hi), -1);
    EXPECT_EQ(zu_uuid_compare(nullptr, nullptr), 0);
    EXPECT_EQ(zu_uuid_compare(nullptr, lo), -1);
    EXPECT_EQ(zu_uuid_compare(lo, nullptr), 1);
}

TEST(UuidText, EncodeAndDecodeRoundTrip) {
    uint8_t bytes[16];
    for (int i = 0; i < 16; i++) bytes[i] = (uint8_t)i;
    char text[37];
    memset(text, 'Z', sizeof(text));
    EXPECT_EQ(zu_uuid_encode(bytes, text), 0);
    EXPECT_STREQ(text, "00010203-0405-0607-0809-0A0B0C0D0E0F");

    struct Case {
        const char *name;
        const char *text;
    };
    const Case cases[] = {
        {"text form", "00010203-0405-0607-0809-0A0B0C0D0E0F"},
        {"lower case", "00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {"bare digits", "000102030405060708090A0B0C0D0E0F"},
        {"braces and spaces", "{00010203 0405 0607 0809 0A0B0C0D0E0F}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[16];
        memset(out, 0xEE, sizeof(out));
        EXPECT_EQ(zu_uuid_decode(c.text, out), 0);
        EXPECT_EQ(memcmp(out, bytes, 16), 0);
    }
}

TEST(UuidText, DecodeRefusesBadText) {
    struct Case {
        const char *name;
        const char *text;
        int result;
    };
    const Case cases[] = {
        {"null", nullptr, 1},
        {"empty", "", 2},
        {"31 digits", "00010203-0405-0607-0809-0A0B0C0D0E0", 2},
        {"33 digits", "00010203-0405-0607-0809-0A0B0C0D0E0F0", 2},
        {"no digits", "----", 2},
        {"odd runs", "0-00102030405060708090A0B0C0D0E0F", 2},
        {"odd runs, many", "0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t guard[20];
        memset(guard, 0xEE, sizeof(guard));
        EXPECT_EQ(zu_uuid_decode(c.text, guard), c.result);
        for (int i = 0; i < 20; i++) EXPECT_EQ(guard[i], 0xEE) << "nothing written, byte " << i;
    }
}

}  // namespace
