// Which way a shell faces: the uppermost face of a shell in one direction (found through the
// extreme vertex and the edge that falls least steeply from it), outer shells against voids and
// the voids each outer shell holds; and orienting a connected shell from its uppermost face by
// walking across shared edges, turning faces and fixing radial order as it goes.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <vector>

#include "core/clean_private.h"

using namespace nmg_clean;

namespace {

// Its negative is the starting value of the maximum searches, so the first real coordinate or
// slope replaces it.
constexpr fastf_t kHuge = 1.0e73;
// A normal component smaller than this leaves nmg_shell_is_void without an answer.
constexpr fastf_t kTiny = 1.0e-77;
// Lies outside the valid directions 0 to 2, so it must not be used as an index.
constexpr int kNoDirection = -32000;

// The flags are indexed by the face's own index, so an array has to cover the model's maxindex. A
// null array means that no face is flagged.
bool face_flagged(const struct face *f, const int64_t *flags) {
    return flags && flags[f->index] != 0;
}

// The faceuse holding eu when it is in a face loop of s whose face is not flagged.
const struct faceuse *usable_fu(const struct edgeuse *eu, const struct shell *s,
                                const int64_t *flags) {
    // Climbs from edgeuse to loopuse to faceuse and checks the kind of parent at each step,
    // because edgeuses and loopuses can also hang directly from a shell.
    if (up_magic(eu->up.magic_p) != NMG_LOOPUSE_MAGIC) return nullptr;
    const struct loopuse *lu = eu->up.lu_p;
    if (up_magic(lu->up.magic_p) != NMG_FACEUSE_MAGIC) return nullptr;
    const struct faceuse *fu = lu->up.fu_p;
    if (fu->s_p != s || face_flagged(fu->f_p, flags)) return nullptr;
    return fu;
}

// The OT_SAME use of a face, or null when neither use is OT_SAME.
struct faceuse *same_use(const struct face *f) {
    // The face may point to either of its two uses, so the mate is tried when the first is not
    // OT_SAME.
    struct faceuse *fu = f->fu_p;
    NMG_CK_FACEUSE(fu);
    if (fu->orientation == OT_SAME) return fu;
    fu = fu->fumate_p;
    return fu->orientation == OT_SAME ? fu : nullptr;
}

// The face geometry's normal as seen from the face's OT_SAME use; false for non-planar faces.
bool face_normal(const struct face *f, vect_t n) {
    // On false, n is left untouched, so a caller that ignores the result must have set n
    // beforehand.
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) return false;
    const fastf_t *N = f->g.plane_p->N;
    if (f->flip)
        VREVERSE(n, N);
    else
        VMOVE(n, N);
    return true;
}

// The work arrays of the orienting walk, one set per thread and reused from call to call: a
// fatal error inside the walk that a recovery point traps jumps over the frames that would free
// them, so that nothing taken per call is stranded when a bad shell is skipped.
struct OrientScratch {
    // The stack belongs to nmg_propagate_normals and the flags to
    // nmg_fix_decomposed_shell_normals. The second calls the first while its flags are in use,
    // which works because they are separate members.
    struct zu_ptbl stack;
    std::vector<int64_t> flags;
    OrientScratch() { zu_ptbl_init(&stack, 64, "nmg_propagate_normals stack"); }
    ~OrientScratch() { zu_ptbl_free(&stack); }
    OrientScratch(const OrientScratch &) = delete;
    OrientScratch &operator=(const OrientScratch &) = delete;
};

// The same object is handed out on every call in a thread, so each user has to clear its part
// before starting: the stack is reset and the flags are reassigned.
OrientScratch &orient_scratch() {
    thread_local OrientScratch scratch;
    return scratch;
}

// Flags kept between calls up to this many faces; a larger array goes back after its call.
constexpr size_t kKeptFlags = size_t(1) << 16;

// True when the edgeuse is dangling: no other face shares its edge.
bool dangling(const struct edgeuse *eu) {
    return eu->radial_p == eu->eumate_p;
}

// Stacks the edgeuses of this one faceuse, not those of its mate. Dangling edges lead to no other
// face, and loops without edges have nothing to cross.
void push_edges(struct zu_ptbl *stack, const struct faceuse *fu) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!is_edge_loop(lu)) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            if (!dangling(eu)) zu_ptbl_ins(stack, eu);
        }
    }
}

