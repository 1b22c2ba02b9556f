// Radial walks within one shell, face counts around an edge and closure tests; making faces out
// of loops, moving loops between faces and splitting faces that hold several outer loops; and a
// few small queries (zero-length edges, real edges, vertexuse tables, element counts).
#include <sys/types.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_visit.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "core/clean_private.h"

using namespace nmg_clean;

namespace {

// Written into the distance slot freed at the end of the mag array when
// nmg_purge_unwanted_intersection_points drops an entry, so no stale distance is left past the end
// of the list.
constexpr fastf_t kUnknownDist = 1.0e73;

// True when eu lies in a loop of a faceuse (of shell s, when s is given).
bool eu_in_face_of(const struct edgeuse *eu, const struct shell *s) {
    // A wire edgeuse has no faceuse, so it fails here whether or not s is given.
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    return fu && (!s || fu->s_p == s);
}

// The radial search shared by the forward and reverse walks.
struct edgeuse *find_radial_eu(const struct edgeuse *eu, const struct shell *s, int wires,
                               bool forward) {
    NMG_CK_EDGEUSE(eu);
    if (s) {
        NMG_CK_SHELL(s);
        // The walk tests only the other uses against s, so eu itself must already belong to it. A
        // wire eu with wires set to 0 is refused below for the same reason: it could not satisfy
        // its own filter.
        if (nmg_find_s_of_eu(eu) != s)
            zu_bomb("nmg_find_radial_eu: eu is not in specified shell\n");
    }
    if (!wires && !nmg_find_fu_of_eu(eu))
        zu_bomb("nmg_find_radial_eu: wire edges not specified, but eu is a wire!!\n");

    const struct edgeuse *cand = eu;
    for (;;) {
        // The ring alternates between radial and mate links, so each step crosses one of each and
        // lands on one use per pair. Both links are symmetric, which makes the reverse step the
        // exact inverse of the forward one. On an edge with a single use pair,
        // eu->eumate_p->radial_p is eu, so the first step is already back at the start.
        cand = forward ? cand->eumate_p->radial_p : cand->radial_p->eumate_p;
        NMG_CK_EDGEUSE(cand);
        // With wires set, uses in faces and wire uses both qualify and only the shell matters.
        // Without it, wire uses are stepped over.
        if (wires) {
            if (!s || nmg_find_s_of_eu(cand) == s) break;
        } else if (eu_in_face_of(cand, s)) {
            break;
        }
        // A full circle ends the search, so the result is eu itself, never null, when no other use
        // qualifies.
        if (cand == eu) break;
    }
    return (struct edgeuse *)cand;
}

// The plane a new face split off fu takes: fu's own for an OT_SAME loop, else its mate's.
void give_split_face_plane(struct faceuse *new_fu, const struct faceuse *fu, int lu_orient) {
    plane_t pl;
    // An OT_OPPOSITE loop sees the plane from the other side, so the mate's plane is the one that
    // fits it.
    const struct faceuse *from = lu_orient == OT_SAME ? fu : fu->fumate_p;
    if (fu_plane(from, pl)) {
        nmg_face_g(new_fu, pl);
    } else {
        // With no plane to copy, the new pair still gets its two orientations, because code such
        // as the visitor below picks faces by OT_SAME.
        new_fu->orientation = OT_SAME;
        new_fu->fumate_p->orientation = OT_OPPOSITE;
    }
}

// Handed to the visitor through its void pointer. The flags belong to the FlagTable in
// nmg_split_loops_into_faces and hold nflags bytes, one per faceuse index, so an index must be
// checked against nflags before it is used.
struct SplitLoopsState {
    char *flags;
    int64_t nflags;
    const struct zn_tol *tol;
    int count;
};

// Called for each faceuse before its contents are visited. It counts outer loops and holes first
// and changes nothing until the whole face is known to be splittable.
void nmg_split_loops_fu_visit(uint32_t *fu_p, void *state_p, int /*after*/,
                              struct zu_list *vlfree) {
    struct faceuse *fu = (struct faceuse *)fu_p;
    NMG_CK_FACEUSE(fu);
    SplitLoopsState *state = static_cast<SplitLoopsState *>(state_p);
    const struct zn_tol *tol = state->tol;

