#pragma once
// Radial edge lists: the face uses around an edge sorted by angle, the angular join of two edges
// that run between the same vertices, the meshing of faces and shells, and the orientation of
// faces around the edges of a shell (cracks, flips, parity, harmonisation).

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/** One use of an edge in a radial list, with the angle of its face around the edge. */
struct nmg_radial {
    struct zu_list l;   /* list link; magic NMG_RADIAL_MAGIC */
    struct edgeuse *eu; /* the edgeuse this entry stands for */
    struct faceuse *fu; /* its faceuse, or NULL for a wire edgeuse */
    struct shell *s;    /* the shell holding eu */
    int existing;       /* eu already lies on the destination edge */
    int crack;          /* eu is part of a crack */
    int outie;          /* that crack sticks out of its face */
    int to_flip;        /* the pair goes in the other way about (the mate instead of eu) */
    fastf_t ang;        /* angle of the face around the edge, 0..2pi; -pi for a wire */
};

#define NMG_CK_RADIAL(_p) ZU_CK_MAGIC(_p, NMG_RADIAL_MAGIC, "nmg_radial")

/* ---- Meshing ---- */
/** Joins eu2's edge into eu1's edge, after checking that they form a proper non-zero edge. */
NMG_EXPORT void nmg_radial_join_eu(struct edgeuse *eu1, struct edgeuse *eu2,
                                   const struct zn_tol *tol);
/** Joins every pair of edgeuses of fu1 and fu2 on the same vertices but different edges; returns
 * the count. */
NMG_EXPORT int nmg_mesh_two_faces(struct faceuse *fu1, struct faceuse *fu2,
                                  const struct zn_tol *tol);
/** Meshes each faceuse with itself and then the two with each other. */
NMG_EXPORT void nmg_mesh_faces(struct faceuse *fu1, struct faceuse *fu2, struct zu_list *vlfree,
                               const struct zn_tol *tol);
/** Meshes fu with itself and each faceuse of s with itself and with fu; returns the count. */
NMG_EXPORT int nmg_mesh_face_shell(struct faceuse *fu1, struct shell *s, const struct zn_tol *tol);
/** Meshes every faceuse of s2 with itself, then those of s1 with themselves and with s2's. */
NMG_EXPORT int nmg_mesh_shell_shell(struct shell *s1, struct shell *s2, struct zu_list *vlfree,
                                    const struct zn_tol *tol);
/** Of eu1's and eu2's lines, the one whose direction is closer to eu1's actual direction. */
NMG_EXPORT struct edge_g_lseg *nmg_pick_best_edge_g(struct edgeuse *eu1, struct edgeuse *eu2,
                                                    const struct zn_tol *tol);

/* ---- Radial lists and the angular join ---- */
/** Joins eu2's edge into eu1's, merging both radial rings in angular order. */
NMG_EXPORT void nmg_radial_join_eu_NEW(struct edgeuse *eu1, struct edgeuse *eu2,
                                       const struct zn_tol *tol);
/** Appends an entry for every use around eu's edge and starts the list at the smallest angle. */
NMG_EXPORT void nmg_radial_build_list(struct zu_list *hd, struct zu_ptbl *shell_tbl, int existing,
                                      struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                                      const vect_t zvec, const struct zn_tol *tol);
/** Inserts rad into hd in angle order (wires at the front). */
NMG_EXPORT void nmg_radial_sorted_list_insert(struct zu_list *hd, struct nmg_radial *rad);
/** Moves every entry of src into dest in sorted position. */
NMG_EXPORT void nmg_radial_merge_lists(struct zu_list *dest, struct zu_list *src,
                                       const struct zn_tol *tol);
/** Orders entries at one angle so that each lies next to the following face of its own shell. */
NMG_EXPORT void nmg_do_radial_flips(struct zu_list *hd);
/** Moves every non-existing entry's use pair onto the destination edge next to its predecessor. */
NMG_EXPORT void nmg_do_radial_join(struct zu_list *hd, struct edgeuse *eu1ref, vect_t xvec,
                                   vect_t yvec, vect_t zvec, const struct zn_tol *tol);
