#pragma once
// The tessellation tolerance record that the whole system passes to tessellators.
#include <stdint.h>

#include <zg/export.h>
#include <zn/defines.h>

/** Magic number of a valid zg_tess_tol record (printable name "zg_tess_tol"). */
#define ZG_TESS_TOL_MAGIC 0xb9090dabu

/** Tessellation tolerances; a field that is 0 or negative is not set. */
typedef struct zg_tess_tol {
    uint32_t magic;  /**< ZG_TESS_TOL_MAGIC */
    fastf_t abs;     /**< absolute tolerance, a distance in model units */
    fastf_t rel;     /**< relative tolerance, a fraction of the object's size */
    fastf_t norm;    /**< normal tolerance, an angle in radians */
    fastf_t absmax;  /**< B-rep tessellation limit: largest absolute tolerance */
    fastf_t absmin;  /**< B-rep tessellation limit: smallest absolute tolerance */
    fastf_t relmax;  /**< B-rep tessellation limit: largest relative tolerance */
    fastf_t relmin;  /**< B-rep tessellation limit: smallest relative tolerance */
    fastf_t lmax;    /**< B-rep tessellation limit: largest length */
    fastf_t lmin;    /**< B-rep tessellation limit: smallest length */
} zg_tess_tol;

/** Initialiser with every tolerance unset. */
#define ZG_TESS_TOL_INIT_ZERO {ZG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}

/** Ends the process through zu_badmagic unless the pointer is a valid zg_tess_tol. */
#define ZG_CK_TESS_TOL(_t) ZU_CK_MAGIC(_t, ZG_TESS_TOL_MAGIC, "zg_tess_tol")
