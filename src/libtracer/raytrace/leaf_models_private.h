#pragma once
// The models that the tessellating leaf callback makes, one per leaf. A leaf's model belongs to
// nobody once its region is gone (killed with a dropped leaf, consumed by a boolean that found
// nothing), so whoever empties such a model releases it here; a model merged into another
// leaves the list. Models of callers are never on it and never released here.

struct model;
struct nmgregion;
union tree;

// Records a model made for a leaf.
void rt_leaf_model_add(struct model *m);
// Forgets a model that another model has absorbed (and freed).
void rt_leaf_model_forget(struct model *m);
// Kills m when it is a leaf model left without regions; true when it did.
bool rt_leaf_model_release_if_empty(struct model *m);

// A new OP_TESS node holding region r under a copy of name.
union tree *rt_tess_leaf_node(const char *name, struct nmgregion *r);
