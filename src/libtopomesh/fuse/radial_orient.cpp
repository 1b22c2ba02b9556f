// Orientation of faces around edges: which use pairs must be flipped so that the faceuses of a
// shell alternate round each edge, carrying the flips out, the parity check, cracks and whether
// a crack sticks out of or into its face, and the shell- and region-wide passes.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include <cmath>

#include "core/fu_plane_private.h"
#include "core/walk_private.h"
#include "fuse/radial_util.h"

using namespace nmg_radial_detail;

namespace {

// Works on the angular list of uses around one edge, where each entry holds an edgeuse, its
// faceuse and its shell. Entries of a shell must alternate between OT_SAME and other orientations,
// starting from a reference entry that keeps its side. Crack marking sets the outie flags that
// take entries out of that count, so they must be set before flips are marked. Marked flips are
// then carried out either by relinking pairs already on the edge or while new pairs are joined
// onto it. Broken structure ends the process through zu_bomb or the record checks.
bool is_same(const struct nmg_radial *rad) {
    return rad->fu->orientation == OT_SAME;
}

// An entry that takes part in the alternation of shell s.
bool counts_for(const struct nmg_radial *rad, const struct shell *s) {
    // Wire entries have no faceuse and outies are skipped, so neither advances the expected
    // orientation in the walks below.
    return rad->s == s && rad->fu && !rad->outie;
}

// Whether the edgeuse belongs to loopuse lu, directly or through its mate.
bool eu_in_lu(const struct edgeuse *eu, const struct loopuse *lu) {
    // Testing both sides matters because a list entry may hold either edgeuse of its pair, and
    // flips swap which one it holds.
    return eu->up.lu_p == lu || eu->eumate_p->up.lu_p == lu;
}

// An edge used by exactly two faceuse pairs, both of shell s: the angular order of two entries
// is the same either way round, and the entries alternate unless both faceuses met first have
// the same orientation. Then either pair is turned over, with the same radial links as a result
// whichever it is; the other is left. False (nothing done) for any other edge.
bool harmonize_two_faces(struct edgeuse *eu, const struct shell *s) {
    // One radial step followed by one mate step reaches the next pair round the edge. Landing back
    // on eu at once means a single pair; needing anything but two such hops to return means the
    // edge has some other number of pairs.
    struct edgeuse *other = eu->radial_p->eumate_p;
    if (other == eu || other->radial_p->eumate_p != eu) return false;
    const struct faceuse *fa = nmg_find_fu_of_eu(eu);
    const struct faceuse *fb = nmg_find_fu_of_eu(other);
    if (!fa || !fb || fa->s_p != s || fb->s_p != s) return false;
    if ((fa->orientation == OT_SAME) != (fb->orientation == OT_SAME)) return true;
    // With eu and its mate m, other and its mate n, the links going in are eu-n and other-m.
    // Afterwards they are eu-other and n-m, so the second pair has changed sides while the first
    // stays put. All four radial pointers must be written, since the link is mutual.
    struct edgeuse *mate = other->eumate_p;
    struct edgeuse *before = mate->radial_p;
    struct edgeuse *after = other->radial_p;
    after->radial_p = mate;
    mate->radial_p = after;
    before->radial_p = other;
    other->radial_p = before;
    return true;
}

}  // namespace

// Picks the entry whose orientation the others of shell s are measured against. An existing face
// use that is not an outie wins at once; failing that come the last outie, the first face use and
// the last wire. Returns null when the list is empty or holds nothing of s, which
// nmg_radial_mark_flips treats as fatal and nmg_radial_check_parity skips.
struct nmg_radial *nmg_radial_find_an_original(const struct zu_list *hd, const struct shell *s,
                                               const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    bool seen = false;
    struct nmg_radial *outie = nullptr, *first_face = nullptr, *last_wire = nullptr;
    struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        if (rad->s != s) continue;
        seen = true;
        if (rad->existing && rad->fu && !rad->outie) return rad;
        if (rad->outie) outie = rad;
        if (rad->fu) {
            if (!first_face) first_face = rad;
        } else {
            last_wire = rad;
        }
    }
    if (!seen) return nullptr;
    // An outie outranks a face use that is not yet on the edge. Both callers here then leave the
    // shell alone, because an outie gives no orientation to start from.
    if (outie) return outie;
    if (first_face) return first_face;
    return last_wire;
}

