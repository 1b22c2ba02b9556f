#pragma once
// The older facetization command: its option record, the four conversion methods (mesh-boolean
// and NMG evaluation of boolean trees, continuation polygonization and screened Poisson
// reconstruction of ray-sampled points), the region and resume modes, the overlap-free B-rep mode,
// and what they share: the solidity check, the writers, the bomb guard and the log capture.

#include <geocmd/ged.h>
#include <setjmp.h>
#include <stdint.h>
#include <string.h>
#include <tracer/db.h>
#include <zg/spsr.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/hook.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <functional>
#include <mutex>

struct model;
struct rt_bot_internal;
struct zg_tess_tol;
union tree;

namespace zarvik::mesh_bool {
class Manifold;
enum class OpType;
}  // namespace zarvik::mesh_bool

// Method bits of the option record.
#define FACETIZE_METHOD_NMG 0x1
#define FACETIZE_METHOD_SPSR 0x2
#define FACETIZE_METHOD_CONTINUATION 0x4
#define FACETIZE_METHOD_MANIFOLD 0x8

/// The options and run state of one facetize_old run, zero-filled at its start.
struct _old_ged_facetize_opts {
    int quiet;
    int verbosity;
    int regions;
    int resume;
    int retry;
    int in_place;
    double feature_size;
    double feature_scale;
    double decimation_feature_size;
    int max_time;
    const struct zg_tess_tol *ttol;
    struct zu_vls suffix;

    int triangles;
    int nmg_output;
    int nmg;
    int manifold;
    int spsr;
    int cm;
    int methods;
    int tnurb;
    int max_pnts;
    struct zg_spsr_options spsr_opts;

    double threshold;

    struct zu_attribute_value_set comb_map;   // combination name -> name of its copy
    struct zu_attribute_value_set solid_map;  // object name -> name of its mesh

    struct zu_hook_list saved_bomb_hooks;
    struct zu_hook_list saved_log_hooks;
    struct zu_vls capture;  // log and bomb text of the library steps
    struct zu_vls status;   // the last status line of a method attempt
    int status_pending;     // the status line is not in the capture yet
    int saved_stderr;       // duplicate of descriptor 2 while it is redirected
    int stderr_fd;          // descriptor number of stderr
    int null_fd;            // -1 when stderr is not redirected

    struct zu_vls top_name;
    struct zu_vls manifold_comb;
    struct zu_vls nmg_comb;
    struct zu_vls continuation_comb;
    struct zu_vls spsr_comb;
};

/// The result record of one sampling-method attempt.
struct old_facetize_method_info {
    double feature_size;
    double avg_thickness;
    double obj_bbox_vol;
    double pnts_bbox_vol;
    double bot_bbox_vol;
    int failure_mode;
};

/// A triangle mesh handed between the tree evaluation and the mesh-boolean layer.
struct manifold_mesh {
    uint32_t num_vertices;
    uint32_t num_faces;
    double *vertices;
    uint32_t *faces;
};

/// Number of entries of a pointer table.
inline size_t ptbl_len(const struct zu_ptbl *t) {
    return t->count > 0 ? size_t(t->count) : 0;
}

// ---- Command and single-output mode ----

/// Serialises facetize_old and bev runs: both change the log and bomb hooks, descriptor 2 and
/// state private to the commands.
std::mutex &old_facetize_run_lock();

int ged_facetize_old_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bev_core(struct ged *gedp, int argc, const char *argv[]);
/// Region-end callback of bev's walks: unites each region's tree into the run's walk result
/// (client_data: the context); returns null.
union tree *bev_facetize_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                    union tree *curtree, void *client_data);

/// Uniqueness test of zu_vls_incr: non-zero when no object bears the name (data: the database).
int old_facetize_name_free(struct zu_vls *name, void *data);
/// 0 when the sorted name list suits the mode, else 1 with the reason in the result.
int old_facetize_check_names(struct ged *gedp, int argc, const char **argv, int in_place,
                             int nonexist_obj_cnt);
/// Swaps the names of the input object o and the produced object n; 0, or 1 when a rename failed.
int old_facetize_swap_names(struct ged *gedp, const char *o, const char *n);

// ---- Boolean-evaluation methods and shared services ----

/// 1 when the trees under the entries suit the boolean methods, else 0.
int old_facetize_trees_solid(struct ged *gedp, int argc, struct directory **dpa,
                             struct _old_ged_facetize_opts *o);
/// The NMG method: 0 when newname was written, else 1.
int old_facetize_method_nmg(struct ged *gedp, int argc, const char **argv, const char *newname,
                            struct _old_ged_facetize_opts *o);
/// The mesh-boolean method: 0 when newname was written, else 1.
int old_facetize_method_manifold(struct ged *gedp, int argc, const char **argv, const char *newname,
                                 struct _old_ged_facetize_opts *o);
