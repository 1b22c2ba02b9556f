#pragma once
// Steps of the planar triangulation method: the 2D vertex table of one faceuse, hole bridging
// and ear clipping. The triangulation driver calls them; the library's own tests reach them too.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/* Magic of a table record's link, and of the table head. */
#define NMG_PT2D_MAGIC 0x2d2d2d2du
#define NMG_TBL2D_MAGIC 0x3e3e3e3eu
#define NMG_CK_PT2D(_p) ZU_CK_MAGIC(_p, NMG_PT2D_MAGIC, "pt2d")
#define NMG_CK_TBL2D(_p) ZU_CK_MAGIC(_p, NMG_TBL2D_MAGIC, "tbl2d")

/** One mapped vertexuse: its vertex point in the face's own frame (x, y in the plane, z the
 *  plane's offset), or a null vu_p once that use has been killed. */
struct pt2d {
    struct zu_list l; /* on the table, magic NMG_PT2D_MAGIC */
    fastf_t coord[3];
    struct vertexuse *vu_p;
};

/* ---- The table (a bare zu_list head of magic NMG_TBL2D_MAGIC, sorted top to bottom) ---- */

/** A new, empty table. */
NMG_EXPORT struct zu_list *nmg_tri_tbl2d_new(void);
/** Frees every record of the table and the table head. */
NMG_EXPORT void nmg_tri_tbl2d_free(struct zu_list *tbl2d);
/** The record of vu, or NULL when vu is not mapped. */
NMG_EXPORT struct pt2d *find_pt2d(const struct zu_list *tbl2d, const struct vertexuse *vu);

/** Maps vu, and every other use of its vertex in fu, to its point transformed by the 4x4
 *  flattening matrix; nothing when vu is mapped already. */
NMG_EXPORT void nmg_tri_flatten_vu(struct vertexuse *vu, struct zu_list *tbl2d, const mat_t tform,
                                   const struct faceuse *fu);
/** Maps a vertexuse made by a cut or join, copying the position of a mapped use of its vertex. */
NMG_EXPORT void map_new_vertexuse(struct zu_list *tbl2d, struct vertexuse *vu);
/** The record of the next (dir >= 0) or previous (dir < 0) vertexuse along p's loop. */
NMG_EXPORT struct pt2d *nmg_tri_adjacent_pt2d(const struct zu_list *tbl2d, const struct pt2d *p,
                                              int dir);
/** Debug check (only with NMG_DEBUG_TRI set): fatal when an edge-loop vertexuse of fu has no
 *  record; msg names the caller's step. */
NMG_EXPORT void validate_tbl2d(const char *msg, const struct zu_list *tbl2d,
                               const struct faceuse *fu);

/* ---- Hole bridging ---- */

/** Joins every OT_OPPOSITE loop of fu to an outer loop, keeping the table complete. Fatal when
 *  a hole can be bridged to nothing. */
NMG_EXPORT void nmg_triangulate_rm_holes(struct faceuse *fu, struct zu_list *tbl2d,
                                         const struct zn_tol *tol);
/** Joins the loop of p2 into the loop of p1 and maps the new vertexuses. */
NMG_EXPORT void join_mapped_loops(struct zu_list *tbl2d, struct pt2d *p1, struct pt2d *p2,
                                  const struct zn_tol *tol);
/** Replaces p1 and p2 by the records of the uses of their vertices best placed for a join
 *  along the line from p1 to p2 (unchanged when both lie in one loop). */
NMG_EXPORT void pick_pt2d_for_cutjoin(struct zu_list *tbl2d, struct pt2d **p1, struct pt2d **p2,
                                      const struct zn_tol *tol);
/** The uses of v in fu whose edges lie least (first) and most (last) along dir. */
NMG_EXPORT void nmg_tri_find_first_last_vu(struct vertex *v, struct vertexuse **vu_first,
                                           struct vertexuse **vu_last, const vect_t dir,
                                           const struct faceuse *fu);
/** The use of e0's edge in fu whose left vector has the largest (find_max) or smallest dot
 *  product with dir, or NULL. */
NMG_EXPORT struct edgeuse *pick_eu(struct edgeuse *e0, const struct faceuse *fu, const vect_t dir,
                                   int find_max);
/** 1 when the bridge from a to b crosses no edge of fu other than at its own ends, else 0. */
NMG_EXPORT int nmg_isect_lseg3_eu(const struct vertexuse *a, const struct vertexuse *b,
                                  const struct faceuse *fu, const struct zn_tol *tol);

/* ---- Ear clipping ---- */

/** Cuts ears off every loop of fu with more than three edges until only triangles are left;
 *  fatal for a clockwise loop before or after. (The pass after the holes are joined.) */
NMG_EXPORT void nmg_tri_clip_ears(struct faceuse *fu, struct zu_list *tbl2d, struct zu_list *vlfree,
                                  const struct zn_tol *tol);
/** Ear-clips one hole-free loop. */
NMG_EXPORT void cut_unimonotone(struct zu_list *tbl2d, struct loopuse *lu, const struct zn_tol *tol,
                                struct zu_list *vlfree);
/** Cuts the loop holding p1 and p2 between them; the record of the vertexuse before p1's. */
NMG_EXPORT struct pt2d *cut_mapped_loop(struct zu_list *tbl2d, struct pt2d *p1, struct pt2d *p2,
                                        const struct zn_tol *tol, struct zu_list *vlfree);
/** Removes jaunts (out and straight back) from lu, unmapping the killed uses. */
NMG_EXPORT void nmg_tri_kill_accordions(struct loopuse *lu, struct zu_list *tbl2d);
/** 1 when the corner prev-current-next turns left or goes straight on (or turns right back on
 *  itself), else 0. */
NMG_EXPORT int nmg_tri_is_convex(const struct pt2d *prev, const struct pt2d *current,
                                 const struct pt2d *next, const struct zn_tol *tol);

/* ---- The polygon-triangulator method ---- */

/** The two triangles the constrained Delaunay triangulator makes of the quadrilateral
 *  pts[0..3] with no hole, written to faces as point numbers, three a triangle, in its order
 *  and winding. 0 when the quadrilateral is strictly convex and so decided here, else 1
 *  (faces untouched). */
NMG_EXPORT int nmg_tri_quad_cdt(const point2d_t pts[4], int faces[6]);

/* ---- The planar method as a whole ---- */

/** Triangulates fu (cleaned up, degenerate loops removed) by the planar method: flattens it
 *  about the faceuse normal N, joins its holes, clips its ears, removes degenerate loops and sets
 *  the loops OT_SAME. 0 when fu is left made of triangles, 1 when no loopuse is left in it. */
NMG_EXPORT int nmg_tri_planar_fu(struct faceuse *fu, const vect_t N, struct zu_list *vlfree,
                                 const struct zn_tol *tol);

ZU_EXTERN_C_END

/* True when the loopuse holds edgeuses rather than a lone vertexuse. */
inline bool tri_is_edge_loop(const struct loopuse *lu) {
    return NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}