// Walks once round from the reference entry and marks each use of s that breaks the alternation;
// links stay untouched. For orientations same, same, opposite, opposite, starting at the first,
// the second and third are marked and the result is 2. Use the result as zero or nonzero, not as a
// number of flips: an odd count of entries returns that count, even when nothing was marked.
int nmg_radial_mark_flips(struct zu_list *hd, const struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    struct nmg_radial *orig = nmg_radial_find_an_original(hd, s, tol);
    if (!orig) zu_bomb("nmg_radial_mark_flips() shell has no use around the edge\n");
    if (orig->outie || !orig->fu) return 0;

    bool expect_same = !is_same(orig);
    if (orig->l.forw == hd && orig->l.back == hd) return 1;

    int count = 1, nflips = 0;
    // The walk starts after orig and stops on reaching it, so the reference is never marked and
    // the rest are turned to suit it.
    for (struct nmg_radial *rad = next_circ(hd, orig); rad != orig; rad = next_circ(hd, rad)) {
        NMG_CK_RADIAL(rad);
        if (!counts_for(rad, s)) continue;
        count++;
        if (is_same(rad) != expect_same) {
            rad->to_flip = !rad->to_flip;
            nflips++;
            if (mesh_eu_debug())
                zu_log("nmg_radial_mark_flips() Mismatch detected, setting flip flag eu=%p\n",
                       (void *)rad->eu);
        }
        // The expectation advances after a mismatch too, as if the entry had already been flipped;
        // otherwise one wrong entry would make its correct successors look wrong.
        expect_same = !expect_same;
    }

    if (count & 1) return count;
    if (expect_same == is_same(orig)) return nflips;

    zu_log(
        "nmg_radial_mark_flips() unable to establish proper orientation parity.\n  eu count=%d, "
        "shell=%p, "
        "expectation=%d\n",
        count, (const void *)s, expect_same ? 1 : 0);
    nmg_pr_radial_list(hd, tol);
    zu_bomb("nmg_radial_mark_flips() unable to establish proper orientation parity.\n");
    return 0;
}

// Turns each marked pair round in place: its edgeuse and mate trade radial neighbours, and the
// pair keeps its position round the edge. The neighbours are read afresh for each entry, so
// adjacent marked pairs see the links left by the previous swap.
void nmg_radial_exchange_marked(struct zu_list *hd, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        if (!rad->to_flip) continue;
        struct edgeuse *eu = rad->eu;
        struct edgeuse *mate = eu->eumate_p;
        struct edgeuse *before = mate->radial_p;
        struct edgeuse *after = eu->radial_p;
        NMG_CK_EDGEUSE(before);
        NMG_CK_EDGEUSE(after);
        after->radial_p = mate;
        mate->radial_p = after;
        before->radial_p = eu;
        eu->radial_p = before;

        // The entry now has to describe the use that took over this side, so eu and fu change
        // together. Clearing the mark keeps a second call from undoing the swap.
        rad->eu = mate;
        rad->fu = nmg_find_fu_of_eu(mate);
        rad->to_flip = 0;
    }
}

void nmg_s_radial_harmonize(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_s_radial_harmonize(s=%p) BEGIN\n", (void *)s);

    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &s->l.magic, vlfree);
    // The signed index lets the loop end at -1 and makes an empty table run zero times.
    for (int64_t i = (int64_t)edges.count - 1; i >= 0; i--) {
        struct edge *e = (struct edge *)ZU_PTBL_GET(&edges, i);
        NMG_CK_EDGE(e);
        struct edgeuse *eu = nmg_find_ot_same_eu_of_e(e);
        NMG_CK_EDGEUSE(eu);

        vect_t xvec, yvec, zvec;
        nmg_eu_2vecs_perp(xvec, yvec, zvec, eu, tol);
        // The shortcut is bypassed under mesh debugging so that these edges also go through the
        // list and its logging. It runs before the list is made, so the continue leaves nothing to
        // free.
        if (!mesh_eu_debug() && harmonize_two_faces(eu, s)) continue;
        struct zu_list list;
        ZU_LIST_INIT(&list);
        nmg_radial_build_list(&list, nullptr, 1, eu, xvec, yvec, zvec, tol);
        if (nmg_radial_mark_flips(&list, s, tol)) {
            if (mesh_eu_debug()) {
                zu_log("Flips needed:\n");
                nmg_pr_radial_list(&list, tol);
            }
            nmg_radial_exchange_marked(&list, tol);
            if (mesh_eu_debug()) nmg_pr_fu_around_eu(eu, tol);
        }
        free_radial_list(&list);
    }
    zu_ptbl_free(&edges);

    if (basic_debug()) zu_log("nmg_s_radial_harmonize(s=%p) END\n", (void *)s);
}

