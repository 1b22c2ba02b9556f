// Complex division and square root.
#include <math.h>

#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/log.h>

extern "C" {

void zn_cx_div(zn_complex_t *ap, const zn_complex_t *bp)
{
    // Both operands are copied before anything is written, so ap may point at the same object as
    // bp.
    const zn_complex_t a = *ap;
    const zn_complex_t b = *bp;
    const bool re_larger = fabs(b.re) >= fabs(b.im);
    const fastf_t larger = re_larger ? b.re : b.im;
    // When the larger part counts as zero, so does the smaller. The void return leaves the log
    // line and the 1.0e20 pair as the only signs of failure.
    if (ZERO(larger)) {
        zu_log("zn_cx_div: division by zero: %gR+%gI / %gR+%gI\n", a.re, a.im, b.re, b.im);
        ap->re = 1.0e20;
        ap->im = 1.0e20;
        return;
    }
    // Smith's method: divide through by the larger part of the divisor.
    if (re_larger) {
        const fastf_t r = b.im / b.re;
        const fastf_t d = 1.0 / (b.re + r * b.im);
        ap->re = (a.re + r * a.im) * d;
        ap->im = (a.im - r * a.re) * d;
    } else {
        // For (1+2i)/(3+4i), r = 0.75 and d = 1/6.25 = 0.16, giving 0.44+0.08i.
        const fastf_t r = b.re / b.im;
        const fastf_t d = 1.0 / (b.im + r * b.re);
        ap->re = (a.re * r + a.im) * d;
        ap->im = (a.im * r - a.re) * d;
    }
}

// Of the two roots, this picks the one whose imaginary part is not negative; the sign of y then
// goes to the real part. For 3-4i, h = 5, im_sq = 1 and re_sq = 4, so the result is -2+1i.
void zn_cx_sqrt(zn_complex_t *op, const zn_complex_t *ip)
{
    const fastf_t x = ip->re;
    const fastf_t y = ip->im;
    if (ZERO(x)) {
        if (ZERO(y)) {
            op->re = op->im = 0.0;
        } else if (y > 0.0) {
            const fastf_t r = sqrt(y * 0.5);
            op->re = r;
            op->im = r;
        } else {
            const fastf_t r = sqrt(-y * 0.5);
            op->re = -r;
            op->im = r;
        }
        return;
    }
    if (ZERO(y)) {
        if (x > 0.0) {
            op->re = sqrt(x);
            op->im = 0.0;
        } else {
            op->re = 0.0;
            op->im = sqrt(-x);
        }
        return;
    }
    const fastf_t h = hypot(x, y);
    const fastf_t im_sq = (h - x) * 0.5;
    const fastf_t re_sq = (x + h) * 0.5;
    // Rounding in h can push a difference just below zero, where sqrt would return NaN.
    op->im = im_sq < 0.0 ? 0.0 : sqrt(im_sq);
    fastf_t re = re_sq < 0.0 ? 0.0 : sqrt(re_sq);
    op->re = (y > 0.0) ? re : -re;
}

}  // extern "C"
