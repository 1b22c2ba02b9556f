// Arrows, axes and XY plots drawn with the plot3 writer and the stroke font, and the numeric
// helpers behind their tick steps and labels.

#include <zn/mat.h>
#include <zv/font.h>
#include <zv/plot.h>
#include <zv/plot3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Matrices are stored row by row, with the translation in elements 3, 7 and 11 and the weight in
// 15.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// M applied to the homogeneous point (x, y, z, 1), divided by its weight.
void xform(point_t out, const mat_t m, double x, double y, double z) {
    // The weight must not be zero, as there is no test for it. A rotation with a translation gives
    // 1, and the division changes nothing.
    const double w = m[12] * x + m[13] * y + m[14] * z + m[15];
    out[0] = (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
    out[1] = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
    out[2] = (m[8] * x + m[9] * y + m[10] * z + m[11]) / w;
}

void cross(vect_t o, const vect_t a, const vect_t b) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// Draws a text at plot point (x, y) in the XY plane with rotation rot.
void plot_text(FILE *fp, const char *s, double x, double y, const mat_t rot, double size) {
    const point_t origin = {x, y, 0.0};
    plot3_pdv_3symbol(fp, s, origin, rot, size);
}

double ln10() {
    // Computed on the first call and kept, so data_scale turns natural logarithms into decimal
    // ones without a second std::log for the constant.
    static const double value = std::log(10.0);
    return value;
}

}  // namespace

