#pragma once
// Printers of NMG records to the log: full (one field a line, each level three blanks deeper),
// brief (one line a record) and single-purpose. They change nothing in the model and share one
// process-wide indentation buffer, so only one thread may print at a time.

#include <topomesh/nmg.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/** Long name of an orientation code ("OT_SAME", ...; "OT_IS_BOGUS!!" for an unknown code). */
NMG_EXPORT const char *nmg_orientation(int orientation);
/** Logs "<prefix><short name right-aligned in 8> orientation". */
NMG_EXPORT void nmg_pr_orient(int orientation, const char *h);

/** Prints a model and all its regions. */
NMG_EXPORT void nmg_pr_m(const struct model *m);
/** Prints a region and its shells. */
NMG_EXPORT void nmg_pr_r(const struct nmgregion *r, const char *h);
/** Prints a shell and everything in it. */
NMG_EXPORT void nmg_pr_s(const struct shell *s, const char *h);
/** Prints a shell's bounding box. */
NMG_EXPORT void nmg_pr_sa(const struct shell_a *sa, const char *h);
/** Prints a faceuse, its face and its loopuses. */
NMG_EXPORT void nmg_pr_fu(const struct faceuse *fu, const char *h);
/** Prints a face and its geometry. */
NMG_EXPORT void nmg_pr_f(const struct face *f, const char *h);
/** Prints a face_g_plane or face_g_snurb. */
NMG_EXPORT void nmg_pr_fg(const uint32_t *magic, const char *h);
/** Prints a loopuse, its loop and its children. */
NMG_EXPORT void nmg_pr_lu(const struct loopuse *lu, const char *h);
/** Prints a loop and its bounding box. */
NMG_EXPORT void nmg_pr_l(const struct loop *l, const char *h);
/** Prints a loop bounding box. */
NMG_EXPORT void nmg_pr_lg(const struct loop_a *lg, const char *h);
/** Prints an edgeuse, its edge, vertexuse and geometry. */
NMG_EXPORT void nmg_pr_eu(const struct edgeuse *eu, const char *h);
/** Prints an edge. */
NMG_EXPORT void nmg_pr_e(const struct edge *e, const char *h);
/** Prints an edge_g_lseg or edge_g_cnurb. */
NMG_EXPORT void nmg_pr_eg(const uint32_t *eg_magic_p, const char *h);
/** Prints a vertexuse, its vertex and attribute. */
NMG_EXPORT void nmg_pr_vu(const struct vertexuse *vu, const char *h);
/** Prints a vertexuse attribute. */
NMG_EXPORT void nmg_pr_vua(const uint32_t *magic_p, const char *h);
/** Prints a vertex and its point. */
NMG_EXPORT void nmg_pr_v(const struct vertex *v, const char *h);
/** Prints a vertex point. */
NMG_EXPORT void nmg_pr_vg(const struct vertex_g *vg, const char *h);

/** Brief lines for a shell's uses. */
NMG_EXPORT void nmg_pr_s_briefly(const struct shell *s, const char *h);
/** One line for a faceuse, then its loopuses briefly. */
NMG_EXPORT void nmg_pr_fu_briefly(const struct faceuse *fu, const char *h);
/** One line for a loopuse, then its children briefly. */
NMG_EXPORT void nmg_pr_lu_briefly(const struct loopuse *lu, const char *h);
/** One line for an edgeuse, then its vertexuse briefly. */
NMG_EXPORT void nmg_pr_eu_briefly(const struct edgeuse *eu, const char *h);
/** One line for a vertexuse. */
NMG_EXPORT void nmg_pr_vu_briefly(const struct vertexuse *vu, const char *h);

/** Prints an edgeuse and its two end points. */
NMG_EXPORT void nmg_pr_eu_endpoints(const struct edgeuse *eu, const char *h);
/** One line: the title and the edgeuse's two end points. */
NMG_EXPORT void nmg_euprint(const char *str, const struct edgeuse *eu);
/** Prints a table of NMG records (one line each when verbose). */
NMG_EXPORT void nmg_pr_ptbl(const char *title, const struct zu_ptbl *tbl, int verbose);
/** Prints a table of vertexuses with one distance each. */
NMG_EXPORT void nmg_pr_ptbl_vert_list(const char *str, const struct zu_ptbl *tbl,
                                      const fastf_t *mag);
/** Prints the faces that share a face geometry. */
NMG_EXPORT void nmg_pr_fus_in_fg(const uint32_t *fg_magic);

ZU_EXTERN_C_END