    if (fu->orientation != OT_SAME) return;
    // Faces made during this walk carry indices beyond the flag table: they are whole already.
    if (fu->index >= state->nflags || fu->fumate_p->index >= state->nflags) return;
    if (state->flags[fu->index]) return;
    // Both sides are marked, so the pair is handled once even if either faceuse is met again.
    state->flags[fu->index] = 1;
    state->flags[fu->fumate_p->index] = 1;

    int outer = 0, holes = 0;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        // Loops without edges count as neither outer loops nor holes; they do not trigger a split
        // and stay in fu.
        if (!is_edge_loop(lu)) continue;
        if (lu->orientation == OT_SAME) {
            outer++;
        } else if (lu->orientation == OT_OPPOSITE) {
            holes++;
        } else {
            // A loop that is neither outer nor hole makes the grouping undecidable, so the whole
            // face is left as it was.
            zu_log("nmg_split_loops_into_faces: faceuse (%p) with %s loopuse (%p)\n", (void *)fu,
                   nmg_orientation(lu->orientation), (void *)lu);
            return;
        }
    }
    // One outer loop, with or without holes, is already a proper face.
    if (outer == 1) return;
    if (outer == 0) {
        zu_log("nmg_split_loops_into_faces: fu (%p) has only OT_OPPOSITE loopuses, ignored\n",
               (void *)fu);
        return;
    }

    if (holes == 0) {
        // Every edge loop after the first gets a face of its own.
        bool first = true;
        struct loopuse *next;
        for (lu = (struct loopuse *)fu->lu_hd.forw; (struct zu_list *)lu != &fu->lu_hd; lu = next) {
            // The successor is read before the split, because nmg_mk_new_face_from_loop takes lu
            // out of this list and relinks it elsewhere. With three outer loops, the first stays
            // in fu and the other two leave, giving three faces.
            next = (struct loopuse *)lu->l.forw;
            if (!is_edge_loop(lu)) continue;
            if (first) {
                first = false;
                continue;
            }
            const int orient = lu->orientation;
            struct faceuse *new_fu = nmg_mk_new_face_from_loop(lu);
            if (!new_fu) continue;
            give_split_face_plane(new_fu, fu, orient);
            nmg_face_bb(new_fu->f_p, tol);
        }
        return;
    }

