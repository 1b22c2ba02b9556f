#pragma once
// The face cutter: making two intersecting faces agree with the vertexuses that lie on their
// common line, by cutting and joining loops between successive vertices along it; and the
// plane-cutting and face-pair checks built on the intersection state.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

struct nmg_inter_struct;

#define NMG_RAY_STATE_MAGIC 0x54322345u
/** Ends the process through zu_badmagic unless the pointer is a valid nmg_ray_state. */
#define NMG_CK_RAY_STATE(_p) ZU_CK_MAGIC(_p, NMG_RAY_STATE_MAGIC, "nmg_ray_state")

/** The face cutter's view of one face: its vertexuses on the line, sorted along it. */
struct nmg_ray_state {
    uint32_t magic;
    struct vertexuse **vu;     ///< the sorted list table's own buffer (entries may be replaced)
    int nvu;                   ///< number of entries of vu
    point_t pt;                ///< a point of the line
    vect_t dir;                ///< the line's direction
    struct edge_g_lseg *eg_p;  ///< line geometry lying along the line, or NULL
    struct shell *sA;          ///< shell of fu1
    struct shell *sB;          ///< shell of fu2
    struct faceuse *fu1;       ///< the face being cut
    struct faceuse *fu2;       ///< the other face of the pair
    vect_t left;               ///< unit vector in fu1's plane pointing left of the line
    int state;
    vect_t ang_x_dir;  ///< -dir
    vect_t ang_y_dir;  ///< -left
    const struct zn_tol *tol;
};

/** Sorts both lists along the line, cuts both faces where the line runs inside both, and meshes
 *  them; returns the line geometry of the first face's ray state (eg when given). */
NMG_EXPORT struct edge_g_lseg *nmg_face_cutjoin(struct zu_ptbl *b1, struct zu_ptbl *b2,
                                                fastf_t *mag1, fastf_t *mag2, struct faceuse *fu1,
                                                struct faceuse *fu2, point_t pt, vect_t dir,
                                                struct edge_g_lseg *eg, struct zu_list *vlfree,
                                                const struct zn_tol *tol);

/** Cuts fu1 along a coplanar cut list taken in its own order (line at the origin along +X);
 *  mag is not read. */
NMG_EXPORT int nmg_fcut_face_2d(struct zu_ptbl *vu_list, fastf_t *mag, struct faceuse *fu1,
                                struct faceuse *fu2, struct zu_list *vlfree,
                                const struct zn_tol *tol);

/** Checks that every entry of the list is a use in fu and that every use of a listed vertex in
 *  fu is listed too; fatal otherwise. Returns 0. */
NMG_EXPORT int nmg_ck_vu_ptbl(struct zu_ptbl *p, struct faceuse *fu);

/** Walks the sorted ray state and adds an edge between successive vertices wherever the stretch
 *  lies inside both faces and has none yet. Returns 0. */
NMG_EXPORT int nmg_fcut_face(struct nmg_ray_state *rs, struct zu_list *vlfree);

/** Cuts loop lu of is->fu1 so that its stretches on plane pl and those off it end up in
 *  different loops. */
NMG_EXPORT void nmg_cut_lu_into_coplanar_and_non(struct loopuse *lu, plane_t pl,
                                                 struct nmg_inter_struct *is,
                                                 struct zu_list *vlfree);

/** 1 when the two faces cross each other cleanly along the line of their planes, which is left
 *  in bs->pt and bs->dir; 0 otherwise. */
NMG_EXPORT int nmg_faces_can_be_intersected(struct nmg_inter_struct *bs, const struct faceuse *fu1,
                                            const struct faceuse *fu2, struct zu_list *vlfree,
                                            const struct zn_tol *tol);

/** Checks that the faces around every edge of s follow each other in monotonic angle; fatal,
 *  with a listing that starts with str, when they do not. */
NMG_EXPORT void nmg_check_radial_angles(const char *str, struct shell *s, struct zu_list *vlfree,
                                        const struct zn_tol *tol);

ZU_EXTERN_C_END
