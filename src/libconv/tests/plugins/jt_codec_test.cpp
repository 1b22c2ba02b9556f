// The JT Int32 packet decoders on byte fixtures: predictors, the version-8 packet, the CDP2
// codecs with their nesting, and the Bitlength code texts of both generations.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "jt.h"
#include "jt_bytes.h"

using jt::Predictor;
using jt_test::Bytes;

namespace {

// Builds the file object in memory, so no parser runs over a header: the caller states the version
// and byte order outright, and packet offsets in the tests count from byte 0 of the given string.
jt::File file_of(const std::string &bytes, uint32_t major, bool le) {
    jt::File f;
    f.data.assign(bytes.begin(), bytes.end());
    f.major_version = major;
    f.little_endian = le;
    return f;
}

// A code text written bit by bit, most significant first.
struct BitText {
    // One character, '0' or '1', per bit, so bits.size() is the exact bit length that the decoders
    // take beside the packed words.
    std::string bits;
    // Writes the low n bits of v, highest first, and drops those above. With n of 0 it writes
    // nothing, which the arithmetic contexts rely on when their value width is 0.
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back(v >> i & 1 ? '1' : '0');
    }
    // The low four bits go first, each group is followed by a continuation bit, and the top bit of
    // the last group is the sign. So 10 needs two groups, 1010 1 0000 0, because 1010 alone would
    // read as -6. Two groups carry eight signed bits: v must lie in -128..127, or its upper bits
    // are lost.
    void nibble_int(int32_t v) { // one group when v fits in 4 signed bits, else two
        if (v >= -8 && v < 8) {
            put(uint32_t(v) & 15, 4), put(0, 1);
        } else {
            put(uint32_t(v) & 15, 4), put(1, 1), put(uint32_t(v) >> 4 & 15, 4), put(0, 1);
        }
    }
    // Bit 0 of the text lands in the top bit of word 0. The last word is filled up with zeros that
    // look like real bits, so callers pass bits.size() along with the words. An empty text gives
    // no words at all.
    std::vector<uint32_t> words() const {
        std::vector<uint32_t> w((bits.size() + 31) / 32, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1') w[i / 32] |= 1u << (31 - i % 32);
        return w;
    }
};

// The first four values pass through unchanged; from the fifth on, each input is a residual
// combined with a prediction from values already restored. Stride1 on 0 0 0 2 0 0 continues the
// last step: 2 + (2 - 0) = 4, then 4 + (4 - 2) = 6. StripIndex extends the step between alternate
// values, but in the far case that step is 100 and the prediction becomes 100 + 2 = 102. Ramp
// predicts the index itself, so residual 1 at index 6 gives 7.
TEST(JtCodec, Predictors) {
    struct Case {
        const char *name;
        Predictor p;
        std::vector<int32_t> in, out;
    };
    const Case cases[] = {
        {"Lag1", Predictor::Lag1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 3}},
        {"Lag2", Predictor::Lag2, {1, 2, 3, 4, 1, 1}, {1, 2, 3, 4, 4, 5}},
        {"Stride1", Predictor::Stride1, {0, 0, 0, 2, 0, 0}, {0, 0, 0, 2, 4, 6}},
        {"Stride2", Predictor::Stride2, {0, 1, 2, 3, 0, 0}, {0, 1, 2, 3, 4, 5}},
        {"StripIndex near", Predictor::StripIndex, {0, 1, 2, 3, 0, 0}, {0, 1, 2, 3, 4, 5}},
        {"StripIndex far", Predictor::StripIndex, {0, 0, 100, 0, 0}, {0, 0, 100, 0, 102}},
        {"Ramp", Predictor::Ramp, {9, 9, 9, 9, 0, 0, 1}, {9, 9, 9, 9, 4, 5, 7}},
        {"Xor1", Predictor::Xor1, {0, 0, 0, 6, 3}, {0, 0, 0, 6, 5}},
        {"Xor2", Predictor::Xor2, {0, 0, 6, 0, 3}, {0, 0, 6, 0, 5}},
        {"Null", Predictor::Null, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},
        {"four values", Predictor::Lag1, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"wraps", Predictor::Lag1, {0, 0, 0, INT32_MAX, 1}, {0, 0, 0, INT32_MAX, INT32_MIN}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The residuals are unpacked in place, so the shared case table is copied first.
        std::vector<int32_t> v = c.in;
        jt::unpack_residuals(v, c.p);
        EXPECT_EQ(v, c.out);
    }
}

// A version-8 packet starts with its codec byte, and the value count comes after it; in CDP2
// packets the count comes first. One set of result variables serves both the successful and the
// failing calls.
TEST(JtCodec, Version8Packets) {
    // Null packet of 2 values, predictor Lag1 leaves them.
    Bytes n(true);
    // Codec byte, count and two values make 1 + 4 + 8 = 13 bytes. The "tail" added behind them
    // shows that the reported size stops at the end of the packet and not at the end of the file.
    n.u8(0), n.u32(2), n.u32(7), n.u32(uint32_t(-1));
    jt::File f = file_of(n.s + "tail", 8, true);
    std::vector<int32_t> v;
    uint64_t used = 0;
    std::string err;
    ASSERT_TRUE(f.int32_packet(0, Predictor::Lag1, v, used, err)) << err;
    EXPECT_EQ(v, (std::vector<int32_t>{7, -1}));
    EXPECT_EQ(used, 13u);

    // Bitlength: width 0 -> 4 (prefix 1 1 1 0), 0101 = 5; unchanged (0), 1101 = -3.
    BitText t;
    // The first 1 announces a width change, the second sets the direction to growing by 2, the
    // third repeats that step and the 0 ends the prefix: 0 + 2 + 2 = 4. The second value costs one
    // prefix bit, since the width of 4 still holds. The text is 13 bits long.
    t.put(0b1110, 4), t.put(0b0101, 4), t.put(0, 1), t.put(0b1101, 4);
    Bytes b(false);
    // After the codec byte come the bit length, the value count, the word count and the words,
    // here 1 + 4 * 4 = 17 bytes. The word is written in the byte order of the file, while the bits
    // inside it still run from the top.
    b.u8(1), b.u32(uint32_t(t.bits.size())), b.u32(2), b.u32(1), b.u32(t.words()[0]);
    f = file_of(b.s, 8, false);
    ASSERT_TRUE(f.int32_packet(0, Predictor::Null, v, used, err)) << err;
    EXPECT_EQ(v, (std::vector<int32_t>{5, -3}));
    EXPECT_EQ(used, 17u);

    struct Case {
        const char *name;
        std::string bytes;
        uint64_t offset;
        const char *error;
    };
    Bytes big(true);
    big.u8(0), big.u32(100000001);
    Bytes shortnull(true);
    shortnull.u8(0), shortnull.u32(2), shortnull.u32(1);
    Bytes words(true);
    // Declares 33 code bits but a single word, which holds 32.
    words.u8(1), words.u32(33), words.u32(1), words.u32(1), words.u32(0);
    Bytes neg(true);
    neg.u8(1), neg.u32(uint32_t(-1)), neg.u32(1), neg.u32(1), neg.u32(0);
    const Case cases[] = {
        {"offset past the end", "ab", 3, "JT Int32 compressed data packet offset is outside the file"},
        {"offset at the end", "ab", 2, "truncated JT Int32 compressed data packet"},
        {"codec 2", "\x02", 0, "unsupported JT Int32 packet CODEC type 2"},
        {"too many values", big.s, 0, "invalid or truncated JT Null CODEC packet"},
        {"short values", shortnull.s, 0, "invalid or truncated JT Null CODEC packet"},
        {"bits beyond words", words.s, 0, "invalid or truncated JT Bitlength CODEC packet"},
        {"negative bit length", neg.s, 0, "invalid or truncated JT Bitlength CODEC packet"},
    };
    // An offset equal to the file size counts as a truncated packet; only a larger one is outside
    // the file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jt::File g = file_of(c.bytes, 8, true);
        EXPECT_FALSE(g.int32_packet(c.offset, Predictor::Null, v, used, err));
        EXPECT_EQ(err, c.error);
    }
}