    // Outer loops and holes: each outer loop but the last leaves with the holes directly in it.
    struct zu_ptbl inside_loops;
    // Holes are gathered here first and moved later, since moving one during the list walk would
    // send the walk into another face's list.
    zu_ptbl_init(&inside_loops, 64, " &inside_loops ");
    // The outer loop that leaves takes its holes along, so each search starts from the front.
    while (outer > 1) {
        lu = nullptr;
        struct loopuse *cand;
        ZU_LIST_FOR(cand, loopuse, &fu->lu_hd) {
            if (is_edge_loop(cand) && cand->orientation == OT_SAME) {
                lu = cand;
                break;
            }
        }
        if (!lu) break;

        struct loopuse *hole;
        ZU_LIST_FOR(hole, loopuse, &fu->lu_hd) {
            if (!is_edge_loop(hole) || hole->orientation != OT_OPPOSITE) continue;
            // Classification compares loops while they are all still in fu, so it has to be
            // finished before lu is taken out.
            if (nmg_classify_lu_lu(hole, lu, vlfree, tol) != NMG_CLASS_AinB) continue;
            // A hole inside another outer loop that is itself inside lu belongs to that loop.
            bool nested = false;
            struct loopuse *mid;
            ZU_LIST_FOR(mid, loopuse, &fu->lu_hd) {
                if (mid == lu || !is_edge_loop(mid) || mid->orientation != OT_SAME) continue;
                // Example: outer A holds hole H1, H1 holds outer B, and B holds hole H2. For A, H2
                // also classifies as inside B, and B as inside A, so H2 is nested and stays behind
                // with B; only H1 leaves with A.
                if (nmg_classify_lu_lu(mid, lu, vlfree, tol) != NMG_CLASS_AinB) continue;
                if (nmg_classify_lu_lu(hole, mid, vlfree, tol) != NMG_CLASS_AinB) continue;
                nested = true;
                break;
            }
            if (!nested) zu_ptbl_ins(&inside_loops, hole);
        }

        struct faceuse *new_fu = nmg_mk_new_face_from_loop(lu);
        if (new_fu) {
            give_split_face_plane(new_fu, fu, OT_SAME);
            // The result can be ignored: outer was above 1, so another outer loop is still in fu
            // and moving holes cannot empty it.
            for (int64_t i = 0; i < inside_loops.count; i++) {
                struct loopuse *h = (struct loopuse *)ZU_PTBL_GET(&inside_loops, i);
                (void)nmg_move_lu_between_fus(new_fu, fu, h);
            }
            // The box is computed after the holes have arrived, once the new face has its final
            // loops.
            nmg_face_bb(new_fu->f_p, tol);
        }
        zu_ptbl_reset(&inside_loops);
        // Without a new face, lu would be picked again on the next round and the loop would not
        // end.
        if (!new_fu) break;
        // Counts the outer loops still in fu. Starting from 3, two leave and the last one keeps fu
        // with whatever holes remain.
        outer--;
    }
    zu_ptbl_free(&inside_loops);
}

// Zeroed byte table, one byte per element index, freed when it goes out of scope. Pass its p to
// others and do not copy the object, since both copies would free the same block.
struct FlagTable {
    char *p;
    explicit FlagTable(size_t n, const char *label) : p((char *)zu_calloc(n, 1, label)) {}
    ~FlagTable() { zu_free(p, "flags"); }
};

}  // namespace

struct edgeuse *nmg_next_radial_eu(const struct edgeuse *eu, const struct shell *s, int wires) {
    return find_radial_eu(eu, s, wires, true);
}

struct edgeuse *nmg_prev_radial_eu(const struct edgeuse *eu, const struct shell *s, int wires) {
    return find_radial_eu(eu, s, wires, false);
}

// Counts the faces around eu's edge, limited to shell s when it is given.
int nmg_radial_face_count(const struct edgeuse *eu, const struct shell *s) {
    NMG_CK_EDGEUSE(eu);
    if (s) NMG_CK_SHELL(s);
    // Starts at 1 for eu's own face. Where two faces meet, the first step finds the second face
    // and the next returns to eu, giving 2; on a free edge the loop body never runs and the answer
    // is 1.
    int count = 1;
    const struct edgeuse *cand = eu->eumate_p->radial_p;
    while (cand != eu && cand != eu->eumate_p) {
        NMG_CK_EDGEUSE(cand);
        if (eu_in_face_of(cand, s)) count++;
        cand = cand->eumate_p->radial_p;
    }
    return count;
}

// Returns 1 when any edge of fu1 is also used by the face of fu2.
int nmg_faces_are_radial(const struct faceuse *fu1, const struct faceuse *fu2) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!is_edge_loop(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            const struct edgeuse *cand = eu->eumate_p->radial_p;
            while (cand != eu && cand != eu->eumate_p) {
                const struct faceuse *fu = nmg_find_fu_of_eu(cand);
                // The walk sees only one use of each pair, and which side that is depends on how
                // the faces are oriented, so both sides of fu2 are tested.
                if (fu && (fu == fu2 || fu == fu2->fumate_p)) return 1;
                cand = cand->eumate_p->radial_p;
            }
        }
    }
    return 0;
}