/** Stops the process unless the list matches the radial ring and its angles increase. */
NMG_EXPORT void nmg_radial_verify_pointers(const struct zu_list *hd, const struct zn_tol *tol);
/** Stops the process unless the angles of the list's face entries never decrease. */
NMG_EXPORT void nmg_radial_verify_monotone(const struct zu_list *hd, const struct zn_tol *tol);
/** Reverses a list measured in the wrong direction, replacing each edgeuse by its mate. */
NMG_EXPORT void nmg_insure_radial_list_is_increasing(struct zu_list *hd, fastf_t amin,
                                                     fastf_t amax);
/** The entry whose edgeuse is eu or its mate; stops the process when there is none. */
NMG_EXPORT struct nmg_radial *nmg_find_radial_eu(const struct zu_list *hd,
                                                 const struct edgeuse *eu);
/** Logs every entry of the list. */
NMG_EXPORT void nmg_pr_radial_list(const struct zu_list *hd, const struct zn_tol *tol);
/** Logs one entry. */
NMG_EXPORT void nmg_pr_radial(const char *title, const struct nmg_radial *p);

/* ---- Radial orientation ---- */
/** Makes the orientations of the shell's faces alternate around each of its edges. */
NMG_EXPORT void nmg_s_radial_harmonize(struct shell *s, struct zu_list *vlfree,
                                       const struct zn_tol *tol);
/** Checks that the shell's edge table holds only edges. */
NMG_EXPORT void nmg_s_radial_check(struct shell *s, struct zu_list *vlfree,
                                   const struct zn_tol *tol);
/** nmg_s_radial_check on every shell of the region. */
NMG_EXPORT void nmg_r_radial_check(const struct nmgregion *r, struct zu_list *vlfree,
                                   const struct zn_tol *tol);
/** Marks the uses of s whose orientation breaks the alternation; returns the flips (or an odd use
 * count). */
NMG_EXPORT int nmg_radial_mark_flips(struct zu_list *hd, const struct shell *s,
                                     const struct zn_tol *tol);
/** Carries out the marked flips by exchanging each marked use with its mate in the ring. */
NMG_EXPORT void nmg_radial_exchange_marked(struct zu_list *hd, const struct zn_tol *tol);
/** Moves every non-existing entry's pair onto the destination edge, the mate first when flipped. */
NMG_EXPORT void nmg_radial_implement_decisions(struct zu_list *hd, const struct zn_tol *tol,
                                               struct edgeuse *eu1, vect_t xvec, vect_t yvec,
                                               vect_t zvec);
/** Number of alternation faults of the table's shells around the edge; changes nothing. */
NMG_EXPORT int nmg_radial_check_parity(const struct zu_list *hd, const struct zu_ptbl *shells,
                                       const struct zn_tol *tol);
/** The entry of shell s to measure orientation from, or NULL when s has none. */
NMG_EXPORT struct nmg_radial *nmg_radial_find_an_original(const struct zu_list *hd,
                                                          const struct shell *s,
                                                          const struct zn_tol *tol);
/** Marks the entries of loops that use e1 (or e2) more than once as cracks, outies or innies. */
NMG_EXPORT void nmg_radial_mark_cracks(struct zu_list *hd, const struct edge *e1,
                                       const struct edge *e2, struct zu_list *vlfree,
                                       const struct zn_tol *tol);
/** 1 when the crack at eu sticks out of its face, 0 when it cuts into it. */
NMG_EXPORT int nmg_is_crack_outie(const struct edgeuse *eu, struct zu_list *vlfree,
                                  const struct zn_tol *tol);
/** The next edgeuse after eu in its loop whose edge is e1 or e2. */
NMG_EXPORT struct edgeuse *nmg_find_next_use_of_2e_in_lu(const struct edgeuse *eu,
                                                         const struct edge *e1,
                                                         const struct edge *e2);

ZU_EXTERN_C_END
