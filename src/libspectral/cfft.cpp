// Radix-2 complex transforms over process-wide twiddle tables, and complex division.
#include <math.h>
#include <spectral/fft.h>
#include <stdio.h>
#include <stdlib.h>

#include <utility>

#include "fft_tables.h"
#include "split_radix.h"

extern "C" {

int fft_table_size = 0;
double *fft_sin_table = nullptr;
double *fft_cos_table = nullptr;

int fft_init_tables(int n) {
    if (n > FFT_MAX_SIZE) {
        fprintf(stderr, "fft: Only compiled for max size of %d\n", FFT_MAX_SIZE);
        fprintf(stderr, "fft: Can't do the requested %d\n", n);
        return 0;
    }
    // Shift out the low zero bits: a power of two leaves 1. Zero has no lowest set bit at all.
    int odd = n;
    while (odd != 0 && (odd & 1) == 0) odd >>= 1;
    if (odd != 1) {
        fprintf(stderr, "fft: Can only do powers of two, not %d\n", n);
        fprintf(stderr, "fft: What do you think this is, a Winograd transform?\n");
        return 0;
    }

    // The new tables are complete before the old ones go, so a failed allocation keeps them.
    double *sin_table = static_cast<double *>(calloc(n, sizeof(double)));
    double *cos_table = static_cast<double *>(calloc(n, sizeof(double)));
    if (!sin_table || !cos_table) {
        free(sin_table);
        free(cos_table);
        fprintf(stderr, "fft: Can't allocate tables for %d\n", n);
        return 0;
    }
    const double pi = 3.141592653589793;
    for (int m = 1; m < n; m *= 2)
        for (int j = 0; j < m; ++j) {
            const double angle = (static_cast<double>(j) * pi) / static_cast<double>(m);
            sincos(angle, &sin_table[m + j], &cos_table[m + j]);
        }
    free(fft_sin_table);
    free(fft_cos_table);
    fft_sin_table = sin_table;
    fft_cos_table = cos_table;
    fft_table_size = n;
    return 1;
}

}  // extern "C"

namespace {

// Readies the tables for n; false when there is nothing to transform or n is refused. The size
// is checked only when it differs from the current table size.
bool tables_ready(int n) {
    if (n == fft_table_size) return n >= 1;
    return fft_init_tables(n) != 0 && n >= 1;
}

void bit_reverse(fft_complex *data, int n) {
    spectral::bit_reversed_pairs(
        n, [data](spectral::index_t i, spectral::index_t j) { std::swap(data[i], data[j]); });
}

// Decimation-in-time butterflies with the twiddle c - i s (forward) or c + i s (inverse). The
// butterflies of one span touch disjoint pairs, so they run group by group over the array with
// the twiddles in the inner loop; the results are those of any other order.
template <bool kInverse>
void butterflies(fft_complex *data, int n) {
    for (int m = 1; m < n; m *= 2) {
        const double *cs = fft_cos_table + m;
        const double *sn = fft_sin_table + m;
        for (int g = 0; g < n; g += 2 * m) {
            fft_complex *lo = data + g;
            fft_complex *hi = lo + m;
            for (int j = 0; j < m; ++j) {
                const double c = cs[j], s = sn[j];
                const double re = hi[j].re, im = hi[j].im;
                const double tre = kInverse ? re * c - im * s : re * c + im * s;
                const double tim = kInverse ? re * s + im * c : im * c - re * s;
                const double lre = lo[j].re, lim = lo[j].im;
                hi[j].re = lre - tre;
                hi[j].im = lim - tim;
                lo[j].re = lre + tre;
                lo[j].im = lim + tim;
            }
        }
    }
}

}  // namespace

extern "C" {

void cfft(fft_complex *data, int n) {
    if (!tables_ready(n)) return;
    bit_reverse(data, n);
    butterflies<false>(data, n);
}

void icfft(fft_complex *data, int n) {
    if (!tables_ready(n)) return;
    bit_reverse(data, n);
    butterflies<true>(data, n);
    // n is a power of two, so multiplying by 1/n is the division by n, exactly.
    const double scale = 1.0 / static_cast<double>(n);
    for (int i = 0; i < n; ++i) {
        data[i].re *= scale;
        data[i].im *= scale;
    }
}

void cdiv(fft_complex *result, const fft_complex *a, const fft_complex *b) {
    // Both operands are read before the result is written, so it may be either of them.
    const double are = a->re, aim = a->im, c = b->re, d = b->im;
    const double den = c * c + d * d;
    result->re = (are * c + aim * d) / den;
    result->im = (aim * c - are * d) / den;
}

}  // extern "C"
