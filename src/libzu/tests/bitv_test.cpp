// Bit vectors: word operations, shifts, comparisons and the text forms.

#include <gtest/gtest.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/vls.h>

#include <string>
#include <vector>

namespace {

// Collects zu_log output while alive.
class BitvLogCapture {
  public:
    // The log keeps this object's address as client data, so the object has to stay in one place
    // until its destructor removes the same function and pointer pair.
    BitvLogCapture() { zu_log_add_hook(&BitvLogCapture::hook, this); }
    ~BitvLogCapture() { zu_log_delete_hook(&BitvLogCapture::hook, this); }
    std::string text;

  private:
    // A C callback cannot be a member function, so the client pointer brings the object back.
    // Pieces are joined with no separator, which is why expected log texts run together.
    static int hook(void *client, void *data) {
        static_cast<BitvLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

// The caller owns the result and must free it. A bit may lie beyond nbits if it still falls in the
// last allocated word; the tests of surplus bits depend on that.
struct zu_bitv *make(size_t nbits, std::vector<size_t> set_bits) {
    struct zu_bitv *bv = zu_bitv_new(nbits);
    for (size_t b : set_bits) zu_bitv_set(bv, b);
    return bv;
}

// Bits are collected in the order of the callbacks, so comparing the result with a sorted list
// also checks that the walk goes upwards. The lambda captures nothing, as it must convert to a
// plain function pointer; the vector travels through the data pointer.
std::vector<size_t> set_bits(const struct zu_bitv *bv) {
    std::vector<size_t> out;
    zu_bitv_foreach(
        bv,
        [](size_t bit, void *data) { static_cast<std::vector<size_t> *>(data)->push_back(bit); },
        &out);
    return out;
}

std::string hex(const struct zu_bitv *bv) {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_bitv_to_hex(&v, bv);
    // The text is copied out before the string that holds it is freed.
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

std::string binary(const struct zu_bitv *bv) {
    struct zu_vls v = ZU_VLS_EMPTY;
    // Text placed here beforehand shows that the binary form replaces the content of the string,
    // while the hex and list forms append to it.
    zu_vls_strcpy(&v, "old text");
    zu_bitv_to_binary(&v, bv);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

std::string list(const struct zu_bitv *bv) {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_bitv_vls(&v, bv);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

TEST(BitvBasics, NewVectorsAreZeroWithTheirLength) {
    // The lengths sit on both sides of the 64-bit word boundary. Length 0 is included because
    // bits[0] must be readable even then.
    for (size_t n : {0, 1, 63, 64, 65, 200}) {
        SCOPED_TRACE(n);
        struct zu_bitv *bv = zu_bitv_new(n);
        EXPECT_EQ(zu_bitv_length(bv), n);
        EXPECT_EQ(bv->link.magic, ZU_BITV_MAGIC);
        // A new vector is a list of one: its link points back to itself.
        EXPECT_EQ(bv->link.forw, &bv->link);
        EXPECT_EQ(bv->bits[0], 0u);
        EXPECT_EQ(zu_bitv_count_set(bv), 0u);
        zu_bitv_free(bv);
    }
    // The shift turns a bit index into a word index: 2^6 = 64 bits per word, so bit 129 is in word
    // 129 >> 6 = 2.
    EXPECT_EQ(zu_bitv_shift(), 6);
}

TEST(BitvBasics, SingleBitsCountsAndDuplicates) {
    // 130 bits take three words. Bit 63 is the last of word 0, bit 64 the first of word 1, and bit
    // 129 is bit 1 of word 2.
    struct zu_bitv *bv = make(130, {0, 63, 64, 129});
    EXPECT_EQ(zu_bitv_test(bv, 63), 1);
    EXPECT_EQ(zu_bitv_test(bv, 62), 0);
    EXPECT_EQ(zu_bitv_count_set(bv), 4u);
    EXPECT_EQ(set_bits(bv), (std::vector<size_t>{0, 63, 64, 129}));

    struct zu_bitv *copy = zu_bitv_dup(bv);
    EXPECT_EQ(zu_bitv_compare_equal(bv, copy), 1);
    // Changing the original must leave the duplicate as it was, which shows that the two do not
    // share words.
    zu_bitv_clear_bit(bv, 64);
    EXPECT_EQ(zu_bitv_compare_equal(bv, copy), 0);
    zu_bitv_clear(copy);
    EXPECT_EQ(zu_bitv_count_set(copy), 0u);

    // A null vector counts as an empty one here, and duplicating it gives a real vector of length
    // 0 that still has to be freed.
    EXPECT_EQ(zu_bitv_count_set(nullptr), 0u);
    EXPECT_TRUE(set_bits(nullptr).empty());
    zu_bitv_foreach(bv, nullptr, nullptr);
    struct zu_bitv *none = zu_bitv_dup(nullptr);
    EXPECT_EQ(zu_bitv_length(none), 0u);
    zu_bitv_free(none);
    zu_bitv_free(copy);
    zu_bitv_free(bv);
}

TEST(BitvBasics, NotKeepsSurplusBitsClear) {
    struct zu_bitv *bv = make(70, {3});
    zu_bitv_not(bv);
    EXPECT_EQ(zu_bitv_count_set(bv), 69u);
    EXPECT_EQ(zu_bitv_test(bv, 3), 0);
    // 70 bits use 70 - 64 = 6 bits of word 1, so after the inversion that word must be 0x3f.
    // Without masking, the other 58 bits would be set too and the count would be wrong.
    EXPECT_EQ(bv->bits[1], (UINT64_C(1) << 6) - 1);
    zu_bitv_free(bv);
}

TEST(BitvCombine, WordRulesForDifferentSizes) {
    struct zu_bitv *in = make(64, {1, 5});
    struct zu_bitv *out = make(128, {1, 2, 100});
    // Word 0 becomes {1, 2} | {1, 5} = {1, 2, 5}. The input has no word 1, so bit 100 stays.
    zu_bitv_or(out, in);
    EXPECT_EQ(set_bits(out), (std::vector<size_t>{1, 2, 5, 100}));
    // XOR removes the shared bits 1 and 5 from word 0 and again leaves word 1 alone.
    zu_bitv_xor(out, in);
    EXPECT_EQ(set_bits(out), (std::vector<size_t>{2, 100}));
    // Bit 1 is put back so that the AND has a bit in common with the input: {1, 2} & {1, 5} = {1}.
    zu_bitv_set(out, 1);
    zu_bitv_and(out, in);
    EXPECT_EQ(set_bits(out), (std::vector<size_t>{1}));  // word 1 cleared by AND

    // A longer input only reaches the shorter output's words.
    struct zu_bitv *shorter = make(8, {});
    zu_bitv_or(shorter, out);
    EXPECT_EQ(set_bits(shorter), (std::vector<size_t>{1}));
    zu_bitv_free(shorter);
    zu_bitv_free(in);
    zu_bitv_free(out);
}

TEST(BitvShift, MovesBitsAndDropsThoseOutOfRange) {
    struct Case {
        const char *name;
        size_t nbits;
        std::vector<size_t> before;
        // A positive amount moves bits to higher indexes, a negative one to lower. With +70 on 200
        // bits, 0, 60 and 129 go to 70, 130 and 199; with -128 on 192 bits, bit 1 falls off while
        // 129 and 191 go to 1 and 63.
        int amount;
        std::vector<size_t> after;
    } cases[] = {
        {"+1 drops the top bit", 3, {0, 2}, 1, {1}},
        {"-1 drops bit 0", 3, {0, 2}, -1, {1}},
        {"zero changes nothing", 3, {0, 2}, 0, {0, 2}},
        {"+64 clears one word", 64, {0, 63}, 64, {}},
        {"-64 clears one word", 64, {0, 63}, -64, {}},
        {"+70 across words", 200, {0, 60, 129}, 70, {70, 130, 199}},
        {"-70 across words", 200, {10, 70, 130, 199}, -70, {0, 60, 129}},
        {"+64 whole word", 192, {1, 65}, 64, {65, 129}},
        {"-128 whole words", 192, {1, 129, 191}, -128, {1, 63}},
        {"large negative", 100, {5}, -1000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_bitv *bv = make(c.nbits, c.before);
        // Amounts that are multiples of 64 matter because C++ leaves a shift of a 64-bit word by
        // 64 undefined, so whole-word moves cannot be done with one word shift.
        zu_bitv_shift_vector(bv, c.amount);
        EXPECT_EQ(set_bits(bv), c.after);
        zu_bitv_free(bv);
    }
}

TEST(BitvCompare, EqualAndSameNumber) {
    struct zu_bitv *a = make(8, {0, 1});
    struct zu_bitv *b = make(16, {0, 1});
    // The first comparison demands equal lengths; the second compares the numbers held, so 8 and
    // 16 bits with the same low bits agree whichever comes first.
    EXPECT_EQ(zu_bitv_compare_equal(a, b), 0);
    EXPECT_EQ(zu_bitv_compare_equal2(a, b), 1);
    EXPECT_EQ(zu_bitv_compare_equal2(b, a), 1);
    // Bit 12 is inside b but past the end of a, so the longer vector's extra bits must be looked
    // at as well.
    zu_bitv_set(b, 12);
    EXPECT_EQ(zu_bitv_compare_equal2(a, b), 0);

    // Surplus bits beyond the length do not take part.
    struct zu_bitv *c = make(8, {0, 1, 9});
    // Bit 9 is stored in c, since its single word has room for it, but it lies past the length of
    // 8.
    EXPECT_EQ(zu_bitv_compare_equal(a, c), 1);
    struct zu_bitv *z1 = make(0, {}), *z2 = make(0, {});
    EXPECT_EQ(zu_bitv_compare_equal2(z1, z2), 1);
    for (struct zu_bitv *v : {a, b, c, z1, z2}) zu_bitv_free(v);
}

TEST(BitvText, FormsOfKnownVectors) {
    struct Case {
        const char *name;
        size_t nbits;
        std::vector<size_t> bits;
        // Hex starts with the highest byte and rounds up to whole bytes: 4 bits give "01". For 72
        // bits there are nine bytes, and bits 64 and 71 make the leading one 0x81.
        const char *hex;
        // The binary form has one digit per bit of the length, without rounding to bytes. Null
        // leaves this check out for the case.
        const char *binary;
        const char *list;
    } cases[] = {
        {"16 bits, 1 and 8", 16, {1, 8}, "0102", "0b0000000100000010", "(1, 8)"},
        {"0 bits", 0, {}, "", "0b", "()"},
        {"4 bits, bit 0", 4, {0}, "01", "0b0001", "(0)"},
        {"72 bits across words", 72, {0, 64, 71}, "810000000000000001", nullptr, "(0, 64, 71)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_bitv *bv = make(c.nbits, c.bits);
        EXPECT_EQ(hex(bv), c.hex);
        if (c.binary) {
            EXPECT_EQ(binary(bv), c.binary);
        }
        EXPECT_EQ(list(bv), c.list);
        zu_bitv_free(bv);
    }
}

TEST(BitvText, ListAndHexAppendToExistingText) {
    struct zu_bitv *bv = make(10, {9});
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "x=");
    zu_bitv_to_hex(&v, bv);
    zu_bitv_vls(&v, bv);
    // Ten bits round up to two bytes, and bit 9 is bit 1 of the upper byte, hence "0200".
    EXPECT_STREQ(zu_vls_cstr(&v), "x=0200(9)");
    zu_vls_free(&v);

    // Surplus bits are hidden in the list form, shown in the byte holding the last bit.
    zu_bitv_set(bv, 12);
    EXPECT_EQ(list(bv), "(9)");
    // Bit 12 is bit 4 of the upper byte, so 0x02 becomes 0x12. The list above stops at the length
    // and leaves it out.
    EXPECT_EQ(hex(bv), "1200");
    zu_bitv_free(bv);
}

TEST(BitvText, PrintLogsTitleAndList) {
    struct zu_bitv *bv = make(16, {1, 8});
    BitvLogCapture log;
    zu_pr_bitv("v", bv);
    zu_pr_bitv(nullptr, bv);
    zu_pr_bitv("", bv);
    // The three calls leave one joined text: a title is followed by a colon and a blank, while a
    // null title drops both.
    EXPECT_EQ(log.text, "v: (1, 8)(1, 8): (1, 8)");
    zu_bitv_free(bv);
}

TEST(BitvParse, HexText) {
    struct Case {
        const char *name;
        const char *text;
        const char *hex;  // null: parse fails
    } cases[] = {
        {"leading blanks", "  ab", "ab"},
        {"upper case", "AB01", "ab01"},
        {"trailing garbage", "12zz", "12"},
        {"across words", "0102030405060708090a", "0102030405060708090a"},
        {"odd count", "abc", nullptr},
        {"one digit", "a", nullptr},
        {"empty", "", nullptr},
        {"0x prefix", "0x12", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BitvLogCapture log;
        struct zu_bitv *bv = zu_hex_to_bitv(c.text);
        if (!c.hex) {
            EXPECT_EQ(bv, nullptr);
            // In "0x12" the digits end at the x, which leaves one digit, so it fails with the same
            // message as an odd count.
            EXPECT_NE(
                log.text.find("ERROR: bitv length is not a multiple of two.\nIllegal hex bitv: ["),
                std::string::npos);
            continue;
        }
        // The following lines use the vector, so a null result must end the test here instead of
        // merely being recorded.
        ASSERT_NE(bv, nullptr);
        // Each hex digit stands for four bits, so "ab01" gives a length of 16, leading zeros
        // included.
        EXPECT_EQ(zu_bitv_length(bv), 4 * strlen(c.hex));
        EXPECT_EQ(hex(bv), c.hex);
        zu_bitv_free(bv);
    }
    struct zu_bitv *ab = zu_hex_to_bitv("  ab");
    // 0xab is 1010 1011 in binary, which has bits 0, 1, 3, 5 and 7 set.
    EXPECT_EQ(set_bits(ab), (std::vector<size_t>{0, 1, 3, 5, 7}));
    zu_bitv_free(ab);
}

TEST(BitvParse, BinaryText) {
    struct Case {
        const char *name;
        const char *text;
        int min_bytes;
        // The length is the digit count rounded up to whole bytes, with at least one byte, then
        // raised to min_bytes if that is more. Nine digits give 16 bits, as does "0b1" with a
        // minimum of 2; a negative minimum has no effect.
        size_t nbits;
        const char *hex;
    } cases[] = {
        {"small number", "0b101", 0, 8, "05"},
        {"blanks, upper prefix, separator", " 0B1111_0000 ", 0, 8, "f0"},
        {"bare prefix", "0b", 0, 8, "00"},
        {"minimum two bytes", "0b1", 2, 16, "0001"},
        {"negative minimum", "0b1", -3, 8, "01"},
        {"nine digits", "0b100000001", 0, 16, "0101"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_bitv *bv = zu_binary_to_bitv2(c.text, c.min_bytes);
        ASSERT_NE(bv, nullptr);
        EXPECT_EQ(zu_bitv_length(bv), c.nbits);
        EXPECT_EQ(hex(bv), c.hex);
        zu_bitv_free(bv);
    }
    // Round trip through the binary form.
    struct zu_bitv *bv = make(24, {0, 9, 23});
    // The length survives because 24 is a multiple of 8; a 10-bit vector would come back with 16
    // bits. The temporary string lives until the call has returned.
    struct zu_bitv *back = zu_binary_to_bitv(binary(bv).c_str());
    EXPECT_EQ(zu_bitv_compare_equal(bv, back), 1);
    zu_bitv_free(back);
    zu_bitv_free(bv);
}

TEST(BitvParse, BinaryWithoutPrefixExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This failure ends with status 1, unlike the bad-record checks below, which end with 12.
    EXPECT_EXIT(zu_binary_to_bitv("101"), testing::ExitedWithCode(1),
                "Incorrect binary format '101' \\(should be '0b<binary digits>'\\)\\.");
}

TEST(BitvDigits, BinaryToHexAndBack) {
    struct Case {
        const char *name;
        bool to_hex;
        const char *in;
        const char *out;
        // A digit count that does not fill whole bytes is padded with zeros on the left and
        // logged, yet the call still returns 0: "0xA" becomes "0b00001010".
        bool warns;
    } cases[] = {
        {"prefixed byte", true, "0b00000001", "0x01", false},
        {"one digit", true, "1", "01", true},
        {"bare prefix", true, "0b", "0x00", true},
        {"blanks and separators", true, " 1111 0000 1010 0101 ", "f0a5", false},
        {"hex nibble", false, "0xA", "0b00001010", true},
        {"hex byte", false, "ff", "11111111", false},
        {"upper prefix", false, "0X0102", "0b0000000100000010", false},
        {"empty hex", false, "", "00000000", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_vls out = ZU_VLS_EMPTY;
        zu_vls_strcpy(&out, "stale");
        BitvLogCapture log;
        int rc = c.to_hex ? zu_binstr_to_hexstr(c.in, &out) : zu_hexstr_to_binstr(c.in, &out);
        EXPECT_EQ(rc, 0);
        // The output has a prefix just when the input had one, and the text placed in the string
        // beforehand must be gone.
        EXPECT_STREQ(zu_vls_cstr(&out), c.out);
        EXPECT_EQ(zu_vls_strlen(&out), strlen(c.out));
        EXPECT_EQ(log.text.find("not an integral number of bytes") != std::string::npos, c.warns)
            << log.text;
        zu_vls_free(&out);
    }
}

TEST(BitvDigits, NullArgumentsFail) {
    struct zu_vls out = ZU_VLS_EMPTY;
    BitvLogCapture log;
    EXPECT_EQ(zu_binstr_to_hexstr(nullptr, &out), 1);
    EXPECT_EQ(zu_binstr_to_hexstr("0b1", nullptr), 1);
    EXPECT_EQ(zu_hexstr_to_binstr(nullptr, &out), 1);
    EXPECT_EQ(zu_hexstr_to_binstr("ff", nullptr), 1);
    // Each message names the null argument, and their order follows the four calls above.
    EXPECT_EQ(log.text,
              "ERROR:  NULL 'bstr'\nERROR:  NULL 'h'\nERROR:  NULL 'hstr'\nERROR:  NULL 'b'\n");
}

TEST(BitvDeath, WrongRecordsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The array is aligned and large enough to be read as a record header, so it is the wrong
    // magic word that stops the call.
    uint64_t not_a_vector[4] = {};
    EXPECT_EXIT(zu_bitv_free((struct zu_bitv *)not_a_vector), testing::ExitedWithCode(12),
                "zu_bitv");
    struct zu_bitv *bv = make(8, {});
    EXPECT_EXIT(zu_bitv_vls((struct zu_vls *)not_a_vector, bv), testing::ExitedWithCode(12),
                "zu_vls");
    zu_bitv_free(bv);
}

}  // namespace