// Returns 1 as soon as an edge with no second face in s is found, and 0 when every edge examined
// has one. Callers must read the result that way round.
int nmg_check_closed_shell(const struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        // Both sides of a face use the same edges, so looking at one side is enough.
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                // Wires and faces of other shells are skipped, so an edge shared only with another
                // shell counts as open here. The walk comes back to eu when nothing else
                // qualifies.
                const struct edgeuse *next = nmg_next_radial_eu(eu, s, 0);
                if (next == eu || next == eu->eumate_p) return 1;
            }
        }
    }
    return 0;
}

// Turns lu into a wire loop of the shell, then lets nmg_mf build a face on it. The new face is
// given no plane here; the visitor does that with give_split_face_plane.
struct faceuse *nmg_mk_new_face_from_loop(struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (basic_debug()) zu_log("nmg_mk_new_face_from_loop(lu = %p)\n", (void *)lu);
    if (up_magic(lu->up.magic_p) != NMG_FACEUSE_MAGIC) {
        zu_log("nmg_mk_new_face_from_loop: loopuse is not in a faceuse\n");
        return nullptr;
    }
    struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);

    int same_loops = 0, loops = 0;
    const struct loopuse *l;
    ZU_LIST_FOR(l, loopuse, &fu->lu_hd) {
        loops++;
        if (l->orientation == OT_SAME) same_loops++;
    }
    // Taking a face's only loop of any kind would leave an empty face behind: refused as well.
    if ((same_loops == 1 && lu->orientation == OT_SAME) || loops == 1) {
        zu_log("nmg_mk_new_face_from_loop: cannot remove only exterior loop from faceuse\n");
        return nullptr;
    }

    struct shell *s = fu->s_p;
    NMG_CK_SHELL(s);
    struct loopuse *mate = lu->lumate_p;
    NMG_CK_LOOPUSE(mate);
    // A loopuse and its mate must change owner together, and each up pointer must agree with the
    // list the loopuse is in, before nmg_mf sees the pair.
    zu_list_dequeue(&lu->l);
    zu_list_dequeue(&mate->l);
    zu_list_insert(&s->lu_hd, &mate->l);
    zu_list_insert(&s->lu_hd, &lu->l);
    lu->up.s_p = s;
    mate->up.s_p = s;
    return nmg_mf(lu);
}

// Moves lu and its mate from one face to another. Returns 1 when src is left without loops, so
// that the caller can deal with the empty face, and 0 otherwise.
int nmg_move_lu_between_fus(struct faceuse *dest, struct faceuse *src, struct loopuse *lu) {
    NMG_CK_FACEUSE(dest);
    NMG_CK_FACEUSE(src);
    NMG_CK_LOOPUSE(lu);
    const char *line = "nmg_move_lu_between_fus(dest=%p, src=%p, lu=%p)\n";
    if (basic_debug()) zu_log(line, (void *)dest, (void *)src, (void *)lu);

    if (lu->up.fu_p != src) {
        zu_log(line, (void *)dest, (void *)src, (void *)lu);
        zu_bomb("\tlu is not in src faceuse\n");
    }
    // Must come before the dequeues; nothing has to move, and src keeps its loop.
    if (dest == src) return 0;

    struct loopuse *mate = lu->lumate_p;
    NMG_CK_LOOPUSE(mate);
    zu_list_dequeue(&lu->l);
    zu_list_dequeue(&mate->l);

    // Measured after both loopuses are out, so it describes what remains. The two sides of a face
    // must run empty together, otherwise their loops are no longer paired.
    const bool src_empty = ZU_LIST_IS_EMPTY(&src->lu_hd);
    const bool mate_empty = ZU_LIST_IS_EMPTY(&src->fumate_p->lu_hd);
    if (src_empty != mate_empty) {
        zu_log(line, (void *)dest, (void *)src, (void *)lu);
        if (src_empty) zu_bomb("\tsrc faceuse contains only lu, but src->fumate_p has more!!\n");
        zu_bomb("\tsrc->fumate_p faceuse contains only lu->lumate_p, but src has more!!\n");
    }

    // lu goes to dest and its mate to dest's mate, which keeps each loop side on the matching face
    // side.
    zu_list_insert(&dest->lu_hd, &lu->l);
    zu_list_insert(&dest->fumate_p->lu_hd, &mate->l);
    lu->up.fu_p = dest;
    mate->up.fu_p = dest->fumate_p;
    return src_empty ? 1 : 0;
}

