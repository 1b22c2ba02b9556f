#pragma once
// Geometry conversion: the conversion context that holds the database being converted, the
// options of one filter run, the filter and plug-in records, the filter registry with its
// plug-in loader and runs, and the region-end evaluators that writers hand to the tree walker.

#include <stddef.h>
#include <stdint.h>
#include <tracer/db.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/export.h>
#include <zu/opt.h>
#include <zu/ptbl.h>

#define GCV_EXPORT __attribute__((visibility("default")))

struct db_full_path;
struct db_tree_state;
struct nmgregion;
struct rt_db_internal;
struct shell;
struct zu_list;
union tree;

ZU_EXTERN_C_BEGIN

// ---- Records ----

/// Filter kinds: in place (no target), reader (target is the input), writer (target is the output).
#define GCV_FILTER_FILTER 0u
#define GCV_FILTER_READ 1u
#define GCV_FILTER_WRITE 2u

/// Tessellation choices of tessellating writers.
#define GCV_TESS_DEFAULT 0u
#define GCV_TESS_MARCHING_CUBES 2u

/// The private part of a context: the handles of the plug-ins loaded with it.
struct gcv_context_internal {
    struct zu_ptbl *handles;
};

/// One conversion run's state; the caller owns the record.
struct gcv_context {
    struct db_i *dbip;                           ///< the database being converted
    struct zu_attribute_value_set messages;      ///< message set
    struct gcv_context_internal *internal;       ///< private part
};
typedef struct gcv_context gcv_context;

/// Options of one filter run (fill with gcv_opts_default, then change).
struct gcv_opts {
    int32_t zu_debug_flag;     ///< OR-ed into zu_debug while the filter runs
    uint32_t rt_debug_flag;    ///< OR-ed into rt_debug while the filter runs
    uint32_t nmg_debug_flag;   ///< OR-ed into nmg_debug while the filter runs
    uint32_t debug_mode;       ///< 0 or 1
    uint32_t verbosity_level;  ///< non-zero: filters log progress and statistics
    struct zn_tol calculational_tolerance;
    struct zg_tess_tol tessellation_tolerance;
    uint32_t tessellation_algorithm;  ///< GCV_TESS_DEFAULT or GCV_TESS_MARCHING_CUBES
    double scale_factor;              ///< > 0
    const char *default_name;         ///< name of objects the input leaves unnamed; not null
    size_t num_objects;               ///< entries of object_names
    const char *const *object_names;  ///< objects a writer or in-place filter works on
    int32_t randomize_colors;         ///< non-zero: readers colour regions at random
};
typedef struct gcv_opts gcv_opts;

/// One filter; static data of the library or of a plug-in.
struct gcv_filter {
    const char *name;
    uint32_t filter_type;  ///< GCV_FILTER_*
    uint32_t mime_type;    ///< model-format code, or 0: found only through data_supported
    int (*data_supported)(const char *data);
    void (*create_opts_fn)(struct zu_opt_desc **options_desc, void **options_data);
    void (*free_opts_fn)(void *options_data);
    int (*filter_fn)(struct gcv_context *context, const struct gcv_opts *gcv_options,
                     const void *options_data, const char *target);
};
typedef struct gcv_filter gcv_filter;

/// What a conversion plug-in hands over: its filters, null-terminated.
struct gcv_plugin {
    const struct gcv_filter *const *filters;
};
typedef struct gcv_plugin gcv_plugin;

/// The one export of a conversion plug-in.
typedef const struct gcv_plugin *(*gcv_plugin_info_func)(void);
#define GCV_PLUGIN_INFO_SYMBOL "gcv_plugin_info"
/// Marks a plug-in's gcv_plugin_info for export.
#define GCV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

/// Fills a caller-owned context: an empty in-memory database, no messages, no handles.
GCV_EXPORT void gcv_context_init(struct gcv_context *context);
/// Releases what the context holds (plug-in handles, messages, database); the record stays.
GCV_EXPORT void gcv_context_destroy(struct gcv_context *context);
/// Fills the options with their defaults.
GCV_EXPORT void gcv_opts_default(struct gcv_opts *gcv_options);

// ---- Registry and runs ----

/// The process-wide filter table (built on the first call, loading the plug-ins).
GCV_EXPORT const struct zu_ptbl *gcv_list_filters(struct gcv_context *context);
/// The last-registered filter of the type that handles the model code, or whose data test
/// accepts the data text; for a reader whose path has an extension of the Asset Importer's
/// formats that no filter takes so, the Asset Importer reader; null when none does.
GCV_EXPORT const struct gcv_filter *find_filter(uint32_t filter_type, uint32_t mime_type,
                                                const char *data, struct gcv_context *context);
/// Runs the filter with its options parsed from argv; 1 on success, 0 on failure.
GCV_EXPORT int gcv_execute(struct gcv_context *context, const struct gcv_filter *filter,
                           const struct gcv_opts *gcv_options, size_t argc, const char *const *argv,
                           const char *target);

// ---- Region-end evaluation ----