// Read-only counterpart of nmg_radial_mark_flips that counts violations for each listed shell.
// Orientations same, same give one mismatch. Same, opposite, same match along the way but fail the
// closing test, also giving 1. Shells without a usable face reference add nothing.
int nmg_radial_check_parity(const struct zu_list *hd, const struct zu_ptbl *shells,
                            const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    int count = 0;
    for (int64_t i = (int64_t)shells->count - 1; i >= 0; i--) {
        const struct shell *s = (const struct shell *)ZU_PTBL_GET(shells, i);
        NMG_CK_SHELL(s);
        const struct nmg_radial *orig = nmg_radial_find_an_original(hd, s, tol);
        if (!orig || orig->outie || !orig->fu) continue;

        bool expect_same = !is_same(orig);
        for (const struct nmg_radial *rad = next_circ(hd, orig); rad != orig;
             rad = next_circ(hd, rad)) {
            NMG_CK_RADIAL(rad);
            if (!counts_for(rad, s)) continue;
            if (is_same(rad) != expect_same) {
                zu_log("nmg_radial_check_parity() bad parity eu=%p, s=%p\n", (void *)rad->eu,
                       (const void *)s);
                count++;
            }
            expect_same = !expect_same;
        }
        // After a full turn the expectation must again equal the reference's own orientation. An
        // odd number of counted uses, including a single one, fails here even if each entry
        // matched.
        if (expect_same != is_same(orig)) {
            zu_log("nmg_radial_check_parity() bad parity at END eu=%p, s=%p\n", (void *)orig->eu,
                   (const void *)s);
            count++;
        }
    }
    return count;
}

// Joins each entry not yet on the edge next to its predecessor in the list, repeating until none
// waits. Needs at least one existing entry as an anchor. The vectors serve just the debug output.
void nmg_radial_implement_decisions(struct zu_list *hd, const struct zn_tol *tol,
                                    struct edgeuse *eu1, vect_t xvec, vect_t yvec, vect_t zvec) {
    NMG_CK_TOL(tol);
    NMG_CK_EDGEUSE(eu1);
    const bool dbg = mesh_eu_debug();
    if (basic_debug()) zu_log("nmg_radial_implement_decisions() BEGIN\n");

    for (;;) {
        int waiting = 0, placed = 0;
        struct nmg_radial *rad;
        ZU_LIST_FOR(rad, nmg_radial, hd) {
            NMG_CK_RADIAL(rad);
            if (rad->existing) continue;
            struct nmg_radial *prev = prev_circ(hd, rad);
            // Going round the list, A new, B new, C existing, D new: the first pass places D after
            // C but leaves A and B waiting, as D was still new when A looked back at it. The
            // second pass places A after D, then B after A.
            if (!prev->existing) {
                waiting++;
                continue;
            }
            if (dbg) {
                zu_log("Before -- ");
                nmg_pr_fu_around_eu_vecs(eu1, xvec, yvec, zvec, tol);
                nmg_pr_radial("prev:", prev);
                nmg_pr_radial(" rad:", rad);
            }
            // The side handed to nmg_je decides the facing. In both branches the entry ends up
            // holding the edgeuse that was not handed over, which is the one the next entry is
            // joined to.
            if (rad->to_flip) {
                nmg_je(prev->eu, rad->eu);
                rad->eu = rad->eu->eumate_p;
                rad->fu = nmg_find_fu_of_eu(rad->eu);
                rad->to_flip = 0;
            } else {
                nmg_je(prev->eu, rad->eu->eumate_p);
            }
            rad->existing = 1;
            placed++;
            if (dbg) {
                zu_log("After -- ");
                nmg_pr_fu_around_eu_vecs(eu1, xvec, yvec, zvec, tol);
            }
        }
        if (!waiting) break;
        // Without an entry already on the edge nothing could ever be placed
        if (!placed)
            zu_bomb(
                "nmg_radial_implement_decisions() no entry of the list lies on the destination "
                "edge\n");
        if (basic_debug())
            zu_log("nmg_radial_implement_decisions() %d remaining, go again\n", waiting);
    }

    if (basic_debug()) zu_log("nmg_radial_implement_decisions() END\n");
}

