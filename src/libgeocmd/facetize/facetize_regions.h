#pragma once
// Regions mode of facetize and the checks of its meshes: the perturbable-leaf test, the Crofton
// comparison of a BoT with its CSG, the empty BoT, and the perturbed in-memory copy of a tree.

#include <set>
#include <string>
#include <vector>

#include "facetize_pipeline.h"

struct rt_wdb;

/// The state of one perturbed copy of a tree.
struct perturb_copier {
    struct db_i *dbip = nullptr;
    struct rt_wdb *wdbp = nullptr;  // the in-memory copy
    const struct perturb_plan *plan = nullptr;
    std::vector<std::string> path;  // combinations above the node being copied
    std::set<std::string> copied;
};

/// Whether any primitive under dp has a perturb operation; names in visited are not entered.
bool has_perturb_leaves(struct db_i *dbip, struct directory *dp, std::set<std::string> &visited);
/// Adds the names of every database leaf of the tree.
void tree_leaf_names(const union tree *tp, std::set<std::string> &names);
/// The BoT bot_name of bot_dbip against the CSG csg_name of csg_dbip: 1 match, 0 mismatch,
/// 2 few crossings, 3 no crossings, -1 unavailable; errors in percent, tolerances as fractions.
int crofton_validate(struct db_i *csg_dbip, const char *csg_name, struct db_i *bot_dbip,
                     const char *bot_name, double *sa_err, double *vol_err, double sa_tol,
                     double vol_tol);
/// Replaces name by a solid BoT without faces.
int write_empty_bot(struct db_i *dbip, const char *name, int verbosity);
/// An in-memory database with the root's tree, the plan's variants in place of the primitives
/// they adjust; null when the copy cannot be made.
struct db_i *perturbed_csg_db(struct db_i *dbip, const char *root, const struct perturb_plan *plan);
bool perturbed_copy_comb(perturb_copier &c, const std::string &name, bool sub);
union tree *perturbed_copy_tree(perturb_copier &c, const union tree *tp, bool sub);
/// Frees the state's perturbation plan.
void clear_plan(struct _ged_facetize_state *s);