/// Region-end callback of the method walks: unites each region's tree into the accumulated tree
/// at client_data (a union tree **); returns null.
union tree *old_facetize_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                    union tree *curtree, void *client_data);
/// Combining callback of the mesh-boolean evaluation (data: the option record).
int old_facetize_manifold_op(union tree *tp, union tree *tl, union tree *tr, int op,
                             struct zu_list *vlfree, const struct zn_tol *tol, void *data);
/// Writes the BoT (taken over) under name; 0, or 1 on failure.
int old_facetize_write_bot(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                           struct _old_ged_facetize_opts *o);
/// Writes the model (taken over) as an NMG object under name; 0, or 1 on failure.
int old_facetize_write_nmg(struct db_i *dbip, struct model *m, const char *name,
                           struct _old_ged_facetize_opts *o);
/// Writes the mesh (taken over) as the output: a BoT, or with -n an NMG object tessellated from
/// it. 0 on success, 1 when writing failed, 2 when the NMG conversion failed.
int old_facetize_write_output(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                              struct _old_ged_facetize_opts *o);
/// Redirects descriptor 2 to the null device and routes log and bomb messages into the capture.
void old_facetize_capture_begin(struct _old_ged_facetize_opts *o);
/// Puts descriptor 2 and the hooks saved at command start back.
void old_facetize_capture_end(struct _old_ged_facetize_opts *o);
/// Frees a tree of tessellated leaves with the models of its regions, except the model keep.
void old_facetize_free_tree(union tree *tp, struct model *keep);
/// Frees a mesh and its arrays (null is ignored).
void old_facetize_mesh_free(struct manifold_mesh *mesh);

/// The boolean of the mesh-boolean layer used by the combining callback; tests put a stand-in
/// here to reach the failure paths of a library that throws.
using old_facetize_boolean_fn = zarvik::mesh_bool::Manifold (*)(
    const zarvik::mesh_bool::Manifold &a, const zarvik::mesh_bool::Manifold &b,
    zarvik::mesh_bool::OpType op);
extern old_facetize_boolean_fn old_facetize_boolean;

/// Runs fn under the calling thread's bomb recovery point: true after a normal return, false
/// when zu_bomb jumped back. fn must not own objects with destructors across the library call.
template <class F>
bool old_facetize_guarded(F &&fn) {
    return zu_recovering(static_cast<F &&>(fn));
}

// ---- Sampling methods ----

/// The continuation-polygonizer method: 0 when newname was written, else 1 (reason in info).
int old_facetize_method_continuation(struct old_facetize_method_info *info, struct ged *gedp,
                                     const char *objname, const char *newname,
                                     struct _old_ged_facetize_opts *o);
/// The screened-Poisson method: 0 when newname was written, else 1 (reason in info).
int old_facetize_method_spsr(struct old_facetize_method_info *info, struct ged *gedp,
                             const char *objname, const char *newname,
                             struct _old_ged_facetize_opts *o);
/// The decimated mesh, or bot itself when decimation merged nothing or failed (a new mesh
/// frees bot).
struct rt_bot_internal *old_facetize_decimate(struct rt_bot_internal *bot,
                                              struct _old_ged_facetize_opts *o,
                                              double feature_size);
/// Appends the reason line of a failure code.
void old_facetize_failure_message(struct zu_vls *msg, int reason, const char *prefix,
                                  const struct old_facetize_method_info *info);

// ---- Region mode and resume ----

int old_facetize_regions(struct ged *gedp, int argc, const char **argv,
                         struct _old_ged_facetize_opts *o);
int old_facetize_resume(struct ged *gedp, int argc, const char **argv,
                        struct _old_ged_facetize_opts *o);
/// Records a unique mesh name (kind 1) or copy name (kind 2) for name.
void old_facetize_map_name(struct ged *gedp, struct _old_ged_facetize_opts *o, const char *name,
                           int kind);
int old_facetize_copy_comb(struct ged *gedp, const char *cname, struct _old_ged_facetize_opts *o);
int old_facetize_copy_tree(struct ged *gedp, struct directory *dp,
                           struct _old_ged_facetize_opts *o);
void old_facetize_mark_attempt(struct ged *gedp, struct _old_ged_facetize_opts *o,
                               const char *cname, int method,
                               const struct old_facetize_method_info *info);
int old_facetize_convert_region(struct ged *gedp, const char *objname, const char *newname,
                                struct _old_ged_facetize_opts *o, int ocnt, int max_cnt, int method,
                                struct old_facetize_method_info *info);
int old_facetize_method_comb_add(struct ged *gedp, struct _old_ged_facetize_opts *o,
                                 const char *objname, int method);
/// Appends the capture to the result when the run's derived method set (requested) holds NMG
/// and the run is verbose enough.
void old_facetize_append_capture(struct ged *gedp, struct _old_ged_facetize_opts *o, int requested);

// ---- Overlap-free B-rep mode ----

int old_facetize_brep_overlaps(struct ged *gedp, int argc, const char **argv,
                               struct _old_ged_facetize_opts *o);