// Exchanges each edgeuse of fu with its mate in their radial ring.
void swap_radials(struct faceuse *fu) {
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!is_edge_loop(lu)) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            struct edgeuse *mate = eu->eumate_p;
            // The two are alone on the edge and already point at each other; the exchange would
            // link each to itself.
            if (mate == eu->radial_p) continue;
            // Both neighbours are read before any pointer changes. The pairs eu-p and mate-q
            // become eu-q and mate-p, and the four assignments keep the radial pointers mutual.
            struct edgeuse *p = eu->radial_p;
            struct edgeuse *q = mate->radial_p;
            eu->radial_p = q;
            mate->radial_p = p;
            p->radial_p = mate;
            q->radial_p = eu;
        }
    }
}

// One shell of a region with its uppermost face, for the void association.
struct TopFace {
    // A null f records that no top face was found. The normal stays zero if no plane is available,
    // and then the shell is not taken for a void.
    struct shell *s = nullptr;
    struct face *f = nullptr;
    int dir = kNoDirection;
    vect_t normal = {0, 0, 0};
};

// Adds to `table` (which holds the outer shell first) every shell of r that is a void inside it.
void nmg_assoc_void_shells(const struct nmgregion *r, struct zu_ptbl *table, struct zu_list *vlfree,
                           const struct zn_tol *tol) {
    // Entry 0 must already be the outer shell; voids are appended after it.
    struct shell *outer = (struct shell *)ZU_PTBL_GET(table, 0);
    NMG_CK_SHELL(outer);
    struct model *m = r->m_p;

    const int nshells = zu_list_len(&r->s_hd);
    // One record per shell of the region, filled in the order in which record is called.
    TopFace *tops =
        (TopFace *)zu_calloc((size_t)nshells, sizeof(TopFace), "nmg_assoc_void_shells: top_faces");
    int64_t *flags = (int64_t *)zu_calloc((size_t)m->maxindex, sizeof(int64_t),
                                          "nmg_find_outer_and_void_shells: flags");
    // Frees the work arrays, also before a fatal error that a recovery point may trap.
    auto give_back = [&] {
        zu_free(flags, "nmg_assoc_void_shells: flags");
        zu_free(tops, "nmg_assoc_void_shells: top_faces");
    };

    // The outer shell first, then the others in region order.
    int n = 0;
    // Stores a shell's top face, the direction in which it was found and its outward normal. The
    // flags are all zero here, so no face is left out of the search.
    auto record = [&](struct shell *s) {
        TopFace &t = tops[n++];
        t.s = s;
        t.f = nmg_find_top_face(s, &t.dir, flags);
        if (!t.f) {
            zu_log("WARNING: nmg_assoc_void_shells() could not find top face for shell %p\n",
                   (void *)s);
            return;
        }
        // The normal is taken from the use that is OT_SAME, switching to the mate if the face
        // points to the other one.
        struct faceuse *fu = t.f->fu_p;
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        plane_t pl;
        if (fu_plane(fu, pl)) VMOVE(t.normal, pl);
    };
    record(outer);
    struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        if (s != outer) record(s);
    }

    auto record_of = [&](const struct shell *sh) -> const TopFace * {
        for (int i = 0; i < n; i++)
            if (tops[i].s == sh) return &tops[i];
        return nullptr;
    };

    const struct shell_a *oa = outer->sa_p;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        if (s == outer) continue;
        const TopFace *t = record_of(s);
        // The work arrays are given back before the fatal error, since control may not return
        // here.
        if (!t || !t->f) {
            give_back();
            zu_bomb("nmg_assoc_void_shells: no top face for a shell\n");
        }
        // A void's uppermost face points against the direction in which it is uppermost. A
        // component of zero or more, including the zero normal of a record without a plane, rules
        // the shell out.
        if (!(t->normal[t->dir] < 0.0)) continue;

        // Its box must lie within the outer shell's box.
        const struct shell_a *sa = s->sa_p;
        // Without bounding boxes on both shells there is no comparison, and the shell is passed
        // over.
        if (!sa || !oa) continue;
        bool inside_box = true;
        for (int k = 0; k < 3; k++) {
            // Touching is allowed: a box that shares a side with the outer box still counts as
            // inside.
            if (sa->min_pt[k] < oa->min_pt[k] || sa->max_pt[k] > oa->max_pt[k]) inside_box = false;
        }
        if (!inside_box) continue;

        // No vertex of it may lie outside the outer shell.
        bool outside = false;
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                if (!is_edge_loop(lu)) continue;
                const struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    const struct vertex *v = start_of(eu);
                    if (!v->vg_p) continue;
                    // One vertex classified as outside is enough to reject the shell. The flag
                    // then carries the exit through all three loops, since each break leaves just
                    // one of them.
                    if (nmg_class_pnt_s(v->vg_p->coord, outer, 0, vlfree, tol) == NMG_CLASS_AoutB) {
                        outside = true;
                        break;
                    }
                }
                if (outside) break;
            }
            if (outside) break;
        }
        if (outside) continue;

        const struct shell *s2;
        ZU_LIST_FOR(s2, shell, &r->s_hd) {
            if (s2 == outer || s2 == s) continue;
            const TopFace *t2 = record_of(s2);
            if (!t2 || !t2->f) {
                give_back();
                zu_bomb("nmg_assoc_void_shells: no top face for a shell\n");
            }
        }
        zu_ptbl_ins(table, s);
    }
    give_back();
}

}  // namespace

