#pragma once
// Shared numeric types, thresholds and the tolerance record of the numerics library.
#include <stdint.h>

#include <zn/export.h>
#include <zu/bomb.h>
#include <zu/magic.h>

/** The floating-point type of all geometry. */
typedef double fastf_t;
/** A position (x, y, z). */
typedef fastf_t point_t[3];
/** A direction or displacement (x, y, z). */
typedef fastf_t vect_t[3];
/** A point of a plane (x, y). */
typedef fastf_t point2d_t[2];
/** A 2D direction (x, y). */
typedef fastf_t vect2d_t[2];
/** A homogeneous point or vector (x, y, z, w). */
typedef fastf_t hvect_t[4];
/** A homogeneous point (x, y, z, w). */
typedef fastf_t hpoint_t[4];
/** A quaternion: vector part x, y, z and scalar part w. */
typedef fastf_t quat_t[4];
/** A plane: unit normal (a, b, c) and distance d from the origin along it. */
typedef fastf_t plane_t[4];
/** A 4x4 row-major matrix; translation in elements 3, 7, 11. */
typedef fastf_t mat_t[16];
/** Pointer to the first element of a matrix. */
typedef fastf_t *matp_t;

/** Element indices of points, vectors and quaternions; H is the homogeneous index (same as W). */
enum { X = 0, Y = 1, Z = 2, W = 3, H = 3 };

/** Magnitudes below this are zero; also the singularity threshold. */
#define ZN_SMALL_FASTF 1.0e-77
/** Same as ZN_SMALL_FASTF. */
#define SMALL_FASTF ZN_SMALL_FASTF
/** Guard for a squared magnitude or a single coordinate used as a divisor. */
#define SQRT_SMALL_FASTF 1.0e-39
/** Stands for an unbounded distance or an unset minimum. */
#define MAX_FASTF 1.0e73
/** Squared lengths within this of 1 are taken as unit (2^-23). */
#define VUNITIZE_TOL 1.1920928955078125e-07
/** Lengths below this cannot be unitized (2^-52). */
#define VDIVIDE_TOL 2.220446049250313e-16

/** Pi and friends, spelled out so no platform macro is needed. */
#define ZN_PI 3.14159265358979323846
#define ZN_2PI 6.28318530717958647692
#define ZN_HALFPI 1.57079632679489661923
/** Degrees to radians (pi/180). */
#define ZN_DEG2RAD 0.017453292519943295
/** Radians to degrees (180/pi). */
#define ZN_RAD2DEG 57.29577951308232

#ifndef ZN_TOL_MAGIC
/** Magic number of a valid zn_tol record. */
#define ZN_TOL_MAGIC 0x98c734bbu
#endif

/** Distance and angle tolerances shared by all geometric comparisons. */
typedef struct zn_tol {
    uint32_t magic;  /**< ZN_TOL_MAGIC */
    double dist;     /**< lengths closer than this are equal */
    double dist_sq;  /**< dist squared */
    double perp;     /**< tolerance for quantities 0 when directions are perpendicular */
    double para;     /**< |dot| above this counts as parallel; 1 - perp */
} zn_tol;

/** Initialiser of a fresh record: magic set, tolerances zero, para 1. */
#define ZN_TOL_INIT_ZERO {ZN_TOL_MAGIC, 0.0, 0.0, 0.0, 1.0}
/** Initialiser holding the standard tolerance values. */
#define ZN_TOL_INIT_STD {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999}

/** Ends the process through zu_badmagic unless the pointer is a valid zn_tol. */
#define ZN_CK_TOL(_t) ZU_CK_MAGIC(_t, ZN_TOL_MAGIC, "zn_tol")

ZU_EXTERN_C_BEGIN

/** The identity matrix (+0.0 off the diagonal). */
ZN_EXPORT extern const mat_t zn_mat_identity;

ZU_EXTERN_C_END
