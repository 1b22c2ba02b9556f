// Reading and writing angles, vectors, quaternions and matrices as text.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "io_guards.h"

namespace {

using zn_io::CNumericLocale;

// Skips one '{' when it is the very first character.
const char *skip_brace(const char *text) {
    // A closing brace needs no handling, because the scans stop after their last number.
    return text[0] == '{' ? text + 1 : text;
}

// Snaps v to the nearest integer (ties to even) when it lies within 2^-23 of it.
fastf_t snap(fastf_t v) {
    const fastf_t r = nearbyint(v);
    // With clamping, 1e-9 is therefore written as 0 instead of 1e-09, while 0.001 stays as it is.
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

// Appends four numbers in the clamped or full form.
void encode4(struct zu_vls *out, const fastf_t *v, int clamp) {
    // printf and scanf conversions follow the locale's decimal separator, so the guard is
    // constructed first and lives until the function returns.
    CNumericLocale c_locale;
    if (clamp)
        zu_vls_printf(out, "%g %g %g %g", snap(v[0]), snap(v[1]), snap(v[2]), snap(v[3]));
    else
        zu_vls_printf(out, "%.15g %.15g %.15g %.15g", v[0], v[1], v[2], v[3]);
}

}  // namespace

extern "C" {

// The result is in degrees: 2 means a unit was given, 1 a bare number taken as degrees. With any
// other return value, out is left untouched.
int zn_decode_angle(double *out, const char *text) {
    CNumericLocale c_locale;
    double value = 0.0;
    // Room for the four characters %4s may store plus the terminator. A longer suffix is cut and
    // then rejected: "degrees" arrives as "degr" and yields 0.
    char unit[5] = {0};
    const int n = sscanf(text, "%lf%4s", &value, unit);
    if (n == 2) {
        if (strcmp(unit, "rad") == 0) {
            *out = value * ZN_RAD2DEG;
            return 2;
        }
        if (strcmp(unit, "deg") == 0) {
            *out = value;
            return 2;
        }
        return 0;
    }
    if (n == 1) {
        *out = value;
        return 1;
    }
    // Here n is 0 when the text does not start with a number, or EOF when it ends before one.
    return n;
}

int zn_decode_mat(mat_t out, const char *text) {
    if (zu_strcmp(text, "I") == 0) {
        MAT_IDN(out);
        // The same count as a full scan, so a caller that checks for 16 accepts the shorthand too.
        return 16;
    }
    CNumericLocale c_locale;
    mat_t m = {0};
    const int n =
        sscanf(skip_brace(text), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
               &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11],
               &m[12], &m[13], &m[14], &m[15]);
    // The copy happens even after a short scan: "1 2" returns 2 and overwrites out with 1, 2 and
    // fourteen zeros. Callers must check the count, not the contents.
    MAT_COPY(out, m);
    return n;
}

int zn_decode_quat(quat_t out, const char *text) {
    CNumericLocale c_locale;
    quat_t q = {0.0, 0.0, 0.0, 0.0};
    const int n = sscanf(skip_brace(text), "%lf %lf %lf %lf", &q[0], &q[1], &q[2], &q[3]);
    HMOVE(out, q);
    return n;
}

int zn_decode_vect(vect_t out, const char *text) {
    CNumericLocale c_locale;
    vect_t v = {0.0, 0.0, 0.0};
    // Only whitespace may separate the numbers; "1,2,3" stops at the first comma, returns 1 and
    // gives (1, 0, 0).
    const int n = sscanf(skip_brace(text), "%lf %lf %lf", &v[0], &v[1], &v[2]);
    VMOVE(out, v);
    return n;
}

int zn_decode_hvect(hvect_t out, const char *text) {
    CNumericLocale c_locale;
    hvect_t h = {0.0, 0.0, 0.0, 0.0};
    const int n = sscanf(skip_brace(text), "%lf %lf %lf %lf", &h[0], &h[1], &h[2], &h[3]);
    HMOVE(out, h);
    return n;
}

void zn_encode_mat(struct zu_vls *out, const mat_t m, int clamp) {
    // A null matrix stands for the identity, and zn_decode_mat reads this "I" back as such.
    if (!m) {
        zu_vls_putc(out, 'I');
        return;
    }
    CNumericLocale c_locale;
    if (clamp) {
        fastf_t s[16];
        for (int i = 0; i < 16; i++) s[i] = snap(m[i]);
        // The double spaces only set the rows apart for a reader; the decoder's scan accepts
        // whitespace of any length. Six significant digits remain, so 1234567.25 becomes
        // 1.23457e+06.
        zu_vls_printf(out, "%g %g %g %g  %g %g %g %g  %g %g %g %g  %g %g %g %g", s[0], s[1], s[2],
                      s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14],
                      s[15]);
    } else {
        zu_vls_printf(out,
                      "%.15g %.15g %.15g %.15g  %.15g %.15g %.15g %.15g  %.15g %.15g %.15g %.15g  "
                      "%.15g %.15g %.15g %.15g",
                      m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                      m[12], m[13], m[14], m[15]);
    }
}

void zn_encode_quat(struct zu_vls *out, const quat_t q, int clamp) {
    encode4(out, q, clamp);
}

void zn_encode_vect(struct zu_vls *out, const vect_t v, int clamp) {
    CNumericLocale c_locale;
    if (clamp)
        zu_vls_printf(out, "%g %g %g", snap(v[0]), snap(v[1]), snap(v[2]));
    else
        zu_vls_printf(out, "%.15g %.15g %.15g", v[0], v[1], v[2]);
}

void zn_encode_hvect(struct zu_vls *out, const hvect_t h, int clamp) {
    encode4(out, h, clamp);
}

}  // extern "C"
