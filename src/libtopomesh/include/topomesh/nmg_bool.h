#pragma once
// The Boolean driver: union, subtraction and intersection of two regions of one model. The two
// first shells are cracked against each other, classified, evaluated and the result tidied.

#include <topomesh/export.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_eval.h> /* NMG_BOOL_SUBTRACT, NMG_BOOL_UNION, NMG_BOOL_INTERSECT */
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/** Combines region rB into region rA by oper (NMG_BOOL_SUBTRACT, _UNION or _INTERSECT); returns
 *  rA holding the result in its first shell, or null when the result is empty and rA was killed.
 *  rB is always killed. Both regions must lie in one model. */
NMG_EXPORT struct nmgregion *nmg_do_bool(struct nmgregion *rA, struct nmgregion *rB, int oper,
                                         struct zu_list *vlfree, const struct zn_tol *tol);

/** Number of Booleans under way on this thread, taken before running one under a recovery
 *  point; nmg_bool_scratch_release(mark) after a jump back frees the class lists of the Booleans
 *  the jump abandoned. */
NMG_EXPORT size_t nmg_bool_scratch_mark(void);
NMG_EXPORT void nmg_bool_scratch_release(size_t mark);

/** Kills pairs of face loops of shell s that run over the same vertices back to back in
 *  different faceuses (two coincident faces of opposite orientation). */
NMG_EXPORT void nmg_kill_opposed_loops(struct shell *s);

/** Number of OT_SAME faceuses under a region or model (magic_p) that are dangling. */
NMG_EXPORT int nmg_count_dangling_faces(const uint32_t *magic_p, struct zu_list *vlfree);

/** Marks the vertices and edges that shells sA and sB share as on-shared in classlist[1] and
 *  classlist[5]. */
NMG_EXPORT void nmg_classify_shared_edges_verts(struct shell *sA, struct shell *sB,
                                                char **classlist, struct zu_list *vlfree);

/** Writes the open edges of the faces under a structure to "open_edges.<address>.pl". */
NMG_EXPORT void nmg_plot_open_edges(const uint32_t *magic_p, struct zu_list *vlfree);

/** Shows each face loop and wire loop of shell s in turn with its classes (debug display). */
NMG_EXPORT void nmg_show_each_loop_class(struct shell *s, char **classlist, const char *title,
                                         struct zu_list *vlfree);

/** Kills every wire loopuse and wire edgeuse of shell s (a lone vertexuse is kept). */
NMG_EXPORT void nmg_kill_wire_loops_and_edges(struct shell *s);

ZU_EXTERN_C_END
