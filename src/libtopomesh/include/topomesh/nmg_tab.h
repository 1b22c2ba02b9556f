#pragma once
// Tabulation: the distinct vertices, edges, faces, geometries and uses beneath an NMG record,
// collected into a caller-owned pointer table in the order of a topology walk.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/** Every vertex beneath the record, once each. */
NMG_EXPORT void nmg_vertex_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                    struct zu_list *vlfree);
/** Every vertexuse normal (vertexuse_a_plane) beneath the record, once each. */
NMG_EXPORT void nmg_vertexuse_normal_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                              struct zu_list *vlfree);
/** Every edgeuse beneath the record. */
NMG_EXPORT void nmg_edgeuse_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                     struct zu_list *vlfree);
/** Every edge beneath the record, once each. */
NMG_EXPORT void nmg_edge_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                  struct zu_list *vlfree);
/** Every edge geometry (line or curve) beneath the record, once each. */
NMG_EXPORT void nmg_edge_g_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                    struct zu_list *vlfree);
/** Every face beneath the record, once each. */
NMG_EXPORT void nmg_face_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                  struct zu_list *vlfree);
/** Every edgeuse beneath the record lying along the line (pt, dir) within tolerance. */
NMG_EXPORT void nmg_edgeuse_on_line_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                             const point_t pt, const vect_t dir,
                                             struct zu_list *vlfree, const struct zn_tol *tol);
/** One edgeuse (the edge's eu_p) per edge into eutab, every vertex into vtab. */
NMG_EXPORT void nmg_e_and_v_tabulate(struct zu_ptbl *eutab, struct zu_ptbl *vtab,
                                     const uint32_t *magic_p, struct zu_list *vlfree);
/** Every edgeuse on the geometry's use ring, in ring order. */
NMG_EXPORT void nmg_edgeuse_with_eg_tabulate(struct zu_ptbl *tab, const uint32_t *eg_magic_p);

ZU_EXTERN_C_END
