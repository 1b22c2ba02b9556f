#pragma once
// The default conversion of facetize: the coplanarity-avoidance plan, the worker runs that
// tessellate the leaves into the working copy, the leaf meshes and their booleans, the boolean
// evaluation of the trees and the writing of its result.

#include <stddef.h>
#include <tracer/booltree.h>

#include <map>
#include <string>
#include <vector>

#include "facetize_private.h"

struct db_full_path;
struct db_tree_state;
struct directory;
struct rt_bot_internal;
struct rt_db_internal;
struct rt_wdb;
struct zn_tol;
struct zu_list;
struct zu_ptbl;

namespace zarvik::mesh_bool {
class Manifold;
}

/// The source of one variant: the primitive it copies and the perturbation factor (mm).
struct perturb_source {
    std::string source;
    double factor = 0;
};

/// The coplanarity-avoidance plan of one pipeline run.
struct perturb_plan {
    /// Leaf path + "#base" or "#sub" to the variant object name.
    std::map<std::string, std::string> variant_of;
    /// Variant objects written into the working copy, in order.
    std::vector<std::string> created;
    std::map<std::string, perturb_source> source_of;
    unsigned mapped = 0;
    int mapped_sub = 0;
    int failed = 0;
    unsigned variant_tess_failed = 0;
};

// ---- Perturbation plan ----

/// The plan for the trees under the entries, its variants written into the working copy; null
/// without a state or database or when the working copy cannot be opened.
struct perturb_plan *perturb_plan_build(struct _ged_facetize_state *s, int argc,
                                        struct directory **dpa);
void perturb_plan_free(struct perturb_plan *plan);

// ---- Worker runs ----

/// Largest number of objects in one worker run and the limit of its command-line text.
constexpr int kTessMaxBatch = 1014;
constexpr size_t kTessMaxCmdline = 8000;

/// Tessellates every primitive of the table into the working copy; 0 when all were converted,
/// failures were tolerated or there was nothing to do, else 1.
int tess_leaves(struct _ged_facetize_state *s, struct db_i *dbip, struct zu_ptbl *leaves);
/// Tessellates the plan's variants with the NMG method; failures are counted in the plan.
void tess_variants(struct _ged_facetize_state *s, struct perturb_plan *plan);
/// One worker run of argv (argc entries; room for one more); 0 when the worker ended with 0.
int tess_subprocess_run(struct _ged_facetize_state *s, const char **argv, int argc, int nobj,
                        double seconds);
/// Runs the objects in two halves, narrowing failing halves down; the number of objects that
/// failed alone, appended to failed.
int tess_bisect(struct _ged_facetize_state *s, std::vector<struct directory *> &failed,
                const std::vector<struct directory *> &objects,
                const std::vector<std::string> &templ, double seconds);
int tess_bisect_half(struct _ged_facetize_state *s, std::vector<struct directory *> &failed,
                     const std::vector<struct directory *> &half,
                     const std::vector<std::string> &templ, size_t count, double seconds);
/// Marks the names "FAIL" in the working copy and reports them as tolerated failures.
void mark_tess_failures(struct _ged_facetize_state *s, const std::vector<std::string> &names);

// ---- Leaf meshes and mesh booleans ----

union tree *bot_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data);
union tree *bot_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                          struct rt_db_internal *ip, void *client_data);
/// The BoT as a closed mesh; on any problem the error is recorded and mesh stays null.
void bot_to_manifold(struct _ged_facetize_state *s, zarvik::mesh_bool::Manifold **mesh,
                     struct rt_db_internal *ip, int mirrored, const char *name);
int manifold_bool_op(union tree *tp, union tree *tl, union tree *tr, int op,
                     struct zu_list *vlfree, const struct zn_tol *tol, void *data);
const char *manifold_status_text(int code);
/// The mesh an OP_TESS node of the evaluation holds, or null.
zarvik::mesh_bool::Manifold *facetize_node_mesh(union tree *tp);
/// Evaluates the chain of booleans an OP_TESS node of the evaluation still holds; false when
/// its failed steps leave nothing, as the tree evaluator would have dropped the node.
bool facetize_node_settle(struct _ged_facetize_state *s, union tree *tp);
/// Frees every leaf payload of the evaluation for s that no combination consumed.
void facetize_nodes_release(struct _ged_facetize_state *s);
/// Whether the 4x4 matrix mirrors space.
bool facetize_mat_mirrors(const double *mat);

// ---- Result writing, volume probe and thin-face repair ----

int facetize_write_bot(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                       int verbosity);
int crofton_volume(struct db_i *dbip, const char *name, double *volume);
struct rt_bot_internal *bot_thin_repair(struct _ged_facetize_state *s, struct db_i *dbip,
                                        struct directory *dp, const char *name);

// ---- Boolean evaluation ----

int bot_booleval(struct _ged_facetize_state *s, struct db_i *dbip, struct rt_wdb *wdbp, int argc,
                 const char **argv, const char *newname, int to_working, int index, int total);
void eval_report_failed(struct _ged_facetize_state *s, const char *text);

// ---- Default conversion ----

int check_object_list(int in_place, struct ged *gedp, int argc, const char **argv, int missing);
int bot_pipeline(struct _ged_facetize_state *s, int argc, struct directory **dpa,
                 const char *newname);
int working_db_setup(struct _ged_facetize_state *s, struct zu_ptbl *leaves);
void tess_summary(struct _ged_facetize_state *s);
/// NMG output of the trees (-n, --nmg-booleval); 0 success, 1 failure.
int nmg_output(struct _ged_facetize_state *s, int argc, const char **argv, const char *newname);
/// The status code of a mesh as the status table numbers it.
int facetize_manifold_status(const zarvik::mesh_bool::Manifold &m);
