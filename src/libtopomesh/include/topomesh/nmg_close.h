#pragma once
// Closing the holes of open shells, copying shells with a translation table between old and new
// records, and connecting two open shells (a surface and its offset copy) by a strip of faces
// along their borders.

#include <stddef.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/* ---- Closing and duplicating shells ---- */
/** Caps every hole of s (each chain of edges used by a single face) with new faces: one planar
 *  face where the hole is planar, fan triangles from the chain start where it is not. */
NMG_EXPORT void nmg_close_shell(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol);

/** Fills chain[0..tbl_size-1] with the positions in eu_tbl (a table of border edgeuses) of the
 *  chain of edgeuses starting at position start, each beginning where the previous one ends;
 *  unused slots hold -1 and the chain's length goes to *chain_len. */
NMG_EXPORT void nmg_close_shell_chain(const struct zu_ptbl *eu_tbl, size_t start, long *chain,
                                      size_t tbl_size, size_t *chain_len);

/** A copy of s in the same region. *trans_tbl receives a new table (3 * maxindex entries, freed by
 *  the caller with zu_free) mapping each copied record's index to its counterpart, both ways. */
NMG_EXPORT struct shell *nmg_dup_shell(struct shell *s, void ***trans_tbl, struct zu_list *vlfree,
                                       const struct zn_tol *tol);

/* ---- Connecting two open shells ---- */
/** Joins src into dst, closing the gap between their borders with faces; copy_tbl maps dst's
 *  records (by index) to the corresponding ones of src. 0 when joined, 1 when exactly one of the
 *  shells is closed (nothing changed). */
NMG_EXPORT int nmg_open_shells_connect(struct shell *dst, struct shell *src, void **copy_tbl,
                                       struct zu_list *vlfree, const struct zn_tol *tol);

/** Depth-first search along border edges from the end of eu towards vpb, avoiding vpa and the
 *  vertices of bad_verts (edgeuses of s only, when s is given). On success appends the vertices
 *  walked and vpb to verts and sets *found to 1; a dead end sets it to -1. */
NMG_EXPORT void nmg_follow_free_edges_to_vertex(const struct vertex *vpa, const struct vertex *vpb,
                                                struct zu_ptbl *bad_verts, const struct shell *s,
                                                const struct edgeuse *eu, struct zu_ptbl *verts,
                                                int *found);

/** Joins radially each edge of fu with a border edge of s running between the same vertices. */
NMG_EXPORT void nmg_glue_face_in_shell(const struct faceuse *fu, struct shell *s,
                                       const struct zn_tol *tol);

ZU_EXTERN_C_END