int nmg_split_loops_into_faces(uint32_t *magic_p, struct zu_list *vlfree,
                               const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_split_loops_into_faces(magic_p = %p)\n", (void *)magic_p);

    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    // Taken before the walk, because splitting adds faces. With maxindex 50 the table covers
    // indices 0 to 99, and the visitor passes over anything beyond.
    const int64_t nflags = m->maxindex * 2;
    FlagTable flags((size_t)nflags, "nmg_split_loops_into_faces: flags");

    SplitLoopsState state{flags.p, nflags, tol, 0};
    struct nmg_visit_table htab = {};
    // The only hook set; the rest of the table is zeroed.
    htab.before_faceuse = nmg_split_loops_fu_visit;
    nmg_visit(magic_p, &htab, &state, vlfree);
    return state.count;
}

// Only reports and changes nothing. An edge counts as zero-length when both ends are the same
// vertex, so two separate vertices at equal coordinates are not listed.
void nmg_find_zero_length_edges(const uint32_t *magic_p, struct zu_list *vlfree) {
    struct zu_ptbl eu_tab;
    nmg_edgeuse_tabulate(&eu_tab, magic_p, vlfree);
    for (int64_t i = 0; i < eu_tab.count; i++) {
        const struct edgeuse *eu = (const struct edgeuse *)ZU_PTBL_GET(&eu_tab, i);
        NMG_CK_EDGEUSE(eu);
        if (start_of(eu) != end_of(eu)) continue;
        zu_log("Edgeuse %p (vp %p to vp %p)\n", (void *)eu, (void *)start_of(eu),
               (void *)end_of(eu));
        if (up_magic(eu->up.magic_p) == NMG_LOOPUSE_MAGIC)
            nmg_pr_lu_briefly(eu->up.lu_p, "");
        else
            zu_log("\tThis is a wire edge\n");
    }
    zu_ptbl_free(&eu_tab);
}

// Sets is_real on every edge below magic_p and returns how many there were, including those
// already marked. nmg_edge_collapse reads this flag: it skips an edge if more than two real edge
// uses leave either end.
int nmg_mark_edges_real(const uint32_t *magic_p, struct zu_list *vlfree) {
    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, magic_p, vlfree);
    const int count = (int)edges.count;
    for (int64_t i = 0; i < edges.count; i++) {
        struct edge *e = (struct edge *)ZU_PTBL_GET(&edges, i);
        NMG_CK_EDGE(e);
        e->is_real = 1;
    }
    zu_ptbl_free(&edges);
    return count;
}

// Returns 1 when b holds vu itself or another use of the same vertex.
int nmg_in_or_ref(struct vertexuse *vu, struct zu_ptbl *b) {
    NMG_CK_VERTEXUSE(vu);
    for (int64_t i = 0; i < b->count; i++) {
        const struct vertexuse *t = (const struct vertexuse *)ZU_PTBL_GET(b, i);
        if (!t) continue;
        if (t == vu) return 1;
        // The magic is checked before v_p is read, because the table may hold pointers to other
        // kinds of element.
        if (up_magic(t) == NMG_VERTEXUSE_MAGIC && t->v_p == vu->v_p) return 1;
    }
    return 0;
}

