#pragma once
// Manifold classification by face painting: one flag byte per structure index telling whether
// the structure belongs to an isolated point, to wires, or to faces whose connected outward
// surface does or does not touch the inner side of another face.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/* ---- Flags of a manifold table entry ---- */
#define NMG_MF_POINT 1 /* a shell's lone vertexuse, its vertex and the shell */
#define NMG_MF_WIRE 2  /* wire edges and loops with everything under them, and the shell */
#define NMG_MF_2MANIFOLD \
    4 /* faces touching an interior side; also a dangling faceuse's own entry */
#define NMG_MF_3MANIFOLD 16 /* faces whose connected surface meets only outward faceuses */

/** A new manifold table (maxindex bytes) for the whole model; the caller frees it with zu_free. */
NMG_EXPORT char *nmg_manifolds(struct model *m);
/** Classifies shell sp into tbl, or into a new table when tbl is NULL; returns the table. */
NMG_EXPORT char *nmg_shell_manifolds(struct shell *sp, char *tbl);
/** 1 when a loop of fu has an edge no other face of the shell shares (faces flagged dangling in
 *  manifolds, when given, are passed over), else 0. */
NMG_EXPORT int nmg_dangling_face(const struct faceuse *fu, const char *manifolds);

ZU_EXTERN_C_END
