// Tests of the text forms of angles, vectors, quaternions and matrices.
#include <gtest/gtest.h>

#include <locale.h>
#include <math.h>

#include <string>

#include <zn/zn.h>
#include <zu/vls.h>

#include "zn_test_util.h"

// Checks what the text decoders return and store, and the exact text the encoders append. The
// vector and matrix decoders return how many numbers they read, so a short or odd text shows up as
// a smaller count. The encoders are compared in both their clamped and full forms, then one matrix
// goes through text and back. The last test repeats some calls under a locale with a decimal
// comma, which is state of the whole process and so is put back before anything is checked.
TEST(Decode, Angle)
{
    struct Case {
        const char *name;
        const char *text;
        int result;
        double value;  // checked when the result is 1 or 2
    };
    // Result 1 means a number without a unit, taken as degrees; 2 means a number with a known
    // unit, converted to degrees, so 1 rad gives 180 / pi.
    const Case cases[] = {
        {"bare number", "90", 1, 90},
        {"radians", "1 rad", 2, 57.29577951308232},
        {"degrees, no blank", "45deg", 2, 45},
        {"unit cut to four characters", "45 degrees", 0, 0},
        {"unknown unit", "3 turns", 0, 0},
        {"upper case unit", "3 RAD", 0, 0},
        {"empty", "", -1, 0},
        {"blanks only", "   ", -1, 0},
        {"no number", "abc", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value: a text that is not accepted has to leave the output as it was.
        double out = -1234.5;
        EXPECT_EQ(zn_decode_angle(&out, c.text), c.result);
        if (c.result > 0)
            EXPECT_EQ(out, c.value);
        else
            EXPECT_EQ(out, -1234.5);
    }
}

TEST(Decode, MatricesAndVectors)
{
    mat_t m;
    EXPECT_EQ(zn_decode_mat(m, "I"), 16);
    EXPECT_EQ(zn_mat_is_identity(m), 1);
    EXPECT_EQ(zn_decode_mat(m, "{1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1}"), 16);
    EXPECT_EQ(m[3], 5.0);
    EXPECT_EQ(m[7], 6.0);
    EXPECT_EQ(m[11], 7.0);
    EXPECT_EQ(m[15], 1.0);
    // The identity letter counts only as the very first character.
    EXPECT_EQ(zn_decode_mat(m, " I"), 0);
    // A short text still stores what it held, so the count is the only sign that the rest is
    // missing.
    EXPECT_EQ(zn_decode_mat(m, "1 2 3"), 3);
    EXPECT_EQ(m[2], 3.0);
    EXPECT_EQ(zn_decode_mat(m, ""), -1);

    vect_t v;
    EXPECT_EQ(zn_decode_vect(v, "{1 2 3}"), 3);
    EXPECT_EQ(v[2], 3.0);
    // A comma does not separate numbers, so reading stops after the first.
    EXPECT_EQ(zn_decode_vect(v, "1,2,3"), 1);
    EXPECT_EQ(zn_decode_vect(v, " {1 2 3}"), 0);  // only a leading brace is skipped

    quat_t q;
    EXPECT_EQ(zn_decode_quat(q, "0.5 -0.5 0.5e0 -5e-1"), 4);
    EXPECT_EQ(q[3], -0.5);
    hvect_t h;
    // The closing brace may be absent.
    EXPECT_EQ(zn_decode_hvect(h, "{1 2 3 4"), 4);
    EXPECT_EQ(h[3], 4.0);
}

TEST(Encode, ClampedAndFullForms)
{
    struct zu_vls s = ZU_VLS_EMPTY;

    // A null matrix is written as the letter that zn_decode_mat reads as the identity, whereas the
    // identity matrix itself is written out in numbers.
    zn_encode_mat(&s, nullptr, 1);
    EXPECT_STREQ(zu_vls_cstr(&s), "I");
    zu_vls_trunc(&s, 0);

    zn_encode_mat(&s, zn_mat_identity, 1);
    EXPECT_STREQ(zu_vls_cstr(&s), "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1");
    zu_vls_trunc(&s, 0);

    zn_encode_mat(&s, zn_mat_identity, 0);
    EXPECT_STREQ(zu_vls_cstr(&s), "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1");
    zu_vls_trunc(&s, 0);

    struct Case {
        const char *name;
        vect_t v;
        int clamp;
        const char *text;
    };
    // The clamped form prints six significant digits and the full form fifteen. 1.0000003 is not
    // snapped, but six digits turn it into 1 all the same.
    const Case cases[] = {
        {"snaps near integers", {0.99999999, 1e-9, 2.5}, 1, "1 0 2.5"},
        {"negative tiny snaps to -0", {-1e-9, 0, 0}, 1, "-0 0 0"},
        {"outside the snap window, short anyway", {1.0000003, 0, 0}, 1, "1 0 0"},
        {"full precision", {1.0 / 3, -2, 1e-20}, 0, "0.333333333333333 -2 1e-20"},
        {"clamp keeps six digits", {1.0 / 3, 123456789, 0}, 1, "0.333333 1.23457e+08 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(&s, 0);
        zn_encode_vect(&s, c.v, c.clamp);
        EXPECT_STREQ(zu_vls_cstr(&s), c.text);
    }

    // Appends after existing text.
    zu_vls_sprintf(&s, "q=");
    const quat_t q = {0, 0, 0.5, -1};
    zn_encode_quat(&s, q, 0);
    EXPECT_STREQ(zu_vls_cstr(&s), "q=0 0 0.5 -1");
    // The encoders put no separator in front of their text, so the caller adds one.
    zu_vls_strcat(&s, "|");
    zn_encode_hvect(&s, q, 1);
    EXPECT_STREQ(zu_vls_cstr(&s), "q=0 0 0.5 -1|0 0 0.5 -1");
    zu_vls_free(&s);
}

TEST(Encode, FullFormReadsBack)
{
    mat_t m, back;
    zn_mat_angles(m, 12.5, -33, 71);
    // Puts values of very different size beside the rotation, from about 33333.3 down to 1e-7.
    MAT_DELTAS(m, 1e5 / 3, -2.0 / 7, 1e-7);
    struct zu_vls s = ZU_VLS_EMPTY;
    zn_encode_mat(&s, m, 0);
    // An assertion, because after a short read the loop would compare elements that were never
    // set.
    ASSERT_EQ(zn_decode_mat(back, zu_vls_cstr(&s)), 16);
    // Fifteen digits do not restore every bit, so the tolerance grows with the element: about
    // 3.3e-10 for 33333.3 and 1e-14 near zero.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(back[i], m[i], 1e-14 * (1 + fabs(m[i])));
    zu_vls_free(&s);
}

TEST(Decode, IgnoresTheProgramLocale)
{
    // A locale with a decimal comma, when the system has one.
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char *chosen = nullptr;
    for (const char *n : names) {
        // setlocale returns null and changes nothing when the name is not installed, so a skipped
        // test leaves the locale as it found it.
        if (setlocale(LC_NUMERIC, n)) {
            chosen = n;
            break;
        }
    }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    double a = 0;
    vect_t v;
    // A reader that followed the locale would stop at the point and see only 1. Results are
    // collected here and checked after the return to "C", so that later tests do not inherit the
    // comma.
    const int na = zn_decode_angle(&a, "1.5 deg");
    const int nv = zn_decode_vect(v, "0.25 0.5 0.75");
    struct zu_vls s = ZU_VLS_EMPTY;
    zn_encode_vect(&s, v, 0);
    const std::string text = zu_vls_cstr(&s);
    zu_vls_free(&s);
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(na, 2);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(nv, 3);
    EXPECT_EQ(v[2], 0.75);
    EXPECT_EQ(text, "0.25 0.5 0.75");
}
