// Radial edge lists: the uses around an edge sorted by the angle of their faces, the ordering of
// coplanar faces, and the angular join that merges the rings of two edges into one.
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>

#include "fuse/radial_util.h"
#include "measure/measure_private.h"

namespace nmg_radial_detail {

bool mesh_eu_debug() {
    return (nmg_debug & NMG_DEBUG_MESH_EU) != 0;
}

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

void free_radial_list(struct zu_list *hd) {
    while (!ZU_LIST_IS_EMPTY(hd)) {
        struct nmg_radial *rad = (struct nmg_radial *)hd->forw;
        NMG_CK_RADIAL(rad);
        zu_list_dequeue(&rad->l);
        rad->l.magic = 0;
        zu_free(rad, "nmg_radial");
    }
}

}  // namespace nmg_radial_detail

using namespace nmg_radial_detail;

namespace {

// The direction of eu, from its start point to its end point.
void eu_dir(vect_t dir, const struct edgeuse *eu) {
    VSUB2(dir, eu_end(eu)->vg_p->coord, eu_start(eu)->vg_p->coord);
}

bool has_points(const struct edgeuse *eu) {
    return eu_start(eu)->vg_p && eu_end(eu)->vg_p;
}

// The vector from eu into its face by which the face is placed about the edge. An edge whose
// ends lie within tolerance of each other across the face's plane (it runs along the normal,
// through the plane's tolerance) has no direction of its own in the face: the normal crossed
// with it points wherever rounding sends it, and a face of the shell placed by it can land
// between a neighbour and its mate, so that the shell's inside and outside swap at the edge.
// Such an edge takes the mean of the directions into the face from its loop's neighbouring
// edges, as one exactly along the normal does. False for an edgeuse outside a face.
bool radial_leftvec(vect_t left, const struct edgeuse *eu, const struct zn_tol *tol) {
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    if (fu && has_points(eu) && fu->f_p->g.magic_p &&
        *fu->f_p->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        vect_t e;
        eu_dir(e, eu);
        const double along = VDOT(e, fu->f_p->g.plane_p->N);
        const double across_sq = MAGSQ(e) - along * along;
        if (across_sq <= tol->dist_sq && nmgmisc::eu_leftvec_of_neighbours(left, eu)) return true;
    }
    return nmg_find_eu_leftvec(left, eu) >= 0;
}

bool face_is_nurbs(const struct faceuse *fu) {
    return fu && fu->f_p->g.magic_p && *fu->f_p->g.magic_p == NMG_FACE_G_SNURB_MAGIC;
}

bool is_lseg(const uint32_t *g) {
    return g && *g == NMG_EDGE_G_LSEG_MAGIC;
}

}  // namespace

void nmg_radial_sorted_list_insert(struct zu_list *hd, struct nmg_radial *rad) {
    NMG_CK_RADIAL(rad);
    if (ZU_LIST_IS_EMPTY(hd)) {
        zu_list_insert(hd, &rad->l);
        return;
    }
    // Wires have no angle: they go to the front
    if (!rad->fu) {
        zu_list_append(hd, &rad->l);
        return;
    }
    struct nmg_radial *last = (struct nmg_radial *)hd->back;
    if (last->fu && rad->ang >= last->ang) {
        zu_list_insert(hd, &rad->l);
        return;
    }
    for (struct zu_list *l = hd->back; l != hd; l = l->back) {
        struct nmg_radial *p = (struct nmg_radial *)l;
        if (!p->fu) continue;
        if (p->ang <= rad->ang) {
            zu_list_append(&p->l, &rad->l);
            return;
        }
    }
    zu_list_append(hd, &rad->l);
}