// Searches forward from the edgeuse after eu, wrapping at the loop's end, for a use of e1 or e2;
// e2 may be null. Returns eu itself when the loop has no other such use, which callers must test
// for. The edgeuse must belong to a loop, not be a shell's wire.
struct edgeuse *nmg_find_next_use_of_2e_in_lu(const struct edgeuse *eu, const struct edge *e1,
                                              const struct edge *e2) {
    NMG_CK_EDGEUSE(eu);
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    const struct edgeuse *cur = eu;
    do {
        const struct zu_list *l = cur->l.forw;
        if (l == &lu->down_hd) l = l->forw;
        cur = (const struct edgeuse *)l;
        NMG_CK_EDGEUSE(cur);
        if (cur->e_p == e1 || (e2 && cur->e_p == e2)) break;
    } while (cur != eu);
    return (struct edgeuse *)cur;
}

// Decides by classifying the edge's midpoint against the loop with that edge left out. The loop
// must belong to a faceuse, and unless it is all cracks the face must have a plane.
int nmg_is_crack_outie(const struct edgeuse *eu, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_TOL(tol);
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        zu_bomb("Nmg_is_crack_outie called with non-face loop");
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct edge *e = eu->e_p;

    // A loop made of cracks alone encloses nothing: every crack sticks out
    if (nmg_loop_is_a_crack(lu)) return 1;

    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
        zu_bomb("nmg_is_crack_outie() face has no plane\n");
    plane_t N;
    nmgcore::fu_plane_unchecked(N, fu);

    // The middle of the edge dropped onto the face's plane
    point_t midpt;
    VBLEND2(midpt, 0.5, eu_start(eu)->vg_p->coord, 0.5, eu_end(eu)->vg_p->coord);
    // For the plane z = 5 and a midpoint at z = 5.002, d is 0.002 and the point moves to z = 5.
    const fastf_t d = VDOT(N, midpt) - N[W];
    VJOIN1(midpt, midpt, -d, N);

    // A tolerance just wider than what is left of the point's distance to the plane
    struct zn_tol tmp_tol = *tol;
    const fastf_t off = std::fabs(VDOT(N, midpt) - N[W]);
    if (off > SMALL_FASTF) {
        // Rounding can leave the projected point slightly off the plane; doubling that remainder
        // keeps it within tolerance. A remainder of 1e-12 gives 2e-12. The caller's tolerance is
        // copied, not changed.
        tmp_tol.dist = 2.0 * off;
    } else {
        tmp_tol.dist = SMALL_FASTF;
    }
    tmp_tol.dist_sq = tmp_tol.dist * tmp_tol.dist;

    const int cls = nmg_class_pnt_lu_except(midpt, lu, e, vlfree, &tmp_tol);
    if (basic_debug()) {
        zu_log("nmg_is_crack_outie(eu=%p) lu=%p, e=%p, nmg_class=%s\n", (const void *)eu,
               (const void *)lu, (const void *)e,
               cls == NMG_CLASS_Unknown ? "Unknown" : nmg_class_name(cls));
    }

    // Inside an outer loop lies the face, so a crack there cuts in and is no outie. Inside a hole
    // loop there is no face, so the same classification gives the opposite answer.
    const bool hole = lu->orientation != OT_SAME;
    if (cls == NMG_CLASS_AinB || cls == NMG_CLASS_AonBshared) return hole ? 1 : 0;
    if (cls == NMG_CLASS_AoutB) return hole ? 0 : 1;

    zu_log("nmg_is_crack_outie(eu=%p), lu=%p(%s)\n  midpt_class=%s, midpt=(%g, %g, %g)\n",
           (const void *)eu, (const void *)lu, nmg_orientation(lu->orientation),
           nmg_class_name(cls), V3ARGS(midpt));
    nmg_pr_lu_briefly(lu, "");
    zu_bomb(
        "nmg_is_crack_outie() got unexpected midpt classification from "
        "nmg_class_pnt_lu_except()\n");
    return 0;
}