// The width starts at 0 and moves in steps of 2. In "1000" the second bit picks shrinking, so the
// width drops below 0; eighteen ones after the change bit push it past 32. "110" sets width 2 and
// leaves one bit for the value. With "000" each value takes just its prefix bit and decodes to 0.
TEST(JtCodec, AdaptiveBitlengthErrors) {
    struct Case {
        const char *name;
        std::string bits;
        int64_t count;
        const char *error;
    };
    const Case cases[] = {
        {"no bits", "", 1, "JT Bitlength CODEC ended before producing all values"},
        {"width below 0", "1000", 1, "invalid JT Bitlength CODEC field width"},
        {"width above 32", "1" + std::string(18, '1'), 1, "invalid JT Bitlength CODEC field width"},
        {"prefix cut", "11", 1, "truncated JT Bitlength CODEC width prefix"},
        {"direction missing", "1", 1, "truncated JT Bitlength CODEC width prefix"},
        {"value cut", "110" "1", 1, "truncated JT Bitlength CODEC value"},
        {"zero width values", "000", 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BitText t;
        t.bits = c.bits;
        std::vector<int32_t> v;
        std::string err;
        // The true bit length matters: the zero padding in the word would complete the cut prefix
        // "11" to a valid 110.
        bool ok = jt::bitlength_decode(t.words(), t.bits.size(), c.count, v, err);
        // An empty expected error stands for success, so one comparison covers both outcomes.
        EXPECT_EQ(ok ? std::string() : err, c.error);
    }
}

TEST(JtCodec, Cdp2CountAndNull) {
    std::vector<int32_t> v;
    uint64_t used = 0;
    std::string err;
    // A count of 0 is the whole packet: four bytes are used, no codec byte is expected, and the 7
    // behind it does not belong to the packet.
    jt::File zero = file_of(std::string(4, '\0') + "\x07", 10, true);
    ASSERT_TRUE(zero.int32_packet2(0, Predictor::Lag1, v, used, err)) << err;
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(used, 4u);

    // The length is given explicitly because the text starts with a zero byte, where a plain C
    // string would end.
    const std::string five("\x00\x00\x00\x05", 4);
    // The same four bytes are 5 in big-endian order and 0x05000000 = 83886080 in little-endian
    // order. Count, codec byte and value take 4 + 1 + 4 = 9 bytes.
    for (bool le : {false, true}) {
        Bytes b(le);
        b.u32(1), b.u8(0), b.raw(five);
        jt::File f = file_of(b.s, 9, le);
        ASSERT_TRUE(f.int32_packet2(0, Predictor::Null, v, used, err)) << err;
        EXPECT_EQ(v, std::vector<int32_t>{le ? 83886080 : 5});
        EXPECT_EQ(used, 9u);
    }

    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    // Builds a little-endian packet head; a negative codec leaves the codec byte out, for packets
    // that end right after the count.
    auto packet = [](uint32_t count, int codec, const std::string &rest) {
        Bytes b(true);
        b.u32(count);
        if (codec >= 0) b.u8(uint32_t(codec));
        return b.s + rest;
    };
    const Case cases[] = {
        {"negative count", packet(uint32_t(-1), -1, ""), "invalid or truncated JT Int32 CDP2 header"},
        {"huge count", packet(100000001, -1, ""), "invalid or truncated JT Int32 CDP2 header"},
        {"short count", "\x01\x00", "invalid or truncated JT Int32 CDP2 header"},
        {"no codec", packet(1, -1, ""), "truncated JT Int32 CDP2 CODEC type"},
        {"codec 2", packet(1, 2, ""), "unsupported JT Int32 CDP2 CODEC type 2"},
        {"codec 6", packet(1, 6, ""), "unsupported JT Int32 CDP2 CODEC type 6"},
        {"short values", packet(2, 0, std::string(7, '\0')), "truncated JT Int32 CDP2 Null values"},
        {"negative Bitlength size", packet(1, 1, "\xff\xff\xff\xff"),
         "invalid JT Int32 CDP2 Bitlength code text size"},
        {"short Bitlength text", packet(1, 1, std::string("\x21\0\0\0", 4) + "abcd"),
         "truncated JT Int32 CDP2 Bitlength code text"},
    };
    // The Bitlength text of 0x21 = 33 bits needs two words, so its four bytes are too short, just
    // as seven bytes are for two Null values.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jt::File f = file_of(c.bytes, 10, true);
        EXPECT_FALSE(f.int32_packet2(0, Predictor::Null, v, used, err));
        EXPECT_EQ(err, c.error);
    }
    // This four-byte packet would decode at depth 0, so the first failure comes from the nesting
    // depth of 9 alone. The second call starts at offset 5, past the end.
    jt::File f = file_of(packet(0, -1, ""), 10, true);
    EXPECT_FALSE(f.decode_cdp2(0, 9, -1, v, used, err));
    EXPECT_EQ(err, "JT Int32 CDP2 recursion limit exceeded");
    EXPECT_FALSE(f.decode_cdp2(5, 0, -1, v, used, err));
    EXPECT_EQ(err, "JT Int32 CDP2 offset is outside the file");
}

