#pragma once
// Boolean trees of NMG regions evaluated into one region, and NMG shells and models turned into
// triangle meshes.

#include <stdint.h>
#include <tracer/export.h>
#include <zu/bomb.h>

struct db_full_path;
struct db_tree_state;
struct model;
struct nmgregion;
struct rt_bot_internal;
struct rt_db_internal;
struct rt_pg_internal;
struct shell;
struct zn_tol;
struct zu_list;
union tree;

ZU_EXTERN_C_BEGIN

// Non-zero: every pair of regions combined by nmg_booltree_evaluate is logged. Zero at load.
RT_EXPORT extern int nmg_bool_eval_silent;

// Tree-walk leaf callback: the primitive as a region with exact trimmed-NURBS faces in the
// walk's model, wrapped in a new OP_TESS node named after the path's last entry; null when the
// primitive offers no such form or refuses it.
RT_EXPORT union tree *nmg_booltree_leaf_tnurb(struct db_tree_state *tsp,
                                              const struct db_full_path *pathp,
                                              struct rt_db_internal *ip, void *client_data);

// Combining routine of the tessellated-tree evaluator: tp becomes the OP_TESS node holding the
// boolean op of the regions of tl and tr (both consumed); 0, or -1 when nothing results.
RT_EXPORT int rt_nmg_do_bool(union tree *tp, union tree *tl, union tree *tr, int op,
                             struct zu_list *vlfree, const struct zn_tol *tol, void *data);

// Evaluates a tree of OP_TESS leaves bottom-up with the NMG boolean; tp (now an OP_TESS leaf) or
// null when the tree evaluates to nothing.
RT_EXPORT union tree *nmg_booltree_evaluate(union tree *tp, struct zu_list *vlfree,
                                            const struct zn_tol *tol);

// Evaluates tp and moves the resulting region into m; 0, or 1 when there is no result.
RT_EXPORT int nmg_boolean(union tree *tp, struct model *m, struct zu_list *vlfree,
                          const struct zn_tol *tol);

// One shell (triangulated in place) as a new solid triangle mesh, or null.
RT_EXPORT struct rt_bot_internal *nmg_bot(struct shell *s, struct zu_list *vlfree,
                                          const struct zn_tol *tol);

// A whole model (its faces triangulated in place, faces that cannot be dropped) as one new
// solid triangle mesh, or null. The caller frees the mesh with rt_bot_internal_free and zu_free.
RT_EXPORT struct rt_bot_internal *nmg_mdl_to_bot(struct model *m, struct zu_list *vlfree,
                                                 const struct zn_tol *tol);

// Fills poly with one polygon per edge loop of m's OT_SAME faces (a convex loop of up to five
// corners as it is, every other face triangulated first; each corner's normal the face's), the
// work done on a copy of m: 1, or 0 (poly untouched) when a shell of m is open.
RT_EXPORT int nmg_to_poly(struct model *m, struct rt_pg_internal *poly, struct zu_list *vlfree,
                          const struct zn_tol *tol);

ZU_EXTERN_C_END