void nmg_radial_build_list(struct zu_list *hd, struct zu_ptbl *shell_tbl, int existing,
                           struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                           const vect_t zvec, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_TOL(tol);
    if (mesh_eu_debug() || basic_debug())
        zu_log("nmg_radial_build_list(existing=%d, eu=%p)\n", existing, (void *)eu);
    if (MAGSQ(xvec) < SMALL_FASTF || MAGSQ(yvec) < SMALL_FASTF || MAGSQ(zvec) < SMALL_FASTF)
        zu_log(
            "nmg_radial_build_list(): one or more input vector(s) 'xvec', 'yvec', 'zvec' is zero "
            "magnitude.\n");

    fastf_t amin = 64, amax = -64;
    struct nmg_radial *rmin = nullptr, *rmax = nullptr;
    int nfaces = 0;
    struct edgeuse *teu = eu;
    do {
        NMG_CK_EDGEUSE(teu);
        struct nmg_radial *rad;
        ZU_GET(rad, struct nmg_radial);
        rad->l.magic = NMG_RADIAL_MAGIC;
        rad->eu = teu;
        rad->fu = nmg_find_fu_of_eu(teu);
        if (rad->fu) {
            vect_t left;
            if (!radial_leftvec(left, teu, tol)) {
                rad->ang = -1.0;
            } else {
                rad->ang = zg_angle_measure(left, xvec, yvec);
            }
            if (rad->ang < -SMALL_FASTF)
                zu_bomb("nmg_radial_build_list(): fu_angle should not be negative\n");
            if (rad->ang > ZN_2PI + SMALL_FASTF)
                zu_bomb("nmg_radial_build_list(): fu_angle should not be > 2pi\n");
            if (rad->ang < amin || NEAR_EQUAL(rad->ang, amin, kAngleTol)) {
                amin = rad->ang;
                rmin = rad;
            }
            if (rad->ang > amax || NEAR_EQUAL(rad->ang, amax, kAngleTol)) {
                amax = rad->ang;
                rmax = rad;
            }
            nfaces++;
        } else {
            rad->ang = -ZN_PI;
        }
        rad->s = nmg_find_s_of_eu(teu);
        rad->existing = existing;
        if (mesh_eu_debug()) zu_log("\trad->eu = %p, rad->ang = %g\n", (void *)rad->eu, rad->ang);
        nmg_radial_sorted_list_insert(hd, rad);
        if (shell_tbl) zu_ptbl_ins_unique(shell_tbl, rad->s);
        teu = teu->radial_p->eumate_p;
    } while (teu != eu);

    if (nfaces < 2) return;

    if (mesh_eu_debug()) {
        zu_log("amin=%g min_eu=%p, amax=%g max_eu=%p\n", amin * ZN_RAD2DEG, (void *)rmin->eu,
               amax * ZN_RAD2DEG, (void *)rmax->eu);
        nmg_pr_radial_list(hd, tol);
    }

    // Every face at one angle: the sorted list has no wrap point to find
    if (NEAR_EQUAL(amin, amax, kAngleTol)) return;

    // The last entry of the run at the largest angle
    struct nmg_radial *max_end = rmax;
    for (;;) {
        struct nmg_radial *n = next_circ(hd, max_end);
        while (!n->fu) n = next_circ(hd, n);
        if (n == rmax || !NEAR_EQUAL(n->ang, amax, kAngleTol)) break;
        max_end = n;
    }
    // The first entry of the run at the smallest angle, wires before it included
    struct nmg_radial *min_start = rmin;
    for (;;) {
        struct nmg_radial *p = prev_circ(hd, min_start);
        if (p == rmin) break;
        if (p->fu && !(p->ang < amin || NEAR_EQUAL(p->ang, amin, kAngleTol))) break;
        min_start = p;
    }

    if (next_circ(hd, max_end) != min_start) {
        const struct vertex *va = eu_start(eu), *vb = eu_end(eu);
        if (va->vg_p && vb->vg_p)
            zu_log("  %f %f %f --- %f %f %f\n", V3ARGS(va->vg_p->coord), V3ARGS(vb->vg_p->coord));
        zu_log("amin=%g min_eu=%p, amax=%g max_eu=%p B\n", amin * ZN_RAD2DEG, (void *)rmin->eu,
               amax * ZN_RAD2DEG, (void *)rmax->eu);
        nmg_pr_radial_list(hd, tol);
        nmg_pr_fu_around_eu_vecs(eu, xvec, yvec, zvec, tol);
        zu_bomb(
            "nmg_radial_build_list() min and max angle not adjacent in list (or list not monotone "
            "increasing)\n");
    }

    // Move the head so that the list starts at the smallest angle
    zu_list_dequeue(hd);
    zu_list_append(&max_end->l, hd);
}

