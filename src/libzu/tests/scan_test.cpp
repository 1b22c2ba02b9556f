// zu_sscanf and zu_scan_fastf_t: item-by-item scanning, %V, %n, bounded widths, end of input.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include <cstdint>
#include <string>

namespace {

// A zu_vls that frees itself.
struct Vls {
    zu_vls v = ZU_VLS_EMPTY;
    ~Vls() { zu_vls_free(&v); }
    std::string str() const { return zu_vls_cstr(&v); }
};

TEST(ScanInts, ResultsAndValues) {
    struct Case {
        const char *name;
        const char *fmt;
        const char *input;
        int want_ret;
        int want_a;
        int want_b;
    };
    const Case cases[] = {
        {"two values", "%d %d", "12 34", 2, 12, 34},
        {"input ends after one", "%d %d", "12", 1, 12, -1},
        {"empty input", "%d %d", "", -1, -1, -1},
        {"no match", "%d %d", "x", 0, -1, -1},
        {"literal mismatch, then failed conversion", "%d,%d", "1;2", 1, 1, -1},
        {"literal match", "%d,%d", "1,2", 2, 1, 2},
        {"suppressed first", "%*d %d", "5 6", 1, 6, -1},
        {"literal percent", "%d%% %d", "50% 7", 2, 50, 7},
        {"hex and octal", "%x %o", "ff 17", 2, 255, 15},
        {"width", "%2d%d", "12345", 2, 12, 345},
        {"unknown conversion stops", "%d %y %d", "1 2 3", 1, 1, -1},
        {"format ends inside a conversion", "%d %5", "1 2", -1, 1, -1},
        {"white space in the input before a literal", "%d , %d", "3   ,4", 2, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // -1 marks a target that was never stored to. As a return value, -1 means the input ended
        // before the first conversion, while 0 means that text was there but did not match.
        int a = -1, b = -1;
        // Both pointers are passed whatever the format uses. A suppressed conversion takes none,
        // so "%*d %d" on "5 6" stores 6 in a. A format that ends inside a conversion returns -1
        // even though a already holds 1.
        EXPECT_EQ(zu_sscanf(c.input, c.fmt, &a, &b), c.want_ret);
        EXPECT_EQ(a, c.want_a);
        EXPECT_EQ(b, c.want_b);
    }
}

TEST(ScanInts, LengthModifiersAndFieldWidths) {
    // The forms the printf engine uses to read its numeric fields
    ssize_t width = 0;
    // Leading zeros do not switch %zd to octal: "0042" is 42, not 34.
    EXPECT_EQ(zu_sscanf("0042", "%zd", &width), 1);
    EXPECT_EQ(width, 42);

    unsigned int byte = 0;
    int n = 0;
    // The width of 2 takes "aB" and leaves "c", so %n stores 2. Storing that count does not raise
    // the return value, which stays 1.
    EXPECT_EQ(zu_sscanf("aBc", "%02X%n", &byte, &n), 1);
    EXPECT_EQ(byte, 0xABu);
    EXPECT_EQ(n, 2);

    // The value needs more than 32 bits, so a lost ll modifier would show up as a wrong number.
    long long big = 0;
    short small = 0;
    EXPECT_EQ(zu_sscanf("123456789012 -7", "%lld %hd", &big, &small), 2);
    EXPECT_EQ(big, 123456789012LL);
    EXPECT_EQ(small, -7);
}

// The conversion letter does not matter, but the modifier must fit the target: none for float, l
// for double, L for long double. The values are exact in binary, so they can be compared with
// EXPECT_EQ.
TEST(ScanFloats, EveryFloatingConversionReadsAsF) {
    double d = 0;
    EXPECT_EQ(zu_sscanf("2.5", "%lf", &d), 1);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(zu_sscanf("1e3", "%le", &d), 1);
    EXPECT_EQ(d, 1000.0);

    float f = 0, g = 0;
    EXPECT_EQ(zu_sscanf("0.25 -4", "%f %g", &f, &g), 2);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(g, -4.0f);

    long double ld = 0;
    EXPECT_EQ(zu_sscanf("3.5", "%Lf", &ld), 1);
    EXPECT_EQ(ld, 3.5L);
}

TEST(ScanStrings, BoundedStringsAndScanSets) {
    struct Case {
        const char *name;
        const char *fmt;
        const char *input;
        int want_ret;
        const char *want_text;
        int want_consumed;  // from a trailing %n; -1 when not reached
    };
    const Case cases[] = {
        {"width bounds %s", "%10s%n", "abcdefghijklmn", 1, "abcdefghij", 10},
        {"%s stops at white space", "%10s%n", "ab cd", 1, "ab", 2},
        {"zero width stores an empty string", "%0s%n", "abc", 1, "", 0},
        {"scan set with leading ]", "%9[]a]%n", "]a]b", 1, "]a]", 3},
        {"negated scan set", "%9[^,]%n", "abc,d", 1, "abc", 3},
        {"%c without width reads one character", "%c%n", "xy", 1, "x", 1},
        {"wide string", "%ls%n", "abc", -1, "", -1},
        {"unterminated scan set", "%5[abc", "abc", -1, "", -1},
        {"suppressed unbounded %s is allowed", "%*s %3s%n", "skip keep", 1, "kee", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // %c stores no terminator, so the zero fill is what makes buf a valid string there. The
        // widest field is 10 characters plus a terminator, well within 32 bytes.
        char buf[32] = {};
        int consumed = -1;
        // In the last case %*s takes no pointer, so buf goes to %3s; "skip", the space and "kee"
        // add up to 4 + 1 + 3 = 8 characters. The wide string and unterminated set cases return -1
        // and leave buf empty.
        EXPECT_EQ(zu_sscanf(c.input, c.fmt, buf, &consumed), c.want_ret);
        EXPECT_STREQ(buf, c.want_text);
        EXPECT_EQ(consumed, c.want_consumed);
    }
}

TEST(ScanCount, StoresTheConsumedCountInTheModifiersSize) {
    int n = -1;
    int value = 0;
    EXPECT_EQ(zu_sscanf("123", "%d%n", &value, &n), 1);
    EXPECT_EQ(n, 3);

    // White space written before %n is not matched
    n = -1;
    EXPECT_EQ(zu_sscanf("12   ", "%d %n", &value, &n), 1);
    EXPECT_EQ(n, 2);

    // Starting from -1 exposes a store that is too narrow: on a little-endian machine, writing
    // only the low byte of h would leave 0xFF02, which is -254, instead of 2.
    signed char hh = -1;
    short h = -1;
    int64_t l = -1;
    // The input matches completely, yet the result is 0, because only literals and %n were
    // processed and neither counts as an assignment.
    EXPECT_EQ(zu_sscanf("ab", "a%hhnb%hn%ln", &hh, &h, &l), 0);
    EXPECT_EQ(hh, 1);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(l, 2);
}

TEST(ScanVls, AppendsToTheTarget) {
    struct Case {
        const char *name;
        const char *fmt;
        const char *input;
        int want_ret;
        const char *want_text;
    };
    const Case cases[] = {
        {"rest of the input", "%V", "hello world", 1, "hello world"},
        {"# stops at white space", "%#V", "hello world", 1, "hello"},
        {"width", "%5V", "hello world", 1, "hello"},
        {"format white space skips input white space", " %V", "   abc", 1, "abc"},
        {"no format white space keeps it", "%V", "   abc", 1, "   abc"},
        {"# skips leading white space", "%#V", "  ab cd", 1, "ab"},
        {"input exhausted", "%V", "", -1, ""},
        {"zero width reads nothing", "%0V", "abc", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vls v;
        // Gives the target a defined empty text, so the cases that read nothing can still be
        // compared with "".
        zu_vls_strcpy(&v.v, "");
        // %V takes white space along with everything else, while %#V skips it at the front and
        // stops at the next one. Unlike %0s, which counts as a stored string, %0V returns 0.
        EXPECT_EQ(zu_sscanf(c.input, c.fmt, &v.v), c.want_ret);
        EXPECT_EQ(v.str(), c.want_text);
    }
}

TEST(ScanVls, MixedWithOtherConversions) {
    Vls v;
    zu_vls_strcpy(&v.v, "pre:");
    int x = 0, n = 0;
    // The target is not cleared first
    EXPECT_EQ(zu_sscanf("42 name rest", "%d %#V%n", &x, &v.v, &n), 2);
    EXPECT_EQ(x, 42);
    EXPECT_EQ(v.str(), "pre:name");
    EXPECT_EQ(n, 7);

    // The input ends before %V
    x = 0;
    // Running out of input after a successful conversion returns the number stored so far, not -1.
    EXPECT_EQ(zu_sscanf("7", "%d%V", &x, &v.v), 1);
    EXPECT_EQ(x, 7);

    // A suppressed %V only counts what it skips
    EXPECT_EQ(zu_sscanf("abc 5", "%*#V %d%n", &x, &n), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(n, 5);
}

TEST(ScanDeathTest, UnboundedStringsAndNullArguments) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char buf[8];
    // An unsuppressed %s without a width ends the process even when the input would fit in the
    // buffer, as "abc" would here. The suppressed form accepted in the table above writes nothing
    // and needs no bound.
    EXPECT_EXIT(
        zu_sscanf("abc", "%s", buf), testing::ExitedWithCode(12),
        "bad format string: \"%s\"\n  %s and %\\[...\\] conversions must be bounded using a "
        "maximum field width");
    // The bound is also demanded of a scan set that comes after an ordinary conversion.
    EXPECT_EXIT(zu_sscanf("1 abc", "%d %[abc]", buf, buf), testing::ExitedWithCode(12),
                "must be bounded using a maximum field width");
    // The expected text is the failed condition itself, which tells a null input from a null
    // format.
    EXPECT_EXIT(zu_sscanf(nullptr, "%d", buf), testing::ExitedWithCode(12), "src != NULL");
    EXPECT_EXIT(zu_sscanf("1", nullptr), testing::ExitedWithCode(12), "fmt0 != NULL");
}

TEST(ScanFastf, DelimitedNumbers) {
    struct Case {
        const char *name;
        const char *input;
        const char *delim;
        int want_ret;
        int want_consumed;
        double want[3];
    };
    const Case cases[] = {
        {"three values", "1,2,3", ",", 3, 5, {1, 2, 3}},
        {"two values", "1,2", ",", 2, 3, {1, 2, -9}},
        {"dangling delimiter", "1,", ",", 1, 2, {1, -9, -9}},
        {"wrong delimiter", "1;2", ",", 1, 1, {1, -9, -9}},
        {"empty input", "", ",", -1, 0, {-9, -9, -9}},
        {"no number", "x", ",", 0, 0, {-9, -9, -9}},
        {"two spaces exceed a one-space delimiter", "1  2", " ", 1, 3, {1, -9, -9}},
        {"stops after n", "1,2,3,4", ",", 3, 5, {1, 2, 3}},
        {"multi-character delimiter", "0.5, -1.5, 2e1", ", ", 3, 14, {0.5, -1.5, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // -9 marks targets that were not reached. The starting -7 in consumed likewise tells a
        // stored 0, as for empty input, from no store at all.
        double v[3] = {-9, -9, -9};
        int consumed = -7;
        // A delimiter that was matched counts as consumed even if no number follows: "1," gives 2,
        // but "1;2" gives 1. With "1  2" both spaces are counted, 1 + 2 = 3, and the scan stops
        // before the second number. Reaching n = 3 leaves ",4" unread.
        EXPECT_EQ(zu_scan_fastf_t(&consumed, c.input, c.delim, 3, &v[0], &v[1], &v[2]), c.want_ret);
        EXPECT_EQ(consumed, c.want_consumed);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], c.want[i]) << i;
    }
}

TEST(ScanFastf, NullTargetsAndArguments) {
    double last = 0;
    int consumed = -7;
    // A null target skips the store but still uses up its argument
    EXPECT_EQ(zu_scan_fastf_t(&consumed, "1 2", " ", 2, static_cast<double *>(nullptr), &last), 2);
    EXPECT_EQ(last, 2.0);
    EXPECT_EQ(zu_scan_fastf_t(nullptr, "4", ",", 1, &last), 1);
    EXPECT_EQ(last, 4.0);

    consumed = -7;
    // A null delimiter or a count of zero returns 0 before anything is scanned, so consumed keeps
    // its -7 through both calls.
    EXPECT_EQ(zu_scan_fastf_t(&consumed, "1,2", nullptr, 2, &last, &last), 0);
    EXPECT_EQ(zu_scan_fastf_t(&consumed, "1,2", ",", 0), 0);
    EXPECT_EQ(consumed, -7);
}

}  // namespace
