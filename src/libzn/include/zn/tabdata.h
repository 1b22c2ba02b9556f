#pragma once
// Spectral sample tables (zn_table), value sets over them (zn_tabdata), their arithmetic, lookup,
// resampling, band filters and file forms.
#include <stddef.h>
#include <stdint.h>
#include <zn/defines.h>

struct zu_vls;

#ifndef ZN_TABLE_MAGIC
/** Magic number of a zn_table record. */
#define ZN_TABLE_MAGIC 0x53706374u
#endif
#ifndef ZN_TABDATA_MAGIC
/** Magic number of a zn_tabdata record. */
#define ZN_TABDATA_MAGIC 0x53736d70u
#endif

/** A sampled axis: sample i covers x[i] <= x < x[i+1]; the nx + 1 values follow the header. */
typedef struct zn_table {
    uint32_t magic; /**< ZN_TABLE_MAGIC */
    size_t nx;      /**< number of samples */
    fastf_t x[];    /**< nx + 1 sample starts, the last one the end of the last sample */
} zn_table;

/** One value per sample of a shared table; the ny values follow the header. */
typedef struct zn_tabdata {
    uint32_t magic;        /**< ZN_TABDATA_MAGIC */
    size_t ny;             /**< number of values, equal to the table's nx */
    const zn_table *table; /**< the table the values are sampled on (not owned) */
    fastf_t y[];           /**< y[i] is the value of sample i */
} zn_tabdata;

/** Bytes taken by one zn_tabdata record of n values (the stride of an array of records). */
#define ZN_TABDATA_SIZE(n) (sizeof(zn_tabdata) + (size_t)(n) * sizeof(fastf_t))

/** Ends the process through zu_badmagic unless the pointer is a valid zn_table. */
#define ZN_CK_TABLE(_p) ZU_CK_MAGIC(_p, ZN_TABLE_MAGIC, "zn_table")
/** Ends the process through zu_badmagic unless the pointer is a valid zn_tabdata. */
#define ZN_CK_TABDATA(_p) ZU_CK_MAGIC(_p, ZN_TABDATA_MAGIC, "zn_tabdata")

ZU_EXTERN_C_BEGIN

/** New table of num equal samples from first to last; first >= last or num 0 is fatal. */
ZN_EXPORT zn_table *zn_table_make_uniform(size_t num, double first, double last);
/** Releases a table (its value sets must be released first). */
ZN_EXPORT void zn_table_free(zn_table *tabp);
/** Returns only when the table has at least 2 samples in strictly ascending order. */
ZN_EXPORT void zn_ck_table(const zn_table *tabp);
/** Multiplies every sample start and the end of the table by factor. */
ZN_EXPORT void zn_table_scale(zn_table *tabp, double factor);
/** One block of num zero-valued records over tabp, ZN_TABDATA_SIZE(nx) bytes apart. */
ZN_EXPORT zn_tabdata *zn_tabdata_malloc_array(const zn_table *tabp, size_t num);
/** Releases one value set (never its table). */
ZN_EXPORT void zn_tabdata_free(zn_tabdata *data);
/** New value set over the same table with the same values. */
ZN_EXPORT zn_tabdata *zn_tabdata_dup(const zn_tabdata *in);
/** Copies the values of in over those of out (same table and length, else fatal). */
ZN_EXPORT void zn_tabdata_copy(zn_tabdata *out, const zn_tabdata *in);
/** New value set over tabp with every value equal to value. */
ZN_EXPORT zn_tabdata *zn_tabdata_get_constval(double value, const zn_table *tabp);
/** Sets every value of data to value. */
ZN_EXPORT void zn_tabdata_constval(zn_tabdata *data, double value);
/** New value set over a new table from x, y pairs ended by the first x that is not positive. */
ZN_EXPORT zn_tabdata *zn_tabdata_from_array(const double *pairs);

/** out = in1 + in2, sample by sample. */
ZN_EXPORT void zn_tabdata_add(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2);
/** out = in1 * in2, sample by sample. */
ZN_EXPORT void zn_tabdata_mul(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2);
/** out = in1 * in2 * in3, sample by sample. */
ZN_EXPORT void zn_tabdata_mul3(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2,
                               const zn_tabdata *in3);
/** out += in1 * in2 * in3 * scale, sample by sample. */
ZN_EXPORT void zn_tabdata_incr_mul3_scale(zn_tabdata *out, const zn_tabdata *in1,
                                          const zn_tabdata *in2, const zn_tabdata *in3,
                                          double scale);
/** out += in1 * in2 * scale, sample by sample. */
ZN_EXPORT void zn_tabdata_incr_mul2_scale(zn_tabdata *out, const zn_tabdata *in1,
                                          const zn_tabdata *in2, double scale);