extern "C" {

// The head sizes are fractions of the shaft length: 0.1 on a shaft of 50 sets the barbs 5 back and
// 5 aside, about 7.07 long. A fraction of zero draws no head.
void plot3_pdv_3vector(FILE *fp, const point_t from, const point_t to, double from_head,
                       double to_head) {
    plot3_pdv_3line(fp, from, to);

    vect_t d = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The shaft is already written, so a vector of no length still yields its line command. Going
    // on would divide by zero when forming u.
    if (len < 1e-39) return;
    const vect_t u = {d[0] / len, d[1] / len, d[2] / len};

    // Barb directions: across the shaft, a quarter turn apart.
    vect_t e = {0, 0, 0};
    // e is the coordinate axis on which u has its smallest component. It is the one furthest from
    // parallel to u, which keeps the cross product well away from zero.
    const double ax = std::fabs(u[0]), ay = std::fabs(u[1]), az = std::fabs(u[2]);
    if (ax <= ay && ax <= az)
        e[0] = 1;
    else if (ay <= az)
        e[1] = 1;
    else
        e[2] = 1;
    vect_t p1, p2;
    // For u = (1, 0, 0) the choice is e = (0, 1, 0), which gives p1 = (0, 0, 1) and p2 = (0, 1,
    // 0).
    cross(p1, u, e);
    const double sq = p1[0] * p1[0] + p1[1] * p1[1] + p1[2] * p1[2];
    // p1 is rescaled only when its length is off by more than float precision, and a vanishing one
    // becomes zero instead of being divided. p2 needs no scaling, as p1 and u are perpendicular
    // unit vectors.
    if (std::fabs(sq - 1.0) > 1.1920928955078125e-07) {
        const double l = std::sqrt(sq);
        if (l < 2.220446049250313e-16) {
            p1[0] = p1[1] = p1[2] = 0;
        } else {
            p1[0] /= l;
            p1[1] /= l;
            p1[2] /= l;
        }
    }
    cross(p2, p1, u);

    // Both barbs lie against the direction from the first point to the second, at either end of
    // the shaft. With a negative fraction h changes sign and they point the other way. The pen
    // finishes on the tip.
    auto head = [&](const point_t tip, double fraction) {
        const double h = fraction * len;
        plot3_pdv_3move(fp, tip);
        plot3_pd_3cont(fp, tip[0] + h * p1[0] - h * u[0], tip[1] + h * p1[1] - h * u[1],
                       tip[2] + h * p1[2] - h * u[2]);
        plot3_pd_3move(fp, tip[0] + h * p2[0] - h * u[0], tip[1] + h * p2[1] - h * u[1],
                       tip[2] + h * p2[2] - h * u[2]);
        plot3_pdv_3cont(fp, tip);
    };
    if (std::fabs(from_head) >= 1e-77) head(from, from_head);
    if (std::fabs(to_head) >= 1e-77) head(to, to_head);
}

void plot3_pdv_3axis(FILE *fp, const char *title, const point_t origin, const mat_t rot, int ccw,
                     int ndigits, double length, double label_start, double label_step,
                     double tick_spacing, double char_width) {
    const double cw = char_width;
    // Picks the side of the axis: ticks, labels and title go towards negative local y, or towards
    // positive y when ccw is set. They sit 1, 3 and 5 character widths away.
    const double s = ccw ? -1.0 : 1.0;
    const double ts = std::fabs(tick_spacing) < 1e-77 ? 1.0 : tick_spacing;
    mat_t t = {1, 0, 0, origin[0], 0, 1, 0, origin[1], 0, 0, 1, origin[2], 0, 0, 0, 1};
    mat_t m;
    // Rotates first and then moves to the origin, so the offsets below can be given in the axis's
    // own frame, with x along the axis.
    zn_mat_mul(m, t, rot);

    // Title, centred along the axis on the tick side.
    if (title && *title) {
        point_t tp;
        xform(tp, m, (length - (double)strlen(title) * cw) / 2, -5 * cw * s, 0);
        plot3_pdv_3symbol(fp, title, tp, rot, cw);
    }

    plot3_pdv_3move(fp, origin);
    const int n = (int)(length / ts + 0.5);
    if (n < 0) return;

    point_t a = {origin[0], origin[1], origin[2]};
    point_t e, b, p;
    xform(e, m, 0, -cw * s, 0);
    xform(b, m, 0, -3 * cw * s, 0);
    // p is where the previous label ended. Starting it ndigits characters before the origin lets
    // the first label through as long as it has at most twice ndigits characters.
    xform(p, m, -cw * ndigits, -3 * cw * s, 0);
    const vect_t xhat = {m[0] / m[15], m[4] / m[15], m[8] / m[15]};
    const vect_t d = {ts * xhat[0], ts * xhat[1], ts * xhat[2]};
    double v = label_start;

    char fmt[32];
    char label[64];
    // Builds a minimum field width, such as "%5g" for 5 digits. Short numbers are padded with
    // blanks, and strlen counts those in the centring below. The cap of 63 fits the label buffer
    // with its terminator.
    if (ndigits > 0) snprintf(fmt, sizeof fmt, "%%%dg", std::min(ndigits, 63));

    for (int i = 0;; i++) {
        // The pen is on the axis at this point, put there by the opening move or by the draw at
        // the end of the previous round, so this draws the tick.
        plot3_pdv_3cont(fp, e);
        if (ndigits > 0) {
            snprintf(label, sizeof label, fmt, v);
            const double w = cw * (double)strlen(label) / 2;
            const point_t q0 = {b[0] - w * xhat[0], b[1] - w * xhat[1], b[2] - w * xhat[2]};
            // Distance along the axis from the end of the last label drawn to the start of this
            // one; negative means they overlap.
            const double ahead =
                (q0[0] - p[0]) * xhat[0] + (q0[1] - p[1]) * xhat[1] + (q0[2] - p[2]) * xhat[2];
            // A label that would start before the end of the previous one is left out.
            if (ahead >= 0) {
                plot3_pdv_3symbol(fp, label, q0, rot, cw);
                for (int k = 0; k < 3; k++) p[k] = b[k] + w * xhat[k];
            }
        }
        // Leaves after the tick and label of the last position but before another axis segment,
        // hence n segments and n + 1 ticks.
        if (i == n) break;
        // The tick and the label have moved the pen, so it returns to the axis before drawing on
        // to the next tick position.
        plot3_pdv_3move(fp, a);
        for (int k = 0; k < 3; k++) {
            a[k] += d[k];
            e[k] += d[k];
        }
        plot3_pdv_3cont(fp, a);
        for (int k = 0; k < 3; k++) b[k] += d[k];
        v += label_step;
    }
}

void plot3_plot3_xy_plot(FILE *fp, int xp, int yp, int xl, int yl, const char *xtitle,
                         const char *ytitle, const float *x, const float *y, int n,
                         double char_size) {
    // Without samples there is nothing to fit or to join.
    if (n < 1) return;

    float xscale = 0, xmin = 0, xmax = 0, xstep = 0;
    float yscale = 0, ymin = 0, ymax = 0, ystep = 0;
    char label[64];

    if (xl != 0) {
        // The fit takes the index of the last sample, not the count. The length goes in as
        // thousands of plot units and the fit multiplies by 1000 again, so xscale is plot units
        // per data unit.
        plot3_plot3_scale_fit(x, n - 1, &xscale, &xmin, &xmax, &xstep, (float)xl / 1000);
        plot3_plot3_scale_fit(y, n - 1, &yscale, &ymin, &ymax, &ystep, (float)yl / 1000);

        // X axis: ticks below the axis, a number every few ticks.
        plot3_pl_move(fp, xp, yp - 100);
        plot3_pl_cont(fp, xp, yp);
        snprintf(label, sizeof label, "%3.3g", (double)xmin);
        plot_text(fp, label, xp - 171, yp - 350, kIdentity, char_size);
        // Tick distance in whole plot units. With xl = 4000 and a fitted range of 16 in steps of
        // 1, xscale is 250 and u is 250. The test below also guards the division by u.
        const int u = (int)(xstep * xscale);
        // A step that truncates to nothing would never advance: only the origin tick is drawn.
        if (u > 0 && xl >= u) {
            float value = xmin;
            // Spaces the numbers more than 860 units apart so they do not run together: u = 250
            // gives 860 / 250 + 1 = 4, a number every 1000 units.
            const int every = 860 / u + 1;
            for (int k = 1; xp + k * u <= xp + xl; k++) {
                plot3_pl_line(fp, xp + k * u, yp, xp + k * u, yp - 100);
                value += xstep;
                if (k % every == 0) {
                    snprintf(label, sizeof label, "%3.3g", (double)value);
                    plot_text(fp, label, xp + k * u - 171, yp - 350, kIdentity, char_size);
                }
            }
        }
        if (xtitle)
            plot_text(fp, xtitle, (int)((xl - (double)strlen(xtitle) * char_size) / 2 + xp),
                      (int)(yp - 8 * char_size), kIdentity, 100);

        // Y axis: ticks left of the axis.
        plot3_pl_line(fp, xp - 100, yp, xp, yp);
        snprintf(label, sizeof label, "%3.3g", (double)ymin);
        plot_text(fp, label, xp - 1210, yp, kIdentity, char_size);
        const int t = (int)(ystep * yscale);
        if (t > 0 && yl >= t) {
            float value = ymin;
            // Numbers stacked upwards need less room than numbers side by side, so 500 units take
            // the place of 860 here.
            const int every = 500 / t + 1;
            for (int k = 1; yp + k * t <= yp + yl; k++) {
                plot3_pl_line(fp, xp, yp + k * t, xp - 100, yp + k * t);
                value += ystep;
                if (k % every == 0) {
                    snprintf(label, sizeof label, "%3.3g", (double)value);
                    plot_text(fp, label, xp - 1210, yp + k * t, kIdentity, char_size);
                }
            }
        }
        if (ytitle) {
            // A quarter turn that maps x to y, so the title reads upwards. The tiny entries are
            // the cosine of 90 degrees as a double gives it.
            const mat_t up = {6.123233995736766e-17,
                              -1,
                              0,
                              0,
                              1,
                              6.123233995736766e-17,
                              0,
                              0,
                              0,
                              0,
                              1,
                              0,
                              0,
                              0,
                              0,
                              1};
            plot_text(fp, ytitle, xp - 1500,
                      (int)((yl - (double)strlen(ytitle) * char_size) / 2 + yp), up, 100);
        }
    }

    // Data: one continuous polyline in chunks of at most 101 points.
    int px[101], py[101];
    int i = 0;
    while (i < n) {
        int cnt = 0;
        // plot3_pl_list opens with a move, so a later chunk repeats the last sample of the one
        // before to stay joined. With 150 samples the first chunk holds 0 to 100, the second 100
        // to 149.
        if (i > 0) {
            px[cnt] = (int)((x[i - 1] - xmin) * xscale + (float)xp);
            py[cnt] = (int)((y[i - 1] - ymin) * yscale + (float)yp);
            cnt++;
        }
        for (; cnt < 101 && i < n; cnt++, i++) {
            px[cnt] = (int)((x[i] - xmin) * xscale + (float)xp);
            py[cnt] = (int)((y[i] - ymin) * yscale + (float)yp);
        }
        plot3_pl_list(fp, px, py, cnt);
    }
}

void plot3_plot3_scale_fit(const float *v, int last, float *scale, float *vmin, float *vmax,
                           float *step, float length) {
    // v must hold at least one sample, and last is inclusive.
    float lo = v[0], hi = v[0];
    for (int i = 0; i <= last; i++) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    float r = hi - lo;
    // Constant data would have a range of zero; the floor gives the split a usable number.
    if (r < 1e-6f) r = 1e-6f;
    float mant;
    int ex;
    plot3_plot3_float_split(r, &mant, &ex);

    const double f = mant < 2 ? (double)0.1f : mant < 4 ? (double)0.2f : (double)0.5f;
    float st = (float)(f * plot3_plot3_ipow(10.0, ex < 0 ? -ex : ex));
    if (ex < 0) st = 1 / st;

    // The limits go outward to multiples of the step. For data from -3 to 11.5 the range 14.5
    // gives step 1, the lower limit becomes -(1 + 3) = -4 and the upper 1 + 11 = 12. A limit
    // already on a multiple still gains a step here.
    const int k = (int)(std::fabs(lo) / st);
    const float lo_fit = lo < 0 ? -(st + st * k) : st * k;
    const int k2 = (int)(std::fabs(hi) / st);
    const float hi_fit = hi < 0 ? -(st * k2) : st + st * k2;

    *scale = length * 1000 / (hi_fit - lo_fit);
    *vmin = lo_fit;
    *vmax = hi_fit;
    *step = st;
}

// Splits x into a signed mantissa and a decimal exponent, so 250 gives 2.5 and 2. The loops are
// bounded so that zero and infinity end too: zero comes back as mantissa 0 with exponent -38.
void plot3_plot3_float_split(float x, float *mantissa, int *exponent) {
    float a = std::fabs(x);
    int ex = 0;
    if (a >= 1) {
        if (a >= 10) {
            int i = 0;
            while (i < 38 && a >= 10) {
                a /= 10;
                i++;
            }
            ex = i;
        }
    } else {
        int i = 0;
        while (i < 37 && a < 1) {
            a *= 10;
            i++;
        }
        ex = -i;
        if (a < 1) {
            ex = -38;
            a *= 10;
        }
    }
    *mantissa = x < 0 ? -a : a;
    *exponent = ex;
}

// buf needs 11 bytes: sign or blank, one digit, point, three digits, 'e', sign, two exponent
// digits and the terminator. -250 becomes "-2.500e+02".
void plot3_plot3_float_to_ascii(float x, char *buf) {
    float mant;
    int ex;
    plot3_plot3_float_split(x, &mant, &ex);
    // Zero arrives with exponent -38 and takes this way out, together with other magnitudes below
    // about 1e-15. This text has no leading blank and is one character shorter.
    if (ex <= -16) {
        strcpy(buf, "0.000e+00");
        return;
    }
    char *o = buf;
    *o++ = mant < 0 ? '-' : ' ';
    float m = std::fabs(mant);
    // Digits by truncation; a value outside the float range keeps its digits within 0..9.
    auto digit = [](float f) {
        // Written as a negated comparison so that NaN, which fails every comparison, gives 0 and
        // does not reach the cast to int.
        if (!(f >= 0)) return 0;
        if (f >= 9) return 9;
        return (int)f;
    };
    int dg = digit(m);
    *o++ = (char)('0' + dg);
    *o++ = '.';
    float frac = m - (float)dg;
    for (int i = 0; i < 3; i++) {
        frac *= 10;
        dg = digit(frac);
        *o++ = (char)('0' + dg);
        frac -= (float)dg;
    }
    *o++ = 'e';
    *o++ = ex < 0 ? '-' : '+';
    const int mag = ex < 0 ? -ex : ex;
    *o++ = (char)('0' + mag / 10 % 10);
    *o++ = (char)('0' + mag % 10);
    *o = '\0';
}

// Multiplies n times, so n of zero or less yields 1. Callers with a negative exponent pass its
// magnitude, as scale_fit does.
double plot3_plot3_ipow(double d, int n) {
    double r = 1.0;
    for (int i = 0; i < n; i++) r *= d;
    return r;
}

void plot3_plot3_data_scale(const void *data, int n, int type, int ndiv, int *out, double *min_out,
                            double *step_out) {
    auto value = [&](int j) -> double {
        // Type 'f' reads floats and 'd' doubles; any other code reads ints, so data must really
        // hold ints then.
        if (type == 'f') return static_cast<const float *>(data)[j];
        if (type == 'd') return static_cast<const double *>(data)[j];
        return static_cast<const int *>(data)[j];
    };
    // Starting both limits at 0 keeps zero inside the range: samples from 20 to 70 give 0 and 70,
    // and *min_out is above zero for no input.
    double lo = 0, hi = 0;
    for (int j = 0; j < n; j++) {
        const double v = value(j);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // No divisions means one; a range of nothing has no logarithm and takes unit steps.
    if (ndiv <= 0) ndiv = 1;
    double step = 1.0;
    if (hi - lo > 0) {
        const double g = std::log((hi - lo) / ndiv) / ln10();
        const double k = std::floor(g);
        double f = std::pow(10.0, g - k);
        static const double kNice[9] = {2, 4, 4, 5, 8, 8, 8, 10, 10};
        // Rounds the mantissa up to a handy step. A range of 70 in 10 divisions gives 7, index 5
        // and step 8, so sample 70 maps to 8. Taking off 0.01 keeps an exact 2 at 2 instead of
        // pushing it to 4; a mantissa near 1 gets index -1 and stays.
        const int i = (int)(f - 0.01) - 1;
        if (i >= 0 && i <= 8) f = kNice[i];
        step = std::pow(10.0, k) * f;
    }
    for (int j = 0; j < n; j++) out[j] = (int)((value(j) - lo) / step);
    *min_out = lo;
    *step_out = step;
}

}  // extern "C"
