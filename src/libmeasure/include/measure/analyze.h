#pragma once
// Grid analysis: the state of one run with its settings, callbacks and per-view sums, the run
// itself (perform_raytracing), its per-ray work, and the calls that turn the sums into volumes,
// masses, surface areas, centroids and inertia tensors. Lengths are millimetres, masses grams.

#include <stddef.h>
#include <stdio.h>
#include <measure/density.h>
#include <measure/export.h>
#include <measure/grid.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/list.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/// Request flags of perform_raytracing, one bit per analysis.
#define ANALYZE_VOLUME 0x1
#define ANALYZE_CENTROID 0x2
#define ANALYZE_SURF_AREA 0x4
#define ANALYZE_MASS 0x8
#define ANALYZE_OVERLAPS 0x10
#define ANALYZE_MOMENTS 0x20
#define ANALYZE_BOX 0x40
#define ANALYZE_GAP 0x80
#define ANALYZE_EXP_AIR 0x100
#define ANALYZE_ADJ_AIR 0x200
#define ANALYZE_FIRST_AIR 0x400
#define ANALYZE_LAST_AIR 0x800
#define ANALYZE_UNCONF_AIR 0x1000
/// Every air analysis.
#define ANALYZE_AIR_MASK 0x1f00

/// One overlapping pair of regions; a list head is a record of its own whose max_dist counts
/// the pairs.
struct region_pair {
    struct zu_list l;
    struct region *r1;
    struct region *r2;
    size_t count;     ///< overlaps seen
    double max_dist;  ///< deepest overlap (in the head: the number of pairs)
    point_t coord;    ///< where the deepest overlap begins
};

/// Sums of one analysed object, per view.
struct per_object_data {
    const char *o_name;  ///< the caller's string
    double *o_len;
    double *o_lenDensity;
    double *o_volume;
    double *o_mass;
    double *o_area;
    double *o_surf_area;
    /// The surface-area sums of a pass over all its views, each crossing weighted against the
    /// views of this pass and the pass before (o_area_combined) or the pass after
    /// (o_area_ahead); and the value after the last pass.
    double o_area_combined;
    double o_area_ahead;
    double o_surf_area_combined;
    vect_t *o_lenTorque;
    vect_t *o_moi;
    vect_t *o_poi;
};

/// Sums of one region of the run's instance, per view.
struct per_region_data {
    size_t r_hits;
    char *r_name;  ///< own copy
    double *r_lenDensity;
    double *r_len;
    double *r_mass;
    double *r_volume;
    double *r_area;
    double *r_surf_area;
    double r_area_combined;  ///< as the object's
    double r_area_ahead;
    double r_surf_area_combined;
    struct per_object_data *r_object;  ///< the object the region belongs to, or null
};

typedef void (*overlap_callback_t)(const struct xray *ray, const struct partition *pp,
                                   const struct region *reg1, const struct region *reg2,
                                   double depth, void *callback_data);
typedef void (*exp_air_callback_t)(const struct partition *pp, const point_t last_out_point,
                                   const point_t pt, const point_t opt, void *callback_data);
typedef void (*gaps_callback_t)(const struct xray *ray, const struct partition *pp,
                                const point_t pt, void *callback_data);
typedef void (*adj_air_callback_t)(const struct xray *ray, const struct partition *pp,
                                   const point_t pt, void *callback_data);
typedef void (*first_air_callback_t)(const struct xray *ray, const struct partition *pp,
                                     void *callback_data);
typedef void (*last_air_callback_t)(const struct xray *ray, const struct partition *pp,
                                    void *callback_data);
typedef void (*unconf_air_callback_t)(const struct xray *ray, const struct partition *in_part,
                                      const struct partition *out_part, void *callback_data);