// A nested Null packet with its own count.
std::string null_packet(bool le, const std::vector<int32_t> &values) {
    Bytes b(le);
    b.u32(uint32_t(values.size()));
    if (!values.empty()) b.u8(0);
    for (int32_t v : values) b.u32(uint32_t(v));
    return b.s;
}

// Two nested packets follow the codec byte: the literals, then one index per value. An index
// inside the window picks a value and moves it to the front; one outside takes the next literal.
// For indices 9 9 1 1, literals 1 and 2 leave the window as 2 1, index 1 then gives 1 and turns it
// into 1 2, and index 1 gives 2. The literals must be used up exactly.
TEST(JtCodec, MoveToFront) {
    struct Case {
        const char *name;
        std::vector<int32_t> literals, indices;
        std::vector<int32_t> out;
        const char *error;
    };
    const Case cases[] = {
        {"first index outside the empty window", {40}, {5, 0, 0}, {40, 40, 40}, ""},
        {"window reorders", {1, 2}, {9, 9, 1, 1}, {1, 2, 1, 2}, ""},
        {"out of literals", {1}, {9, 9}, {}, "JT move-to-front stream exhausted its window values"},
        {"unused literal", {1, 2}, {9, 0}, {}, "JT move-to-front stream has unused window values"},
        {"index count differs", {1}, {9}, {}, "invalid JT Int32 CDP2 move-to-front streams"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b(true);
        // This one case declares one value more than it has indices, here 2 against 1, to make the
        // counts disagree.
        const size_t count = c.error == std::string("invalid JT Int32 CDP2 move-to-front streams")
                                 ? c.indices.size() + 1
                                 : c.indices.size();
        b.u32(uint32_t(count)), b.u8(5);
        std::string bytes = b.s + null_packet(true, c.literals) + null_packet(true, c.indices);
        jt::File f = file_of(bytes, 10, true);
        std::vector<int32_t> v;
        uint64_t used = 0;
        std::string err;
        bool ok = f.int32_packet2(0, Predictor::Null, v, used, err);
        EXPECT_EQ(ok ? std::string() : err, c.error);
        if (ok) {
            EXPECT_EQ(v, c.out);
            // The size covers the nested packets too, so a caller can go on right behind the
            // whole.
            EXPECT_EQ(used, bytes.size());
        }
    }
    // Seventeen distinct values push the first out of the window: index 16 is then a new literal.
    std::vector<int32_t> lits, idx(17, 99);
    for (int i = 0; i < 18; ++i) lits.push_back(i);
    idx.push_back(16);
    Bytes b(true);
    b.u32(18), b.u8(5);
    jt::File f = file_of(b.s + null_packet(true, lits) + null_packet(true, idx), 10, true);
    std::vector<int32_t> v;
    uint64_t used = 0;
    std::string err;
    ASSERT_TRUE(f.int32_packet2(0, Predictor::Null, v, used, err)) << err;
    EXPECT_EQ(v.back(), 17);
}

TEST(JtCodec, Chopper) {
    // Values = (high << (S - C)) | low, plus the bias; below version 10 the bias is read only
    // when C is 0.
    for (uint32_t major : {9u, 10u}) {
        SCOPED_TRACE(major);
        Bytes b(true);
        // The bytes after the codec are C = 3 and, behind the optional bias, S = 8, so the low
        // part is 5 bits wide. The first nested packet holds the high parts and the second the low
        // ones: 1 << 5 | 3 = 35 and 2 << 5 | 4 = 68, or 135 and 168 with the bias of 100.
        b.u32(2), b.u8(4), b.u8(3);
        if (major >= 10) b.u32(100);
        b.u8(8);
        std::string bytes = b.s + null_packet(true, {1, 2}) + null_packet(true, {3, 4});
        jt::File f = file_of(bytes, major, true);
        std::vector<int32_t> v;
        uint64_t used = 0;
        std::string err;
        ASSERT_TRUE(f.int32_packet2(0, Predictor::Null, v, used, err)) << err;
        const int32_t bias = major >= 10 ? 100 : 0;
        EXPECT_EQ(v, (std::vector<int32_t>{(1 << 5 | 3) + bias, (2 << 5 | 4) + bias}));
        EXPECT_EQ(used, bytes.size());

        Bytes bad(true);
        // C = 9 exceeds S = 8, which would make the shift S - C negative.
        bad.u32(2), bad.u8(4), bad.u8(9);
        if (major >= 10) bad.u32(0);
        bad.u8(8);
        f = file_of(bad.s + null_packet(true, {1, 2}) + null_packet(true, {3, 4}), major, true);
        EXPECT_FALSE(f.int32_packet2(0, Predictor::Null, v, used, err));
        EXPECT_EQ(err, "invalid JT Int32 CDP2 Chopper parameters");

        Bytes odd(true);
        odd.u32(2), odd.u8(4), odd.u8(3);
        if (major >= 10) odd.u32(0);
        odd.u8(8);
        f = file_of(odd.s + null_packet(true, {1, 2}) + null_packet(true, {3}), major, true);
        EXPECT_FALSE(f.int32_packet2(0, Predictor::Null, v, used, err));
        EXPECT_EQ(err, "JT Int32 CDP2 Chopper child packets have inconsistent lengths");

        // Depth 8 still passes the general limit that stops depth 9, but a Chopper packet has a
        // stricter limit of its own because it has to decode children.
        EXPECT_FALSE(f.decode_cdp2(0, 8, -1, v, used, err));
        EXPECT_EQ(err, "JT Int32 CDP2 Chopper recursion limit exceeded");
    }
    Bytes zero(true);
    // C = 0 leaves no high bits to split off, and the packet is refused although its bias, S and
    // both children are present.
    zero.u32(1), zero.u8(4), zero.u8(0), zero.u32(0), zero.u8(8);
    jt::File f = file_of(zero.s + null_packet(true, {1}) + null_packet(true, {1}), 10, true);
    std::vector<int32_t> v;
    uint64_t used = 0;
    std::string err;
    EXPECT_FALSE(f.int32_packet2(0, Predictor::Null, v, used, err));
    EXPECT_EQ(err, "invalid JT Int32 CDP2 Chopper parameters");
}

// The first bit selects the form. The fixed form gives a lowest and highest value and then offsets
// from the lowest; the variable form gives a base and then blocks of a width change, a run length
// and that many signed differences from the base.
TEST(JtCodec, Version10Bitlength) {
    struct Case {
        const char *name;
        std::string bits;
        int64_t count;
        std::vector<int32_t> out;
        const char *error;
    };
    // The range sets the field width: -1 to 2 spans 3 and needs 2 bits, so 00, 11 and 10 give -1,
    // 2 and 1. For 0 to 2 the width is 2 as well, but 11 = 3 lies above the span and is refused.
    auto fixed = [](int32_t lo, int32_t hi, const std::string &fields) {
        BitText t;
        t.put(0, 1), t.nibble_int(lo), t.nibble_int(hi);
        return t.bits + fields;
    };
    // Width changes are signed 4-bit groups added to the running width, and 0111 means that
    // another group follows: 7 + 2 = 9. With base 10, width 2 and field 01 give 11; a change of -1
    // leaves width 1, where the field 1 means -1 and gives 9.
    auto variable = [](int32_t base, const std::string &blocks) {
        BitText t;
        t.put(1, 1), t.nibble_int(base);
        return t.bits + blocks;
    };
    const Case cases[] = {
        {"equal range reads no bits", fixed(7, 7, ""), 3, {7, 7, 7}, ""},
        {"fixed width 2", fixed(-1, 2, "00" "11" "10"), 3, {-1, 2, 1}, ""},
        {"field above the span", fixed(0, 2, "11"), 1, {}, "truncated JT 10 fixed-width Bitlength CODEC values"},
        {"fixed values cut", fixed(0, 2, "1"), 1, {}, "truncated JT 10 fixed-width Bitlength CODEC values"},
        {"range reversed", fixed(3, 2, ""), 1, {}, "invalid JT 10 fixed-width Bitlength CODEC range"},
        // Width groups 0111 and 0010 give width 9, then a run of 1 and a 9-bit value.
        {"escaped width", variable(0, "0111" "0010" "0001" "111111111"), 1, {-1}, ""},
        // A second block starts from the width of the first: +2 then -1 gives 1.
        {"width carries over", variable(10, "0010" "0001" "01" "1111" "0001" "1"), 2, {11, 9}, ""},
        {"width zero gives the base", variable(-3, "0000" "0010"), 2, {-3, -3}, ""},
        {"run too long", variable(0, "0001" "0011" "1" "1"), 2, {},
         "invalid JT 10 variable-width Bitlength CODEC block (width 1, run 3)"},
        {"run zero", variable(0, "0001" "0000"), 1, {},
         "invalid JT 10 variable-width Bitlength CODEC block (width 1, run 0)"},
        {"negative width", variable(0, "1111" "0001"), 1, {},
         "invalid JT 10 variable-width Bitlength CODEC block (width -1, run 0)"},
        {"empty code text", "", 1, {}, "invalid or truncated JT 10 Bitlength CODEC packet"},
        {"value cut", variable(0, "0100" "0001" "11"), 1, {}, "invalid or truncated JT 10 Bitlength CODEC packet"},
    };
    // A run may not exceed the values still wanted, as with 3 against 2. The negative width
    // reports run 0 although the text holds 0001 there, because the width is rejected before the
    // run is read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BitText t;
        t.bits = c.bits;
        std::vector<int32_t> v;
        std::string err;
        bool ok = jt::bitlength10_decode(t.words(), t.bits.size(), c.count, v, err);
        EXPECT_EQ(ok ? std::string() : err, c.error);
        if (ok) {
            EXPECT_EQ(v, c.out);
        }
    }
}

