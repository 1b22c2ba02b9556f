#pragma once
// Validation of NMG models: the top-down structure validators and the parent-chain consistency
// checks. None of them changes the model; each ends the process through zu_bomb at the first
// fault it finds, with a message naming the check and the fault.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

struct zu_vls;

/* ---- Structure validators ---- */
/** Validates a whole model. */
NMG_EXPORT void nmg_vmodel(const struct model *m);
/** The checks of nmg_vmodel without ending the process, for models read from outside: 0 when m
 *  passes, else -1 with the first fault's message (the text nmg_vmodel would end with) written
 *  to msg when msg is not null. */
NMG_EXPORT int nmg_vmodel_report(const struct model *m, struct zu_vls *msg);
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

/* ---- Geometry and orientation checks ---- */
ZU_EXTERN_C_BEGIN

/** Number of vertices lying off their edges' lines or their faces' planes (each logged). */
NMG_EXPORT int nmg_ck_geometry(const struct model *m, struct zu_list *vlfree,
                               const struct zn_tol *tol);
/** Number of edgeuse start vertices on the line's ring lying off the line (each logged). */
NMG_EXPORT int nmg_ck_eg_verts(const struct edge_g_lseg *eg, const struct zn_tol *tol);
/** Checks eu and the shell it belongs to (fatal on a bad record); returns 0. */
NMG_EXPORT int nmg_check_radial(const struct edgeuse *eu, const struct zn_tol *tol);
/** 1 when the faces of s1 (and s2, when given) around eu's edge do not alternate in orientation,
 *  with the edge's neighbourhood printed and logged; else 0. */
NMG_EXPORT int nmg_eu_2s_orient_bad(const struct edgeuse *eu, const struct shell *s1,
                                    const struct shell *s2, const struct zn_tol *tol);
/** Walks the records of every face loop of s (fatal on a bad one); returns 0. */
NMG_EXPORT int nmg_ck_closed_surf(const struct shell *s, const struct zn_tol *tol);
/** nmg_ck_closed_surf on every shell of r; returns 0. */
NMG_EXPORT int nmg_ck_closed_region(const struct nmgregion *r, const struct zn_tol *tol);
/** Ends the process unless v is used in both faceuses and lies in both their planes. */
NMG_EXPORT void nmg_ck_v_in_2fus(const struct vertex *v, const struct faceuse *fu1,
                                 const struct faceuse *fu2, const struct zn_tol *tol);
/** Logs every vertex of r lying off the plane of an OT_SAME faceuse that uses it. */
NMG_EXPORT void nmg_ck_vs_in_region(const struct nmgregion *r, struct zu_list *vlfree,
                                    const struct zn_tol *tol);

ZU_EXTERN_C_END
