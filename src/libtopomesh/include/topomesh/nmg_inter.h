#pragma once
// Face/face intersection state: the record that carries one intersection of two faces, its 2D
// projection cache, the two lists of vertexuses on the line of intersection with their duals,
// breaking vertices and edges in the plane, and the line of intersection against edges and
// vertices.

#include <stddef.h>
#include <stdint.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/** Magic number of a valid nmg_inter_struct. */
#define NMG_INTER_STRUCT_MAGIC 0x99912120u
/** Ends the process through zu_badmagic unless the pointer is a valid nmg_inter_struct. */
#define NMG_CK_INTER_STRUCT(_p) ZU_CK_MAGIC(_p, NMG_INTER_STRUCT_MAGIC, "nmg_inter_struct")

/* ---- Result bits of nmg_isect_edge2p_edge2p ---- */
#define SHARED_V 1 /* a vertex is shared or was merged */
#define SPLIT1 2   /* edge 1 was broken */
#define SPLIT2 4   /* edge 2 was broken */

/** The state of one face/face intersection; lives in its creator's frame and owns only vert2d. */
struct nmg_inter_struct {
    uint32_t magic;     /* NMG_INTER_STRUCT_MAGIC */
    struct zu_ptbl *l1; /* vertexuses of s1 on the line of intersection */
    struct zu_ptbl *l2; /* vertexuses of s2 on the line of intersection */
    fastf_t *mag1;      /* distance along the line of each l1 entry; 1.0e73 = unknown */
    fastf_t *mag2;      /* the same for l2 */
    size_t mag_len;     /* entries in each of mag1 and mag2 */
    struct shell *s1;   /* the two shells being intersected */
    struct shell *s2;
    struct faceuse *fu1; /* the two faceuses being intersected, or NULL (wire work) */
    struct faceuse *fu2;
    struct zn_tol tol;         /* tolerance of the whole intersection */
    int coplanar;              /* 1 while a coplanar pair is intersected */
    struct edge_g_lseg *on_eg; /* edge geometry along the line of intersection, or NULL */
    point_t pt;                /* a point on the line of intersection */
    vect_t dir;                /* the line's direction */
    point_t pt2d;              /* pt in the 2D frame */
    vect_t dir2d;              /* dir in the 2D frame */
    fastf_t *vert2d;           /* 2D vertex cache: (x, y, flag) per vertex index */
    size_t maxindex;           /* vertex indexes vert2d has room for */
    mat_t proj;                /* 3D to 2D projection */
    const uint32_t *twod;      /* the face or edge proj and vert2d were built for */
};

/* ---- State, 2D projection and vertexuse lists ---- */

/** Builds proj and an empty 2D cache for the face of a faceuse or the edge of an edgeuse. */
NMG_EXPORT void nmg_isect2d_prep(struct nmg_inter_struct *is, const uint32_t *assoc_use);

/** Library-internal: writes (x, y, 0) of v in the 2D frame of assoc_use, preparing it if needed. */
NMG_EXPORT void nmg_get_2d_vertex(point_t v2d, struct vertex *v, struct nmg_inter_struct *is,
                                  const uint32_t *assoc_use);

/** Frees the 2D cache of the state. */
NMG_EXPORT void nmg_isect2d_cleanup(struct nmg_inter_struct *is);

/** Frees a 2D cache left behind by an intersection that ended without its cleanup, if any. */
NMG_EXPORT void nmg_isect2d_final_cleanup(void);

/** Puts vu on its shell's list and a dual use of its vertex in the other face on the other list
 *  (dualvu when given, else found or made); dist is the distance along the line or 1.0e73.
 *  Returns the dual. */
NMG_EXPORT struct vertexuse *nmg_enlist_vu(struct nmg_inter_struct *is, const struct vertexuse *vu,
                                           struct vertexuse *dualvu, fastf_t dist);

/** Puts vu alone on its shell's list with the distance along the line (1.0e73 unknown). */
NMG_EXPORT void nmg_enlist_one_vu(struct nmg_inter_struct *is, const struct vertexuse *vu,
                                  fastf_t dist);

/** A use of v inside fu, splitting edges of fu at v or making a self-loop when there is none. */
NMG_EXPORT struct vertexuse *nmg_make_dualvu(struct vertex *v, struct faceuse *fu,
                                             const struct zn_tol *tol);

/* ---- Vertex and edge breaking in the plane ---- */

/** Intersects vertexuse vu1 with faceuse fu2 of the other shell, in fu2's 2D frame. */
NMG_EXPORT void nmg_isect_vert2p_face2p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                                        struct faceuse *fu2);

/** Breaks eu at v when v lies inside it (fu's 2D frame), or merges v with an end; returns the
 *  new edgeuse (starting at v) or NULL. */
NMG_EXPORT struct edgeuse *nmg_break_eu_on_v(struct edgeuse *eu, struct vertex *v,
                                             struct faceuse *fu, struct nmg_inter_struct *is);

/** Breaks every edge using line geometry eg at v when v lies inside it. */
NMG_EXPORT void nmg_break_eg_on_v(const struct edge_g_lseg *eg, struct vertex *v,
                                  const struct zn_tol *tol);

/** Cuts two collinear edgeuses at each other's ends in fu's 2D frame, joining coincident pieces
 *  radially; new pieces of edge 1 and edge 2 go to l1 and l2 when given. Returns the number of
 *  edgeuses involved. */
NMG_EXPORT int nmg_isect_2colinear_edge2p(struct edgeuse *eu1, struct edgeuse *eu2,
                                          struct faceuse *fu, struct nmg_inter_struct *is,
                                          struct zu_ptbl *l1, struct zu_ptbl *l2);

/** Intersects two edgeuses lying in one plane (fu2's 2D frame); returns SHARED_V, SPLIT1 and
 *  SPLIT2 bits, 0 when nothing happened. */
NMG_EXPORT int nmg_isect_edge2p_edge2p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                       struct edgeuse *eu2, struct faceuse *fu1,
                                       struct faceuse *fu2);

/* ---- The line of intersection against edges and vertices ---- */

/** Sets pt and dir from on_eg, pt moved to where the line enters fu2's box: 0, or 1 when the line
 *  misses the box (state unchanged). */
NMG_EXPORT int nmg_isect_construct_nice_ray(struct nmg_inter_struct *is, struct faceuse *fu2);

/** Tests edgeuse eu1 of fu1 against the line in fu1's 2D frame; 1 when it was broken there. */
NMG_EXPORT int nmg_isect_line2_edge2p(struct nmg_inter_struct *is, struct zu_ptbl *list,
                                      struct edgeuse *eu1, struct faceuse *fu1,
                                      struct faceuse *fu2);

/** Enlists vu when its vertex lies on the line of intersection. */
NMG_EXPORT void nmg_isect_line2_vertex2(struct nmg_inter_struct *is, struct vertexuse *vu1,
                                        struct faceuse *fu1);

/** Enlists a vertex used by an edgeuse of t1 and one of t2; 1 when found, else 0. */
NMG_EXPORT int nmg_isect_two_ptbls(struct nmg_inter_struct *is, const struct zu_ptbl *t1,
                                   const struct zu_ptbl *t2);

ZU_EXTERN_C_END