/// One grid analysis run: settings, callbacks, and the sums the result calls read.
struct current_state {
    int curr_view;  ///< view being shot; index of the length, volume, area and mass sums
    int u_axis;
    int v_axis;
    int i_axis;     ///< shooting axis of a triple-grid view
    int sem_worker;
    int sem_stats;
    double *m_lenDensity;
    double *m_len;
    size_t *m_shots;
    int sem_plot;
    vect_t u_dir;
    vect_t v_dir;
    long steps[3];
    double span[3];
    double *area;  ///< plane area the rays of each view stand for (the box faces' before a pass)
    int num_objects;
    int num_regions;
    struct per_object_data *objects;
    struct per_region_data *regions;
    struct analyze_densities *densities;
    int num_views;
    double overlap_tolerance;
    double volume_tolerance;
    double mass_tolerance;
    double surf_area_tolerance;
    double azimuth;
    double elevation;
    double grid_spacing;
    double grid_spacing_limit;
    double grid_ratio;
    double aspect;
    size_t grid_width;
    size_t grid_height;
    double samples_per_model_axis;
    int ncpu;
    size_t required_number_hits;
    int use_air;
    int use_single_grid;
    int use_grid_size;
    int use_view_information;
    int quiet_missed_report;
    int default_density;
    int analysis_flags;
    int stop_requested;
    const char *density_file;
    FILE *volume_plot;
    struct zu_vls log;
    int verbose;
    struct zu_vls *verbose_out;
    int debug;
    struct zu_vls *debug_out;
    vect_t *m_lenTorque;
    vect_t *m_moi;
    vect_t *m_poi;
    mat_t view_rotation;
    double view_size;
    mat_t model_to_view;
    point_t eye_point;
    struct rectangular_grid *grid;
    struct rt_i *rtip;
    struct resource *resources;
    struct region_pair *overlap_pairs;
    overlap_callback_t overlaps_callback;
    void *overlaps_callback_data;
    exp_air_callback_t exp_air_callback;
    void *exp_air_callback_data;
    gaps_callback_t gaps_callback;
    void *gaps_callback_data;
    adj_air_callback_t adj_air_callback;
    void *adj_air_callback_data;
    first_air_callback_t first_air_callback;
    void *first_air_callback_data;
    last_air_callback_t last_air_callback;
    void *last_air_callback_data;
    unconf_air_callback_t unconf_air_callback;
    void *unconf_air_callback_data;
};

/// A new state with the default settings (free with analyze_free_current_state).
MEASURE_EXPORT struct current_state *analyze_current_state_init(void);
/// Frees a state with its tables, arrays, log and density table; null is ignored.
MEASURE_EXPORT void analyze_free_current_state(struct current_state *state);

/// Runs one grid analysis of the named objects for the request flags; 0 when it completed, 1
/// when the geometry, the view or the options could not be set up, or nothing could be shot.
MEASURE_EXPORT int perform_raytracing(struct current_state *state, struct db_i *dbip,
                                      char *const *names, int num_names, int flags);

/* Settings. */
MEASURE_EXPORT void analyze_set_azimuth(struct current_state *state, double azimuth);
MEASURE_EXPORT void analyze_set_elevation(struct current_state *state, double elevation);
MEASURE_EXPORT void analyze_set_grid_spacing(struct current_state *state, double spacing,
                                             double spacing_limit);
MEASURE_EXPORT double analyze_get_grid_spacing(struct current_state *state);
MEASURE_EXPORT void analyze_set_grid_ratio(struct current_state *state, double ratio);
MEASURE_EXPORT void analyze_set_grid_size(struct current_state *state, double width,
                                          double height);
MEASURE_EXPORT void analyze_set_aspect(struct current_state *state, double aspect);
MEASURE_EXPORT void analyze_set_samples_per_model_axis(struct current_state *state,
                                                       double samples);