void nmg_radial_merge_lists(struct zu_list *dest, struct zu_list *src, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    while (!ZU_LIST_IS_EMPTY(src)) {
        struct nmg_radial *rad = (struct nmg_radial *)src->forw;
        NMG_CK_RADIAL(rad);
        zu_list_dequeue(&rad->l);
        nmg_radial_sorted_list_insert(dest, rad);
    }
}

void nmg_do_radial_flips(struct zu_list *hd) {
    if (ZU_LIST_IS_EMPTY(hd)) return;
    struct nmg_radial *same = first_rad(hd);
    while (&same->l != (struct zu_list *)hd) {
        NMG_CK_RADIAL(same);
        if (!same->fu) {
            same = (struct nmg_radial *)same->l.forw;
            continue;
        }

        // The group of entries at same's angle (wires among them included)
        struct nmg_radial *end_same = same;
        bool wrapped = false;
        for (;;) {
            struct nmg_radial *n = next_circ(hd, end_same);
            if (n == same) break;
            if (n->fu && !NEAR_EQUAL(n->ang, same->ang, kAngleTol)) break;
            if (end_same->l.forw == hd) wrapped = true;
            end_same = n;
        }
        if (end_same == same) {
            same = (struct nmg_radial *)same->l.forw;
            continue;
        }

        // The first face entry after the group
        struct nmg_radial *check = next_circ(hd, end_same);
        while (!check->fu) check = next_circ(hd, check);
        if (check == same) return;  // every face lies in this group

        // Place next to each following face the group member of its shell
        while (check != same && same != end_same) {
            struct nmg_radial *match = nullptr;
            for (struct nmg_radial *p = end_same;; p = prev_circ(hd, p)) {
                if (p->s == check->s) {
                    match = p;
                    break;
                }
                if (p == same) break;
            }
            if (match == end_same) {
                end_same = prev_circ(hd, end_same);
            } else if (match) {
                if (match == same) same = next_circ(hd, same);
                zu_list_dequeue(&match->l);
                zu_list_append(&end_same->l, &match->l);
            }
            do {
                check = next_circ(hd, check);
            } while (!check->fu);
        }

        // A group running over the end of the list was the last one
        if (wrapped) return;
        same = (struct nmg_radial *)end_same->l.forw;
    }
}

