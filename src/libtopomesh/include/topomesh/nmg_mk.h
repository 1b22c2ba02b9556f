#pragma once
// Making and killing NMG topology: models, regions, shells, faces, loops, edges and vertexuses.
// The makers allocate complete use pairs and link them into their rings; the kills free a record
// with everything it owns and report whether the parent it was taken from is left empty.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/* ---- Making ---- */
/** A new empty model (index 0, maxindex 1). */
NMG_EXPORT struct model *nmg_mm(void);
/** A new model holding one empty region. */
NMG_EXPORT struct model *nmg_mmr(void);
/** A new region of m holding one shell with a lone vertexuse of a new vertex. */
NMG_EXPORT struct nmgregion *nmg_mrsv(struct model *m);
/** A new shell at the front of r's shells, holding a lone vertexuse of a new vertex. */
NMG_EXPORT struct shell *nmg_msv(struct nmgregion *r);
/** The first vertexuse of a new vertex, owned by the parent (shell, loopuse or edgeuse) but not
 *  linked into it: the caller sets the parent's pointer. */
NMG_EXPORT struct vertexuse *nmg_mvvu(uint32_t *upptr, struct model *m);
/** A new vertexuse of v owned by the parent (shell, loopuse or edgeuse), not linked into it. */
NMG_EXPORT struct vertexuse *nmg_mvu(struct vertex *v, uint32_t *upptr, struct model *m);
/** Turns the wire loopuse lu1 and its mate into a new face of their shell; returns faceuse 1. */
NMG_EXPORT struct faceuse *nmg_mf(struct loopuse *lu1);
/** A new vertex loop under a shell or faceuse, on v (a new vertex when NULL); returns loopuse 1. */
NMG_EXPORT struct loopuse *nmg_mlv(uint32_t *magic, struct vertex *v, int orientation);
/** Moves vu onto v; its old vertex is freed when no use of it is left. */
NMG_EXPORT void nmg_movevu(struct vertexuse *vu, struct vertex *v);
/** A new wire edge of s from v1 to v2 (new vertices for NULLs); returns the edgeuse starting at v1.
 */
NMG_EXPORT struct edgeuse *nmg_me(struct vertex *v1, struct vertex *v2, struct shell *s);
/** Turns the sole vertexuse of a vertex loop or a shell into a zero-length edge; returns its use.
 */
NMG_EXPORT struct edgeuse *nmg_meonvu(struct vertexuse *vu);
/** Gathers the chain of wire edges at the front of s into a new wire loop; returns loopuse 1. */
NMG_EXPORT struct loopuse *nmg_ml(struct shell *s);

/* ---- Killing ---- */
/** Kills a vertexuse; 1 when its parent is left without it (see the parent rules), 1 for NULL. */
NMG_EXPORT int nmg_kvu(struct vertexuse *vu);
/** Kills a faceuse pair with its loops and face; 1 when the shell is left empty or for NULL. */
NMG_EXPORT int nmg_kfu(struct faceuse *fu1);
/** Kills a loopuse pair with its children and loop; 1 when the parent is left empty or for NULL. */
NMG_EXPORT int nmg_klu(struct loopuse *lu1);
/** Kills an edgeuse pair (and the edge when unused); 1 when the parent is left empty, 0 for NULL.
 */
NMG_EXPORT int nmg_keu(struct edgeuse *eu);
/** Drops eu's edge geometry (its l2 already off the ring); 1 when freed or absent, 0 when shared.
 */
NMG_EXPORT int nmg_keg(struct edgeuse *eu);
/** Kills a shell and everything in it; 1 when its region is left without shells, 0 for NULL. */
NMG_EXPORT int nmg_ks(struct shell *s);
/** Kills a region; 1 when its model is left without regions (maxindex reset to 1), 0 for NULL. */
NMG_EXPORT int nmg_kr(struct nmgregion *r);
/** Kills a model and everything in it; NULL is ignored. */
NMG_EXPORT void nmg_km(struct model *m);

ZU_EXTERN_C_END
