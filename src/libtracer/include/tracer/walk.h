#pragma once
// Tree walks: the walk state and its inheritance rules, following a path into a state, walking
// named objects into region trees of primitives, and the plain member-by-member visit.

#include <stddef.h>
#include <stdint.h>
#include <tracer/db.h>
#include <tracer/export.h>
#include <tracer/fullpath.h>
#include <zn/defines.h>

struct rt_comb_internal;
struct rt_db_internal;
struct rt_i;
union tree;

ZU_EXTERN_C_BEGIN

/// A walk state together with the path that reached it (magic RT_CTS_MAGIC); always on the heap.
struct combined_tree_state {
    uint32_t magic;
    struct db_tree_state cts_state;
    struct db_full_path cts_path;
};
#define RT_CK_CTS(p) ZU_CK_MAGIC(p, RT_CTS_MAGIC, "combined_tree_state")
#define RT_CK_DBTS(p) ZU_CK_MAGIC(p, RT_DBTS_MAGIC, "db_tree_state")

/// Region-start callback: a negative result drops the region.
typedef int (*db_region_start_func_t)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      const struct rt_comb_internal *comb, void *client_data);
/// Region-end callback: returns the tree that stands for the region, or null.
typedef union tree *(*db_region_end_func_t)(struct db_tree_state *tsp,
                                            const struct db_full_path *pathp, union tree *curtree,
                                            void *client_data);
/// Leaf callback: returns a tree node for the primitive, or null.
typedef union tree *(*db_leaf_func_t)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      struct rt_db_internal *ip, void *client_data);

/// Magic of the work record shared by the workers of a walk.
#define DB_WALK_PARALLEL_STATE_MAGIC 0x64777073u

/// The work record shared by the parallel workers of db_walk_tree.
struct db_walk_parallel_state {
    uint32_t magic;
    union tree **reg_trees;  ///< one entry per region tree; entries may be null
    int reg_count;
    int reg_current;  ///< next index to hand out, under RT_SEM_WORKER
    db_region_end_func_t reg_end_func;
    db_leaf_func_t leaf_func;
    struct rt_i *rti;
    void *client_data;
};

/// Tree-walk trace bit of rt_debug.
#define RT_DEBUG_TREEWALK 0x00200000u

// ---- Walk states ----

/// Zeroes the state, then sets magic, database, empty attributes and identity matrix.
RT_EXPORT void db_init_db_tree_state(struct db_tree_state *tsp, struct db_i *dbip);
/// Copies src into dest with its own shader text and attribute set.
RT_EXPORT void db_dup_db_tree_state(struct db_tree_state *otsp, const struct db_tree_state *itsp);
/// Frees the shader text and attributes of the state; the record stays.
RT_EXPORT void db_free_db_tree_state(struct db_tree_state *tsp);
/// A new combined state holding copies of the state and path.
RT_EXPORT struct combined_tree_state *db_new_combined_tree_state(const struct db_tree_state *tsp,
                                                                 const struct db_full_path *pathp);
/// A new copy of a combined state.
RT_EXPORT struct combined_tree_state *db_dup_combined_tree_state(
    const struct combined_tree_state *old);
/// Frees a combined state and everything it holds.
RT_EXPORT void db_free_combined_tree_state(struct combined_tree_state *ctsp);
/// Logs a state.
RT_EXPORT void db_pr_tree_state(const struct db_tree_state *tsp);
/// Logs a combined state.
RT_EXPORT void db_pr_combined_tree_state(const struct combined_tree_state *ctsp);
/// Applies a combination to the state; 1 when it starts a region, else 0.
RT_EXPORT int db_apply_state_from_comb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                       const struct rt_comb_internal *comb);
/// Applies one member arc (an OP_DB_LEAF) and appends the member to the path; 0 or -1.
RT_EXPORT int db_apply_state_from_memb(struct db_tree_state *tsp, struct db_full_path *pathp,
                                       const union tree *tp);
/// Finds the member `cp` in the tree and applies it; 1 applied, 0 absent, -1 lookup failed.
RT_EXPORT int db_apply_state_from_one_member(struct db_tree_state *tsp, struct db_full_path *pathp,
                                             const char *cp, int sofar, const union tree *tp);
/// Model-to-region matrix of the region reached by the path text; 0, -1 or -2.
RT_EXPORT int db_region_mat(mat_t m, struct db_i *dbip, const char *name);

// ---- Following paths ----

/// Applies new_path to the state from the end of total_path; 0 or -1.
RT_EXPORT int db_follow_path(struct db_tree_state *tsp, struct db_full_path *total_path,
                             const struct db_full_path *new_path, int noisy, long pdepth);
/// Parses orig_str and follows it; 0 or -1.
RT_EXPORT int db_follow_path_for_state(struct db_tree_state *tsp, struct db_full_path *total_path,
                                       const char *orig_str, int noisy);

// ---- Walking ----

/// Walks the named objects into region trees; 0, -1 (nothing walked) or -2 (names not found).
RT_EXPORT int db_walk_tree(struct db_i *dbip, int argc, const char **argv, int ncpu,
                           const struct db_tree_state *init_state,
                           db_region_start_func_t reg_start_func, db_region_end_func_t reg_end_func,
                           db_leaf_func_t leaf_func, void *client_data);
/// Walks the object at the end of the path with the state; its tree or null.
RT_EXPORT union tree *db_recurse(struct db_tree_state *tsp, struct db_full_path *pathp,
                                 struct combined_tree_state **region_start_statepp,
                                 void *client_data);

/// Visit callback of db_treewalk_basic: (database, entry, client data).
typedef void (*db_treewalk_func_t)(struct db_i *dbip, struct directory *dp, void *client_data);
/// Visits every object below dp depth first; combinations after their members.
RT_EXPORT void db_treewalk_basic(struct db_i *dbip, struct directory *dp,
                                 db_treewalk_func_t comb_func, db_treewalk_func_t leaf_func,
                                 void *client_data);
/// The same as db_treewalk_basic; the fifth argument is not used.
RT_EXPORT void db_functree(struct db_i *dbip, struct directory *dp, db_treewalk_func_t comb_func,
                           db_treewalk_func_t leaf_func, void *ignored, void *client_data);

// ---- Reading objects along paths through a writer handle ----

/// Reads the object at the end of a slash-separated path with the matrices along it applied, and
/// stores that matrix in `matp`; 0, or 1 with the reason appended to logstr.
RT_EXPORT int wdb_import_from_path2(struct zu_vls *logstr, struct rt_db_internal *ip,
                                    const char *path, struct rt_wdb *wdb, mat_t matp);
/// The same without the matrix.
RT_EXPORT int wdb_import_from_path(struct zu_vls *logstr, struct rt_db_internal *ip,
                                   const char *path, struct rt_wdb *wdb);

ZU_EXTERN_C_END
