// Units of length, volume and mass, and human-readable numbers.

#include <gtest/gtest.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/struct.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "log_capture.h"

namespace {

TEST(Units, Conversion) {
    struct Case {
        const char *name;
        const char *text;
        double want;
    };
    const Case cases[] = {
        {"length", "in", 25.4},
        {"volume", "cc", 1000},
        {"mass", "lb", 453.6},
        {"case and plural", "Inches", 25.4},
        {"none", "none", 0},
        {"plural", "furlongs", 201168},
        {"blanks inside", "nautical  miles", 1852000},
        {"upper case", "CM", 10},
        {"number with unit equal to 1", "1mm", 0},
        {"2.54cm is the inch", "2.54cm", 25.4},
        {"25.4mm", "25.4mm", 25.4},
        {"1000 mm", "1000 mm", 1000},
        {"3ft is not a factor", "3ft", 0},
        {"bogus", "bogus", 0},
        {"empty", "", 0},
        {"Mm finds mm first", "Mm", 1},
        {"volume name with a caret", "cu yards", 764554857.984},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_units_conversion(c.text), c.want);
    }
}

TEST(Units, MillimetreValues) {
    struct Case {
        const char *name;
        const char *text;
        double want;
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"number only", "12", 12},
        {"unit only", "ft", 304.8},
        {"metre", "1 m", 1000},
        {"plural stripped", "5 ms", 5000},
        {"Mm is mm", "1 Mm", 1},
        {"centimetres", "2.5 cm", 25},
        {"inches", "3 Inches", 3 * 25.4},
        {"none", "none", 0},
        {"unknown unit", "4 parsnips", -1},
        {"hexadecimal is not decimal", "0x10", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_mm_value(c.text), c.want);
    }
}

struct Record {
    double length;
    double other;
};

TEST(Units, MemberHook) {
    zu_structparse sp = {"%f", 1, "length", offsetof(Record, length), zu_mm_cvt, "", nullptr};
    Record r = {0, 7};
    zu_mm_cvt(&sp, "length", &r, "2 ft", nullptr);
    EXPECT_EQ(r.length, 609.6);
    EXPECT_EQ(r.other, 7);
    zu_mm_cvt(&sp, "length", &r, "2 parsecs!", nullptr);
    EXPECT_EQ(r.length, -1);
    zu_mm_cvt(&sp, "length", &r, nullptr, nullptr);
    EXPECT_EQ(r.length, -1) << "no value leaves the member alone";

    std::string log;
    {
        LogCapture capture;
        zu_mm_cvt(&sp, nullptr, &r, "3", nullptr);
        log = capture.text();
    }
    EXPECT_EQ(log, "zu_mm_cvt: NULL name encountered\n");
    EXPECT_EQ(r.length, 3);
}

