// Tests of the printf engine behind zu_vls_printf and of the bit-field printers.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/log.h>
#include <zu/vls.h>

#include <functional>
#include <string>

#include "log_capture.h"

namespace {

// Formats through zu_vls_printf into a fresh zu_vls and returns the text.
std::string fmt(const std::function<void(struct zu_vls *)> &print) {
    struct zu_vls v = ZU_VLS_EMPTY;
    print(&v);
    std::string out = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

struct Case {
    const char *name;
    std::function<void(struct zu_vls *)> print;
    std::string want;
};

void run_cases(const std::initializer_list<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fmt(c.print), c.want);
    }
}

}  // namespace

TEST(VlsPrintf, HandedOnConversionsFollowC) {
    run_cases({
        {"int and percent", [](zu_vls *v) { zu_vls_printf(v, "%d%%", 5); }, "5%"},
        {"star width", [](zu_vls *v) { zu_vls_printf(v, "%*d|", 5, 42); }, "   42|"},
        {"negative star width", [](zu_vls *v) { zu_vls_printf(v, "%*d|", -5, 42); }, "42   |"},
        {"star precision", [](zu_vls *v) { zu_vls_printf(v, "%.*f", 2, 3.14159); }, "3.14"},
        {"star width and precision", [](zu_vls *v) { zu_vls_printf(v, "[%*.*f]", 8, 3, 2.5); },
         "[   2.500]"},
        {"long long", [](zu_vls *v) { zu_vls_printf(v, "%lld", LLONG_MAX); },
         "9223372036854775807"},
        {"char width", [](zu_vls *v) { zu_vls_printf(v, "%hhd", 300); }, "44"},
        {"short", [](zu_vls *v) { zu_vls_printf(v, "%hu", 70000); }, "4464"},
        {"size_t", [](zu_vls *v) { zu_vls_printf(v, "%zu/%zd", SIZE_MAX, (ssize_t)-3); },
         "18446744073709551615/-3"},
        {"intmax and ptrdiff",
         [](zu_vls *v) { zu_vls_printf(v, "%jd %td", INTMAX_MIN, (ptrdiff_t)-7); },
         "-9223372036854775808 -7"},
        {"flags",
         [](zu_vls *v) { zu_vls_printf(v, "%+d|% d|%#x|%#o|%05d|%-4u|", 3, 4, 255, 8, -42, 7u); },
         "+3| 4|0xff|010|-0042|7   |"},
        {"unsigned long hex", [](zu_vls *v) { zu_vls_printf(v, "%lX", 0xABCDEF0123ul); },
         "ABCDEF0123"},
        {"doubles", [](zu_vls *v) { zu_vls_printf(v, "%e %G %a", 1234.5, 1e-10, 1.0); },
         "1.234500e+03 1E-10 0x1p+0"},
        {"long double", [](zu_vls *v) { zu_vls_printf(v, "%.3Lf", 2.0L / 3.0L); }, "0.667"},
        {"character", [](zu_vls *v) { zu_vls_printf(v, "<%c%3c>", 'a', 'b'); }, "<a  b>"},
        {"character zero adds nothing", [](zu_vls *v) { zu_vls_printf(v, "a%cb", 0); }, "ab"},
        {"literal text only", [](zu_vls *v) { zu_vls_printf(v, "plain text"); }, "plain text"},
        {"lone percent at the end", [](zu_vls *v) { zu_vls_printf(v, "abc%"); }, "abc"},
        {"end inside a conversion", [](zu_vls *v) { zu_vls_printf(v, "x%-5.*l", 3); }, "x"},
        {"long conversion text",
         [](zu_vls *v) {
             zu_vls_printf(
                 v, "%0000000000000000000000000000000000000000000000000000000000000000005d", 7);
         },
         "00007"},
    });
}

TEST(VlsPrintf, MatchesSnprintfOverATableOfFormats) {
    const char *int_formats[] = {"%d", "%i",    "%-12d|", "%012d", "%+.5d", "% 8i",
                                 "%x", "%#10X", "%o",     "%u",    "%.0d"};
    const int int_values[] = {0, 1, -1, 42, INT_MAX, INT_MIN, 1000000};
    for (const char *f : int_formats) {
        for (int value : int_values) {
            SCOPED_TRACE(std::string(f) + " " + std::to_string(value));
            char want[128];
            snprintf(want, sizeof want, f, value);
            EXPECT_EQ(fmt([&](zu_vls *v) { zu_vls_printf(v, f, value); }), want);
        }
    }
    int object = 0;
    char want_ptr[64];
    snprintf(want_ptr, sizeof want_ptr, "%p|%20p", (void *)&object, (void *)nullptr);
    EXPECT_EQ(
        fmt([&](zu_vls *v) { zu_vls_printf(v, "%p|%20p", (void *)&object, (void *)nullptr); }),
        want_ptr);

    const char *double_formats[] = {"%f", "%.2f",  "%10.4f", "%-10.1e|",
                                    "%g", "%.12g", "%+G",    "%#.0f"};
    const double double_values[] = {0.0, -0.0, 1.5, -123.456, 1e300, 6.02214076e23, 1.0 / 3.0};
    for (const char *f : double_formats) {
        for (double value : double_values) {
            SCOPED_TRACE(std::string(f) + " " + std::to_string(value));
            char want[512];
            snprintf(want, sizeof want, f, value);
            EXPECT_EQ(fmt([&](zu_vls *v) { zu_vls_printf(v, f, value); }), want);
        }
    }
}

