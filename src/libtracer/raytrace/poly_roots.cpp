// Polynomial roots: closed forms for cubics and quartics when their roots check out, otherwise
// Laguerre's iteration with deflation, finishing with the closed form of the last factor.

#include <tracer/poly_roots.h>

#include <math.h>
#include <string.h>

#include <zu/log.h>

namespace {

constexpr double kZero = 1.0e-77;       // a coefficient or part below this is zero
constexpr double kRootTol = 1.0e-5;     // residual allowed at a closed-form root
constexpr double kComplexTol = 1.0e-5;  // |im| above this times |re| makes a root complex
constexpr int kMaxIterations = 100;

bool is_zero(double v) { return fabs(v) < kZero; }

// Value of the polynomial at z by complex Horner steps.
zn_complex_t eval(const zn_poly *eqn, const zn_complex_t &z) {
    zn_complex_t v{eqn->cf[0], 0.0};
    for (size_t n = 1; n <= eqn->dgr; ++n) {
        const double re = v.re * z.re - v.im * z.im + eqn->cf[n];
        const double im = v.re * z.im + v.im * z.re;
        v.re = re;
        v.im = im;
    }
    return v;
}

// True when every one of the count roots leaves a residual within the tolerance.
bool roots_check(const zn_poly *eqn, const zn_complex_t *roots, int count) {
    for (int i = 0; i < count; ++i) {
        const zn_complex_t v = eval(eqn, roots[i]);
        if (fabs(v.re) > kRootTol || fabs(v.im) > kRootTol) return false;
    }
    return true;
}

zn_complex_t cx_mul(const zn_complex_t &a, const zn_complex_t &b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

double cx_amplsq(const zn_complex_t &a) { return a.re * a.re + a.im * a.im; }

// Laguerre's iteration for one root of eqn; false when it did not converge (logged).
bool find_root(const zn_poly *eqn, zn_complex_t *root, const char *name) {
    zn_complex_t z{0.0, 1.0e-39};
    zn_complex_t cor{0.0, 0.0};
    double b = 0.0, d = 0.0;
    const double n = (double)eqn->dgr;
    for (int i = 0; i < kMaxIterations; ++i) {
        // Value, first derivative and half the second derivative at once.
        zn_complex_t p0{eqn->cf[0], 0.0}, p1{0.0, 0.0}, p2{0.0, 0.0};
        for (size_t k = 1; k <= eqn->dgr; ++k) {
            p2 = cx_mul(p2, z);
            p2.re += p1.re;
            p2.im += p1.im;
            p1 = cx_mul(p1, z);
            p1.re += p0.re;
            p1.im += p0.im;
            p0 = cx_mul(p0, z);
            p0.re += eqn->cf[k];
        }
        p2.re *= 2.0;
        p2.im *= 2.0;

        const zn_complex_t p1sq = cx_mul(p1, p1);
        const zn_complex_t p0p2 = cx_mul(p0, p2);
        zn_complex_t h{(n - 1) * (n - 1) * p1sq.re - n * (n - 1) * p0p2.re,
                       (n - 1) * (n - 1) * p1sq.im - n * (n - 1) * p0p2.im};
        zn_complex_t s;
        zn_cx_sqrt(&s, &h);
        const zn_complex_t minus{p1.re - s.re, p1.im - s.im};
        const zn_complex_t plus{p1.re + s.re, p1.im + s.im};
        const zn_complex_t denom = cx_amplsq(minus) > cx_amplsq(plus) ? minus : plus;
        cor = {n * p0.re, n * p0.im};
        zn_cx_div(&cor, &denom);
        z.re -= cor.re;
        z.im -= cor.im;

        b = cx_amplsq(z);
        d = cx_amplsq(cor);
        if (b < d) continue;
        if (d == 0.0 || d <= (b - d) * kRootTol) {
            *root = z;
            return true;
        }
    }
    zu_log("rt_poly_findroot: solving for %s didn't converge in %d iterations, b=%g, diff=%g\n",
           name ? name : "", kMaxIterations, b, d);
    zu_log("nxZ=%gR+%gI, p0=%gR+%gI\n", z.re, z.im, cor.re, cor.im);
    return false;
}

// Divides eqn in place by divisor, dropping the remainder.
void deflate(zn_poly *eqn, const zn_poly *divisor) {
    zn_poly quo = ZN_POLY_INIT_ZERO, rem = ZN_POLY_INIT_ZERO;
    zn_poly_synthetic_division(&quo, &rem, eqn, divisor);
    *eqn = quo;
}

}  // namespace

extern "C" int rt_poly_roots(zn_poly *eqn, zn_complex_t roots[], const char *name) {
    // Leading zeros lower the degree.
    while (is_zero(eqn->cf[0])) {
        if (eqn->dgr == 0) return 0;
        for (size_t n = 0; n < eqn->dgr; ++n) eqn->cf[n] = eqn->cf[n + 1];
        eqn->cf[eqn->dgr] = 0.0;
        if (--eqn->dgr == 0) return 0;
    }
    if (eqn->dgr == 0) return 0;

    zn_poly_scale(eqn, 1.0 / eqn->cf[0]);

    int count = 0;
    while (eqn->dgr > 0 && is_zero(eqn->cf[eqn->dgr])) {
        roots[count].re = 0.0;
        roots[count].im = 0.0;
        ++count;
        --eqn->dgr;
    }

    while (eqn->dgr > 2) {
        if (eqn->dgr == 4 && zn_poly_quartic_roots(&roots[count], eqn) &&
            roots_check(eqn, &roots[count], 4))
            return count + 4;
        if (eqn->dgr == 3 && zn_poly_cubic_roots(&roots[count], eqn) &&
            roots_check(eqn, &roots[count], 3))
            return count + 3;

        zn_complex_t z;
        if (!find_root(eqn, &z, name)) return count;

        zn_poly divisor = ZN_POLY_INIT_ZERO;
        if (fabs(z.im) > kComplexTol * fabs(z.re)) {
            roots[count++] = z;
            roots[count].re = z.re;
            roots[count].im = -z.im;
            ++count;
            divisor.dgr = 2;
            divisor.cf[0] = 1.0;
            divisor.cf[1] = -2.0 * z.re;
            divisor.cf[2] = z.re * z.re + z.im * z.im;
        } else {
            z.im = 0.0;
            roots[count++] = z;
            divisor.dgr = 1;
            divisor.cf[0] = 1.0;
            divisor.cf[1] = -z.re;
        }
        deflate(eqn, &divisor);
    }

    if (eqn->dgr == 2) {
        zn_poly_quadratic_roots(&roots[count], eqn);
        return count + 2;
    }
    if (eqn->dgr == 1) {
        roots[count].re = -eqn->cf[1];
        roots[count].im = 0.0;
        return count + 1;
    }
    return count;
}
