#pragma once
// Sobol quasi-random sequences of up to 1111 dimensions.
#include <zn/defines.h>

/** Largest number of dimensions of a Sobol generator. */
#define ZN_SOBOL_MAXDIM 1111

/** A Sobol sequence generator (opaque). */
typedef struct zn_sobol zn_sobol;

ZU_EXTERN_C_BEGIN

/** New generator of dim dimensions; a non-zero seed seeds its fallback twister; dim > 1111 is fatal. */
ZN_EXPORT zn_sobol *zn_sobol_create(unsigned int dim, unsigned long seed);
/** Frees the generator; null is ignored. */
ZN_EXPORT void zn_sobol_destroy(zn_sobol *s);
/** Next point, mapped into [lb, ub] when both are given; the array belongs to the generator (null for a null s). */
ZN_EXPORT double *zn_sobol_next(zn_sobol *s, const double *lb, const double *ub);
/** Advances the sequence by n points and returns s (null for a null s). */
ZN_EXPORT zn_sobol *zn_sobol_skip(zn_sobol *s, unsigned n);
/** A point on the sphere (center, radius) from the generator's next two-dimensional point. */
ZN_EXPORT void zn_sobol_sph_sample(point_t sample, const point_t center, const fastf_t radius,
                                   zn_sobol *s);

ZU_EXTERN_C_END