TEST(VlsPrintf, HandedOnOutputIsCutAt1023Characters) {
    std::string out = fmt([](zu_vls *v) { zu_vls_printf(v, "%2000d|", 1); });
    EXPECT_EQ(out, std::string(1023, ' ') + "|");
}

TEST(VlsPrintf, Strings) {
    const char *null_str = nullptr;
    run_cases({
        {"right justified", [](zu_vls *v) { zu_vls_printf(v, "%5s", "ab"); }, "   ab"},
        {"left justified", [](zu_vls *v) { zu_vls_printf(v, "%-5s|", "ab"); }, "ab   |"},
        {"precision", [](zu_vls *v) { zu_vls_printf(v, "%.1s", "ab"); }, "a"},
        {"negative star width", [](zu_vls *v) { zu_vls_printf(v, "%*s|", -4, "ab"); }, "ab  |"},
        {"star width and precision", [](zu_vls *v) { zu_vls_printf(v, "%*.*s|", 6, 3, "abcdef"); },
         "   abc|"},
        {"width below length", [](zu_vls *v) { zu_vls_printf(v, "%2s", "abcdef"); }, "abcdef"},
        {"zero-led width", [](zu_vls *v) { zu_vls_printf(v, "%010s|", "ab"); }, "        ab|"},
        {"width and precision digits", [](zu_vls *v) { zu_vls_printf(v, "%-6.2s|", "abcdef"); },
         "ab    |"},
        {"length modifier ignored", [](zu_vls *v) { zu_vls_printf(v, "%ls", "wide?"); }, "wide?"},
        {"null", [=](zu_vls *v) { zu_vls_printf(v, "%s", null_str); }, "(null)"},
        {"null cut by width", [=](zu_vls *v) { zu_vls_printf(v, "%3s", null_str); }, "(nu"},
        {"null with zero width", [=](zu_vls *v) { zu_vls_printf(v, "%0s|", null_str); }, "|"},
        {"null never padded", [=](zu_vls *v) { zu_vls_printf(v, "%10s|", null_str); }, "(null)|"},
        {"long string has no limit",
         [](zu_vls *v) { zu_vls_printf(v, "%s", std::string(5000, 's').c_str()); },
         std::string(5000, 's')},
    });
}

TEST(VlsPrintf, VlsArguments) {
    struct zu_vls hello = ZU_VLS_EMPTY;
    zu_vls_strcpy(&hello, "hello");
    struct zu_vls *h = &hello;
    struct zu_vls *null_vls = nullptr;
    run_cases({
        {"whole text", [=](zu_vls *v) { zu_vls_printf(v, "[%V]", h); }, "[hello]"},
        {"star width cuts", [=](zu_vls *v) { zu_vls_printf(v, "%*V", 3, h); }, "hel"},
        {"star width pads", [=](zu_vls *v) { zu_vls_printf(v, "%*V", 7, h); }, "  hello"},
        {"negative star width", [=](zu_vls *v) { zu_vls_printf(v, "%*V|", -7, h); }, "hello  |"},
        {"zero star width", [=](zu_vls *v) { zu_vls_printf(v, "%*V|", 0, h); }, "|"},
        {"digit width ignored", [=](zu_vls *v) { zu_vls_printf(v, "%10V", h); }, "hello"},
        {"precision ignored", [=](zu_vls *v) { zu_vls_printf(v, "%.2V", h); }, "hello"},
        {"null", [=](zu_vls *v) { zu_vls_printf(v, "%V", null_vls); }, "(null)"},
        {"null with star width", [=](zu_vls *v) { zu_vls_printf(v, "%*V", 2, null_vls); }, "(n"},
    });
    zu_vls_free(&hello);
}

