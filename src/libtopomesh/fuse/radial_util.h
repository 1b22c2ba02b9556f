#pragma once
// Small helpers shared by the radial list, radial orientation and meshing sources.

#include <topomesh/nmg.h>
#include <topomesh/nmg_radial.h>
#include <zu/list.h>

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace nmg_radial_detail {

// Angles closer than this are the same angle.
constexpr double kAngleTol = 1.0e-77;

inline struct nmg_radial *first_rad(const struct zu_list *hd) {
    return (struct nmg_radial *)hd->forw;
}

// The entry after rad, going round past the head.
inline struct nmg_radial *next_circ(const struct zu_list *hd, const struct nmg_radial *rad) {
    const struct zu_list *l = rad->l.forw;
    if (l == hd) l = l->forw;
    return (struct nmg_radial *)l;
}

// The entry before rad, going round past the head.
inline struct nmg_radial *prev_circ(const struct zu_list *hd, const struct nmg_radial *rad) {
    const struct zu_list *l = rad->l.back;
    if (l == hd) l = l->back;
    return (struct nmg_radial *)l;
}

inline struct vertex *eu_start(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}

inline struct vertex *eu_end(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// Frees every entry of a radial list, clearing each magic first; the head is left empty.
void free_radial_list(struct zu_list *hd);

// nmg_radial_join_eu_NEW after its checks, for a caller that has made the same checks (two
// valid edgeuses on different edges between the same two distinct vertices, with distinct
// points where both have one).
void join_eu_checked(struct edgeuse *eu1, struct edgeuse *eu2, const struct zn_tol *tol);

bool mesh_eu_debug();
bool basic_debug();

}  // namespace nmg_radial_detail