// Finds the uppermost face in three steps: the highest vertex, then the edge from it that falls
// least, then the face on that edge that rises most. Flagged faces are ignored throughout. Returns
// null for a direction outside 0 to 2 or when a step finds nothing.
struct face *nmg_find_top_face_in_dir(const struct shell *s, int dir, const int64_t *flags) {
    NMG_CK_SHELL(s);
    const bool dbg = basic_debug();
    if (dbg)
        zu_log("nmg_find_top_face_in_dir(s = %p, dir=%d, flags = %p)\n", (const void *)s, dir,
               (const void *)flags);
    if (dir < 0 || dir > 2) {
        zu_log("nmg_find_top_face_in_dir: illegal direction: %d\n", dir);
        return nullptr;
    }

    // The extreme vertex of the unflagged faces.
    struct vertex *vp_top = nullptr;
    fastf_t max_coord = -kHuge;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (face_flagged(fu->f_p, flags)) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                struct vertex *v = start_of(eu);
                NMG_CK_VERTEX(v);
                if (!v->vg_p) continue;
                // The comparison is strict, so among equally high vertices the first one met is
                // kept.
                if (v->vg_p->coord[dir] > max_coord) {
                    max_coord = v->vg_p->coord[dir];
                    vp_top = v;
                }
            }
        }
    }
    if (!vp_top) {
        zu_log("Find_top_face_in_dir: Could not find extreme vertex");
        return nullptr;
    }
    if (dbg)
        zu_log("top vertex is %p at (%g %g %g)\n", (void *)vp_top, vp_top->vg_p->coord[0],
               vp_top->vg_p->coord[1], vp_top->vg_p->coord[2]);

    // The edge at that vertex that falls least steeply.
    struct edge *e_top = nullptr;
    fastf_t max_slope = -kHuge;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &vp_top->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu = vu->up.eu_p;
        // A vertex may also be used by other shells or by wire edges, so each use is checked for
        // belonging to an unflagged face of this shell.
        if (!usable_fu(eu, s, flags)) continue;
        const struct vertex *v_other = end_of(eu);
        // An edge that returns to the same vertex has no direction to measure.
        if (v_other == vp_top || !v_other->vg_p) continue;
        vect_t edge_dir;
        VSUB2(edge_dir, v_other->vg_p->coord, vp_top->vg_p->coord);
        // Reduced to unit length so that the comparison measures slope and not edge length.
        VUNITIZE(edge_dir);
        if (dbg) {
            const fastf_t *a = vp_top->vg_p->coord, *b = v_other->vg_p->coord;
            zu_log("Checking edge (%g %g %g)<->(%g %g %g)\n", a[0], a[1], a[2], b[0], b[1], b[2]);
            zu_log("\tedge direction = (%g %g %g)\n", edge_dir[0], edge_dir[1], edge_dir[2]);
            zu_log("\t\textreme slope = %g\n", max_slope);
        }
        // No edge can rise from the extreme vertex, so the slopes are zero or negative and the
        // largest is the flattest. With directions (0.6, 0, -0.8) and (0.8, 0, -0.6) in z, the
        // second wins because -0.6 is greater than -0.8.
        if (edge_dir[dir] > max_slope) {
            max_slope = edge_dir[dir];
            e_top = eu->e_p;
            if (dbg) zu_log("New top edge!\n");
        }
    }
    if (!e_top) {
        zu_log("Fix_normals: Could not find uppermost edge");
        return nullptr;
    }

    // The face at that edge whose inward direction rises most.
    const struct edgeuse *top_eu = e_top->eu_p;
    NMG_CK_EDGEUSE(top_eu);
    const struct vertex *va = start_of(top_eu), *vb = end_of(top_eu);
    if (!va->vg_p || !vb->vg_p) {
        zu_log("Nmg_find_top_face_in_dir: Could not find uppermost face");
        return nullptr;
    }
    if (dbg)
        zu_log("top EU is %p (%g %g %g) <-> (%g %g %g)\n", (const void *)top_eu, va->vg_p->coord[0],
               va->vg_p->coord[1], va->vg_p->coord[2], vb->vg_p->coord[0], vb->vg_p->coord[1],
               vb->vg_p->coord[2]);

    struct face *f_top = nullptr;
    fastf_t max_left = -kHuge;
    // Looks at the uses that run from va to vb and no others, so that one edge direction serves
    // all candidates and their left vectors can be compared.
    ZU_LIST_FOR(vu, vertexuse, &va->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu = vu->up.eu_p;
        if (end_of(eu) != vb) continue;
        const struct faceuse *efu = usable_fu(eu, s, flags);
        if (!efu) continue;
        if (dbg)
            zu_log("test EU is %p (%g %g %g) <-> (%g %g %g)\n", (const void *)eu,
                   va->vg_p->coord[0], va->vg_p->coord[1], va->vg_p->coord[2], vb->vg_p->coord[0],
                   vb->vg_p->coord[1], vb->vg_p->coord[2]);

        vect_t edge_dir, normal = {0, 0, 0}, left;
        VSUB2(edge_dir, vb->vg_p->coord, va->vg_p->coord);
        const struct face *f = efu->f_p;
        // A NURBS face has no single normal, so it is evaluated at this vertexuse; other faces use
        // their plane, and one without a plane is skipped.
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
            nmg_snurb_fu_get_norm_at_vu(efu, vu, normal);
        } else {
            plane_t pl;
            if (!fu_plane(efu, pl)) continue;
            VMOVE(normal, pl);
        }
        // The cross product of normal and edge direction lies in the face, on its inner side. A
        // normal of (0, 0, 1) and an edge along (1, 0, 0) give (0, 1, 0).
        VCROSS(left, normal, edge_dir);
        VUNITIZE(left);
        if (dbg) {
            zu_log("edge_dir is (%g %g %g)\n", edge_dir[0], edge_dir[1], edge_dir[2]);
            zu_log("fu normal is (%g %g %g)\n", normal[0], normal[1], normal[2]);
            zu_log("left vector is (%g %g %g)\n", left[0], left[1], left[2]);
            zu_log("\textreme slope in %d direction is %g\n", dir, max_left);
        }
        // The face whose interior climbs most in the direction, or drops least, has no other
        // candidate above it at this edge.
        if (left[dir] > max_left) {
            max_left = left[dir];
            f_top = (struct face *)f;
            if (dbg) zu_log("new f_top\n");
        }
    }
    if (!f_top) {
        zu_log("Nmg_find_top_face_in_dir: Could not find uppermost face");
        return nullptr;
    }
    if (dbg)
        zu_log("nmg_find_top_face_in_dir: top face = %p, dir = %d, top vertex = %p (%g %g %g)\n",
               (void *)f_top, dir, (void *)vp_top, vp_top->vg_p->coord[0], vp_top->vg_p->coord[1],
               vp_top->vg_p->coord[2]);
    return f_top;
}

