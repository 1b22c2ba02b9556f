#pragma once
// NMG elements to vector lists: wireframe moves and draws, shaded polygons, normal whiskers and
// NURBS surface meshes appended to a zv_vlist chain.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/* ---- Drawing style bits ---- */
#define NMG_STYLE_POLYGONS 0x1u    /* loops as polygons rather than line moves and draws */
#define NMG_STYLE_NORMALS 0x2u     /* face and vertexuse normal whiskers after each loop */
#define NMG_STYLE_VU_NORMALS 0x4u  /* polygon vertex normals from the vertexuses */
#define NMG_STYLE_NO_SURFACES 0x8u /* no control mesh for NURBS faces */

/** Draws every shell of every region of m. */
NMG_EXPORT void nmg_m_to_vlist(struct zu_list *vhead, struct model *m, unsigned style,
                               struct zu_list *vlfree);
/** Draws every shell of region r. */
NMG_EXPORT void nmg_r_to_vlist(struct zu_list *vhead, const struct nmgregion *r, unsigned style,
                               struct zu_list *vlfree);
/** Draws the OT_SAME faces, wire loops, wire edges and lone vertex of shell s. */
NMG_EXPORT void nmg_s_to_vlist(struct zu_list *vhead, const struct shell *s, unsigned style,
                               struct zu_list *vlfree);
/** Draws one loop; normal is the polygon normal used by the polygon and normal styles. */
NMG_EXPORT void nmg_lu_to_vlist(struct zu_list *vhead, const struct loopuse *lu, unsigned style,
                                const vect_t normal, struct zu_list *vlfree);
/** Draws the wire edges of the edgeuse list behind eu_hd. */
NMG_EXPORT void nmg_eu_to_vlist(struct zu_list *vhead, const struct zu_list *eu_hd,
                                struct zu_list *vlfree);
/** Draws a vertex as a dot. */
NMG_EXPORT void nmg_vu_to_vlist(struct zu_list *vhead, const struct vertexuse *vu,
                                struct zu_list *vlfree);
/** Appends n interior points of eu's NURBS trim curve, mapped onto its face, with command cmd. */
NMG_EXPORT void nmg_cnurb_to_vlist(struct zu_list *vhead, const struct edgeuse *eu, int n, int cmd,
                                   struct zu_list *vlfree);
/** Draws the control mesh of a NURBS face and, with NMG_STYLE_NORMALS, its middle normal. */
NMG_EXPORT void nmg_snurb_fu_to_vlist(struct zu_list *vhead, const struct faceuse *fu,
                                      unsigned style, struct zu_list *vlfree);
/** Draws the control mesh of a surface refined by n extra knots in each direction. */
NMG_EXPORT void nmg_snurb_to_vlist(struct zu_list *vhead, const struct face_g_snurb *fg, int n,
                                   struct zu_list *vlfree);

ZU_EXTERN_C_END
