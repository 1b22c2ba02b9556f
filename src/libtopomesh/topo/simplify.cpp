// Shell clean-up: coplanar faces merged, loops split by crack edges joined, snakes removed,
// emptied loops and faces killed, redundant wires, vertices and loops removed.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_shell.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cstdio>

#include "core/fu_plane_private.h"
#include "core/index_marks_private.h"

namespace {

// Least dot product of two normals that coplanar_same_side accepts. Zero and negative values fall
// below it, so perpendicular and opposed faces are refused.
constexpr fastf_t kSameSide = 1.0e-77;

// Emptiness is tested first, since a child's magic can be asked for only when there is a child.
bool has_edgeuses(const struct loopuse *lu) {
    return !ZU_LIST_IS_EMPTY(&lu->down_hd) && NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}

void plot_joined(const struct loopuse *lu, struct zu_list *vlfree) {
    if (!(nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PLOTEM))) return;
    // A wire loop has the shell as its parent, so reading up.fu_p below is valid only after this
    // check.
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) return;
    nmg_pl_2fu("After_joinloop%d.plot3", lu->up.fu_p, lu->up.fu_p->fumate_p, 0, vlfree);
}

// True when the two faces may be merged: boxes overlapping, planes within tolerance and facing
// the same side, and every vertex of each on the other's plane.
// The faces' outward planes are compared (the plane of each face's OT_SAME use), whichever use of
// each face the walk met first: comparing an OT_SAME use with the other face's OT_OPPOSITE use
// would merge faces whose normals point opposite ways.
bool coplanar_same_side(struct faceuse *fu1, struct faceuse *fu2, const struct zn_tol *tol) {
    if (fu1->orientation != OT_SAME && fu1->fumate_p->orientation == OT_SAME) fu1 = fu1->fumate_p;
    if (fu2->orientation != OT_SAME && fu2->fumate_p->orientation == OT_SAME) fu2 = fu2->fumate_p;
    const struct face *f1 = fu1->f_p, *f2 = fu2->f_p;
    // A cheap rejection before the vertex checks. With a tolerance of 0.005, a box starting at x =
    // 10 and another ending at 9.997 still count as touching, since 10 is not above 10.002; one
    // ending at 9.99 is rejected.
    for (int i = 0; i < 3; i++) {
        if (f1->min_pt[i] > f2->max_pt[i] + tol->dist) return false;
        if (f2->min_pt[i] > f1->max_pt[i] + tol->dist) return false;
    }
    plane_t p1, p2;
    nmgcore::fu_plane_unchecked(p1, fu1);
    nmgcore::fu_plane_unchecked(p2, fu2);
    // Compares the plane constants with strict bounds: at a tolerance of 0.005, constants 2.000
    // and 2.004 pass while 2.000 and 2.006 fail. Tilted planes can have equal constants, which is
    // why the normals and vertices are tested as well.
    const fastf_t ddist = p1[3] - p2[3];
    if (!(ddist > -tol->dist && ddist < tol->dist)) return false;
    if (VDOT(p1, p2) < kSameSide) return false;
    // Both directions are needed. The vertices of a small face may all lie near a large face's
    // plane while the large face's distant vertices stray far from the small one's plane.
    if (nmg_ck_fu_verts(fu2, fu1->f_p, tol) != 0) return false;
    if (nmg_ck_fu_verts(fu1, fu2->f_p, tol) != 0) return false;
    return true;
}

// True when the first child of wire loop lu uses edge e (bad children are fatal).
bool edge_in_wire_loop(const struct edge *e, const struct loopuse *lu) {
    const uint32_t magic = NMG_LU_CHILD_MAGIC(lu);
    if (magic == NMG_VERTEXUSE_MAGIC) return false;
    if (magic != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_is_edge_in_loopuse() bad magic\n");
    const struct edgeuse *eu;
    // The whole ring is walked, so a match at any position in the loop counts.
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->e_p == e) return true;
    }
    return false;
}