// Tries x, then y, then z, and returns the first face found with its direction in dir. On failure
// it returns null and sets dir to kNoDirection.
struct face *nmg_find_top_face(const struct shell *s, int *dir, const int64_t *flags) {
    NMG_CK_SHELL(s);
    for (int d = 0; d < 3; d++) {
        struct face *f = nmg_find_top_face_in_dir(s, d, flags);
        if (f) {
            *dir = d;
            return f;
        }
    }
    *dir = kNoDirection;
    zu_log("Nmg_find_top_face: Cannot find a top face\n");
    return nullptr;
}

// Splits the shells, picks out the outer ones, then builds a table for each with the outer shell
// first and its voids behind it. Returns the number of tables. The tables and the array that holds
// them pass to the caller.
int nmg_find_outer_and_void_shells(struct nmgregion *r, struct zu_ptbl ***shells,
                                   struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_REGION(r);
    NMG_CK_TOL(tol);
    struct model *m = r->m_p;
    NMG_CK_MODEL(m);

    // Split every shell into its solids first.
    struct zu_ptbl *outer_shells = (struct zu_ptbl *)zu_calloc(
        1, sizeof(struct zu_ptbl), "nmg_find_outer_and_void_shells: outer_shells");
    zu_ptbl_init(outer_shells, 64, " outer_shells ");
    struct shell *s;
    // The shells are copied into a table first, so the splitting below works from a fixed set
    // instead of the region's live list.
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        NMG_CK_SHELL(s);
        zu_ptbl_ins(outer_shells, s);
    }
    bool re_bound = false;
    for (int64_t i = 0; i < outer_shells->count; i++) {
        if (nmg_decompose_shell((struct shell *)ZU_PTBL_GET(outer_shells, i), vlfree, tol) > 1)
            re_bound = true;
    }
    // Splitting changes what the shells contain, and the void search compares their boxes, so the
    // bounds are computed again.
    if (re_bound) nmg_region_a(r, tol);
    // The table is emptied to be used again, this time for the outer shells alone.
    zu_ptbl_reset(outer_shells);
    const int total_shells = zu_list_len(&r->s_hd);

    // Sized after the splitting, from the model's index count at that point. The flags stay zero,
    // so they exclude no face.
    int64_t *flags = (int64_t *)zu_calloc((size_t)m->maxindex, sizeof(int64_t),
                                          "nmg_find_outer_and_void_shells: flags");
    // Frees the work tables, also before a fatal error that a recovery point may trap.
    auto give_back = [&] {
        zu_free(flags, "nmg_find_outer_and_void_shells: flags");
        zu_ptbl_free(outer_shells);
        zu_free(outer_shells, "nmg_find_outer_and_void_shells: outer_shells");
    };

    // A shell is an outer shell when its top face in some direction points up that direction.
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        for (int dir = 0; dir < 3; dir++) {
            struct face *f = nmg_find_top_face_in_dir(s, dir, flags);
            if (!f) {
                // Failing in x or y is not fatal, because a later direction may still settle the
                // matter. The error comes when z fails too and no earlier direction has marked the
                // shell as outer.
                if (dir == 2) {
                    give_back();
                    zu_bomb("nmg_find_outer_and_void_shells: cannot find top face in a shell\n");
                }
                continue;
            }
            if (!same_use(f)) {
                give_back();
                zu_bomb(
                    "nmg_find_outer_and_void_shells: Neither faceuse nor mate have OT_SAME "
                    "orient\n");
            }
            // Starts at zero because face_normal leaves it alone for a non-planar face. Such a top
            // face then has a component of 0 and passes the test below, so its shell counts as
            // outer.
            vect_t n = {0, 0, 0};
            (void)face_normal(f, n);
            if (n[dir] >= 0.0) {
                zu_ptbl_ins(outer_shells, s);
                // One upward direction is enough, and leaving the loop here keeps the shell from
                // being entered twice.
                break;
            }
        }
    }

    const int64_t n_outer = outer_shells->count;
    *shells =
        (struct zu_ptbl **)zu_calloc((size_t)(n_outer > 0 ? n_outer : 1), sizeof(struct zu_ptbl *),
                                     "nmg_find_outer_and_void_shells: shells");
    for (int64_t i = 0; i < n_outer; i++) {
        struct zu_ptbl *tbl =
            (struct zu_ptbl *)zu_calloc(1, sizeof(struct zu_ptbl), "(*shells)[i]");
        zu_ptbl_init(tbl, 64, "(*shells)[i]");
        zu_ptbl_ins(tbl, ZU_PTBL_GET(outer_shells, i));
        (*shells)[i] = tbl;
        // When every shell is an outer one there are no voids to place, and the search is skipped.
        if (n_outer != total_shells) nmg_assoc_void_shells(r, tbl, vlfree, tol);
    }
    give_back();
    return (int)n_outer;
}

