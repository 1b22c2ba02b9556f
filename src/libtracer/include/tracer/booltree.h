#pragma once
// Boolean trees of tessellated regions: the tree-walk leaf callback that tessellates each
// primitive into a region of its own model, and the evaluator that reduces a tree of such leaves
// bottom-up through a caller's combining routine.

#include <tracer/export.h>
#include <zu/bomb.h>

struct db_full_path;
struct db_tree_state;
struct resource;
struct rt_db_internal;
struct zn_tol;
struct zu_list;
union tree;

ZU_EXTERN_C_BEGIN

/// Combining routine of the evaluator: makes tp the OP_TESS node holding tl op tr; 0 on success,
/// nonzero on failure.
typedef int (*rt_booltree_func_t)(union tree *tp, union tree *tl, union tree *tr, int op,
                                  struct zu_list *vlfree, const struct zn_tol *tol, void *data);

/// Tree-walk leaf callback: the primitive tessellated into a region of a new model, wrapped in a
/// new OP_TESS node named after the path's last entry; null when the primitive cannot be
/// tessellated. client_data is not used.
RT_EXPORT union tree *rt_booltree_leaf_tess(struct db_tree_state *tsp,
                                            const struct db_full_path *pathp,
                                            struct rt_db_internal *ip, void *client_data);

/// Reduces a tree of OP_TESS leaves bottom-up; tp (now an OP_TESS node) or null when the tree
/// evaluates to nothing. Empty operands fold away by the boolean rules; reg_func combines the
/// rest. verbose nonzero logs each pair before it is combined.
RT_EXPORT union tree *rt_booltree_eval(union tree *tp, struct zu_list *vlfree,
                                       const struct zn_tol *tol, rt_booltree_func_t reg_func,
                                       int verbose, void *data);

/// rt_booltree_eval with a resource argument that is not used.
RT_EXPORT union tree *rt_booltree_evaluate(union tree *tp, struct zu_list *vlfree,
                                           const struct zn_tol *tol, struct resource *resp,
                                           rt_booltree_func_t reg_func, int verbose, void *data);

ZU_EXTERN_C_END
