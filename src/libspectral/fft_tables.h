#pragma once
// The twiddle tables of the complex transforms: process-wide, private to the library, rebuilt
// whenever a complex transform is called with another size. No lock guards them: a call with a
// new size must not overlap any other complex transform.

/** The largest size for which tables are built. */
#define FFT_MAX_SIZE 65536

extern "C" {

/** The size the tables were last built for; 0 before the first build. */
extern int fft_table_size;
/** Entry m + j holds sin(j pi / m) for every span m = 1, 2, 4, ... below the size and j < m. */
extern double *fft_sin_table;
/** Entry m + j holds cos(j pi / m), indexed as fft_sin_table. */
extern double *fft_cos_table;

/** Builds the tables for n; 1 when they now serve n, 0 when n is refused (reported on
 *  standard error, with the previous tables kept). */
int fft_init_tables(int n);

}  // extern "C"