// Returns 1 for a void, 0 for an outer shell and -1 if it can't tell: no top face, no OT_SAME use,
// a non-planar face, or a normal without a measurable component in the direction found. A
// component of -0.8 gives 1.
int nmg_shell_is_void(const struct shell *s) {
    NMG_CK_SHELL(s);
    struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    int64_t *flags =
        (int64_t *)zu_calloc((size_t)m->maxindex, sizeof(int64_t), "nmg_shell_is_void: flags ");
    int dir = kNoDirection;
    struct face *f = nmg_find_top_face(s, &dir, flags);
    // Freed before the tests below, so that none of the early returns has to do it.
    zu_free(flags, "nmg_shell_is_void: flags ");
    if (!f) return -1;
    NMG_CK_FACE(f);
    if (!same_use(f)) return -1;
    vect_t n;
    if (!face_normal(f, n)) return -1;
    if (std::fabs(n[dir]) < kTiny) return -1;
    return n[dir] < 0.0 ? 1 : 0;
}

// Changes the radial order of the face's edges alone; the face keeps its orientation.
void nmg_reverse_radials(struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_reverse_radials(fu = %p)\n", (void *)fu);
    swap_radials(fu);
}

// Turns the face over and then exchanges its edgeuses with their mates around each edge, for a
// face that is wrong in both respects.
void nmg_reverse_face_and_radials(struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_reverse_face_and_radials(fu = %p)\n", (void *)fu);
    nmg_reverse_face(fu);
    swap_radials(fu);
}

