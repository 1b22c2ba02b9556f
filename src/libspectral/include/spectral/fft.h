#pragma once
// In-place fast Fourier transforms of real and complex data.
//
// Forward transforms compute X_k = sum_j x[j] e^(-2 pi i jk/n) without scaling; inverse
// transforms apply e^(+2 pi i jk/n) and divide by n. Real spectra use the half-complex layout:
// position 0 holds Re X_0, position k (1 <= k <= n/2) holds Re X_k, and position n - k
// (1 <= k < n/2) holds Im X_k.

#include <spectral/export.h>

SPECTRAL_EXTERN_C_BEGIN

/** One complex value: the real part, then the imaginary part, with nothing between or after. */
typedef struct fft_complex {
    double re;
    double im;
} fft_complex;

/** Replaces n real values (n a power of two) by their unscaled spectrum in the half-complex
 *  layout; leaves them untouched when n is below 2, above 2^29 or not a power of two. */
SPECTRAL_EXPORT void rfft(double *data, int n);

/** Replaces a half-complex spectrum of n points by its signal divided by n; leaves the data
 *  untouched when n is below 2, above 2^29 or not a power of two. */
SPECTRAL_EXPORT void irfft(double *data, int n);

/** rfft for exactly 256 values, as straight-line code with the same results bit for bit. */
SPECTRAL_EXPORT void rfft256(double *data);

/** irfft for exactly 256 values, as straight-line code with the same results bit for bit. */
SPECTRAL_EXPORT void irfft256(double *data);

/** Replaces n complex values (n a power of two up to 65536) by their unscaled spectrum in
 *  natural order; a refused size is reported on standard error and leaves the data untouched. */
SPECTRAL_EXPORT void cfft(fft_complex *data, int n);

/** Inverse of cfft: both parts of every result are divided by n. Refuses the sizes cfft does. */
SPECTRAL_EXPORT void icfft(fft_complex *data, int n);

/** Stores a / b in result, which may be one of the operands. A zero divisor gives the IEEE
 *  infinities or NaNs. */
SPECTRAL_EXPORT void cdiv(fft_complex *result, const fft_complex *a, const fft_complex *b);

SPECTRAL_EXTERN_C_END
