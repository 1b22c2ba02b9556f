// Polynomial arithmetic, closed-form roots of quadratics, cubics and quartics, and their printing.
#include <math.h>
#include <stdio.h>

#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

namespace {

constexpr fastf_t kThird = 0.3333333333333333;
constexpr fastf_t kNinth27 = 0.037037037037037035;  // 1/27
constexpr fastf_t kSqrt3 = 1.7320508075688772;
// The cubic solver refuses coefficients beyond this size before it squares or cubes them.
constexpr fastf_t kCoefLimit = 1.0e36;
// Absolute tolerance, not scaled by the coefficients: the quartic solver uses it both to forgive
// slightly negative radicands and to accept a factorisation.
constexpr fastf_t kQuarticTol = 1.0e-8;

// Clears the whole coefficient array, not just the entries up to the degree, because callers raise
// dgr afterwards and accumulate into the higher entries.
void poly_zero(zn_poly *p)
{
    p->magic = ZN_POLY_MAGIC;
    p->dgr = 0;
    for (fastf_t &c : p->cf)
        c = 0.0;
}

// Cube root that keeps the sign of v.
fastf_t signed_cbrt(fastf_t v)
{
    // pow returns NaN for a negative base with a fractional exponent, so the sign is taken out
    // first and put back on the result.
    return v > 0.0 ? pow(v, kThird) : -pow(-v, kThird);
}

// The two roots of the monic quadratic x² + l·x + m, as the quartic solver writes them.
void monic_quadratic_roots(zn_complex_t *roots, fastf_t l, fastf_t m)
{
    const fastf_t disc = l * l - 4.0 * m;
    if (disc > 0.0) {
        const fastf_t s = sqrt(disc);
        // With l near zero the roots are symmetric about zero, and the positive one comes first
        // here; the other real branch returns them in ascending order.
        if (ZERO(l)) {
            roots[0].re = s * 0.5;
            roots[1].re = -s * 0.5;
        } else {
            // l and s are added with equal signs, so nothing cancels and q cannot be zero while s
            // is positive. The second root follows from the product of the roots, m. For x² - 3x +
            // 2, s = 1, q = 2 and m / q = 1.
            const fastf_t q = (l > 0.0) ? -0.5 * (l + s) : -0.5 * (l - s);
            const fastf_t r1 = q;
            const fastf_t r2 = m / q;
            roots[0].re = r1 < r2 ? r1 : r2;
            roots[1].re = r1 < r2 ? r2 : r1;
        }
        roots[0].im = roots[1].im = 0.0;
        return;
    }
    roots[0].re = roots[1].re = -l * 0.5;
    if (ZERO(disc)) {
        roots[0].im = roots[1].im = 0.0;
    } else {
        const fastf_t si = sqrt(-disc) * 0.5;
        roots[0].im = si;
        roots[1].im = -si;
    }
}

}  // namespace

