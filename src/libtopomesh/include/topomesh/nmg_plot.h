#pragma once
// Debug pictures of NMG structures: coloured vlist blocks in which every edgeuse is an arrow
// pushed into its face, the same pictures as plot3 files, plots of edge neighbourhoods, face
// pairs, loops and rays written under nmg_debug bits, and the printed neighbourhood of an edge.
//
// Visited tables are arrays of `long`, one entry per structure index of the model (at least
// `maxindex` entries, zero-filled by the caller): a drawing routine returns at once for a
// structure whose entry is set and sets it before drawing. Plot files are written in the current
// directory; one that cannot be created is reported with perror and skipped.

#include <stdio.h>
#include <topomesh/export.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct zv_vlblock;

/* ---- Arrow geometry ---- */

/** The start point of edgeuse eu moved into its face along the corner's bisector and lifted
 *  along face normal N; tip selects which edge's left vector a crack uses (1: the incoming). */
NMG_EXPORT void nmg_offset_eu_vert(point_t ptr, const struct edgeuse *eu, const vect_t N, int tip);
/** The base and tip of the arrow drawn for edgeuse eu. */
NMG_EXPORT void nmg_eu_coords(const struct edgeuse *eu, point_t base, point_t tip);
/** The point on eu's own arrow where radial links from its radial neighbour end. */
NMG_EXPORT void nmg_eu_radial_point(const struct edgeuse *eu, point_t pt);
/** The base of the arrow of the edgeuse after eu in its loop: where eu's next link ends. */
NMG_EXPORT void nmg_eu_next_point(const struct edgeuse *eu, point_t pt);

/* ---- Vlist blocks (fancy bits: 0x1 arrows in OT_SAME faceuses, 0x2 in OT_OPPOSITE) ---- */

/** Draws vertex v as a white dot. */
NMG_EXPORT void nmg_vlblock_v(struct zv_vlblock *vbp, const struct vertex *v, long *tab,
                              struct zu_list *vlfree);
/** Draws edge e, a tenth short at each end, in (r, g, b), and its two vertices. */
NMG_EXPORT void nmg_vlblock_e(struct zv_vlblock *vbp, const struct edge *e, long *tab, int red,
                              int green, int blue, struct zu_list *vlfree);
/** Draws the edge of eu and, with fancy bits matching its faceuse, its arrow and links. */
NMG_EXPORT void nmg_vlblock_eu(struct zv_vlblock *vbp, const struct edgeuse *eu, long *tab, int red,
                               int green, int blue, int fancy, struct zu_list *vlfree);
/** Draws every edgeuse of loopuse lu (or its vertex; nothing for an OT_BOOLPLACE vertex loop). */
NMG_EXPORT void nmg_vlblock_lu(struct zv_vlblock *vbp, const struct loopuse *lu, long *tab, int red,
                               int green, int blue, int fancy, struct zu_list *vlfree);
/** Draws every loopuse of faceuse fu. */
NMG_EXPORT void nmg_vlblock_fu(struct zv_vlblock *vbp, const struct faceuse *fu, long *tab,
                               int fancy, struct zu_list *vlfree);
/** Draws shell s (faces, wire loops, wire edges, lone vertex) with a visited table of its own. */
NMG_EXPORT void nmg_vlblock_s(struct zv_vlblock *vbp, const struct shell *s, int fancy,
                              struct zu_list *vlfree);
/** Draws every shell of region r. */
NMG_EXPORT void nmg_vlblock_r(struct zv_vlblock *vbp, const struct nmgregion *r, int fancy,
                              struct zu_list *vlfree);
/** Draws every shell of every region of model m. */
NMG_EXPORT void nmg_vlblock_m(struct zv_vlblock *vbp, const struct model *m, int fancy,
                              struct zu_list *vlfree);

/* ---- Plot files (fp an open plot3 stream owned by the caller) ---- */

/** Writes vertex v as a white point (labelled with its coordinates under LABEL_PTS). */
NMG_EXPORT void nmg_pl_v(FILE *fp, const struct vertex *v, long *tab);
/** Writes edge e from 5 % to 95 % of its length in (r, g, b), and its vertices. */
NMG_EXPORT void nmg_pl_e(FILE *fp, const struct edge *e, long *tab, int red, int green, int blue);
/** Writes the edge of eu and, in a face loop, its arrow, radial link and next link. */
NMG_EXPORT void nmg_pl_eu(FILE *fp, const struct edgeuse *eu, long *tab, int red, int green,
                          int blue);
/** Writes loopuse lu in (r, g, b) without arrows. */
NMG_EXPORT void nmg_pl_lu(FILE *fp, const struct loopuse *lu, long *tab, int red, int green,
                          int blue, struct zu_list *vlfree);
/** Writes every loopuse of faceuse fu in (r, g, b) with arrows. */
NMG_EXPORT void nmg_pl_fu(FILE *fp, const struct faceuse *fu, long *tab, int red, int green,
                          int blue, struct zu_list *vlfree);
/** Writes shell s with the given fancy bits. */
NMG_EXPORT void nmg_pl_shell(FILE *fp, const struct shell *s, int fancy, struct zu_list *vlfree);
/** Writes shell s without arrows. */
NMG_EXPORT void nmg_pl_s(FILE *fp, const struct shell *s, struct zu_list *vlfree);
/** Writes region r without arrows. */
NMG_EXPORT void nmg_pl_r(FILE *fp, const struct nmgregion *r, struct zu_list *vlfree);
/** Writes model m without arrows. */
NMG_EXPORT void nmg_pl_m(FILE *fp, const struct model *m, struct zu_list *vlfree);