void nmg_count_shell_kids(const struct model *m, size_t *total_faces, size_t *total_wires,
                          size_t *total_points) {
    NMG_CK_MODEL(m);
    *total_faces = *total_wires = *total_points = 0;
    // Valid indices run from 0 to maxindex, hence the extra byte. Faces, loops and edges share
    // this one table, which relies on an index not being reused between those kinds.
    const size_t n = (size_t)m->maxindex + 1;
    FlagTable counted(n, "face/wire/point counted table");
    auto first_time = [&](int64_t index) {
        // An index outside the table is treated as already seen, so that element is not counted.
        if (index < 0 || (size_t)index >= n || counted.p[index]) return false;
        counted.p[index] = 1;
        return true;
    };

    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            NMG_CK_SHELL(s);
            // A shell made of a single vertex adds one point, and its other lists are not
            // examined.
            if (s->vu_p) {
                (*total_points)++;
                continue;
            }
            const struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                // Both faceuses of a pair lead to the same face, so the pair adds one. Wire loops
                // and loose edges below are counted the same way; a wire loop adds one however
                // many edges it has.
                if (first_time(fu->f_p->index)) (*total_faces)++;
            }
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
                if (first_time(lu->l_p->index)) (*total_wires)++;
            }
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
                if (first_time(eu->e_p->index)) (*total_wires)++;
            }
        }
    }
}

// Takes the last entry inserted, or returns null for a null or empty stack. The vacated slot is
// cleared.
struct edgeuse *nmg_pop_eu(struct zu_ptbl *stack) {
    if (!stack || stack->count <= 0) return nullptr;
    stack->count--;
    struct edgeuse *eu = (struct edgeuse *)stack->buffer[stack->count];
    stack->buffer[stack->count] = nullptr;
    return eu;
}