void nmg_do_radial_join(struct zu_list *hd, struct edgeuse *eu1ref, vect_t xvec, vect_t yvec,
                        vect_t zvec, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu1ref);
    NMG_CK_TOL(tol);
    const bool dbg = mesh_eu_debug();
    if (dbg) zu_log("nmg_do_radial_join() START\n");

    nmg_do_radial_flips(hd);

    vect_t ref_dir;
    eu_dir(ref_dir, eu1ref);
    if (dbg) {
        zu_log("ref_dir = (%g %g %g)\n", V3ARGS(ref_dir));
        zu_log("At top of nmg_do_radial_join:\n");
        nmg_pr_radial_list(hd, tol);
    }

    for (;;) {
        int waiting = 0, placed = 0;
        struct nmg_radial *rad;
        ZU_LIST_FOR(rad, nmg_radial, hd) {
            NMG_CK_RADIAL(rad);
            if (rad->existing) continue;
            struct nmg_radial *prev = prev_circ(hd, rad);
            if (!prev->existing) {
                waiting++;
                continue;
            }
            if (dbg) {
                zu_log("Before -- ");
                nmg_pr_fu_around_eu_vecs(eu1ref, xvec, yvec, zvec, tol);
                nmg_pr_radial("prev:", prev);
                nmg_pr_radial(" rad:", rad);
            }
            if (!prev->fu || !rad->fu) {
                nmg_je(prev->eu, rad->eu);
            } else {
                vect_t dir;
                struct edgeuse *dest = prev->eu;
                eu_dir(dir, dest);
                if (VDOT(dir, ref_dir) < -SMALL_FASTF) {
                    dest = dest->eumate_p;
                    if (dbg) zu_log("dest_dir disagrees with eu1ref\n");
                } else if (dbg) {
                    zu_log("dest_dir agrees with eu1ref\n");
                }
                struct edgeuse *src = rad->eu;
                eu_dir(dir, src);
                if (VDOT(dir, ref_dir) > SMALL_FASTF) {
                    src = src->eumate_p;
                    if (dbg) zu_log("src_dir agrees with eu1ref\n");
                } else if (dbg) {
                    zu_log("src_dir disagrees with eu1ref\n");
                }
                if (dbg) zu_log("Joining dest_eu=%p to src_eu=%p\n", (void *)dest, (void *)src);
                nmg_je(dest, src);
            }
            rad->existing = 1;
            placed++;
            if (dbg) {
                zu_log("After -- ");
                nmg_pr_fu_around_eu_vecs(eu1ref, xvec, yvec, zvec, tol);
            }
        }
        if (!waiting) break;
        // Without an entry already on the edge nothing could ever be placed
        if (!placed)
            zu_bomb("nmg_do_radial_join() no entry of the list lies on the destination edge\n");
    }
    if (dbg) zu_log("nmg_do_radial_join() DONE\n\n");
}

void nmg_radial_join_eu_NEW(struct edgeuse *eu1, struct edgeuse *eu2, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_TOL(tol);

    if (eu1->e_p == eu2->e_p) return;

    struct vertex *v1a = eu_start(eu1), *v1b = eu_end(eu1);
    struct vertex *v2a = eu_start(eu2), *v2b = eu_end(eu2);
    if (!((v1a == v2a && v1b == v2b) || (v1a == v2b && v1b == v2a)))
        zu_bomb("nmg_radial_join_eu_NEW() edgeuses don't share vertices.\n");
    if (v1a == v1b) zu_bomb("nmg_radial_join_eu_NEW(): 0 length edge (topology)\n");
    if (v1a->vg_p && v1b->vg_p && zg_pnt3_pnt3_equal(v1a->vg_p->coord, v1b->vg_p->coord, tol))
        zu_bomb("nmg_radial_join_eu_NEW(): 0 length edge (geometry)\n");

    nmg_radial_detail::join_eu_checked(eu1, eu2, tol);
}