extern "C" {

// Coefficients are stored from the highest power down, so cf[0] leads and cf[dgr] is the constant
// term. Two linear or two quadratic factors are multiplied out directly; other degrees go through
// the general convolution.
zn_poly *zn_poly_mul(zn_poly *product, const zn_poly *m1, const zn_poly *m2)
{
    const fastf_t *a = m1->cf;
    const fastf_t *b = m2->cf;
    if (m1->dgr == 1 && m2->dgr == 1) {
        product->magic = ZN_POLY_MAGIC;
        product->dgr = 2;
        product->cf[0] = a[0] * b[0];
        product->cf[1] = a[0] * b[1] + a[1] * b[0];
        product->cf[2] = a[1] * b[1];
        return product;
    }
    if (m1->dgr == 2 && m2->dgr == 2) {
        product->magic = ZN_POLY_MAGIC;
        product->dgr = 4;
        product->cf[0] = a[0] * b[0];
        product->cf[1] = a[0] * b[1] + a[1] * b[0];
        product->cf[2] = a[0] * b[2] + a[1] * b[1] + a[2] * b[0];
        product->cf[3] = a[1] * b[2] + a[2] * b[1];
        product->cf[4] = a[2] * b[2];
        return product;
    }
    // General case: work on copies so that the product's zeroing cannot touch an input.
    const zn_poly p1 = *m1;
    const zn_poly p2 = *m2;
    poly_zero(product);
    product->dgr = p1.dgr + p2.dgr;
    // On this return product holds zeros and the oversized degree, so callers must test the result
    // before using it. The check also keeps i + j below inside the coefficient array.
    if (product->dgr > ZN_MAX_POLY_DEGREE)
        return nullptr;
    // Index i + j works because both inputs start at their highest power: {1, 2} times {1, 3, 4}
    // gives {1, 5, 10, 8}.
    for (size_t i = 0; i <= p1.dgr; i++)
        for (size_t j = 0; j <= p2.dgr; j++)
            product->cf[i + j] += p1.cf[i] * p2.cf[j];
    return product;
}

zn_poly *zn_poly_scale(zn_poly *eqn, fastf_t factor)
{
    for (size_t i = 0; i <= eqn->dgr; i++)
        eqn->cf[i] *= factor;
    return eqn;
}

// The sum takes the larger degree even if the leading terms cancel, so its cf[0] can be zero. The
// shorter input is copied into tmp before sum is written, so sum may be either input.
zn_poly *zn_poly_add(zn_poly *sum, const zn_poly *p1, const zn_poly *p2)
{
    const zn_poly *high = p1->dgr >= p2->dgr ? p1 : p2;
    const zn_poly *low = p1->dgr >= p2->dgr ? p2 : p1;
    zn_poly tmp;
    poly_zero(&tmp);
    // Shifting the shorter polynomial right lines up the constant terms: {1, 2, 3} plus {4, 5}
    // uses shift 1, adds {0, 4, 5} and gives {1, 6, 8}.
    const size_t shift = high->dgr - low->dgr;
    for (size_t i = 0; i <= low->dgr; i++)
        tmp.cf[shift + i] = low->cf[i];
    *sum = *high;
    for (size_t i = 0; i <= sum->dgr; i++)
        sum->cf[i] += tmp.cf[i];
    return sum;
}

// Pads the shorter operand with leading zeros, as the addition does, but keeps the order of
// operands, since p1 must stay the minuend. The result is built locally, so diff may be either
// input.
zn_poly *zn_poly_sub(zn_poly *diff, const zn_poly *p1, const zn_poly *p2)
{
    zn_poly res, tmp;
    poly_zero(&res);
    poly_zero(&tmp);
    if (p1->dgr < p2->dgr) {
        res.dgr = p2->dgr;
        const size_t shift = p2->dgr - p1->dgr;
        for (size_t i = 0; i <= p1->dgr; i++)
            res.cf[shift + i] = p1->cf[i];
        tmp = *p2;
    } else {
        res = *p1;
        const size_t shift = p1->dgr - p2->dgr;
        for (size_t i = 0; i <= p2->dgr; i++)
            tmp.cf[shift + i] = p2->cf[i];
    }
    for (size_t i = 0; i <= res.dgr; i++)
        res.cf[i] -= tmp.cf[i];
    *diff = res;
    return diff;
}

// Long division done in place in quo: the front of its array becomes the quotient while the tail
// turns into the remainder. The inputs are copied first, so an output may overwrite one. The
// divisor's leading coefficient must not be zero.
void zn_poly_synthetic_division(zn_poly *quo, zn_poly *rem, const zn_poly *dividend, const zn_poly *divisor)
{
    const zn_poly num = *dividend;
    const zn_poly den = *divisor;

    // A dividend of lower degree than the divisor: zero quotient, the dividend is the remainder.
    if (num.dgr < den.dgr) {
        poly_zero(quo);
        *rem = num;
        return;
    }
    // A constant divisor: the quotient is the dividend divided by it and nothing remains; the
    // general steps would run the remainder copy past the coefficient array here.
    if (den.dgr == 0) {
        *quo = num;
        for (size_t i = 0; i <= quo->dgr; i++)
            quo->cf[i] = quo->cf[i] / den.cf[0];
        poly_zero(rem);
        return;
    }

    *quo = num;
    poly_zero(rem);
    quo->dgr = num.dgr - den.dgr;
    rem->dgr = (den.dgr - 1 < num.dgr) ? den.dgr - 1 : num.dgr;

    // Each pass fixes one quotient coefficient and subtracts its multiple of the divisor from the
    // entries after it. For {1, 3, 5} by {1, 1} the array becomes {1, 2, 3}: quotient x + 2,
    // remainder 3.
    for (size_t i = 0; i <= quo->dgr; i++) {
        quo->cf[i] = quo->cf[i] / den.cf[0];
        for (size_t j = 1; j <= den.dgr; j++)
            quo->cf[i + j] -= quo->cf[i] * den.cf[j];
    }
    // Moves the den.dgr entries behind the quotient into rem and clears them, so quo keeps no
    // leftovers above its degree.
    for (size_t k = 1; k <= rem->dgr + 1; k++) {
        rem->cf[k - 1] = quo->cf[quo->dgr + k];
        quo->cf[quo->dgr + k] = 0.0;
    }
}

// Returns 1 when roots were written and 0 when both a and b vanish; it is a success flag, not a
// root count. A linear equation puts its single root in both slots.
int zn_poly_quadratic_roots(zn_complex_t roots[2], const zn_poly *quadr)
{
    const fastf_t a = quadr->cf[0];
    const fastf_t b = quadr->cf[1];
    const fastf_t c = quadr->cf[2];

    if (ZERO(a)) {
        if (ZERO(b))
            return 0;
        roots[0].re = roots[1].re = -c / b;
        roots[0].im = roots[1].im = 0.0;
        return 1;
    }

    const fastf_t disc = b * b - 4.0 * a * c;
    const fastf_t e = 0.5 / a;
    if (disc > 0.0) {
        const fastf_t s = sqrt(disc);
        if (!ZERO(b)) {
            // The stable pair: q from the sum without cancellation, then c/q.
            const fastf_t q = (b > 0.0) ? -0.5 * (b + s) : -0.5 * (b - s);
            const fastf_t r1 = q / a;
            const fastf_t r2 = c / q;
            roots[0].re = r1 < r2 ? r1 : r2;
            roots[1].re = r1 < r2 ? r2 : r1;
        } else {
            // e has the sign of a, so fabs is what keeps the positive root first for a negative a.
            roots[0].re = fabs(e * s);
            roots[1].re = -fabs(e * s);
        }
        roots[0].im = roots[1].im = 0.0;
        return 1;
    }

    roots[0].re = roots[1].re = -b * e;
    if (ZERO(disc)) {
        roots[0].im = roots[1].im = 0.0;
    } else {
        // si takes the sign of a, so for a negative a the first root carries the negative
        // imaginary part.
        const fastf_t si = e * sqrt(-disc);
        roots[0].im = si;
        roots[1].im = -si;
    }
    return 1;
}

// Solves x³ + c1·x² + c2·x + c3 and never reads cf[0], so the caller must pass a cubic whose
// leading coefficient is 1. A return of 0 leaves roots unwritten.
int zn_poly_cubic_roots(zn_complex_t roots[3], const zn_poly *eqn)
{
    const fastf_t c1 = eqn->cf[1];
    const fastf_t c2 = eqn->cf[2];
    const fastf_t c3 = eqn->cf[3];

    // Depress the cubic: x = y - c1/3 gives y³ + a·y + b.
    if (fabs(c1) > kCoefLimit)
        return 0;
    const fastf_t c1_3rd = c1 * kThird;
    const fastf_t a = c2 - c1 * c1_3rd;
    if (fabs(a) > kCoefLimit)
        return 0;
    const fastf_t b = (2.0 * c1 * c1 * c1 - 9.0 * c1 * c2 + 27.0 * c3) * kNinth27;
    if (fabs(b) > kCoefLimit || a * a > kCoefLimit)
        return 0;

    // The sign of delta selects the case: positive for one real root, zero for a repeated one,
    // negative for three real ones. For x³ - 3x + 2, a = -3 and b = 2 give 1 - 1 = 0, and the
    // roots are -2, 1, 1.
    const fastf_t delta = b * b * 0.25 + a * a * a * kNinth27;

    if (delta > 0.0) {
        // One real root and a complex pair.
        const fastf_t s = sqrt(delta);
        const fastf_t big_a = signed_cbrt(-0.5 * b + s);
        const fastf_t big_b = signed_cbrt(-0.5 * b - s);
        const fastf_t re = -0.5 * (big_a + big_b);
        const fastf_t im = (big_a - big_b) * kSqrt3 * 0.5;
        roots[0].re = big_a + big_b;
        roots[0].im = 0.0;
        roots[1].re = re;
        roots[1].im = im;
        roots[2].re = re;
        roots[2].im = -im;
    } else if (ZERO(delta)) {
        // A repeated root.
        const fastf_t big_a = signed_cbrt(-0.5 * b);
        roots[0].re = 2.0 * big_a;
        roots[0].im = 0.0;
        roots[1].re = roots[2].re = -big_a;
        roots[1].im = roots[2].im = 0.0;
    } else {
        // Three distinct real roots, trigonometric form.
        fastf_t cs = 1.0;
        fastf_t sn3 = 0.0;
        fastf_t e = 0.0;
        // A negative delta requires a negative a, since b² cannot be negative; the square root and
        // the division below depend on that.
        if (a < 0.0) {
            e = sqrt(-a * kThird);
            const fastf_t t = (-0.5 * b) / (e * (-a * kThird));
            // Rounding can push t just past ±1, where acos gives NaN. The two clamps use the
            // values for theta = 0 and theta = π/3.
            if (t >= 1.0) {
                cs = 1.0;
                sn3 = 0.0;
            } else if (t <= -1.0) {
                cs = 0.49999999999999994;
                sn3 = 1.5;
            } else {
                // For x³ - 6x² + 11x - 6, a = -1 and b = 0, so t = 0 and theta = π/6; the
                // depressed roots 1, 0, -1 become 3, 2, 1 after the shift.
                const fastf_t theta = acos(t) * kThird;
                cs = cos(theta);
                sn3 = sin(theta) * kSqrt3;
            }
        }
        roots[0].re = 2.0 * e * cs;
        roots[1].re = e * (sn3 - cs);
        roots[2].re = e * (-sn3 - cs);
        roots[0].im = roots[1].im = roots[2].im = 0.0;
    }

    // Undoes the substitution x = y - c1/3; the shift is real, so imaginary parts stay as they
    // are.
    for (int i = 0; i < 3; i++)
        roots[i].re -= c1_3rd;
    return 1;
}

// Factors a quartic with leading coefficient 1 into two quadratics and solves each; cf[0] is not
// read. Roots 0 and 1 come from the first factor, 2 and 3 from the second. All failure returns
// come before roots is touched.
int zn_poly_quartic_roots(zn_complex_t roots[4], const zn_poly *eqn)
{
    const fastf_t a = eqn->cf[1];
    const fastf_t b = eqn->cf[2];
    const fastf_t c = eqn->cf[3];
    const fastf_t d = eqn->cf[4];

    // Resolvent cubic.
    zn_poly cubic;
    poly_zero(&cubic);
    cubic.dgr = 3;
    cubic.cf[0] = 1.0;
    cubic.cf[1] = -b;
    cubic.cf[2] = a * c - 4.0 * d;
    cubic.cf[3] = 4.0 * b * d - c * c - a * a * d;
    zn_complex_t cr[3];
    if (!zn_poly_cubic_roots(cr, &cubic))
        return 0;

    fastf_t u;
    // With three real roots the largest is taken, because p below grows with u and must not be
    // negative. Otherwise only cr[0] is real.
    if (ZERO(cr[1].im)) {
        u = cr[0].re;
        if (cr[1].re > u)
            u = cr[1].re;
        if (cr[2].re > u)
            u = cr[2].re;
    } else {
        u = cr[0].re;
    }

    const fastf_t p = a * a * 0.25 + u - b;
    fastf_t g;
    if (p < 0.0) {
        // A value barely below zero is treated as rounding and clamped; anything lower means no
        // real split for this u.
        if (p < -kQuarticTol)
            return 0;
        g = 0.0;
    } else {
        g = sqrt(p);
    }

    const fastf_t f = u * 0.5;
    const fastf_t q = f * f - d;
    fastf_t h;
    if (q < 0.0) {
        if (q < -kQuarticTol)
            return 0;
        h = 0.0;
    } else {
        h = sqrt(q);
    }

    // Split into two monic quadratics whose product matches the x coefficient.
    const fastf_t l1 = a * 0.5 - g;
    const fastf_t l2 = a * 0.5 + g;
    fastf_t m1 = f - h;
    fastf_t m2 = f + h;
    // The signs of g and h come from separate square roots, so their pairing must be tested
    // against c. Roots 1, 2, 3, 4 give u = 14, l1 = -7, l2 = -3, m1 = 2, m2 = 12; the first test
    // yields -90 instead of -50, so m1 and m2 are swapped, giving x² - 7x + 12 and x² - 3x + 2.
    if (fabs(l1 * m2 + l2 * m1 - c) >= kQuarticTol) {
        if (fabs(l1 * m1 + l2 * m2 - c) < kQuarticTol) {
            const fastf_t t = m1;
            m1 = m2;
            m2 = t;
        } else {
            return 0;
        }
    }
    monic_quadratic_roots(&roots[0], l1, m1);
    monic_quadratic_roots(&roots[2], l2, m2);
    return 1;
}

void zn_pr_poly(const char *title, const zn_poly *eqn)
{
    struct zu_vls str = ZU_VLS_EMPTY;
    zu_vls_extend(&str, 196);
    zu_vls_strcat(&str, title);
    char buf[48];
    snprintf(buf, sizeof(buf), " polynomial, degree = %lu\n", (unsigned long)eqn->dgr);
    zu_vls_strcat(&str, buf);
    for (size_t i = 0; i <= eqn->dgr; i++) {
        const size_t n = eqn->dgr - i;
        fastf_t coef = eqn->cf[i];
        // From the second term on, the sign becomes the separator and the coefficient is printed
        // as a magnitude, so {1, -3, 2} reads 1 *X^2 - 3 *X + 2.
        if (i > 0) {
            if (coef < 0.0) {
                zu_vls_strcat(&str, " - ");
                coef = -coef;
            } else {
                zu_vls_strcat(&str, " + ");
            }
        }
        zu_vls_printf(&str, "%g", coef);
        if (n >= 2)
            zu_vls_printf(&str, " *X^%zu", n);
        else if (n == 1)
            zu_vls_strcat(&str, " *X");
    }
    zu_vls_strcat(&str, "\n");
    zu_log("%s", zu_vls_cstr(&str));
    zu_vls_free(&str);
}

// n is the number of array entries to print; the solvers' return value is only a success flag and
// cannot serve as n.
void zn_pr_roots(const char *title, const zn_complex_t roots[], int n)
{
    zu_log("%s: %d roots:\n", title, n);
    for (int i = 0; i < n; i++)
        zu_log("%4d %e + i * %e\n", i, roots[i].re, roots[i].im);
}

}  // extern "C"