/// The triangles of a region taken from its BoTs without evaluation: vertices in millimetres,
/// placed by the member matrices; three vertex numbers per face, wound counter-clockwise seen from
/// outside where the BoT says which side that is, in stored order otherwise.
struct gcv_triangles {
    size_t num_vertices;
    const fastf_t *vertices;  ///< 3 per vertex
    size_t num_faces;
    const int *faces;  ///< 3 per face, numbers below num_vertices
};

/// Client data of gcv_region_end and gcv_region_end_mc (the last two members may be left out).
struct gcv_region_end_data {
    void (*write_region)(struct nmgregion *r, const struct db_full_path *pathp,
                         const struct db_tree_state *tsp, void *client_data);
    struct zu_list *vlfree;
    void *client_data;
    /// Optional: receives a region whose tree is a union of BoTs (walked with gcv_leaf_tess)
    /// as the BoTs' own triangles; without it such a region is evaluated like any other.
    void (*write_triangles)(const struct gcv_triangles *triangles, const struct db_full_path *pathp,
                            const struct db_tree_state *tsp, void *client_data) = nullptr;
    /// Optional: the run's options. Unless they ask for verbose or debugging output, the
    /// messages of the tessellation and evaluation code beneath are held back.
    const struct gcv_opts *gcv_options = nullptr;
};

/// Region-end callback: evaluates the region's tree over the NMG leaves and writes it.
GCV_EXPORT union tree *gcv_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      union tree *curtree, void *client_data);
/// Leaf callback to pair with gcv_region_end: the primitive is kept as a database leaf (its name
/// and the matrix that places it) and tessellated, or taken as triangles, when its region ends.
GCV_EXPORT union tree *gcv_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                     struct rt_db_internal *ip, void *client_data);
/// For writers with a region end of their own: a tree of gcv_leaf_tess leaves that is a union of
/// BoTs goes to data->write_triangles (1); otherwise its database leaves are tessellated in
/// place (0), ready for the NMG evaluation; -1 when a leaf's tessellation failed fatally (logged,
/// the state's model replaced): the region is refused. The tree stays the caller's.
GCV_EXPORT int gcv_region_prepare(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                  union tree *curtree, const struct gcv_region_end_data *data);
/// The unit normal of the triangle a, b, c by its winding (zero for a triangle without area).
GCV_EXPORT void gcv_face_normal(const fastf_t *a, const fastf_t *b, const fastf_t *c,
                                fastf_t *normal);
/// Region-end callback: tessellates the region by marching cubes and writes it.
GCV_EXPORT union tree *gcv_region_end_mc(struct db_tree_state *tsp,
                                         const struct db_full_path *pathp, union tree *curtree,
                                         void *client_data);

// ---- Triangle-soup evaluation of trees ----

#define SOUP_MAGIC 0x534f5550u
#define SOUP_SIDE_IN 1u
#define SOUP_SIDE_OUT 2u
#define SOUP_SIDE_INVERTED 0x10u
#define SOUP_PT_VERTEX 0x10
#define SOUP_PT_EDGE 0x20
#define SOUP_PT_FACE 0x40

struct face_s {
    point_t corners[3];
    point_t box_min;  ///< per axis the smallest corner coordinate less 0.1
    point_t box_max;  ///< per axis the largest corner coordinate plus 0.1
    plane_t plane;
    uint32_t side;  ///< SOUP_SIDE_IN or SOUP_SIDE_OUT, possibly with SOUP_SIDE_INVERTED
};

struct soup_s {
    uint32_t magic;
    struct face_s *faces;
    size_t face_count;
    size_t face_capacity;
};

/// Walks the named trees, evaluating each region's booleans on triangle soups; always 0.
GCV_EXPORT int gcv_bottess(int argc, const char **argv, struct db_i *dbip,
                           struct zg_tess_tol *ttol, struct zu_list *vlfree);
/// Region-end callback of gcv_bottess.
GCV_EXPORT union tree *gcv_bottess_region_end(struct db_tree_state *tsp,
                                              const struct db_full_path *pathp,
                                              union tree *curtree, void *client_data);
/// Adds the triangle a, b, c with its plane and side code "outside"; 0.
GCV_EXPORT int soup_add_face(struct soup_s *s, const point_t a, const point_t b, const point_t c,
                             const struct zn_tol *tol);
/// Splits face fidx of the soup along the segment; the number of faces that replace it.
GCV_EXPORT int split_face_single(struct soup_s *s, unsigned long fidx, point_t isectpt[2],
                                 struct face_s *opp_face, const struct zn_tol *tol);
/// Intersects two faces and splits both; bit 1: left split, bit 2: right split.
GCV_EXPORT int split_face(struct soup_s *left, unsigned long left_idx, struct soup_s *right,
                          unsigned long right_idx, const struct zn_tol *tol);
/// Reports the two soups; returns the left tree.
GCV_EXPORT union tree *compose(union tree *left_tree, union tree *right_tree);
/// Triangle-triangle intersection with the intersection segment; 1 when they intersect.
GCV_EXPORT int gcv_tri_tri_intersect_with_isectline(struct soup_s *left, struct soup_s *right,
                                                    struct face_s *lf, struct face_s *rf,
                                                    int *coplanar, point_t *isectpt,
                                                    const struct zn_tol *tol);

ZU_EXTERN_C_END