TEST(VlsPrintf, AppendsToExistingTextAndReadsItsOwnText) {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "abc");
    // The arguments are read when their conversion comes, so they see the text grown so far.
    zu_vls_printf(&v, "%s|%V", zu_vls_cstr(&v), &v);
    EXPECT_STREQ(zu_vls_cstr(&v), "abcabc|abcabc|");
    zu_vls_sprintf(&v, "%d", 12);
    EXPECT_STREQ(zu_vls_cstr(&v), "12");
    // sprintf empties the record first, so its own text reads as empty.
    zu_vls_sprintf(&v, "%s", zu_vls_cstr(&v));
    EXPECT_STREQ(zu_vls_cstr(&v), "");
    zu_vls_strcpy(&v, "yx");
    zu_vls_nibble(&v, 1);
    zu_vls_sprintf(&v, "x");
    EXPECT_EQ(v.vls_offset, 0u);
    EXPECT_STREQ(zu_vls_cstr(&v), "x");
    zu_vls_free(&v);

    // A null record, a null or an empty format do nothing.
    zu_vls_printf(&v, "");
    zu_vls_printf(&v, nullptr);
    EXPECT_EQ(v.vls_str, nullptr);
    va_list none{};
    zu_vls_vprintf(nullptr, "%d", none);
}

TEST(VlsPrintf, CountConversionStoresZeroAndPrintsNothing) {
    int n = -1;
    signed char hh = -1;
    long l = -1;
    size_t z = 99;
    std::string out =
        fmt([&](zu_vls *v) { zu_vls_printf(v, "abc%n%hhn%ln%zn|%d", &n, &hh, &l, &z, 9); });
    EXPECT_EQ(out, "abc|9");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(hh, 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(z, 0u);
}

TEST(VlsPrintf, ObsoleteAndUnknownCharactersAreReportedAndSkipped) {
    struct Report {
        const char *name;
        const char *format;
        std::string want_text;
        std::string want_stderr;
    };
    const Report reports[] = {
        {"obsolete specifier", "a%Db%d", "a%Db2",
         "Format specifier 'D' is obsolete.\n  Use 'ld' instead.\n"},
        {"obsolete wide string", "%S|%d", "%S|2",
         "Format specifier 'S' is obsolete.\n  Use 'ls' instead.\n"},
        {"obsolete length", "%5Z|%d", "%5Z|2",
         "Format length modifier 'Z' is obsolete.\n  Use 'z' instead.\n"},
        {"unsupported flag", "%I|%d", "%I|2", "Format flag 'I' is not yet supported.\n"},
        {"not allowed", "%m|%d", "%m|2",
         "Format specifier 'm' is not allowed.\n  Use normal formatting to print 'strerror' and "
         "'errno').\n"},
        {"unknown", "%y|%d", "%y|2", "ERROR: Unknown format character 'y'.\n"},
        {"unknown outside the table", "%~|%d", "%~|2", "ERROR: Unknown format character '~'.\n"},
    };
    for (const Report &r : reports) {
        SCOPED_TRACE(r.name);
        testing::internal::CaptureStderr();
        // Each consumes one int, so the %d that follows prints the second argument.
        std::string out = fmt([&](zu_vls *v) { zu_vls_printf(v, r.format, 1, 2); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, r.want_text);
        EXPECT_EQ(err, r.want_stderr);
    }
}

TEST(VlsPrintf, Printb) {
    struct PrintbCase {
        const char *name;
        unsigned long bits;
        const char *format;
        const char *want;
    };
    const PrintbCase cases[] = {
        {"hexadecimal", 5, "\020\001ONE\002TWO\003FOUR", "flags=x5 <ONE,FOUR>"},
        {"octal", 9, "\010\001ONE\004EIGHT", "flags=011 <ONE,EIGHT>"},
        {"octal nothing set", 0, "\010\001ONE\004EIGHT", "flags=00 <>"},
        {"top bit", 0x80000001ul, "\020\040TOP\001LOW", "flags=x80000001 <TOP,LOW>"},
        {"no entries", 3, "\020", "flags=x3 <>"},
    };
    for (const PrintbCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fmt([&](zu_vls *v) { zu_vls_printb(v, "flags", c.bits, c.format); }), c.want);
    }
}

TEST(VlsPrintf, PrintbLogsWithoutNewline) {
    std::string logged;
    {
        LogCapture capture;
        zu_printb("mode", 6, "\020\001A\002B\003C");
        logged = capture.text();
    }
    EXPECT_EQ(logged, "mode=x6 <B,C>");
}

namespace {

void print_semicolon_conversion() {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_printf(&v, "%d;", 1);
    zu_vls_printf(&v, "%;", 1);
}

void print_bad_vls_argument() {
    struct zu_vls v = ZU_VLS_EMPTY;
    struct zu_vls bad = ZU_VLS_EMPTY;
    bad.vls_magic = 1;
    zu_vls_printf(&v, "%V", &bad);
}

}  // namespace

TEST(VlsPrintfDeathTest, FatalPaths) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(print_semicolon_conversion(), testing::ExitedWithCode(12),
                "Unknown format character ';'\\.\n  Status flags: 110\\..*Shouldn't get here");
    EXPECT_EXIT(zu_vls_printf(nullptr, "x"), testing::ExitedWithCode(12), "NULL zu_vls pointer");
    EXPECT_EXIT(print_bad_vls_argument(), testing::ExitedWithCode(12), "zu_vls");
}
