#pragma once
// Floating-point limits as values, neighbouring values, the unit in the last place, and the banner.
#include <zn/export.h>

ZU_EXTERN_C_BEGIN

/** 2^-52, the double epsilon. */
ZN_EXPORT double zn_dbl_epsilon(void);
/** 2^-23, the float epsilon. */
ZN_EXPORT float zn_flt_epsilon(void);
/** Smallest positive normal double, 2^-1022. */
ZN_EXPORT double zn_dbl_min(void);
/** Largest finite double. */
ZN_EXPORT double zn_dbl_max(void);
/** Smallest positive normal float, 2^-126. */
ZN_EXPORT float zn_flt_min(void);
/** Largest finite float. */
ZN_EXPORT float zn_flt_max(void);
/** 2^-63, the square root of the smallest normal float. */
ZN_EXPORT float zn_flt_min_sqrt(void);
/** The float just below 2^64, the square root of the largest float rounded to float. */
ZN_EXPORT float zn_flt_max_sqrt(void);
/** 2^-511, the square root of the smallest normal double. */
ZN_EXPORT double zn_dbl_min_sqrt(void);
/** The double just below 2^512, the square root of the largest double. */
ZN_EXPORT double zn_dbl_max_sqrt(void);

/** The next double above x. */
ZN_EXPORT double zn_nextafter_up(double x);
/** The next double below x. */
ZN_EXPORT double zn_nextafter_dn(double x);
/** The next float above x. */
ZN_EXPORT float zn_nextafterf_up(float x);
/** The next float below x. */
ZN_EXPORT float zn_nextafterf_dn(float x);
/** Distance from x to the next double above it; infinities and NaNs come back unchanged. */
ZN_EXPORT double zn_ulp(double x);
/** Distance from x to the next float above it; infinities and NaNs come back unchanged. */
ZN_EXPORT float zn_ulpf(float x);

/** The numerics library's version banner, in a buffer the library owns. */
ZN_EXPORT const char *zn_version(void);

ZU_EXTERN_C_END