// Spreads the orientation of the starting face across shared edges until no unvisited neighbour is
// left. The starting face is taken as correct and isn't changed. The flags must be a real array
// covering the model's face indices; a face flagged on entry is neither changed nor crossed.
void nmg_propagate_normals(struct faceuse *fu_in, int64_t *flags, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu_in);
    NMG_CK_TOL(tol);
    const bool dbg = basic_debug();
    if (dbg)
        zu_log("nmg_propagate_normals(fu_in = %p, flags = %p)\n", (void *)fu_in, (void *)flags);

    struct faceuse *fu = fu_in;
    if (fu->orientation != OT_SAME) fu = fu->fumate_p;
    if (fu->orientation != OT_SAME) {
        zu_log("nmg_propagate_normals: Could not find OT_SAME orientation of faceuse %p\n",
               (void *)fu_in);
        return;
    }

    // The stack keeps its memory between calls and may hold entries from a walk that was cut
    // short, so it is emptied first.
    struct zu_ptbl &stack = orient_scratch().stack;
    zu_ptbl_reset(&stack);
    flags[fu->f_p->index] = 1;
    push_edges(&stack, fu);

    while (stack.count > 0) {
        struct edgeuse *eu1 = nmg_pop_eu(&stack);
        NMG_CK_EDGEUSE(eu1);
        struct edgeuse *eu = eu1->radial_p;
        NMG_CK_EDGEUSE(eu);
        struct faceuse *efu = nmg_find_fu_of_eu(eu);
        // An edgeuse outside any face leads nowhere, and a flagged face has been dealt with
        // already. This is what makes the loop end, since each face adds its edges at most once.
        if (!efu || flags[efu->f_p->index]) continue;
        flags[efu->f_p->index] = 1;
        if (dbg)
            zu_log("nmg_propagate_normals: checking fu %p, eu = %p, eu1 = %p\n", (void *)efu,
                   (void *)eu, (void *)eu1);

        // Two neighbouring faces agree when their OT_SAME uses run along the shared edge in
        // opposite directions. eu1 comes from an OT_SAME use, so its radial partner is measured
        // against it.
        const bool same_way = start_of(eu) == start_of(eu1) && end_of(eu) == end_of(eu1);
        // An OT_OPPOSITE use running the same way as eu1 means the face agrees but its radial
        // order is wrong. Running the other way, the order is right and the face has to be turned.
        // For an OT_SAME use, the same way means both are wrong, and the other way needs no
        // change.
        if (efu->orientation == OT_OPPOSITE) {
            if (same_way)
                nmg_reverse_radials(efu, tol);
            else
                nmg_reverse_face(efu);
        } else if (efu->orientation == OT_SAME) {
            if (same_way) nmg_reverse_face_and_radials(efu, tol);
        } else {
            zu_log("nmg_propagate_normals: found an unoriented face!\n");
            nmg_pr_fu_briefly(efu, "");
            zu_bomb("nmg_propagate_normals: found an unoriented face!\n");
        }

        // Looked up after the corrections, because turning a face can change which of its uses is
        // OT_SAME.
        struct faceuse *same = efu->orientation == OT_SAME ? efu : efu->fumate_p;
        push_edges(&stack, same);
    }
}