// A loop on a single vertex answers false even when that vertex is v. nmg_rm_redundancies depends
// on this: it passes the vertex loop under test along with the others, and that loop must not
// count as its own duplicate.
bool vertex_in_wire_loop(const struct vertex *v, const struct loopuse *lu) {
    const uint32_t magic = NMG_LU_CHILD_MAGIC(lu);
    if (magic == NMG_VERTEXUSE_MAGIC) return false;
    if (magic != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_is_vertex_in_loopuse() bad magic\n");
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == v) return true;
    }
    return false;
}

// The element after p, stepping past the mate of a use about to be killed.
struct zu_list *next_past(struct zu_list *p, struct zu_list *mate) {
    // Must be called before the kill, while p's links are still valid. In the ring A, A', B,
    // killing A also takes A', so the walk has to go on at B. A mate that is not the direct
    // successor needs no step.
    struct zu_list *next = p->forw;
    if (next == mate) next = next->forw;
    return next;
}

}  // namespace

// Merges go into the face met first in the ring, which survives as fu1; the other face is killed
// by nmg_jf. With simplify non-zero, loops that now share an edge within the merged face are
// joined as well.
extern "C" void nmg_shell_coplanar_face_merge(struct shell *s, const struct zn_tol *tol,
                                              int simplify, struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    struct model *m = nmg_find_model(&s->l.magic);
    // A mark per face index, from storage reused between calls rather than a fresh table.
    nmgcore::IndexMarks taken(m->maxindex);

    // Each face is looked at once per call, as base or as candidate: a face taken up as a
    // candidate of one base is not merged with later faces in the same call.
    struct zu_list *hd = &s->fu_hd;
    for (struct zu_list *p1 = hd->forw; p1 != hd && p1->forw != hd; p1 = p1->forw) {
        struct faceuse *fu1 = (struct faceuse *)p1;
        NMG_CK_FACEUSE(fu1);
        struct face *f1 = fu1->f_p;
        // Both uses of a face carry the same index, so the second use met is skipped here, as is a
        // face already tried as a candidate.
        if (taken.test_and_set(f1->index)) continue;

        for (struct zu_list *p2 = p1->forw; p2 != hd; p2 = p2->forw) {
            struct faceuse *fu2 = (struct faceuse *)p2;
            NMG_CK_FACEUSE(fu2);
            struct face *f2 = fu2->f_p;
            // The mate of fu1 is passed over here too, because its face is already marked. The
            // mate check below can therefore fire only when the face indices and mate pointers
            // disagree.
            if (taken.test_and_set(f2->index)) continue;
            if (fu2 == fu1->fumate_p || fu1 == fu2->fumate_p)
                zu_bomb("nmg_shell_coplanar_face_merge() mate confusion\n");
            // Two faces on the very same geometry with equal flips need no tolerance test. With
            // different flips they go through the geometric test like unrelated planes.
            const bool shared = f1->g.magic_p && f1->g.magic_p == f2->g.magic_p &&
                                f1->flip == f2->flip;
            if (!shared) {
                if (!f1->g.magic_p || !f2->g.magic_p) continue;
                if (*f1->g.magic_p != NMG_FACE_G_PLANE_MAGIC ||
                    *f2->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
                    continue;
                if (!coplanar_same_side(fu1, fu2, tol)) continue;
            }
            // nmg_jf kills fu2, so the place to resume is saved first. In the ring A, A', B, B', C
            // with B merged into A, prev is A', and the loop's own step then reaches C.
            struct zu_list *prev = p2->back;
            // fu2's mate dies with it; never resume from it.
            if (prev == &fu2->fumate_p->l) prev = prev->back;
            nmg_jf(fu1, fu2);
            if (simplify) {
                struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) { nmg_simplify_loop(lu, vlfree); }
            }
            p2 = prev;
        }
    }

    // nmg_jf relinks loops without updating the boxes of the face that receives them, so the
    // shell's bounds are worked out again after the last merge.
    nmg_shell_a(s, tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_shell_coplanar_face_merge(s=%p, tol=%p, simplify=%d)\n", (void *)s,
               (const void *)tol, simplify);
}

