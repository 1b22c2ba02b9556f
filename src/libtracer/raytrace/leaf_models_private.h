#pragma once
// The models that the tessellating leaf callback makes, one per leaf. Such a model belongs to
// whoever made the leaf: freeing a leaf kills its region and leaves the model alone. A caller
// that does not keep the models itself (a whole combination tessellated in one call) claims each
// under a token of its own and releases what is left of them when it is done. A model merged
// into another is gone and leaves the list.

#include <stdint.h>

struct model;
struct nmgregion;
union tree;

// A token no earlier claim has used.
uint64_t rt_leaf_models_token(void);
// Records the leaf model m as belonging to the claim `token`.
void rt_leaf_model_claim(struct model *m, uint64_t token);
// Forgets a model that another model has absorbed (and freed).
void rt_leaf_model_forget(struct model *m);
// Takes every model still claimed under `token` off the list and, with `kill`, kills it.
void rt_leaf_models_release(uint64_t token, bool kill);

// A new OP_TESS node holding region r under a copy of name.
union tree *rt_tess_leaf_node(const char *name, struct nmgregion *r);