void nmg_radial_detail::join_eu_checked(struct edgeuse *eu1, struct edgeuse *eu2,
                                        const struct zn_tol *tol) {
    // Put the two uses in faceuses of one orientation
    struct faceuse *fu1 = nmg_find_fu_of_eu(eu1);
    struct faceuse *fu2 = nmg_find_fu_of_eu(eu2);
    if (fu1 && fu2 && fu1->orientation != fu2->orientation) {
        eu2 = eu2->eumate_p;
        fu2 = nmg_find_fu_of_eu(eu2);
        if (!fu2 || fu1->orientation != fu2->orientation)
            zu_bomb("nmg_radial_join_eu_NEW(): Cannot find matching orientations for faceuses\n");
    }

    // One use pair on each edge, both in one shell: a plain join
    if (eu1->eumate_p->radial_p == eu1 && eu2->eumate_p->radial_p == eu2 &&
        nmg_find_s_of_eu(eu1) == nmg_find_s_of_eu(eu2)) {
        // Radial neighbours face the same gap between the two faces, and the use on either
        // side of a gap runs the other way along the edge from the one across it. Two faces
        // whose matching uses run the same way (inconsistently oriented faces) are therefore
        // paired through eu2's mate: pairing them as they come would give a ring whose sides
        // face the wrong gaps, and every face later joined into it by angle would land on
        // the wrong side of its neighbour.
        if (fu1 && fu2 && eu_start(eu2) == eu_start(eu1)) eu2 = eu2->eumate_p;
        nmg_je(eu1, eu2);
        uint32_t *g1 = eu1->g.magic_p, *g2 = eu2->g.magic_p;
        // Only lines can be shared; curves stay with the faces whose parameter space they live in
        if (g1 && g2) {
            if (g1 != g2 && is_lseg(g1) && is_lseg(g2))
                nmg_jeg((struct edge_g_lseg *)g1, (struct edge_g_lseg *)g2);
        } else if (g2) {
            if (is_lseg(g2)) nmg_use_edge_g(eu1, g2);
        } else if (g1) {
            if (is_lseg(g1)) nmg_use_edge_g(eu2, g1);
        } else if (has_points(eu1)) {
            nmg_edge_g(eu1);
            nmg_use_edge_g(eu2, eu1->g.magic_p);
        }
        return;
    }

    // Faces of NURBS surfaces have no angle to sort by
    if (face_is_nurbs(fu1) || face_is_nurbs(fu2)) return;

    struct edgeuse *eu1ref;
    if (fu1) {
        eu1ref = (fu1->orientation == OT_SAME) ? eu1 : eu1->eumate_p;
    } else {
        eu1ref = nmg_find_ot_same_eu_of_e(eu1->e_p);
    }
    struct edgeuse *eu2ref = (eu_start(eu2) == eu_start(eu1ref)) ? eu2 : eu2->eumate_p;
    if (!has_points(eu1ref)) zu_bomb("nmg_radial_join_eu_NEW(): edge vertices have no points\n");

    vect_t xvec, yvec, zvec;
    nmg_eu_2vecs_perp(xvec, yvec, zvec, eu1ref, tol);

    struct zu_ptbl shell_tbl;
    zu_ptbl_init(&shell_tbl, 64, " &shell_tbl");
    struct zu_list list1, list2;
    ZU_LIST_INIT(&list1);
    ZU_LIST_INIT(&list2);
    nmg_radial_build_list(&list1, &shell_tbl, 1, eu1ref, xvec, yvec, zvec, tol);
    nmg_radial_build_list(&list2, &shell_tbl, 0, eu2ref, xvec, yvec, zvec, tol);

    const bool dbg = mesh_eu_debug();
    if (dbg) {
        zu_log("nmg_radial_join_eu_NEW(eu1=%p, eu2=%p) e1=%p, e2=%p\n", (void *)eu1, (void *)eu2,
               (void *)eu1->e_p, (void *)eu2->e_p);
        nmg_euprint("\tJoining", eu1);
        zu_log("Faces around eu1:\n");
        nmg_pr_fu_around_eu_vecs(eu1ref, xvec, yvec, zvec, tol);
        nmg_pr_radial_list(&list1, tol);
        zu_log("Faces around eu2:\n");
        nmg_pr_fu_around_eu_vecs(eu2ref, xvec, yvec, zvec, tol);
        nmg_pr_radial_list(&list2, tol);
        nmg_pr_ptbl("Participating shells", &shell_tbl, 1);
    }

    nmg_radial_merge_lists(&list1, &list2, tol);
    nmg_radial_verify_monotone(&list1, tol);
    if (dbg) {
        zu_log("Before nmg_do_radial_join():\n");
        zu_log("xvec=(%g %g %g), yvec=(%g %g %g), zvec=(%g %g %g)\n", V3ARGS(xvec), V3ARGS(yvec),
               V3ARGS(zvec));
        nmg_pr_fu_around_eu_vecs(eu1ref, xvec, yvec, zvec, tol);
    }

    nmg_do_radial_join(&list1, eu1ref, xvec, yvec, zvec, tol);

    zu_ptbl_free(&shell_tbl);
    free_radial_list(&list1);
}