// Joins to lu the loops of the same parent that meet it along an edge used by just those two. lu
// survives and grows, so a caller may go on walking its list from lu.
extern "C" void nmg_simplify_loop(struct loopuse *lu, struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_simplify_loop(lu=%p)\n", (void *)lu);
    if (!has_edgeuses(lu)) return;

    struct zu_list *hd = &lu->down_hd;
    for (struct zu_list *p = hd->forw; p != hd; p = p->forw) {
        struct edgeuse *eu = (struct edgeuse *)p;
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *eu_r = eu->radial_p;
        // The radial use may be a wire edge, whose parent is a shell, so the magic is checked
        // before up is read as a loop.
        if (*eu_r->up.magic_p != NMG_LOOPUSE_MAGIC) continue;
        struct loopuse *lu_r = eu_r->up.lu_p;
        // An edge used twice by lu itself is no join between loops; nmg_kill_snakes deals with
        // such pairs. Loops under another parent belong to a different face use and must stay
        // separate.
        if (lu_r == lu || lu_r->up.magic_p != lu->up.magic_p) continue;
        // The mates must also be radial to each other, which closes the ring round the edge after
        // four uses. A third face on the edge would break this, and the edge would then still be
        // needed.
        if (eu->eumate_p->radial_p != eu_r->eumate_p) continue;
        // An OT_SAME loop may take in an OT_OPPOSITE one, but not the reverse, so the joined loop
        // stays OT_SAME. When the walk starts from the OT_OPPOSITE loop, the pair is left for the
        // OT_SAME loop's turn.
        if (!(lu->orientation == lu_r->orientation ||
              (lu_r->orientation == OT_OPPOSITE && lu->orientation == OT_SAME)))
            continue;
        // eu does not outlive the join, so the walk resumes at its predecessor. If eu was first,
        // that is the ring head, and the next step takes the new first edgeuse.
        struct zu_list *prev = p->back;
        nmg_jl(lu, eu);
        plot_joined(lu, vlfree);
        p = prev;
    }
}

// Removes edges that the loop runs out along and straight back over, starting at the free end. A
// return of 1 means the loop has lost its last edgeuse and the caller must kill it, as
// nmg_simplify_face does; a vertex loop returns 0 and stays.
extern "C" int nmg_kill_snakes(struct loopuse *lu, struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_kill_snakes(lu=%p)\n", (void *)lu);
    if (!has_edgeuses(lu)) return 0;

// Removal invalidates the walk and can expose another pair. In A-B, B-C, C-B, B-A the pair at C
// goes first; only then are A-B and B-A neighbours, with B free of other uses.
restart:
    {
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            struct edgeuse *eu_r = eu->radial_p;
            if (eu_r->up.lu_p != lu || *eu_r->up.magic_p != NMG_LOOPUSE_MAGIC) continue;
            if (eu->eumate_p->radial_p != eu_r->eumate_p) continue;
            // The successor of the last edgeuse is the first one, so the ring head is stepped
            // over; a pair may straddle the ends of the list.
            struct zu_list *nx = eu->l.forw;
            if (nx == &lu->down_hd) nx = nx->forw;
            if ((struct edgeuse *)nx != eu_r) continue;
            // The far vertex must be used by this out-and-back pair alone.
            bool alone = true;
            struct vertexuse *vu;
            // Uses outside this loop count too. If another face or wire reaches this vertex, the
            // spike connects to something and is kept.
            ZU_LIST_FOR(vu, vertexuse, &eu->eumate_p->vu_p->v_p->vu_hd) {
                if (vu->up.eu_p != eu->eumate_p && vu->up.eu_p != eu_r) {
                    alone = false;
                    break;
                }
            }
            if (!alone) continue;
            (void)nmg_keu(eu_r);
            // A loop made up of just this pair is empty after the second kill. Returning at once
            // keeps the plot and the restart from working on an empty loop.
            if (nmg_keu(eu)) return 1;
            if (ZU_LIST_IS_EMPTY(&lu->down_hd)) return 1;
            plot_joined(lu, vlfree);
            goto restart;
        }
    }
    return 0;
}

