#pragma once
// Random numbers: fixed tables, Park-Miller and Gaussian generators, the process-wide Mersenne
// twister and uniform sampling of a sphere's surface.
#include <zn/defines.h>

/** Magic number of a valid zn_unif record. */
#ifndef ZN_UNIF_MAGIC
#define ZN_UNIF_MAGIC 0x00be7460u
#endif
/** Magic number of a valid zn_gauss record. */
#ifndef ZN_GAUSS_MAGIC
#define ZN_GAUSS_MAGIC 0x1e886880u
#endif
/** Entries in each table of a zn_unif or zn_gauss record. */
#define ZN_RAND_TABSIZE 4096

/** Park-Miller uniform generator with batched tables of longs and doubles. */
typedef struct zn_unif {
    uint32_t magic;    /**< ZN_UNIF_MAGIC */
    long seed;         /**< generator state, 1 .. 2147483646 */
    int double_count;  /**< unread entries left in doubles */
    double *doubles;   /**< ZN_RAND_TABSIZE uniform doubles in about [-0.5, 0.5] */
    int long_count;    /**< unread entries left in longs */
    long *longs;       /**< ZN_RAND_TABSIZE generator states */
} zn_unif;

/** Polar-method Gaussian generator over a Park-Miller uniform stream. */
typedef struct zn_gauss {
    uint32_t magic;    /**< ZN_GAUSS_MAGIC */
    long seed;         /**< generator state, 1 .. 2147483646 */
    int double_count;  /**< unread entries left in doubles */
    double *doubles;   /**< ZN_RAND_TABSIZE uniform doubles used as input */
    int gauss_count;   /**< unread entries left in gausses */
    double *gausses;   /**< ZN_RAND_TABSIZE Gaussian doubles */
} zn_gauss;

ZU_EXTERN_C_BEGIN

/** 4096 fixed uniform values in (0, 1), the same in every run. */
ZN_EXPORT extern const float zn_rand_table[4096];
/** sin(2*pi*i/2048) to six significant digits, i = 0 .. 2048. */
ZN_EXPORT extern const float zn_sin_table[2049];
/** Entry count of zn_rand_halftab (16535). */
ZN_EXPORT extern const int zn_randhalftabsize;
/** Fixed values in [-0.5, 0.5), entry 0 exactly -0.5; zeroed by zn_mathtab_constant. */
ZN_EXPORT extern float zn_rand_halftab[16535];

/** Sets every entry of zn_rand_halftab to 0 for the rest of the process. */
ZN_EXPORT void zn_mathtab_constant(void);

/** New uniform generator (method must be 0, else the process ends). */
ZN_EXPORT zn_unif *zn_unif_init(unsigned long seed, int method);
/** Refills the longs table and returns the next generator state (1 for a null record). */
ZN_EXPORT long zn_unif_long_fill(zn_unif *p);
/** Refills the doubles table and returns the next uniform double (0 for a null record). */
ZN_EXPORT double zn_unif_double_fill(zn_unif *p);
/** Frees the record and its tables; null is ignored. */
ZN_EXPORT void zn_unif_free(zn_unif *p);

/** New Gaussian generator (method must be 0, else the process ends). */
ZN_EXPORT zn_gauss *zn_gauss_init(unsigned long seed, int method);
/** Refills the gausses table and returns the next Gaussian value (0 for a null record). */
ZN_EXPORT double zn_gauss_fill(zn_gauss *p);
/** Frees the record and its tables; null is ignored. */
ZN_EXPORT void zn_gauss_free(zn_gauss *p);

/** Seeds the process-wide Mersenne twister with the low 32 bits of seed. */
ZN_EXPORT void zn_randmt_seed(unsigned long seed);
/** Next value of the process-wide Mersenne twister as a double in [0, 1]. */
ZN_EXPORT double zn_randmt(void);

/** A uniformly distributed point on the sphere (center, radius), drawn from the twister. */
ZN_EXPORT void zn_rand_sph_sample(point_t sample, const point_t center, const fastf_t radius);

ZU_EXTERN_C_END
