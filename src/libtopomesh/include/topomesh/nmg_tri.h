#pragma once
// Triangulation of planar faces: one faceuse, every face of a shell or of a whole model is
// rewritten so that each of its loops has exactly three edges, keeping shared edges, vertices
// and the face orientation.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/** Triangulates one planar faceuse; 0 when it is (now) made of triangles or was replaced by
 *  triangle faces, 1 when no loopuse is left in it (the caller then kills it with nmg_kfu). */
NMG_EXPORT int nmg_triangulate_fu(struct faceuse *fu, struct zu_list *vlfree,
                                  const struct zn_tol *tol);
/** Triangulates every face of a shell. */
NMG_EXPORT void nmg_triangulate_shell(struct shell *s, struct zu_list *vlfree,
                                      const struct zn_tol *tol);
/** Triangulates every shell of every region of a model. */
NMG_EXPORT void nmg_triangulate_model(struct model *m, struct zu_list *vlfree,
                                      const struct zn_tol *tol);
/** Appends every edgeuse vertex of the model to "nmg_vertex_dump.txt"; the result of closing it. */
NMG_EXPORT int nmg_dump_model(struct model *m);

/** Replaces the faceuse by triangle faces made by the geometry library's polygon triangulator;
 *  0 on success (fu and its mate are gone), 1 when declined with the model unchanged. */
NMG_EXPORT int nmg_tri_fu_zg(struct faceuse *fu, const struct zn_tol *tol);

/** Removes vertex loops and loops of fewer than three edges from fu; 1 when none is left, else 0.
 *  Fatal for a loop that visits one vertex twice. (Step of nmg_triangulate_fu.) */
NMG_EXPORT int nmg_triangulate_rm_degen_loopuse(struct faceuse *fu, const struct zn_tol *tol);
/** Number of the triangulator's working tables alive on this thread, taken before running it
 *  under a recovery point; nmg_tri_scratch_release(mark) after a jump back frees the tables of
 *  the triangulations the jump abandoned. */
NMG_EXPORT size_t nmg_tri_scratch_mark(void);
NMG_EXPORT void nmg_tri_scratch_release(size_t mark);
/** Debug: writes each edge loop of fu as "<prefix>_faceuse_<fu>_loopuse_<lu>.pl" (plot3). */
NMG_EXPORT void nmg_tri_plot_fu_loops(const char *prefix, const struct faceuse *fu);

ZU_EXTERN_C_END