TEST(Units, Names) {
    struct Case {
        const char *name;
        double mm;
        const char *exact;
        const char *nearest;
    };
    const Case cases[] = {
        {"foot", 304.8, "ft", "ft"},
        {"metre", 1000, "m", "m"},
        {"inch within the absolute tolerance", 25.400000001, "in", "in"},
        {"just outside", 25.4000001, nullptr, "in"},
        {"tiny is none", 1e-9, "none", "pm"},
        {"zero", 0, nullptr, nullptr},
        {"negative", -5, nullptr, nullptr},
        {"no unit", 123.0, nullptr, "hand"},
        {"cubit is nearest to 500", 500, nullptr, "cubit"},
        {"far below every unit", 1e-30, "none", "ym"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *exact = zu_units_string(c.mm);
        const char *nearest = zu_nearest_units_string(c.mm);
        EXPECT_EQ(std::string(exact ? exact : "(null)"), c.exact ? c.exact : "(null)");
        EXPECT_EQ(std::string(nearest ? nearest : "(null)"), c.nearest ? c.nearest : "(null)");
    }

    zu_vls *list = zu_units_strings_vls();
    EXPECT_STREQ(
        zu_vls_cstr(list),
        "ym, zm, am, fm, pm, angstrom, nm, um, mm, cm, dm, m, Dm, hm, km, Mm, Gm, Tm, Pm, "
        "Em, Zm, Ym, in, hand, ft, cubit, yd, rd, chain, furlong, mi, nmile, league, light "
        "second, light minute, AU, light hour, light day, light year, pc");
    zu_vls_vlsfree(list);
}

TEST(Humanize, Format) {
    struct Case {
        const char *name;
        size_t len;
        int64_t value;
        const char *suffix;
        int scale;
        int flags;
        int result;
        const char *text;
    };
    const int kAuto = ZU_HUMANIZE_AUTOSCALE;
    const Case cases[] = {
        {"mebi", 5, 1048576, "", kAuto, ZU_HUMANIZE_NOSPACE, 2, "1M"},
        {"mebi with a decimal", 5, 1048576, "", kAuto, ZU_HUMANIZE_NOSPACE | ZU_HUMANIZE_DECIMAL, 4,
         "1.0M"},
        {"fits unscaled", 8, 1023, "B", kAuto, 0, 6, "1023 B"},
        {"rounds up to 1K", 4, 1023, "", kAuto, ZU_HUMANIZE_NOSPACE, 2, "1K"},
        {"fixed scale with decimal", 10, 1536, "", 1, ZU_HUMANIZE_DECIMAL, 5, "1.5 K"},
        {"negative", 10, -1536, "", 1, ZU_HUMANIZE_DECIMAL, 6, "-1.5 K"},
        {"fixed scale rounds", 10, 1536, "", 1, 0, 3, "2 K"},
        {"cut to the buffer", 6, 1500, "B", kAuto, ZU_HUMANIZE_SI | ZU_HUMANIZE_DECIMAL, 6,
         "1.5 k"},
        {"separator stays", 10, 999999, "", kAuto, ZU_HUMANIZE_SI, 7, "999999 "},
        {"bytes prefix at scale 0", 10, 12, "", 0, ZU_HUMANIZE_BYTES, 4, "12 B"},
        {"IEC prefixes", 8, 3LL << 30, "B", kAuto, ZU_HUMANIZE_IEC, 5, "3 GiB"},
        {"getscale", 10, 999999, "", ZU_HUMANIZE_GETSCALE, ZU_HUMANIZE_SI, 0, ""},
        {"getscale of a large value", 5, 1048576, "", ZU_HUMANIZE_GETSCALE, ZU_HUMANIZE_NOSPACE, 2,
         ""},
        {"scale 7 refused", 10, 5, "", 7, 0, -1, ""},
        {"SI with IEC refused", 10, 5, "", 0, ZU_HUMANIZE_SI | ZU_HUMANIZE_IEC, -1, ""},
        {"buffer too short", 3, 5, "", 0, 0, -1, ""},
        {"most negative value", 32, INT64_MIN, "", 0, 0, 21, "-9223372036854775808 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        memset(buf, 'z', sizeof buf);
        EXPECT_EQ(zu_humanize_number(buf, c.len, c.value, c.suffix, c.scale, c.flags), c.result);
        EXPECT_STREQ(buf, c.text);
    }
    char buf[8];
    EXPECT_EQ(zu_humanize_number(nullptr, 8, 1, "", 0, 0), -1);
    EXPECT_EQ(zu_humanize_number(buf, 8, 1, nullptr, 0, 0), -1);
}

TEST(Humanize, Parse) {
    struct Case {
        const char *name;
        const char *text;
        int result;
        int64_t value;
        int err;  // expected errno on failure, or -1 for any
    };
    const Case cases[] = {
        {"kibi", "64k", 0, 65536, 0},
        {"gibi", "1G", 0, 1073741824, 0},
        {"plain", "10", 0, 10, 0},
        {"negative mebi", "-2m", 0, -2097152, 0},
        {"bytes letter", "7b", 0, 7, 0},
        {"space before the letter", "10 k", -1, 0, -1},
        {"two letters", "10kb", -1, 0, -1},
        {"unknown letter", "5x", -1, 0, EINVAL},
        {"empty", "", -1, 0, EINVAL},
        {"reading overflows", "99999999999999999999", -1, 0, ERANGE},
        {"product overflows", "9000000000g", -1, 0, ERANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t v = 123;
        EXPECT_EQ(zu_dehumanize_number(c.text, &v), c.result);
        if (c.result == 0) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(v, 123);
            if (c.err >= 0) {
                EXPECT_EQ(errno, c.err);
            }
        }
    }
}

}  // namespace