// Joining comes first because two loops that shared several edges become one loop using the
// remaining edges twice, and those can then be removed as snakes.
extern "C" int nmg_simplify_face(struct faceuse *fu, struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu);
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) { nmg_simplify_loop(lu, vlfree); }
    struct zu_list *hd = &fu->lu_hd;
    for (struct zu_list *p = hd->forw; p != hd; p = p->forw) {
        lu = (struct loopuse *)p;
        // The emptied loop is killed here, so its predecessor is saved for the walk to resume
        // from.
        if (nmg_kill_snakes(lu, vlfree)) {
            struct zu_list *prev = p->back;
            (void)nmg_klu(lu);
            p = prev;
        }
    }
    // A 1 tells the caller that the face has no loops left. The face itself is not killed here;
    // nmg_simplify_shell does that.
    const int ret = ZU_LIST_IS_EMPTY(&fu->lu_hd) ? 1 : 0;
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_simplify_face(fut=%p) return=%d\n", (void *)fu, ret);
    return ret;
}

extern "C" int nmg_simplify_shell(struct shell *s, struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    struct zu_list *hd = &s->fu_hd;
    for (struct zu_list *p = hd->forw; p != hd; p = p->forw) {
        struct faceuse *fu = (struct faceuse *)p;
        if (nmg_simplify_face(fu, vlfree)) {
            struct zu_list *prev = p->back;
            // The mate dies with it; never resume from it.
            if (prev == &fu->fumate_p->l) prev = prev->back;
            (void)nmg_kfu(fu);
            p = prev;
        }
    }
    // An empty shell is reported and not killed, so the caller has to dispose of it.
    const int ret = nmg_shell_is_empty(s) ? 1 : 0;
    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_simplify_shell(s=%p) returns %d\n", (void *)s, ret);
    return ret;
}

