#pragma once
// Complex numbers, small polynomials and closed-form roots of quadratics, cubics and quartics.
#include <stddef.h>
#include <stdint.h>

#include <zn/defines.h>

#ifndef ZN_POLY_MAGIC
/** Magic number of a zn_poly record. */
#define ZN_POLY_MAGIC 0x506f4c79u
#endif

/** Highest degree a zn_poly holds. */
#define ZN_MAX_POLY_DEGREE 6

/** A complex number. */
typedef struct zn_complex {
    fastf_t re; /**< real part */
    fastf_t im; /**< imaginary part */
} zn_complex_t;

/** A polynomial of degree 0 to 6, highest power first: cf[0]·x^dgr + … + cf[dgr]. */
typedef struct zn_poly {
    uint32_t magic;                      /**< ZN_POLY_MAGIC */
    size_t dgr;                          /**< degree */
    fastf_t cf[ZN_MAX_POLY_DEGREE + 1];  /**< coefficients, highest power first */
} zn_poly;

/** Initialiser of a fresh polynomial: degree 0 and all coefficients zero. */
#define ZN_POLY_INIT_ZERO {ZN_POLY_MAGIC, 0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}

ZU_EXTERN_C_BEGIN

/** ap = ap / bp (Smith's method); a zero divisor is logged and gives (1e20, 1e20). */
ZN_EXPORT void zn_cx_div(zn_complex_t *ap, const zn_complex_t *bp);
/** op = the square root of ip whose imaginary part is not negative. */
ZN_EXPORT void zn_cx_sqrt(zn_complex_t *op, const zn_complex_t *ip);

/** product = m1·m2; returns product, or null when the degree would exceed 6. */
ZN_EXPORT zn_poly *zn_poly_mul(zn_poly *product, const zn_poly *m1, const zn_poly *m2);
/** Multiplies every coefficient of eqn by factor; returns eqn. */
ZN_EXPORT zn_poly *zn_poly_scale(zn_poly *eqn, fastf_t factor);
/** sum = p1 + p2; returns sum. */
ZN_EXPORT zn_poly *zn_poly_add(zn_poly *sum, const zn_poly *p1, const zn_poly *p2);
/** diff = p1 - p2; returns diff. */
ZN_EXPORT zn_poly *zn_poly_sub(zn_poly *diff, const zn_poly *p1, const zn_poly *p2);
/** Divides dividend by divisor into quotient quo and remainder rem. */
ZN_EXPORT void zn_poly_synthetic_division(zn_poly *quo, zn_poly *rem, const zn_poly *dividend,
                                          const zn_poly *divisor);
/** Both roots of a quadratic; returns 1, or 0 when the polynomial is constant. */
ZN_EXPORT int zn_poly_quadratic_roots(zn_complex_t roots[2], const zn_poly *quadr);
/** The three roots of the monic cubic eqn; returns 1, or 0 on coefficient overflow. */
ZN_EXPORT int zn_poly_cubic_roots(zn_complex_t roots[3], const zn_poly *eqn);
/** The four roots of the monic quartic eqn; returns 1, or 0 when no factorisation is found. */
ZN_EXPORT int zn_poly_quartic_roots(zn_complex_t roots[4], const zn_poly *eqn);
/** Logs the polynomial as text under a title. */
ZN_EXPORT void zn_pr_poly(const char *title, const zn_poly *eqn);
/** Logs n roots under a title. */
ZN_EXPORT void zn_pr_roots(const char *title, const zn_complex_t roots[], int n);

ZU_EXTERN_C_END