/** out = in * scale, sample by sample. */
ZN_EXPORT void zn_tabdata_scale(zn_tabdata *out, const zn_tabdata *in, double scale);
/** out = in1 + scale * in2, sample by sample. */
ZN_EXPORT void zn_tabdata_join1(zn_tabdata *out, const zn_tabdata *in1, double scale,
                                const zn_tabdata *in2);
/** out = in1 + scale2 * in2 + scale3 * in3, sample by sample. */
ZN_EXPORT void zn_tabdata_join2(zn_tabdata *out, const zn_tabdata *in1, double scale2,
                                const zn_tabdata *in2, double scale3, const zn_tabdata *in3);
/** out = scale1 * in1 + scale2 * in2, sample by sample. */
ZN_EXPORT void zn_tabdata_blend2(zn_tabdata *out, double scale1, const zn_tabdata *in1,
                                 double scale2, const zn_tabdata *in2);
/** out = scale1 * in1 + scale2 * in2 + scale3 * in3, sample by sample. */
ZN_EXPORT void zn_tabdata_blend3(zn_tabdata *out, double scale1, const zn_tabdata *in1,
                                 double scale2, const zn_tabdata *in2, double scale3,
                                 const zn_tabdata *in3);

/** Plain sum of the values. */
ZN_EXPORT double zn_tabdata_area1(const zn_tabdata *in);
/** Integral of the step curve: the sum of each value times its sample width. */
ZN_EXPORT double zn_tabdata_area2(const zn_tabdata *in);
/** Sum of the products in1.y[i] * in2.y[i] over in1's values. */
ZN_EXPORT double zn_tabdata_mul_area1(const zn_tabdata *in1, const zn_tabdata *in2);
/** Sum of in1.y[j] * in2.y[j] times the sample width over in1's table. */
ZN_EXPORT double zn_tabdata_mul_area2(const zn_tabdata *in1, const zn_tabdata *in2);

/** Value of samp at x, interpolated linearly between sample starts; 0 outside the table. */
ZN_EXPORT double zn_table_lin_interp(const zn_tabdata *samp, double x);
/** New value set over newtable holding the largest old value under each new sample. */
ZN_EXPORT zn_tabdata *zn_tabdata_resample_max(const zn_table *newtable, const zn_tabdata *olddata);
/** New value set over newtable holding the trapezoid average of the old curve per new sample. */
ZN_EXPORT zn_tabdata *zn_tabdata_resample_avg(const zn_table *newtable, const zn_tabdata *olddata);
/** out.y[i] = the value of in at x[i] + offset. */
ZN_EXPORT void zn_tabdata_freq_shift(zn_tabdata *out, const zn_tabdata *in, double offset);
/** Number of sample starts x[0] .. x[nx-2] with low <= x <= hi. */
ZN_EXPORT size_t zn_table_interval_num_samples(const zn_table *tabp, double low, double hi);
/** Removes the sample starts x[i] .. x[j] from the table in place. */
ZN_EXPORT void zn_table_delete_sample_pnts(zn_table *tabp, size_t i, size_t j);
/** New table holding every sample start of a and b in order, equal values once. */
ZN_EXPORT zn_table *zn_table_merge2(const zn_table *a, const zn_table *b);
/** New band filter over tabp: 1 inside [lower, upper], the covered fraction at the ends; or null.
 */
ZN_EXPORT zn_tabdata *zn_tabdata_mk_linear_filter(const zn_table *tabp, double lower, double upper);

/** Writes the table as text; 0, or -1 when the file cannot be opened. */
ZN_EXPORT int zn_table_write(const char *filename, const zn_table *tabp);
/** Reads a table written by zn_table_write; a new valid table, or null. */
ZN_EXPORT zn_table *zn_table_read(const char *filename);
/** Writes the value set and its table as two columns; 0, or -1 when the file cannot be opened. */
ZN_EXPORT int zn_print_table_and_tabdata(const char *filename, const zn_tabdata *data);
/** Reads a two-column file into a new value set over a new valid table, or null. */
ZN_EXPORT zn_tabdata *zn_read_table_and_tabdata(const char *filename);
/** Reads num raw records over tabp from a file; one block to release with zu_free, or null. */
ZN_EXPORT zn_tabdata *zn_tabdata_binary_read(const char *filename, size_t num,
                                             const zn_table *tabp);
/** Appends the value set and its table to out as a Tcl list. */
ZN_EXPORT void zn_tabdata_to_tcl(struct zu_vls *out, const zn_tabdata *data);
/** Logs a title and one line per table value. */
ZN_EXPORT void zn_pr_table(const char *title, const zn_table *tabp);
/** Logs a title and the values on one line. */
ZN_EXPORT void zn_pr_tabdata(const char *title, const zn_tabdata *data);

ZU_EXTERN_C_END