// Wire parts give way to faces: a wire loop, edge or vertex that a face already uses is dropped
// and the face is left alone. These passes compare topology; the later ones, on loops within a
// face, use the geometric classifier with tol.
extern "C" void nmg_rm_redundancies(struct shell *s, struct zu_list *vlfree,
                                    const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);

    // Wire loops and wire edges duplicating parts of faces.
    if (!ZU_LIST_IS_EMPTY(&s->fu_hd)) {
        for (struct zu_list *p = s->lu_hd.forw; p != &s->lu_hd;) {
            struct loopuse *lu = (struct loopuse *)p;
            struct zu_list *next = p->forw;
            if (nmg_is_loop_in_facelist(lu->l_p, &s->fu_hd)) {
                next = next_past(p, &lu->lumate_p->l);
                (void)nmg_klu(lu);
            }
            p = next;
        }
        for (struct zu_list *p = s->eu_hd.forw; p != &s->eu_hd;) {
            struct edgeuse *eu = (struct edgeuse *)p;
            struct zu_list *next = p->forw;
            if (nmg_is_edge_in_facelist(eu->e_p, &s->fu_hd)) {
                next = next_past(p, &eu->eumate_p->l);
                (void)nmg_keu(eu);
            }
            p = next;
        }
    }

    // Wire edges duplicating edges of wire loops.
    for (struct zu_list *p = s->eu_hd.forw; p != &s->eu_hd;) {
        // This pass is outside the test for faces, because a shell of wires alone can hold such
        // duplicates too.
        struct edgeuse *eu = (struct edgeuse *)p;
        struct zu_list *next = p->forw;
        bool dup = false;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
            if (edge_in_wire_loop(eu->e_p, lu)) {
                dup = true;
                break;
            }
        }
        if (dup) {
            next = next_past(p, &eu->eumate_p->l);
            (void)nmg_keu(eu);
        }
        p = next;
    }

    // Wire vertex loops on vertices used elsewhere in the shell.
    for (struct zu_list *p = s->lu_hd.forw; p != &s->lu_hd;) {
        struct loopuse *lu = (struct loopuse *)p;
        struct zu_list *next = p->forw;
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            const struct vertex *v = ((struct vertexuse *)lu->down_hd.forw)->v_p;
            bool used = nmg_is_vertex_in_facelist(v, &s->fu_hd) != 0;
            const struct loopuse *lu2;
            // The scan stops as soon as a use is found. lu itself is in this list but answers
            // false, so two vertex loops on the same vertex do not remove each other.
            for (lu2 = (const struct loopuse *)s->lu_hd.forw;
                 !used && &lu2->l != &s->lu_hd; lu2 = (const struct loopuse *)lu2->l.forw)
                used = vertex_in_wire_loop(v, lu2);
            const struct edgeuse *eu;
            // Looking at the start vertex is enough: the mate of a wire edgeuse is in the same
            // list and starts at the other end.
            for (eu = (const struct edgeuse *)s->eu_hd.forw; !used && &eu->l != &s->eu_hd;
                 eu = (const struct edgeuse *)eu->l.forw)
                used = (eu->vu_p->v_p == v);
            if (used) {
                next = next_past(p, &lu->lumate_p->l);
                (void)nmg_klu(lu);
            }
        }
        p = next;
    }

    if (s->vu_p) zu_log("nmg_rm_redundancies() lone vertex?\n");

    // Loops cancelled by an identical loop of the other orientation.
    for (struct zu_list *pf = s->fu_hd.forw; pf != &s->fu_hd;) {
        struct faceuse *fu = (struct faceuse *)pf;
        struct zu_list *next_fu = pf->forw;
        // Killing a face takes both uses, so the next position is set beyond the mate before any
        // loop is touched.
        if (next_fu == &fu->fumate_p->l) next_fu = next_fu->forw;
        if (fu->orientation != OT_SAME) {
            pf = next_fu;
            continue;
        }
        bool fu_killed = false;
        for (struct zu_list *p1 = fu->lu_hd.forw; p1 != &fu->lu_hd;) {
            struct loopuse *lu1 = (struct loopuse *)p1;
            struct zu_list *next1 = p1->forw;
            if (!has_edgeuses(lu1)) {
                p1 = next1;
                continue;
            }
            // Loops that share all their edges have equal counts, so a triangle is never
            // classified against a square; this saves the costly nmg_classify_lu_lu call.
            const int k1 = zu_list_len(&lu1->down_hd);
            struct loopuse *match = nullptr;
            struct loopuse *lu2;
            ZU_LIST_FOR(lu2, loopuse, &fu->lu_hd) {
                if (lu2 == lu1 || !has_edgeuses(lu2)) continue;
                if (lu2->orientation == lu1->orientation) continue;
                if (zu_list_len(&lu2->down_hd) != k1) continue;
                if (nmg_classify_lu_lu(lu1, lu2, vlfree, tol) == NMG_CLASS_AonBshared) {
                    match = lu2;
                    break;
                }
            }
            if (!match) {
                p1 = next1;
                continue;
            }
            // Both loops are about to die, so the saved position must not be the match. With loops
            // L1, L2, L3 and L2 matching L1, the walk continues at L3.
            if (next1 == &match->l) next1 = next1->forw;
            (void)nmg_klu(lu1);
            (void)nmg_klu(match);
            // Once the pair is gone the face may have no loops. It is killed, and the loop walk
            // must stop at once because its end test reads fu->lu_hd.
            if (ZU_LIST_IS_EMPTY(&fu->lu_hd)) {
                (void)nmg_kfu(fu);
                fu_killed = true;
                break;
            }
            p1 = next1;
        }
        (void)fu_killed;
        if (ZU_LIST_IS_EMPTY(&s->fu_hd)) break;
        pf = next_fu;
    }

    // Same-orientation loops nested inside another, unless they sit in one of its holes.
    struct faceuse *fu;
    // Loops are examined through the OT_SAME use alone.
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu1;
        ZU_LIST_FOR(lu1, loopuse, &fu->lu_hd) {
            for (struct zu_list *p2 = fu->lu_hd.forw; p2 != &fu->lu_hd;) {
                struct loopuse *lu2 = (struct loopuse *)p2;
                // lu1 is never the loop killed, so the outer walk stays valid; the inner one needs
                // its successor saved before lu2 goes.
                struct zu_list *next2 = p2->forw;
                if (lu2 == lu1 || lu2->orientation != lu1->orientation ||
                    nmg_classify_lu_lu(lu2, lu1, vlfree, tol) != NMG_CLASS_AinB) {
                    p2 = next2;
                    continue;
                }
                bool in_hole = false;
                struct loopuse *lu3;
                ZU_LIST_FOR(lu3, loopuse, &fu->lu_hd) {
                    if (lu3 == lu1 || lu3 == lu2 || lu3->orientation == lu1->orientation)
                        continue;
                    // lu3 counts as a hole between the two if it lies inside lu1 and holds lu2.
                    // For nested squares of sides 10, 6 and 2, the inner one stays if the side 6
                    // loop has the other orientation; without that loop it is killed.
                    if (nmg_classify_lu_lu(lu3, lu1, vlfree, tol) == NMG_CLASS_AinB &&
                        nmg_classify_lu_lu(lu2, lu3, vlfree, tol) == NMG_CLASS_AinB) {
                        in_hole = true;
                        break;
                    }
                }
                if (!in_hole) (void)nmg_klu(lu2);
                p2 = next2;
            }
        }
    }

    // Holes coincident with an outer loop.
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu1;
        ZU_LIST_FOR(lu1, loopuse, &fu->lu_hd) {
            if (lu1->orientation != OT_SAME) continue;
            for (struct zu_list *p2 = fu->lu_hd.forw; p2 != &fu->lu_hd;) {
                struct loopuse *lu2 = (struct loopuse *)p2;
                struct zu_list *next2 = p2->forw;
                // Only the hole is removed and lu1 stays, whereas the cancelling pass above kills
                // both loops. No edge count is compared here, so pairs skipped there for unequal
                // counts are classified now.
                if (lu2->orientation == OT_OPPOSITE &&
                    nmg_classify_lu_lu(lu1, lu2, vlfree, tol) == NMG_CLASS_AonBshared)
                    (void)nmg_klu(lu2);
                p2 = next2;
            }
        }
    }

    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_rm_redundancies(s=%p)\n", (void *)s);
}

