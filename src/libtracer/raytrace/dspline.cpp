// Uniform cubic splines: basis matrices and segment and curve evaluation.

#include <tracer/dspline.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/str.h>

namespace {

// Where the unknown-type warning says it comes from.
constexpr const char *kSourceName = "src/libtracer/dspline";

// [alpha^3 alpha^2 alpha 1] . m . [p0 p1 p2 p3]^T in Horner form.
double segment(const fastf_t *m, double p0, double p1, double p2, double p3, double alpha) {
    double row[4];
    for (int r = 0; r < 4; r++)
        row[r] = m[4 * r] * p0 + m[4 * r + 1] * p1 + m[4 * r + 2] * p2 + m[4 * r + 3] * p3;
    return ((row[0] * alpha + row[1]) * alpha + row[2]) * alpha + row[3];
}

void set_rows(mat_t m, const double rows[16], double scale) {
    for (int i = 0; i < 16; i++) m[i] = rows[i] * scale;
}

void cardinal(mat_t m, double t) {
    const double rows[16] = {-t,  2.0 - t, t - 2.0,       t,    //
                             2 * t, t - 3.0, 3.0 - 2.0 * t, -t,  //
                             -t,  0.0,     t,             0.0,  //
                             0.0, 1.0,     0.0,           0.0};
    set_rows(m, rows, 1.0);
}

void catmull(mat_t m) {
    const double rows[16] = {-0.5, 1.5, -1.5, 0.5,   //
                             1.0,  -2.5, 2.0, -0.5,  //
                             -0.5, 0.0,  0.5, 0.0,   //
                             0.0,  1.0,  0.0, 0.0};
    set_rows(m, rows, 1.0);
}

// Barsky's Beta-spline with bias b (beta 1) and tension t (beta 2).
void beta(mat_t m, double t, double b) {
    const double b2 = b * b, b3 = b2 * b;
    const double delta = 2.0 * b3 + 4.0 * b2 + 4.0 * b + t + 2.0;
    const double rows[16] = {-2.0 * b3, 2.0 * (t + b + b2 + b3), -2.0 * (t + b + b2 + 1.0), 2.0,
                             6.0 * b3,  -3.0 * (t + 2.0 * b2 + 2.0 * b3), 3.0 * (t + 2.0 * b2), 0.0,
                             -6.0 * b3, 6.0 * (b3 - b), 6.0 * b, 0.0,
                             2.0 * b3,  t + 4.0 * b2 + 4.0 * b, 2.0, 0.0};
    set_rows(m, rows, 1.0 / delta);
}

}  // namespace

extern "C" {

void rt_dspline_matrix(mat_t m, const char *type, const double tension, const double bias) {
    if (zu_strncasecmp(type, "Cardinal", 8) == 0) {
        cardinal(m, tension);
    } else if (zu_strncasecmp(type, "Catmull", 7) == 0) {
        catmull(m);
    } else if (zu_strncasecmp(type, "Beta", 4) == 0) {
        beta(m, tension, bias);
    } else {
        zu_log("WARNING: %s:%d spline type \"%s\" unknown\n", kSourceName, __LINE__,
               type ? type : "");
        beta(m, tension, bias);
    }
}

double rt_dspline4(const mat_t m, double a, double b, double c, double d, double alpha) {
    return segment(m, a, b, c, d, alpha);
}

void rt_dspline4v(double *result, const mat_t m, const double *a, const double *b,
                  const double *c, const double *d, const int depth, const double alpha) {
    for (int i = 0; i < depth; i++) result[i] = segment(m, a[i], b[i], c[i], d[i], alpha);
}

void rt_dspline_n(double *result, const mat_t m, const double *knots, const int nknots,
                  const int depth, const double alpha) {
    // The negated comparisons also refuse an alpha that is no number.
    if (!knots || !result || !(alpha >= 0.0) || !(alpha <= 1.0) || nknots < 4 || depth < 1)
        zu_bomb("invalid args given to rt_dspline_r");

    // The segment holding alpha; alpha = 1 falls at the end of the last one.
    const double s = alpha * (nknots - 3);
    int k = (int)s;
    if (k > nknots - 4) k = nknots - 4;
    const double local = s - k;
    const double *p = &knots[(size_t)k * depth];
    for (int i = 0; i < depth; i++)
        result[i] = segment(m, p[i], p[depth + i], p[2 * depth + i], p[3 * depth + i], local);
}

}  // extern "C"
