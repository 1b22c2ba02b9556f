#pragma once
// Building polygonal faces and reshaping their loops: faces from vertex lists (sharing edges with
// faces already built, or not), extra loops, face planes from three vertices, gluing separately
// built faces, copies of faces and loops; splitting, cutting and joining loops, joining vertex
// loops in, setting loop orientations and moving wire loops into faces.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/* ---- Face construction ---- */
/** A new face in s through the vertices held by *verts[0..n-1], in that order, joining each new
 *  edge onto an edge of s between the same vertices used by a single pair; variables holding
 *  NULL receive the vertices made for them. Returns the OT_SAME faceuse. */
NMG_EXPORT struct faceuse *nmg_cmface(struct shell *s, struct vertex **verts[], int n);

/** A new face in s through verts[0..n-1] (NULL entries, or all when verts is NULL, are made and
 *  stored); no edge is shared; the faceuses stay OT_UNSPEC. */
NMG_EXPORT struct faceuse *nmg_cface(struct shell *s, struct vertex **verts, int n);

/** Adds a loop through verts[0..n-1] with the given OT_ orientation to fu, or to a new face of s
 *  when fu is NULL; returns the faceuse that received it. */
NMG_EXPORT struct faceuse *nmg_add_loop_to_face(struct shell *s, struct faceuse *fu,
                                                struct vertex **verts, int n, int orientation);

/** Gives fu's face the plane through three distinct, non-collinear vertices of its first loop;
 *  0 on success, -1 when no such plane exists or a vertex lies off it. */
NMG_EXPORT int nmg_fu_planeeqn(struct faceuse *fu, const struct zn_tol *tol);

/** Fuses the vertices and edges of the n faceuses in fulist with each other. */
NMG_EXPORT void nmg_gluefaces(struct faceuse *fulist[], int n, struct zu_list *vlfree,
                              const struct zn_tol *tol);

/** A copy of fu's face with its loops and geometry made in s; NULL when fu has no loops. */
NMG_EXPORT struct faceuse *nmg_dup_face(struct faceuse *fu, struct shell *s);

/** A copy of lu made under parent (a faceuse or shell), mapping old records to new through
 *  trans_tbl (indexed by old index) when given; NULL for an empty loop or an already mapped
 *  vertex loop. */
NMG_EXPORT struct loopuse *nmg_dup_loop(struct loopuse *lu, uint32_t *parent, void **trans_tbl);

/* ---- Loop cutting, splitting and joining ---- */
/** Moves the part of lu from split_vu up to the next use of its vertex into a new loop (both
 *  left OT_UNSPEC); NULL when split_vu is not in lu. */
NMG_EXPORT struct loopuse *nmg_split_lu_at_vu(struct loopuse *lu, struct vertexuse *split_vu);

/** Cuts the loop of vu1 and vu2 in two along a new edge between their vertices; returns the new
 *  loop, running from vu2's vertex round to vu1's. */
NMG_EXPORT struct loopuse *nmg_cut_loop(struct vertexuse *vu1, struct vertexuse *vu2,
                                        struct zu_list *vlfree);

/** Joins the loop of vu2 into the loop of vu1 (same face), through a crack edge when the vertices
 *  differ; returns the vertexuse at the joint. */
NMG_EXPORT struct vertexuse *nmg_join_2loops(struct vertexuse *vu1, struct vertexuse *vu2);

/** Joins the vertex loop of vu2 into the edge loop of vu1 by a crack edge; returns the vertexuse
 *  at vu2's vertex. */
NMG_EXPORT struct vertexuse *nmg_join_singvu_loop(struct vertexuse *vu1, struct vertexuse *vu2);

/** Joins two vertex loops into one crack loop; returns the vertexuse at vu2's vertex. */
NMG_EXPORT struct vertexuse *nmg_join_2singvu_loops(struct vertexuse *vu1, struct vertexuse *vu2);

/** Joins the loop on the other side of eu's edge into lu and removes that edge. */
NMG_EXPORT void nmg_jl(struct loopuse *lu, struct edgeuse *eu);

/** Sets lu and its mate OT_SAME or OT_OPPOSITE from the loop's winding about its face's normal. */
NMG_EXPORT void nmg_lu_reorient(struct loopuse *lu);

/** Sets lu and its mate OT_OPPOSITE when is_opposite is nonzero, else OT_SAME. */
NMG_EXPORT void nmg_set_lu_orientation(struct loopuse *lu, int is_opposite);

/** Moves the first wire loop of s into fu's face; a shell without wire loops is left unchanged. */
NMG_EXPORT void nmg_moveltof(struct faceuse *fu, struct shell *s);

ZU_EXTERN_C_END