// Finds loops that use the edge more than once and flags those entries. With an even number of
// uses all share one outie answer. With an odd number, all but one become outies: for three uses,
// two drop out and one stays in the alternation. Passing e2 treats two edges as one, for entries
// whose uses still lie on different edges.
void nmg_radial_mark_cracks(struct zu_list *hd, const struct edge *e1, const struct edge *e2,
                            struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_EDGE(e1);
    if (e2) NMG_CK_EDGE(e2);
    NMG_CK_TOL(tol);
    const bool dbg = mesh_eu_debug();
    int last_outie = -1;

    struct nmg_radial *rad;
    ZU_LIST_FOR(rad, nmg_radial, hd) {
        NMG_CK_RADIAL(rad);
        if (!rad->fu || rad->crack) continue;
        const struct loopuse *lu = rad->eu->up.lu_p;
        NMG_CK_LOOPUSE(lu);

        // The later uses of the edge by the same loop
        int n = 0;
        // Looking ahead is enough: the first entry met for a loop flags the others, and flagged
        // entries are skipped above.
        for (struct zu_list *l = rad->l.forw; l != hd; l = l->forw) {
            const struct nmg_radial *other = (const struct nmg_radial *)l;
            if (other->fu && eu_in_lu(other->eu, lu)) n++;
        }
        if (!n) continue;
        const int uses = n + 1;

        if (!(uses & 1)) {
            const int outie = nmg_is_crack_outie(rad->eu, vlfree, tol);
            last_outie = outie;
            rad->crack = 1;
            rad->outie = outie;
            for (struct zu_list *l = rad->l.forw; l != hd; l = l->forw) {
                struct nmg_radial *other = (struct nmg_radial *)l;
                if (!other->fu || !eu_in_lu(other->eu, lu)) continue;
                other->crack = 1;
                other->outie = outie;
            }
            if (dbg) {
                zu_log("nmg_radial_mark_cracks() EVEN crack eu=%p, uses=%d, outie=%d\n",
                       (void *)rad->eu, uses, outie);
                zu_log("Printing loopuse and resulting radial list:\n");
                nmg_pr_lu_briefly(lu, "");
                nmg_pr_radial_list(hd, tol);
            }
            continue;
        }

        // An odd number of uses: follow the loop from one use to the next
        if (dbg)
            zu_log("nmg_radial_mark_cracks() ODD crack eu=%p, uses=%d, outie=%d\n", (void *)rad->eu,
                   uses, last_outie);
        struct edgeuse *eu = rad->eu;
        for (int i = 0; i < n; i++) {
            eu = nmg_find_next_use_of_2e_in_lu(eu, e1, e2);
            if (dbg) zu_log("rad->eu=%p, eu=%p, uses=%d\n", (void *)rad->eu, (void *)eu, i);
            // Coming back before n steps means the list claims more uses than the loop contains.
            // The check after this loop catches the reverse, a loop with more uses than the list.
            if (eu == rad->eu) {
                nmg_pr_lu_briefly(lu, "");
                nmg_pr_radial_list(hd, tol);
                zu_bomb("nmg_radial_mark_cracks() loop too short!\n");
            }
            struct nmg_radial *other = nmg_find_radial_eu(hd, eu);
            other->crack = 1;
            other->outie = 1;
        }
        if (nmg_find_next_use_of_2e_in_lu(eu, e1, e2) != rad->eu) {
            nmg_pr_lu_briefly(lu, "");
            nmg_pr_radial_list(hd, tol);
            zu_bomb("nmg_radial_mark_cracks() loop didn't return to start\n");
        }
        rad->crack = 1;
        rad->outie = 0;
    }
}

// Confirms that the edgeuses reached from the shell point at valid edge records. It does not look
// at radial order or orientation; nmg_radial_check_parity does that on a list already built.
void nmg_s_radial_check(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_s_radial_check(s=%p) BEGIN\n", (void *)s);
    // Each edge of the shell is checked at its uses, in the order a table of the edges would
    // list them; no table is needed for that.
    (void)nmgcore::walk_edgeuses(&s->l.magic, [](struct edgeuse *eu) { NMG_CK_EDGE(eu->e_p); });
    (void)vlfree;
    if (basic_debug()) zu_log("nmg_s_radial_check(s=%p) END\n", (void *)s);
}

// Runs the shell check on each shell of the region in list order; an invalid record ends the
// process, so later shells are then not reached.
void nmg_r_radial_check(const struct nmgregion *r, struct zu_list *vlfree,
                        const struct zn_tol *tol) {
    NMG_CK_REGION(r);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_r_radial_check(r=%p)\n", (const void *)r);
    struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        NMG_CK_SHELL(s);
        nmg_s_radial_check(s, vlfree, tol);
    }
}