namespace {

// Stops the process when a face entry's angle is below the one before it.
void verify_monotone(const struct zu_list *hd, const struct zn_tol *tol, const char *fatal) {
    fastf_t amin = -64;
    const struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        if (!rad->fu) continue;
        if (rad->ang < amin) {
            nmg_pr_radial_list(hd, tol);
            zu_log(" previous angle=%g > current=%g\n", amin * ZN_RAD2DEG, rad->ang * ZN_RAD2DEG);
            zu_bomb(fatal);
        }
        amin = rad->ang;
    }
}

}  // namespace

void nmg_radial_verify_pointers(const struct zu_list *hd, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    if (ZU_LIST_IS_EMPTY(hd)) return;
    const struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        const struct nmg_radial *prev = prev_circ(hd, rad);
        const struct nmg_radial *next = next_circ(hd, rad);
        if (rad->eu != prev->eu->radial_p->eumate_p)
            zu_bomb("nmg_radial_verify_pointers() eu not radial+mate forw from prev\n");
        if (rad->eu->eumate_p != prev->eu->radial_p)
            zu_bomb("nmg_radial_verify_pointers() eumate not radial from prev\n");
        if (rad->eu != next->eu->eumate_p->radial_p)
            zu_bomb("nmg_radial_verify_pointers() eu not mate+radial back from next\n");
        if (rad->eu->eumate_p != next->eu->eumate_p->radial_p->eumate_p)
            zu_bomb("nmg_radial_verify_pointers() eumate not mate+radial+mate back from next\n");
    }
    verify_monotone(hd, tol, "nmg_radial_verify_pointers() not monotone increasing\n");
}

void nmg_radial_verify_monotone(const struct zu_list *hd, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    verify_monotone(hd, tol, "nmg_radial_verify_monotone() not monotone increasing\n");
}

void nmg_insure_radial_list_is_increasing(struct zu_list *hd, fastf_t amin, fastf_t amax) {
    if (zu_list_len(hd) < 3) return;
    fastf_t cur = -MAX_FASTF;
    bool backwards = false;
    struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        if (!rad->fu) continue;
        if (rad->ang < cur) {
            // The one drop allowed is the wrap from the largest angle to the smallest
            if (!(NEAR_EQUAL(cur, amax, kAngleTol) && NEAR_EQUAL(rad->ang, amin, kAngleTol))) {
                backwards = true;
                break;
            }
        }
        cur = rad->ang;
    }
    if (!backwards) return;

    zu_list_reverse(hd);
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        rad->eu = rad->eu->eumate_p;
        rad->fu = nmg_find_fu_of_eu(rad->eu);
    }
}

struct nmg_radial *nmg_find_radial_eu(const struct zu_list *hd, const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        if (rad->eu == eu || rad->eu->eumate_p == eu) return rad;
    }
    zu_log("nmg_find_radial_eu() eu=%p\n", (const void *)eu);
    zu_bomb("nmg_find_radial_eu() given edgeuse not found on list\n");
    return nullptr;
}

void nmg_pr_radial_list(const struct zu_list *hd, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    zu_log("nmg_pr_radial_list(hd=%p)\n", (const void *)hd);
    const struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        nmg_pr_radial(" ", rad);
    }
}

void nmg_pr_radial(const char *title, const struct nmg_radial *p) {
    NMG_CK_RADIAL(p);
    if (!title) title = "";
    char orient;
    if (p->fu) {
        // The letter after "OT_": S, O, N, U, B; out-of-range codes give the bogus name's letter
        orient = nmg_orientation(p->fu->orientation)[3];
    } else {
        orient = 'W';
    }
    zu_log("%s%p, mate of \\/\n", title, (void *)p->eu->eumate_p);
    zu_log("%s%p, f=%p, fu=%p=%c, s=%p %s %c%c%c %g deg\n", title, (void *)p->eu,
           p->fu ? (void *)p->fu->f_p : nullptr, (void *)p->fu, orient, (void *)p->s,
           p->existing ? "old" : "new", p->to_flip ? 'F' : '/', p->crack ? 'C' : '/',
           p->outie ? 'O' : (p->crack ? 'I' : '/'), p->ang * ZN_RAD2DEG);
}
