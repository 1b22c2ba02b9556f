#pragma once
// Solid-texture noise: gradient-lattice noise and its spectral sums.
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Builds the noise lattice tables unless they exist (normally done when the library loads). */
ZN_EXPORT void zn_noise_init(void);
/** Scalar lattice noise at p. */
ZN_EXPORT double zn_noise_perlin(const point_t p);
/** Vector-valued lattice noise at p, into result. */
ZN_EXPORT void zn_noise_vec(const point_t p, vect_t result);
/** Fractional Brownian motion: weighted sum of octaves of noise. */
ZN_EXPORT double zn_noise_fbm(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves);
/** Turbulence: weighted sum of the magnitudes of octaves of noise. */
ZN_EXPORT double zn_noise_turb(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves);
/** Ridged sum of octaves: weighted (offset - |noise|) terms. */
ZN_EXPORT double zn_noise_ridged(const point_t p, fastf_t h_val, fastf_t lacunarity,
                                 fastf_t octaves, fastf_t offset);
/** Single-octave multifractal term: noise + 1. */
ZN_EXPORT double zn_noise_mf(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves);

ZU_EXTERN_C_END