// Kills the shell's loops whose orientation equals orient, in faces and among the wires. The test
// looks at orientation alone, so loops made of edges go as well as loops on a single vertex.
extern "C" void nmg_sanitize_s_lv(struct shell *s, int orient) {
    NMG_CK_SHELL(s);

    // Reports a surviving vertex loop that is still OT_UNSPEC, with its coordinates. Without
    // vertex geometry there is nothing to print, so it returns quietly.
    auto report_unspec = [](const struct loopuse *lu) {
        if (lu->orientation != OT_UNSPEC || NMG_LU_CHILD_MAGIC(lu) != NMG_VERTEXUSE_MAGIC) return;
        const struct vertex *v = ((const struct vertexuse *)lu->down_hd.forw)->v_p;
        if (!v->vg_p) return;
        std::fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "nmg_sanitize_s_lv() OT_UNSPEC at",
                     v->vg_p->coord[X], v->vg_p->coord[Y], v->vg_p->coord[Z]);
    };

    for (struct zu_list *pf = s->fu_hd.forw; pf != &s->fu_hd;) {
        struct faceuse *fu = (struct faceuse *)pf;
        NMG_CK_FACEUSE(fu);
        for (struct zu_list *p = fu->lu_hd.forw; p != &fu->lu_hd;) {
            struct loopuse *lu = (struct loopuse *)p;
            // The walk moves on before lu can be killed. No mate has to be stepped over, since the
            // mate of a face loop hangs from the other use of the face.
            p = p->forw;
            if (lu->orientation == orient) {
                (void)nmg_klu(lu);
                continue;
            }
            report_unspec(lu);
        }
        struct zu_list *next = pf->forw;
        if (next == &fu->fumate_p->l) next = next->forw;
        // This is the mate when it directly follows fu, and fu itself otherwise. Loops die in
        // pairs, so both uses run empty together and testing one is enough; next lies beyond them
        // and outlives the kill.
        struct faceuse *before = (struct faceuse *)next->back;
        if (ZU_LIST_IS_EMPTY(&before->lu_hd)) (void)nmg_kfu(before);
        pf = next;
    }

    for (struct zu_list *p = s->lu_hd.forw; p != &s->lu_hd;) {
        struct loopuse *lu = (struct loopuse *)p;
        struct zu_list *next = p->forw;
        if (lu->orientation == orient) {
            // Wire loops have their mates in this same list, so a mate that follows directly must
            // be passed before the pair is killed.
            if (next == &lu->lumate_p->l) next = next->forw;
            (void)nmg_klu(lu);
        } else {
            report_unspec(lu);
        }
        p = next;
    }

    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_sanitize_s_lv(s=%p, orient=%d)\n", (void *)s, orient);
}