/* ---- Debug plots of edge neighbourhoods, face pairs and rays ---- */

/** Appends to chain vh the left vector of eu as a whisker from center, labelled with its angle
 *  in degrees from xvec towards yvec; negative when eu has no left vector, else 0. */
NMG_EXPORT int nmg_vlblock_euleft(struct zu_list *vh, const struct edgeuse *eu,
                                  const point_t center, const mat_t mat, const vect_t xvec,
                                  const vect_t yvec, double len, struct zu_list *vlfree,
                                  const struct zn_tol *tol);
/** Draws every use around the edge of eu; fancy adds each use's left-vector whisker. */
NMG_EXPORT void nmg_vlblock_around_eu(struct zv_vlblock *vbp, const struct edgeuse *arg_eu,
                                      long *tab, int fancy, struct zu_list *vlfree,
                                      const struct zn_tol *tol);
/** Draws the neighbourhood of eu when a face of another shell also uses its edge. */
NMG_EXPORT void nmg_pl_edges_in_2_shells(struct zv_vlblock *vbp, long *tab,
                                         const struct edgeuse *eu, int fancy,
                                         struct zu_list *vlfree, const struct zn_tol *tol);
/** Writes to file `name` the edges that the faces of shell s share with other shells. */
NMG_EXPORT void nmg_pl_isect(const char *name, const struct shell *s, struct zu_list *vlfree,
                             const struct zn_tol *tol);
/** Plots faceuse fu to "comb<num1>.<num2>.plot3" (PLOTEM and FCUT) and/or animates it. */
NMG_EXPORT void nmg_pl_comb_fu(int num1, int num2, const struct faceuse *fu,
                               struct zu_list *vlfree);
/** Plots two faceuses (and their mates with show_mates) to a file named from the format
 *  `filename` and a counter (PLOTEM) and/or animates them (PL_ANIM). */
NMG_EXPORT void nmg_pl_2fu(const char *filename, const struct faceuse *fu1,
                           const struct faceuse *fu2, int show_mates, struct zu_list *vlfree);
/** Plots faceuse fu to "face<n>.plot3" (PLOTEM) and/or animates it (PL_ANIM). */
NMG_EXPORT void nmg_face_plot(const struct faceuse *fu, struct zu_list *vlfree);
/** Animates two faceuses (PL_ANIM). */
NMG_EXPORT void nmg_2face_plot(const struct faceuse *fu1, const struct faceuse *fu2,
                               struct zu_list *vlfree);
/** Plots loopuse lu and the line through vu1 and vu2 to "loop<n>.plot3" (PLOTEM). */
NMG_EXPORT void nmg_face_lu_plot(const struct loopuse *lu, const struct vertexuse *vu1,
                                 const struct vertexuse *vu2, struct zu_list *vlfree);
/** As nmg_face_lu_plot, with a counter of its own and a stroke along the left vector. */
NMG_EXPORT void nmg_plot_lu_ray(const struct loopuse *lu, const struct vertexuse *vu1,
                                const struct vertexuse *vu2, const vect_t left,
                                struct zu_list *vlfree);
/** Plots faceuse fu and the ray (pt, dir) to "<fname><n>.plot3" (NMGRT). */
NMG_EXPORT void nmg_plot_ray_face(const char *fname, const point_t pt, const vect_t dir,
                                  const struct faceuse *fu, struct zu_list *vlfree);
/** Plots the neighbourhood of eu and the loops around its edge to "<fname><n>.plot3". */
NMG_EXPORT void nmg_plot_lu_around_eu(const char *fname, const struct edgeuse *eu,
                                      struct zu_list *vlfree, const struct zn_tol *tol);

/* ---- Edge neighbourhood report ---- */

/** Logs one line for edgeuse eu: its loopuse, face, faceuse and shell with orientation letters,
 *  and the angle of its left vector measured from x towards y. */
NMG_EXPORT void nmg_pr_one_eu_vecs(const struct edgeuse *eu, const vect_t xx, const vect_t yy);
/** Logs every use around the edge of eu, each followed by its mate, with angles in (x, y). */
NMG_EXPORT void nmg_pr_fu_around_eu_vecs(const struct edgeuse *eu, const vect_t xx, const vect_t yy,
                                         const vect_t zz, const struct zn_tol *tol);
/** Logs every use around the edge of eu with angles in a frame built from the edge. */
NMG_EXPORT void nmg_pr_fu_around_eu(const struct edgeuse *eu, const struct zn_tol *tol);
/** Writes the loops around the edge of eu to "eu_vicinity<n>.plot3". */
NMG_EXPORT void nmg_pl_lu_around_eu(const struct edgeuse *eu, struct zu_list *vlfree);

/* ---- Classifier display ---- */

/** Set to 1 by every nmg_show_broken_classifier_stuff call; the Boolean driver clears it before
 *  each display, and the classifier asks for a new drawing exactly when it is 0. */
NMG_EXPORT extern char nmg_broken_shown;

/** Draws element p (any NMG record from model down to vertexuse) with each loop, edge and vertex
 *  in the colour of its class in the four class lists classlist[0..3] (NULL: no lists). With
 *  the display hook set the drawing is handed to it (and, with a message, the call waits for
 *  Ctrl-C); otherwise it is written to "cbroke<n>.plot3". */
NMG_EXPORT void nmg_show_broken_classifier_stuff(const uint32_t *p, char **classlist, int all_new,
                                                 int fancy, const char *a_string,
                                                 struct zu_list *vlfree);

ZU_EXTERN_C_END
