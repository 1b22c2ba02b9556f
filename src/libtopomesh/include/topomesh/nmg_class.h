#pragma once
// Classification of points and loops against faces and loops: the classification codes and
// element statuses shared by the Boolean code, the point-in-face test with its touch callbacks,
// loop-against-loop nesting and the older nearest-element point-in-loop test.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/* ---- Classification codes: where element A lies with respect to B ---- */
#define NMG_CLASS_Unknown -1
#define NMG_CLASS_AinB 0
#define NMG_CLASS_AonBshared 1
#define NMG_CLASS_AonBanti 2
#define NMG_CLASS_AoutB 3
#define NMG_CLASS_BinA 4
#define NMG_CLASS_BonAshared 5
#define NMG_CLASS_BonAanti 6
#define NMG_CLASS_BoutA 7

/* ---- Element statuses of the shell classifiers ---- */
#define INSIDE 32
#define ON_SURF 64
#define OUTSIDE 128

/** Called when the point touches an edgeuse: (edgeuse, point, datum, vlist free list or NULL). */
typedef void (*nmg_class_eu_callback)(struct edgeuse *eu, point_t pt, void *datum,
                                      struct zu_list *vlfree);
/** Called when the point touches a vertexuse: (vertexuse, point, datum). */
typedef void (*nmg_class_vu_callback)(struct vertexuse *vu, point_t pt, void *datum);

/** Printable name of a classification code; "*BAD*CLASS*" outside -1..7. */
NMG_EXPORT const char *nmg_class_name(int class_no);

/** Printable name of a ray transition code (IN/ON/OUT pairs); "?_?\n" for an unknown one. */
NMG_EXPORT const char *nmg_rt_inout_str(int code);

/** Point against an OT_SAME faceuse, ignoring one loopuse (and its mate) when given:
 *  NMG_CLASS_AinB (points on a boundary included) or NMG_CLASS_AoutB. callback_mode 0 makes no
 *  calls, 1 calls on the first touch, 2 on every touch; in_out_only uses zero edge tolerance. */
NMG_EXPORT int nmg_class_pnt_fu_except(const point_t pt, const struct faceuse *fu,
                                       const struct loopuse *ignore_lu,
                                       nmg_class_eu_callback eu_func, nmg_class_vu_callback vu_func,
                                       void *priv, const int call_on_hits, const int in_out_only,
                                       struct zu_list *vlfree, const struct zn_tol *tol);

/** Point against an edge loop of a face, passing over the uses of edge e_p when given:
 *  NMG_CLASS_AinB, NMG_CLASS_AonBshared (on an edge) or NMG_CLASS_AoutB. */
NMG_EXPORT int nmg_class_pnt_lu_except(const point_t pt, const struct loopuse *lu,
                                       const struct edge *e_p, struct zu_list *vlfree,
                                       const struct zn_tol *tol);

/** Depth of the point classifiers' scratch on this thread, taken before running them under a
 *  recovery point; nmg_class_scratch_release(mark) after a jump back hands back the scratch of
 *  the classifications the jump abandoned. */
NMG_EXPORT size_t nmg_class_scratch_mark(void);
NMG_EXPORT void nmg_class_scratch_release(size_t mark);

/** 1 when another edgeuse of eu's loop runs back from eu's end vertex to its start, else 0. */
NMG_EXPORT int nmg_eu_is_part_of_crack(const struct edgeuse *eu);

/** Class of loop lu1 against loop lu2 of the same face: NMG_CLASS_AonBshared, _AinB, _AoutB,
 *  or NMG_CLASS_Unknown when the loops are not in one face or cannot be told apart. */
NMG_EXPORT int nmg_classify_lu_lu(const struct loopuse *lu1, const struct loopuse *lu2,
                                  struct zu_list *vlfree, const struct zn_tol *tol);

/** Older nearest-element point-in-loop test: NMG_CLASS_AinB, _AonBanti, _AoutB or _Unknown. */
NMG_EXPORT int nmg_classify_pnt_loop(const point_t pt, const struct loopuse *lu,
                                     struct zu_list *vlfree, const struct zn_tol *tol);

/** The use of vertex v in loopuse lu (its own vertexuse or an edgeuse's start), or NULL. */
NMG_EXPORT struct vertexuse *nmg_find_vertex_in_lu(const struct vertex *v,
                                                   const struct loopuse *lu);

/* ---- Points, vertices, edges, loops, faces and shells against a shell ---- */

/** Point against closed shell s: NMG_CLASS_AinB, NMG_CLASS_AonBanti (on its surface),
 *  NMG_CLASS_AoutB, or NMG_CLASS_Unknown when no ray gave a clear answer. in_out_only nonzero
 *  skips the on-surface test and asks the rays for a strict in/out answer. */
NMG_EXPORT int nmg_class_pnt_s(const point_t pt, const struct shell *s, const int in_out_only,
                               struct zu_list *vlfree, const struct zn_tol *tol);

/** Shell s2 against shell s by box containment and sample points of s2:
 *  NMG_CLASS_AinB, NMG_CLASS_AoutB or NMG_CLASS_Unknown. */
NMG_EXPORT int nmg_classify_s_vs_s(const struct shell *s2, const struct shell *s,
                                   struct zu_list *vlfree, const struct zn_tol *tol);

/** Classifies every face, wire loop, wire edge and the lone vertex of sA against sB into the
 *  four class lists classlist[0..3] (inside, on shared, on anti, outside; one byte per element
 *  index). Returns the lone vertex's status, or 0 when sA has no lone vertex. */
NMG_EXPORT int nmg_class_shells(struct shell *sA, struct shell *sB, char **classlist,
                                struct zu_list *vlfree, const struct zn_tol *tol);

/** Whether the loops of two edgeuses of one edge coincide: 0 they differ; 1 they coincide and
 *  their faces face the same way; 2 opposite ways; 3 they coincide but are not both in faces. */
NMG_EXPORT int nmg_2lu_identical(const struct edgeuse *eu1, const struct edgeuse *eu2);

ZU_EXTERN_C_END
