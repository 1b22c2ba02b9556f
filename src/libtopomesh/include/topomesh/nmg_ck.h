#pragma once
// Validation of NMG models: the top-down structure validators and the parent-chain consistency
// checks. None of them changes the model; each ends the process through zu_bomb at the first
// fault it finds, with a message naming the check and the fault.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/* ---- Structure validators ---- */
/** Validates a whole model. */
NMG_EXPORT void nmg_vmodel(const struct model *m);
/** Validates every region of the ring behind hp (owned by m) and everything below. */
NMG_EXPORT void nmg_vregion(const struct zu_list *hp, const struct model *m);
/** Validates every shell of the ring behind hp, owned by region r. */
NMG_EXPORT void nmg_vshell(const struct zu_list *hp, const struct nmgregion *r);
/** Validates one shell of region r and everything below it. */
NMG_EXPORT void nmg_vsshell(const struct shell *s, const struct nmgregion *r);
/** Validates every faceuse of the ring behind hp, owned by shell s. */
NMG_EXPORT void nmg_vfu(const struct zu_list *hp, const struct shell *s);
/** Validates a face (reached through faceuse fu) and its geometry. */
NMG_EXPORT void nmg_vface(const struct face *f, const struct faceuse *fu);
/** Validates a plane or NURBS face geometry. */
NMG_EXPORT void nmg_vfg(const uint32_t *magic_p);
/** Validates every loopuse of the ring behind hp, owned by a shell or faceuse. */
NMG_EXPORT void nmg_vlu(const struct zu_list *hp, const uint32_t *up_magic_p);
/** Validates a loop (reached through loopuse lu) and its bounding box. */
NMG_EXPORT void nmg_vloop(const struct loop *l, const struct loopuse *lu);
/** Validates a loop bounding box. */
NMG_EXPORT void nmg_vlg(const struct loop_a *lg);
/** Validates every edgeuse of the ring behind hp, owned by a shell or loopuse. */
NMG_EXPORT void nmg_veu(const struct zu_list *hp, const uint32_t *up_magic_p);
/** Validates the radial ring of uses of edge e, starting at its use eup. */
NMG_EXPORT void nmg_vedge(const struct edge *e, const struct edgeuse *eup);
/** Validates a line or curve edge geometry and its ring of uses. */
NMG_EXPORT void nmg_veg(const uint32_t *eg_magic_p);
/** Validates a vertexuse owned by up_magic_p, its vertex and attribute. */
NMG_EXPORT void nmg_vvu(const struct vertexuse *vu, const uint32_t *up_magic_p);
/** Validates a vertex whose uses must include vup, and its point. */
NMG_EXPORT void nmg_vvertex(const struct vertex *v, const struct vertexuse *vup);
/** Validates the kind of a vertexuse attribute. */
NMG_EXPORT void nmg_vvua(const uint32_t *magic_p);
/** Validates a vertex point record. */
NMG_EXPORT void nmg_vvg(const struct vertex_g *vg);

/* ---- Parent-chain checks: a fault ends with the path of records from `str` down ---- */
/** Checks faceuse fu of shell s, its face and loopuses. */
NMG_EXPORT void nmg_ck_fu(const struct shell *s, const struct faceuse *fu, const char *str);
/** Checks face f of faceuse fu and its plane. */
NMG_EXPORT void nmg_ck_f(const struct faceuse *fu, const struct face *f, const char *str);
/** Checks the plane fg of face f. */
NMG_EXPORT void nmg_ck_fg(const struct face *f, const struct face_g_plane *fg, const char *str);
/** Checks loopuse lu of a shell or faceuse, its loop and children. */
NMG_EXPORT void nmg_ck_lu(const uint32_t *parent, const struct loopuse *lu, const char *str);
/** Checks loop l of loopuse lu and its bounding box. */
NMG_EXPORT void nmg_ck_l(const struct loopuse *lu, const struct loop *l, const char *str);
/** Checks the bounding box lg of loop l. */
NMG_EXPORT void nmg_ck_lg(const struct loop *l, const struct loop_a *lg, const char *str);
/** Checks edgeuse eu of a shell or loopuse, its edge and vertexuse. */
NMG_EXPORT void nmg_ck_eu(const uint32_t *parent, const struct edgeuse *eu, const char *str);
/** Checks that edge e can reach its use eu around the radial ring. */
NMG_EXPORT void nmg_ck_e(const struct edgeuse *eu, const struct edge *e, const char *str);
/** Checks that vertexuse vu names parent as its owner. */
NMG_EXPORT void nmg_ck_vu(const uint32_t *parent, const struct vertexuse *vu, const char *str);
/** Checks the edgeuse rings of lu and its mate; link faults are logged, parent faults are fatal. */
NMG_EXPORT void nmg_ck_lueu(const struct loopuse *lu, const char *name);
/** 0 when no loop of fu holds an edge that starts and ends at one vertex; fatal otherwise. */
NMG_EXPORT int nmg_ck_face_worthless_edges(const struct faceuse *fu);

ZU_EXTERN_C_END