MEASURE_EXPORT void analyze_set_overlap_tolerance(struct current_state *state, double tol);
MEASURE_EXPORT void analyze_set_volume_tolerance(struct current_state *state, double tol);
MEASURE_EXPORT void analyze_set_mass_tolerance(struct current_state *state, double tol);
MEASURE_EXPORT void analyze_set_surf_area_tolerance(struct current_state *state, double tol);
MEASURE_EXPORT void analyze_set_ncpu(struct current_state *state, int ncpu);
MEASURE_EXPORT void analyze_set_required_number_hits(struct current_state *state, size_t hits);
MEASURE_EXPORT void analyze_set_quiet_missed_report(struct current_state *state);
MEASURE_EXPORT void analyze_set_use_air(struct current_state *state, int use_air);
MEASURE_EXPORT void analyze_set_num_views(struct current_state *state, int num_views);
MEASURE_EXPORT void analyze_set_densityfile(struct current_state *state, const char *name);
MEASURE_EXPORT void analyze_set_volume_plotfile(struct current_state *state, FILE *fp);
MEASURE_EXPORT void analyze_enable_debug(struct current_state *state, struct zu_vls *out);
MEASURE_EXPORT void analyze_enable_verbose(struct current_state *state, struct zu_vls *out);
MEASURE_EXPORT int analyze_get_num_regions(struct current_state *state);
MEASURE_EXPORT void analyze_set_view_information(struct current_state *state, double viewsize,
                                                 const point_t eye_pos, const quat_t orientation);

/* Callback registration. */
MEASURE_EXPORT void analyze_register_overlaps_callback(struct current_state *state,
                                                       overlap_callback_t cb, void *data);
MEASURE_EXPORT void analyze_register_exp_air_callback(struct current_state *state,
                                                      exp_air_callback_t cb, void *data);
MEASURE_EXPORT void analyze_register_gaps_callback(struct current_state *state,
                                                   gaps_callback_t cb, void *data);
MEASURE_EXPORT void analyze_register_adj_air_callback(struct current_state *state,
                                                      adj_air_callback_t cb, void *data);
MEASURE_EXPORT void analyze_register_first_air_callback(struct current_state *state,
                                                        first_air_callback_t cb, void *data);
MEASURE_EXPORT void analyze_register_last_air_callback(struct current_state *state,
                                                       last_air_callback_t cb, void *data);
MEASURE_EXPORT void analyze_register_unconf_air_callback(struct current_state *state,
                                                         unconf_air_callback_t cb, void *data);

/* Results; 0 (outputs untouched) on a state without tables or for a region outside them. */
MEASURE_EXPORT double analyze_volume(struct current_state *state, const char *name);
MEASURE_EXPORT double analyze_mass(struct current_state *state, const char *name);
MEASURE_EXPORT double analyze_surf_area(struct current_state *state, const char *name);
MEASURE_EXPORT void analyze_centroid(struct current_state *state, const char *name,
                                     point_t value);
MEASURE_EXPORT void analyze_moments(struct current_state *state, const char *name, mat_t value);
MEASURE_EXPORT void analyze_volume_region(struct current_state *state, int index, char **name,
                                          double *volume, double *high, double *low);
MEASURE_EXPORT void analyze_mass_region(struct current_state *state, int index, char **name,
                                        double *mass, double *high, double *low);
MEASURE_EXPORT void analyze_surf_area_region(struct current_state *state, int index, char **name,
                                             double *surf_area, double *high, double *low);
MEASURE_EXPORT double analyze_total_volume(struct current_state *state);
MEASURE_EXPORT double analyze_total_mass(struct current_state *state);
MEASURE_EXPORT double analyze_total_surf_area(struct current_state *state);
MEASURE_EXPORT void analyze_total_centroid(struct current_state *state, point_t value);
MEASURE_EXPORT void analyze_moments_total(struct current_state *state, mat_t value);

/* Per-ray work of a run. */
/// The parallel body of one pass: shoots grid rays until the grid is used up.
MEASURE_EXPORT void analyze_worker(int cpu, void *state);
/// Hit handler of a run: adds one ray's partitions to the sums and reports air and gaps.
MEASURE_EXPORT int analyze_hit(struct application *ap, struct partition *part_head,
                               struct seg *segs);
/// Miss handler of a run.
MEASURE_EXPORT int analyze_miss(struct application *ap);
/// Overlap handler of a run: 1 keeps the first region, 2 the second.
MEASURE_EXPORT int analyze_overlap(struct application *ap, struct partition *pp,
                                   struct region *reg1, struct region *reg2,
                                   struct partition *part_head);
/// Records one overlap of two regions in the pair list; returns the pair.
MEASURE_EXPORT struct region_pair *add_unique_pair(struct region_pair *list, struct region *r1,
                                                   struct region *r2, double dist,
                                                   const point_t pt);

ZU_EXTERN_C_END
