#pragma once
// Analyses over arrays of rays (six doubles a ray: start, direction): the parallel ray worker,
// the solid partitions of each ray and the filter that keeps only rays through solid material,
// ray differencing of two objects, and the inside test.

#include <stddef.h>
#include <measure/export.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

typedef int (*ray_hit_handler_t)(struct application *ap, struct partition *part_head,
                                 struct seg *segs);
typedef int (*ray_miss_handler_t)(struct application *ap);
typedef int (*ray_overlap_handler_t)(struct application *ap, struct partition *pp,
                                     struct region *reg1, struct region *reg2,
                                     struct partition *part_head);

/// One worker's share of a parallel shot of a ray array.
struct ray_worker_state {
    struct rt_i *instance;          ///< prepared instance to shoot into
    struct resource *resource;      ///< this worker's resource
    size_t ray_count;               ///< rays in the array
    fastf_t *rays;                  ///< six doubles a ray
    ray_hit_handler_t hit;
    ray_miss_handler_t miss;
    ray_overlap_handler_t overlap;
    int step;                       ///< rays taken per chunk (0 means 1)
    int *next_index;                ///< index of the next untaken ray, shared by all workers
    int current_index;              ///< index of the ray being shot
    void *data;                     ///< the caller's per-worker data
};

/// The solid partitions of one ray: the kept partitions and the gaps between them.
struct minimal_partitions {
    fastf_t *hits;  ///< entry and exit distance of each kept partition
    int hit_cnt;
    fastf_t *gaps;  ///< start and end of the space between consecutive kept partitions
    int gap_cnt;
    struct xray ray;
    int index;      ///< the ray's index in the array
    int valid;      ///< 1 when the record survived filtering (or no filter ran)
};

/// The zu_parallel body: shoots chunks of the shared ray array with the state's handlers.
MEASURE_EXPORT void ray_worker(int cpu, void *states);

/// The partitions longer than 0.5 mm (and the gaps between them) of every ray through the
/// object, appended to `results` as new minimal_partitions records (the caller frees each record
/// and its two arrays with zu_free); the table's entry count, 0 for missing arguments, -1 when
/// the object cannot be loaded.
MEASURE_EXPORT int analyze_get_solid_partitions(struct zu_ptbl *results,
                                                struct ray_worker_state *states,
                                                const fastf_t *rays, size_t ray_cnt,
                                                struct db_i *dbip, const char *obj,
                                                const struct zn_tol *tol, int ncpu,
                                                int filter);

typedef struct xray *(*filter_ray_accessor_t)(void *record);
typedef int *(*filter_flag_accessor_t)(void *record);

/// Sets the valid flag of every record whose four side rays (0.25 mm around its own ray) all
/// pass through more than 0.5 mm of material.
MEASURE_EXPORT void filter_partitions(struct zu_ptbl *records, filter_ray_accessor_t ray_of,
                                      filter_flag_accessor_t valid_of, struct rt_i *rtip,
                                      struct resource *resp, int ncpu);

/// A ray segment found by ray differencing.
struct diff_seg {
    point_t in_pt;
    point_t out_pt;
    struct xray ray;
    int valid;
};

/// Segments only in the first object, only in the second, and in both.
struct analyze_raydiff_results {
    struct zu_ptbl *left;
    struct zu_ptbl *right;
    struct zu_ptbl *both;
};

/// Compares two objects along three axis-aligned grids spaced by the tolerance's distance: 1
/// when some valid segment lies in only one of them, 0 when none does (or an argument is
/// missing), -1 when an object cannot be loaded. With `results`, the segments are handed out.
MEASURE_EXPORT int analyze_raydiff(struct analyze_raydiff_results **results, struct db_i *dbip,
                                   const char *left, const char *right, struct zn_tol *tol,
                                   int solidcheck);

/// Frees a results record with all its segments; null is ignored.
MEASURE_EXPORT void analyze_raydiff_results_free(struct analyze_raydiff_results *results);

/// 1 when the inner object lies entirely inside the outer one, else 0; a spacing of 0 or less
/// means 0.0005 mm.
MEASURE_EXPORT int analyze_obj_inside(struct db_i *dbip, const char *outside,
                                      const char *inside, fastf_t ttol);

ZU_EXTERN_C_END