// Groups arrive lowest first: 0000 1 0001 0 is 0 + (1 << 4) = 16 and ends at bit 10. Forty ones
// form eight groups that already fill 32 bits, yet the last still asks for another.
TEST(JtCodec, NibbleIntegers) {
    struct Case {
        const char *name;
        std::string bits;
        bool ok;
        int32_t value;
        uint64_t end;
    };
    const Case cases[] = {
        {"one group", "0101" "0", true, 5, 5},
        {"negative one group", "1111" "0", true, -1, 5},
        {"two groups", "0000" "1" "0001" "0", true, 16, 10},
        {"cut continuation", "0101", false, 0, 0},
        {"nine groups", std::string(40, '1'), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BitText t;
        t.bits = c.bits;
        uint64_t pos = 0;
        int32_t v = 0;
        // The position is both input and output; value and position are checked only after a
        // success.
        EXPECT_EQ(jt::read_nibble_int(t.words(), t.bits.size(), pos, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(pos, c.end);
        }
    }
}

// An arithmetic packet: code text words, the context bit stream, then the out-of-band part.
std::string arithmetic(bool le, uint32_t count, uint32_t bits, const std::vector<uint32_t> &words,
                       const std::vector<std::array<uint32_t, 3>> &entries, uint32_t value_width,
                       const std::string &oob) {
    Bytes b(le);
    // The bit length is written as given and not derived from the words, so cases can make the two
    // disagree.
    b.u32(count), b.u8(3), b.u32(bits);
    for (uint32_t w : words) b.u32(w);
    BitText ctx;
    // The context starts with a 16-bit entry count, then the widths of the count and value fields.
    // The 16 written in six bits must match the 16 bits used for each entry's count below.
    ctx.put(uint32_t(entries.size()), 16), ctx.put(16, 6), ctx.put(value_width, 7), ctx.put(0, 32);
    // Each entry is an escape flag, an occurrence count and a value.
    for (const auto &e : entries) ctx.put(e[0], 1), ctx.put(e[1], 16), ctx.put(e[2], value_width);
    while (ctx.bits.size() % 8) ctx.bits.push_back('0');
    // The context goes out byte by byte, so it is the same in both byte orders, unlike the code
    // text words. Padding to a full byte lets the out-of-band part start on a byte boundary.
    for (size_t i = 0; i < ctx.bits.size(); i += 8) b.u8(uint32_t(std::stoi(ctx.bits.substr(i, 8), nullptr, 2)));
    return b.s + oob;
}

TEST(JtCodec, Arithmetic) {
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "little" : "big");
        std::vector<int32_t> v;
        uint64_t used = 0;
        std::string err;
        // An empty code text with all values out of band.
        Bytes oob(le);
        oob.u32(3), oob.u8(0), oob.u32(4), oob.u32(5), oob.u32(6);
        // The only entry is the escape symbol, and with no code text all three values come from
        // the out-of-band part.
        std::string bytes = arithmetic(le, 3, 0, {}, {{1, 1, 0}}, 0, oob.s);
        jt::File f = file_of(bytes, 10, le);
        ASSERT_TRUE(f.int32_packet2(0, Predictor::Null, v, used, err)) << err;
        EXPECT_EQ(v, (std::vector<int32_t>{4, 5, 6}));
        EXPECT_EQ(used, bytes.size());

        // Two equally likely symbols: each code-text bit picks one.
        bytes = arithmetic(le, 4, 32, {0xB0000000u}, {{0, 1, 0}, {0, 1, 1}}, 1, "");
        // The top bits of the code text are 1011, which select the values 1 0 1 1.
        f = file_of(bytes, 9, le);
        ASSERT_TRUE(f.int32_packet2(0, Predictor::Null, v, used, err)) << err;
        EXPECT_EQ(v, (std::vector<int32_t>{1, 0, 1, 1}));
        EXPECT_EQ(used, bytes.size());

        // Escape symbol mixed in: symbol 1 takes the out-of-band values in order.
        Bytes oob2(le);
        oob2.u32(2), oob2.u8(0), oob2.u32(77), oob2.u32(88);
        // The out-of-band count precedes a nested packet that has no count of its own.
        bytes = arithmetic(le, 4, 32, {0x50000000u}, {{0, 1, 3}, {1, 1, 0}}, 2, oob2.s);
        // The top bits 0101 alternate between the value 3 and the escape, which yields 3 77 3 88.
        // The value 3 is why this context uses a value width of 2.
        f = file_of(bytes, 10, le);
        ASSERT_TRUE(f.int32_packet2(0, Predictor::Null, v, used, err)) << err;
        EXPECT_EQ(v, (std::vector<int32_t>{3, 77, 3, 88}));
        EXPECT_EQ(used, bytes.size());
    }

    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    Bytes two(true);
    // A bare out-of-band count of 2 for a packet of one value: the count is refused before its
    // missing nested packet matters.
    two.u32(2);
    Bytes one(true);
    // One out-of-band value serves two cases: it is too few for two values without code text, and
    // it is left over when an all-zero code text picks only the ordinary symbol.
    one.u32(1), one.u8(0), one.u32(9);
    const Case cases[] = {
        {"negative size", arithmetic(true, 1, uint32_t(-1), {}, {}, 0, "").substr(0, 9),
         "invalid JT Int32 CDP2 Arithmetic code text size"},
        {"short code text", arithmetic(true, 1, 64, {0}, {{0, 1, 0}}, 0, "").substr(0, 13),
         "truncated JT Int32 CDP2 Arithmetic code text"},
        {"short context", arithmetic(true, 1, 0, {}, {{0, 1, 0}}, 0, "").substr(0, 12),
         "truncated JT Int32 CDP2 probability context"},
        {"no entries", arithmetic(true, 1, 0, {}, {}, 0, ""), "invalid JT Int32 CDP2 probability context"},
        {"zero count", arithmetic(true, 1, 32, {0}, {{0, 0, 0}}, 0, ""), "invalid JT Int32 CDP2 probability entry"},
        {"oob count above values", arithmetic(true, 1, 0, {}, {{1, 1, 0}}, 0, two.s),
         "invalid JT Int32 CDP2 out-of-band count"},
        {"empty text, too few oob", arithmetic(true, 2, 0, {}, {{1, 1, 0}}, 0, one.s),
         "JT Arithmetic CODEC with empty code text does not contain all values out-of-band"},
        {"code text exhausted", arithmetic(true, 20, 8, {0}, {{0, 1, 0}, {0, 1, 1}}, 1, ""),
         "JT Arithmetic CODEC exhausted its code text"},
        {"oob left over", arithmetic(true, 1, 32, {0}, {{0, 1, 0}, {1, 1, 0}}, 1, one.s),
         "JT Arithmetic CODEC did not consume all out-of-band values"},
    };
    // The cuts fall at fixed places: 9 bytes end right after the bit length, 12 leave three bytes
    // of context, and 13 leave one word of a 64-bit text. In the exhausted case, 8 bits cannot
    // supply 20 values at one bit each.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jt::File f = file_of(c.bytes, 10, true);
        std::vector<int32_t> v;
        uint64_t used = 0;
        std::string err;
        EXPECT_FALSE(f.int32_packet2(0, Predictor::Null, v, used, err));
        EXPECT_EQ(err, c.error);
    }
}

} // namespace