// Drops entries whose loop lies clear of every loop of fu, judged by bounding boxes. mag runs
// parallel to vert_list and must have at least as many elements, since both are shifted together.
void nmg_purge_unwanted_intersection_points(struct zu_ptbl *vert_list, fastf_t *mag,
                                            const struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);
    const bool dbg = (nmg_debug & NMG_DEBUG_POLYSECT) != 0;
    if (dbg) {
        zu_log("nmg_purge_unwanted_intersection_points(%p, %p)\n", (void *)vert_list, (void *)fu);
        zu_log("\t%zu vertexuses in list\n", (size_t)vert_list->count);
    }

    // Takes entry i out, moving the later entries and their distances down one place.
    auto remove_entry = [&](int64_t i) {
        // Removing entry 1 of 4 moves entries 2 and 3 to places 1 and 2, clears slot 3 and leaves
        // a count of 3.
        for (int64_t j = i; j < vert_list->count - 1; j++) {
            vert_list->buffer[j] = vert_list->buffer[j + 1];
            mag[j] = mag[j + 1];
        }
        vert_list->count--;
        vert_list->buffer[vert_list->count] = nullptr;
        mag[vert_list->count] = kUnknownDist;
    };

    int64_t i = 0;
    while (i < vert_list->count) {
        struct vertexuse *vu = (struct vertexuse *)ZU_PTBL_GET(vert_list, i);
        if (up_magic(vu) != NMG_VERTEXUSE_MAGIC) {
            remove_entry(i);
            continue;
        }

        struct loopuse *lu = nullptr;
        // A vertexuse hangs either straight from a loopuse, as a lone vertex, or from an edgeuse
        // within one. Any other parent, such as a wire edge, is an error here.
        const uint32_t up = up_magic(vu->up.magic_p);
        if (up == NMG_LOOPUSE_MAGIC) {
            lu = vu->up.lu_p;
        } else if (up == NMG_EDGEUSE_MAGIC &&
                   up_magic(vu->up.eu_p->up.magic_p) == NMG_LOOPUSE_MAGIC) {
            lu = vu->up.eu_p->up.lu_p;
        } else {
            zu_bomb("nmg_purge_unwanted_intersection_points() vertexuse is not in a loop\n");
        }
        NMG_CK_LOOPUSE(lu);
        // Loop boxes are built on demand, for this loop and for those of fu below, because the
        // comparison reads them directly.
        if (!lu->l_p->lg_p) nmg_loop_a(lu->l_p, tol);
        const struct loop_a *lg = lu->l_p->lg_p;
        if (dbg) {
            const fastf_t *p = vu->v_p->vg_p ? vu->v_p->vg_p->coord : nullptr;
            zu_log("vu[%zd]: %p (%g %g %g) lu: %p %s\n", (ssize_t)i, (void *)vu, p ? p[0] : 0.0,
                   p ? p[1] : 0.0, p ? p[2] : 0.0, (void *)lu, nmg_orientation(lu->orientation));
            zu_log("\tlu BBox: (%g %g %g) (%g %g %g)\n", lg->min_pt[0], lg->min_pt[1],
                   lg->min_pt[2], lg->max_pt[0], lg->max_pt[1], lg->max_pt[2]);
        }
        const struct faceuse *lu_fu = nmg_find_fu_of_lu(lu);
        if (lu_fu && lu_fu->f_p == fu->f_p) zu_log("I'm checking against my own face?\n");

        bool overlap = false;
        struct loopuse *lu2;
        ZU_LIST_FOR(lu2, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu2);
            const int orient = lu2->orientation;
            // Loops marked this way do not take part, so they cannot keep an entry in the list.
            // The other odd orientations are only logged and are still compared.
            if (orient == OT_BOOLPLACE) continue;
            if (orient == OT_UNSPEC) {
                if (NMG_LU_CHILD_MAGIC(lu2) != NMG_VERTEXUSE_MAGIC)
                    zu_log(
                        "nmg_purge_unwanted_intersection_points() non self-loop OT_UNSPEC "
                        "vertexuse in fu2?\n");
            } else if (orient != OT_SAME && orient != OT_OPPOSITE) {
                zu_log("nmg_purge_unwanted_intersection_points encountered %s loop in fu2\n",
                       nmg_orientation(orient));
            }
            if (!lu2->l_p->lg_p) nmg_loop_a(lu2->l_p, tol);
            const struct loop_a *lg2 = lu2->l_p->lg_p;
            if (dbg)
                zu_log("\tfu2lu BBox: (%g %g %g)  (%g %g %g) %s\n", lg2->min_pt[0], lg2->min_pt[1],
                       lg2->min_pt[2], lg2->max_pt[0], lg2->max_pt[1], lg2->max_pt[2],
                       nmg_orientation(orient));
            bool apart = false;
            for (int k = 0; k < 3; k++) {
                // A gap on one axis is enough to separate the boxes, but it must exceed the
                // tolerance. With tol->dist 0.005 and one box ending at 1.0, a box starting at
                // 1.004 still overlaps, while one starting at 1.01 is apart.
                if (lg->min_pt[k] > lg2->max_pt[k] + tol->dist ||
                    lg2->min_pt[k] > lg->max_pt[k] + tol->dist)
                    apart = true;
            }
            if (!apart) {
                overlap = true;
                break;
            }
        }
        if (overlap) {
            i++;
            continue;
        }

        if (dbg) {
            zu_log(
                "nmg_purge_unwanted_intersection_points This little bugger slipped in "
                "somehow.  Deleting it from the list.\n");
            nmg_pr_vu_briefly(vu, "");
        }
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC && lu->orientation == OT_UNSPEC) {
            if (dbg) zu_log("nmg_purge_unwanted_intersection_points() remarking as OT_BOOLPLACE\n");
            // The lone-vertex loop stays in the model but is re-marked on both sides, so the
            // orientation test above ignores it when its own face is passed as fu.
            lu->orientation = OT_BOOLPLACE;
            lu->lumate_p->orientation = OT_BOOLPLACE;
        }
        // i is not advanced, since the next entry has just moved into this place.
        remove_entry(i);
    }
    if (dbg)
        zu_log("\tAt end of nmg_purge_unwanted_intersection_points, %zu vertexuses in list\n",
               (size_t)vert_list->count);
}