// Turns the uppermost planar face outward and lets nmg_propagate_normals carry that through the
// shell. It expects a connected shell, since the walk can't reach separate parts. Without a usable
// top face it logs the problem and returns with no face changed.
void nmg_fix_decomposed_shell_normals(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    const bool dbg = basic_debug();
    struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    std::vector<int64_t> &flag_store = orient_scratch().flags;
    // Sets every flag to zero, including those left by an earlier call, and fits the array to the
    // current model.
    flag_store.assign((size_t)m->maxindex, 0);
    int64_t *flags = flag_store.data();
    auto give_back = [&flag_store] {
        // Clearing a vector keeps its capacity, so the memory is released by swapping with an
        // empty one. This happens above 65536 entries.
        if (flag_store.capacity() > kKeptFlags) std::vector<int64_t>().swap(flag_store);
    };

    // The uppermost planar face.
    int dir = kNoDirection;
    struct face *f;
    // Repeats the search until it yields a planar face. Each non-planar face is flagged so that
    // the next round passes it over, and the loop ends at the latest when no unflagged face is
    // left.
    for (;;) {
        f = nmg_find_top_face(s, &dir, flags);
        if (!f) {
            zu_log(
                "nmg_fix_decomposed_shell_normals: Could not get a top face from "
                "nmg_find_top_face()\n");
            zu_log("\tWARNING: continuing without fixing normals!\n");
            give_back();
            return;
        }
        if (flags[f->index]) {
            zu_log(" nmg_find_top_face returned a flagged face %p\n", (void *)f);
            break;
        }
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) break;
        flags[f->index] = 1;
    }

    struct faceuse *fu = same_use(f);
    if (!fu) {
        zu_log("nmg_fix_decomposed_shell_normals: no OT_SAME use of top face\n");
        give_back();
        return;
    }

    vect_t normal;
    (void)face_normal(f, normal);
    if (dbg) {
        zu_log(
            "\tnmg_fix_decomposed_shell_normals: top face is %p in %d direction, OT_SAME use "
            "is %p\n",
            (void *)f, dir, (void *)fu);
        zu_log("\toutward normal = (%g %g %g)\n", normal[0], normal[1], normal[2]);
    }
    // The uppermost face of an outer shell must point up in the direction in which it was found.
    // With dir 2 and a normal of (0, 0, -1) it is turned before it serves as the reference for all
    // others.
    if (normal[dir] < 0.0) {
        if (dbg) zu_log("nmg_fix_decomposed_shell_normals: reversing fu %p\n", (void *)fu);
        nmg_reverse_face_and_radials(fu, tol);
    }

    // Fetched again, since the reversal may have moved OT_SAME to the other use.
    fu = same_use(f);
    nmg_propagate_normals(fu, flags, tol);
    if (dbg) {
        (void)face_normal(f, normal);
        zu_log(
            "nmg_fix_decomposed_shell_normals: After propagation top faceuse normal is (%g %g "
            "%g)\n",
            normal[0], normal[1], normal[2]);
    }

    // Counting just the OT_SAME uses counts each face once. An unflagged one was not reached by
    // the walk, so it shares no chain of edges with the top face.
    int missed = 0;
    const struct faceuse *sfu;
    ZU_LIST_FOR(sfu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(sfu);
        if (sfu->orientation == OT_SAME && !flags[sfu->f_p->index]) missed++;
    }
    if (missed) {
        zu_log(
            "nmg_fix_decomposed_shell_normals: missed %d faces in shell %p (was it "
            "decomposed?)\n",
            missed, (void *)s);
        // Comes before the fatal error, because the lines after it may not run.
        give_back();
        zu_bomb("nmg_fix_decomposed_shell_normals: missed faces in shell (was it decomposed?)\n");
    }
    give_back();
}

// Looks at every non-dangling edge of the shell's OT_SAME faces and the orientation of the face
// across it, and leaves everything as it is: the walk reports nothing and repairs nothing, which
// is the behaviour asked of it.
void nmg_connect_same_fu_orients(struct shell *s) {
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                if (dangling(eu)) continue;
                const struct faceuse *nfu = nmg_find_fu_of_eu(eu->radial_p);
                // The radial edgeuse may belong to no face, so the magic check is made for a
                // non-null result alone.
                if (nfu) NMG_CK_FACEUSE(nfu);
            }
        }
    }
}
