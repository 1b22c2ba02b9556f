// Radial walks and closure tests, loop and face surgery, edge breaking and unbreaking, and shell
// clean-up (cracks, zero-length edges, warped faces, loop convexity).
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::FaceSet;
using nmgfix::Pt;

// An empty list head for the routines that take a free list. A test that needs one makes its own,
// and the head must be initialised before the first call, since an empty list is one whose head
// points at itself.
struct Vlfree {
    struct zu_list hd;
    Vlfree() { ZU_LIST_INIT(&hd); }
};

// Counts the loops on one side of the face. The mate faceuse has a list of its own, so tests that
// care about both sides count twice.
int count_loops(const struct faceuse *fu) {
    return zu_list_len(&fu->lu_hd);
}

int count_eus(const struct loopuse *lu) {
    return zu_list_len(&lu->down_hd);
}

// A shell lists both uses of each face. Keeping those marked OT_SAME gives one entry per properly
// oriented face, so the result's size can be read as a face count.
std::vector<struct faceuse *> same_fus(const struct shell *s) {
    std::vector<struct faceuse *> out;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation == OT_SAME) out.push_back(fu);
    }
    return out;
}

struct loopuse *first_lu(const struct faceuse *fu) {
    // The list must not be empty: the forward link of an empty list is its own head, and the cast
    // would then treat the head as a loopuse.
    return (struct loopuse *)fu->lu_hd.forw;
}

// The start vertices of the loop's edgeuses in loop order.
std::vector<struct vertex *> loop_verts(const struct loopuse *lu) {
    std::vector<struct vertex *> out;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p);
    return out;
}

// The loop's vertices as a cyclic sequence starting at `start`.
std::vector<struct vertex *> loop_from(const struct loopuse *lu, struct vertex *start) {
    // Loops have no fixed first edge, so comparing them needs a common start. With the order 1, 2,
    // 3, 0 and start 0, the tail {0} is copied first and {1, 2, 3} is appended, giving 0, 1, 2, 3.
    std::vector<struct vertex *> v = loop_verts(lu);
    for (size_t k = 0; k < v.size(); k++) {
        // The first match wins, which matters for loops that visit a vertex twice.
        if (v[k] == start) {
            std::vector<struct vertex *> out(v.begin() + k, v.end());
            out.insert(out.end(), v.begin(), v.begin() + k);
            return out;
        }
    }
    // A start vertex that is not on the loop gives an empty vector, so the caller's comparison
    // fails instead of reading beyond the loop.
    return {};
}

// The plane of an OT_SAME faceuse.
void same_plane(const struct faceuse *fu, plane_t pl) {
    const fastf_t *n = fu->f_p->g.plane_p->N;
    // A flipped face stores its plane facing the other way. The loop below negates the distance
    // along with the normal: (0, 0, -1, -2) becomes (0, 0, 1, 2), still the plane z = 2 but facing
    // up.
    const fastf_t sign = fu->f_p->flip ? -1.0 : 1.0;
    for (int i = 0; i < 4; i++) pl[i] = sign * n[i];
}

// Largest distance of the face's vertices from its plane.
fastf_t max_off_plane(const struct faceuse *fu) {
    plane_t pl;
    same_plane(fu, pl);
    fastf_t worst = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        for (struct vertex *v : loop_verts(lu)) {
            // The dot product reads the first three entries and the fourth is the plane's distance
            // from the origin, so the difference is a true distance as long as the normal has unit
            // length.
            worst = std::fmax(worst, std::fabs(VDOT(pl, v->vg_p->coord) - pl[3]));
        }
    }
    return worst;
}

const zn_tol kTol = ZN_TOL_INIT_STD;

// ---------------------------------------------------------------------------------------------
// Radial walks and closure tests

TEST(RadialWalk, SingleFaceCountsOneAndIsOpen) {
    // Each edge of a lone square has one face, so walking to the next or previous use comes back
    // to the start, whether the walk is limited to the shell or not. The closure test answers 1
    // for such an open shell and 0 for a closed one.
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &first_lu(f.fu[0])->down_hd) {
        EXPECT_EQ(nmg_radial_face_count(eu, f.s), 1);
        EXPECT_EQ(nmg_radial_face_count(eu, nullptr), 1);
        EXPECT_EQ(nmg_next_radial_eu(eu, f.s, 0), eu);
        EXPECT_EQ(nmg_prev_radial_eu(eu, nullptr, 0), eu);
    }
    EXPECT_EQ(nmg_check_closed_shell(f.s, &kTol), 1);
}

TEST(RadialWalk, CubeCountsTwoAndIsClosed) {
    nmgfix::ListBox box;
    for (struct faceuse *fu : box.fu) {
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &first_lu(fu)->down_hd) {
            // On a closed box two faces meet at each edge, so one step in either direction must
            // land on the other face while staying on the same edge.
            EXPECT_EQ(nmg_radial_face_count(eu, box.s), 2);
            struct edgeuse *next = nmg_next_radial_eu(eu, box.s, 0);
            struct edgeuse *prev = nmg_prev_radial_eu(eu, box.s, 0);
            EXPECT_EQ(next->e_p, eu->e_p);
            EXPECT_NE(nmg_find_fu_of_eu(next)->f_p, fu->f_p);
            EXPECT_NE(nmg_find_fu_of_eu(prev)->f_p, fu->f_p);
        }
    }
    EXPECT_EQ(nmg_check_closed_shell(box.s, &kTol), 0);
    // Faces -z and -y share an edge; -z and +z share none.
    EXPECT_EQ(nmg_faces_are_radial(box.fu[0], box.fu[2]), 1);
    EXPECT_EQ(nmg_faces_are_radial(box.fu[0], box.fu[1]), 0);
}

TEST(RadialWalk, ThirdFaceOnAnEdgeCountsThree) {
    // The ninth point is the tip of a fin on the cube's edge between vertices 0 and 1. That edge
    // already has the faces {0, 3, 2, 1} and {0, 1, 5, 4}, so the fin is its third.
    std::vector<Pt> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},    {0, 0, 1},
                           {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, -1, -1}};
    FaceSet f(pts, {{0, 3, 2, 1},
                    {4, 5, 6, 7},
                    {0, 1, 5, 4},
                    {3, 7, 6, 2},
                    {0, 4, 7, 3},
                    {1, 2, 6, 5},
                    {1, 0, 8}});
    // The count follows radial links between uses of one edge, so edges that merely share their
    // end vertices have to be joined before it.
    nmgfix::join_shared_edges(f.s);
    struct edgeuse *fin = nmgfix::eu_from(f.fu[6], f.v[1]);
    ASSERT_NE(fin, nullptr);
    EXPECT_EQ(nmg_radial_face_count(fin, f.s), 3);
    // From vertex 0 the fin runs to its tip, an edge with no other face. This free edge is also
    // why the shell is reported open although the cube inside it is closed.
    struct edgeuse *other = nmgfix::eu_from(f.fu[6], f.v[0]);
    EXPECT_EQ(nmg_radial_face_count(other, f.s), 1);
    EXPECT_EQ(nmg_check_closed_shell(f.s, &kTol), 1);
}

TEST(RadialWalk, WireEdgesOnlyWhenAsked) {
    nmgfix::ModelHolder h;
    struct edgeuse *wire = nmg_me(nullptr, nullptr, h.s);
    // With wires and no shell the next use is simply one radial step away.
    EXPECT_EQ(nmg_next_radial_eu(wire, nullptr, 1), wire->eumate_p->radial_p);
    // A shell limit with wires allowed still finds the wire itself, as it is the sole use on its
    // edge in that shell.
    EXPECT_EQ(nmg_next_radial_eu(wire, h.s, 1), wire);
    EXPECT_DEATH(nmg_next_radial_eu(wire, nullptr, 0),
                 "nmg_find_radial_eu: wire edges not specified, but eu is a wire!!");
    // A second model supplies a shell that cannot contain the wire, which separates this refusal
    // from the one about wires above.
    nmgfix::ModelHolder other;
    EXPECT_DEATH(nmg_prev_radial_eu(wire, other.s, 1),
                 "nmg_find_radial_eu: eu is not in specified shell");
}

// ---------------------------------------------------------------------------------------------
// Loop and face surgery

// Two faces built apart, then the loops of the second moved into the first.
struct TwoOuterSquares : FaceSet {
    // Leaves one face with two outer loops side by side, x from 0 to 4 and x from 10 to 14, and on
    // request a hole in each. The holes list their corners in the opposite direction to the outer
    // squares.
    explicit TwoOuterSquares(bool with_holes)
        : FaceSet({{0, 0, 0},
                   {4, 0, 0},
                   {4, 4, 0},
                   {0, 4, 0},
                   {10, 0, 0},
                   {14, 0, 0},
                   {14, 4, 0},
                   {10, 4, 0},
                   {1, 1, 0},
                   {3, 1, 0},
                   {3, 3, 0},
                   {1, 3, 0},
                   {11, 1, 0},
                   {13, 1, 0},
                   {13, 3, 0},
                   {11, 3, 0}},
                  {{0, 1, 2, 3}, {4, 5, 6, 7}}, nmgfix::Build::cmface,
                  with_holes ? std::vector<std::pair<int, nmgfix::Poly>>{{0, {8, 11, 10, 9}},
                                                                         {1, {12, 15, 14, 13}}}
                             : std::vector<std::pair<int, nmgfix::Poly>>{}) {
        // Each move takes a loop off this list, so the code fetches the head again until none is
        // left. Stepping through the list with a loop iterator would follow a link that the move
        // has just changed.
        while (!ZU_LIST_IS_EMPTY(&fu[1]->lu_hd))
            (void)nmg_move_lu_between_fus(fu[0], fu[1], first_lu(fu[1]));
        // A face without loops must not stay in the shell. Its pointer is dropped from the vector
        // as well, so the tests cannot reach the killed face through it.
        nmg_kfu(fu[1]);
        fu.pop_back();
    }
};

TEST(SplitLoops, TwoDisjointOuterSquaresBecomeTwoFaces) {
    TwoOuterSquares f(false);
    ASSERT_EQ(count_loops(f.fu[0]), 2);
    Vlfree vl;
    // The call returns 0 although it makes a new face, so the outcome has to be read from the
    // shell and not from the return value.
    EXPECT_EQ(nmg_split_loops_into_faces(&f.m->magic, &vl.hd, &kTol), 0);

    std::vector<struct faceuse *> fus = same_fus(f.s);
    ASSERT_EQ(fus.size(), 2u);
    for (struct faceuse *fu : fus) {
        EXPECT_EQ(count_loops(fu), 1);
        plane_t pl;
        same_plane(fu, pl);
        EXPECT_NEAR(pl[2], 1.0, 1e-9);
        EXPECT_NEAR(pl[3], 0.0, 1e-9);
        EXPECT_EQ(fu->fumate_p->orientation, OT_OPPOSITE);
    }
    // Two faces may share one plane structure. Here they have equal plane values in separate
    // structures, so changing one face's plane cannot move the other.
    EXPECT_NE(fus[0]->f_p->g.plane_p, fus[1]->f_p->g.plane_p);
    // The new face got its bounding box.
    struct faceuse *moved = f.fu[0] == fus[0] ? fus[1] : fus[0];
    EXPECT_NEAR(moved->f_p->min_pt[0], 10.0, 1e-9);
    EXPECT_NEAR(moved->f_p->max_pt[0], 14.0, 1e-9);
}

TEST(SplitLoops, OuterSquaresTakeTheirOwnHoles) {
    TwoOuterSquares f(true);
    ASSERT_EQ(count_loops(f.fu[0]), 4);
    Vlfree vl;
    (void)nmg_split_loops_into_faces(&f.s->l.magic, &vl.hd, &kTol);

    std::vector<struct faceuse *> fus = same_fus(f.s);
    ASSERT_EQ(fus.size(), 2u);
    for (struct faceuse *fu : fus) {
        ASSERT_EQ(count_loops(fu), 2);
        // Both loops of a face lie on the same side: x below 5 or x above 5.
        std::set<bool> sides;
        int holes = 0;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            holes += lu->orientation == OT_OPPOSITE;
            // Inserting "right of x = 5" for the vertices of both loops leaves one value in the
            // set if outline and hole belong together. A hole given to the wrong square would put
            // both true and false into it.
            for (struct vertex *v : loop_verts(lu)) sides.insert(v->vg_p->coord[0] > 5.0);
        }
        EXPECT_EQ(holes, 1);
        EXPECT_EQ(sides.size(), 1u);
    }
}

TEST(SplitLoops, FacesWithoutClearOuterLoopsLeftAlone) {
    struct Case {
        const char *name;
        int first_orient, second_orient;
        const char *message;
    };
    const Case cases[] = {
        {"unspecified loop", OT_SAME, OT_UNSPEC, "nmg_split_loops_into_faces: faceuse ("},
        {"holes only", OT_OPPOSITE, OT_OPPOSITE, "has only OT_OPPOSITE loopuses, ignored\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoOuterSquares f(false);
        struct loopuse *lu1 = first_lu(f.fu[0]);
        struct loopuse *lu2 = (struct loopuse *)lu1->l.forw;
        // The orientation is stored on both uses of a loop, so both are changed; otherwise the two
        // sides of the face would disagree.
        lu1->orientation = lu1->lumate_p->orientation = c.first_orient;
        lu2->orientation = lu2->lumate_p->orientation = c.second_orient;
        Vlfree vl;
        nmgtest::LogCapture log;
        (void)nmg_split_loops_into_faces(&f.fu[0]->l.magic, &vl.hd, &kTol);
        EXPECT_NE(log.text().find(c.message), std::string::npos);
        // Two entries are the two uses of one face, so no face was made, and the next check shows
        // that it kept both loops.
        EXPECT_EQ(zu_list_len(&f.s->fu_hd), 2);
        EXPECT_EQ(count_loops(f.fu[0]), 2);
    }
}

TEST(FaceFromLoop, RefusalsChangeNothing) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    nmgtest::LogCapture log;
    EXPECT_EQ(nmg_mk_new_face_from_loop(first_lu(f.fu[0])), nullptr);
    EXPECT_NE(log.text().find(
                  "nmg_mk_new_face_from_loop: cannot remove only exterior loop from faceuse\n"),
              std::string::npos);
    EXPECT_EQ(count_loops(f.fu[0]), 1);

    // A face's only loop, of whatever orientation, stays: the face would be left empty.
    struct loopuse *only = first_lu(f.fu[0]);
    // Even marked as a hole, the face's last loop is refused. This separates the rule "do not
    // empty the face" from the refusal of exterior loops tested above.
    only->orientation = only->lumate_p->orientation = OT_OPPOSITE;
    log.clear();
    EXPECT_EQ(nmg_mk_new_face_from_loop(only), nullptr);
    EXPECT_EQ(only->up.fu_p, f.fu[0]);
    only->orientation = only->lumate_p->orientation = OT_SAME;

    // A loop made directly on a shell has the shell as its parent, which is the third reason for
    // refusal: there is no face to take it from.
    struct loopuse *wire = nmg_mlv(&f.s->l.magic, nullptr, OT_SAME);
    log.clear();
    EXPECT_EQ(nmg_mk_new_face_from_loop(wire), nullptr);
    EXPECT_NE(log.text().find("nmg_mk_new_face_from_loop: loopuse is not in a faceuse\n"),
              std::string::npos);
}

TEST(FaceFromLoop, MovesLoopsBetweenFaces) {
    nmgfix::SquareWithHole sq;
    struct faceuse *other = nmgfix::face_over(sq.s, sq.v, {0, 1, 2});
    // Same faceuse: nothing moves.
    EXPECT_EQ(nmg_move_lu_between_fus(sq.fu, sq.fu, sq.hole), 0);
    // The result 0 says that the source face still has loops, here the outer square. The later
    // move of that square returns 1, which tells the caller that the source is now empty and has
    // to be killed.
    EXPECT_EQ(nmg_move_lu_between_fus(other, sq.fu, sq.hole), 0);
    EXPECT_EQ(sq.hole->up.fu_p, other);
    // A loop's two uses sit on the two sides of a face, so the mate must go to the destination's
    // mate. The counts on both sides confirm it.
    EXPECT_EQ(sq.hole->lumate_p->up.fu_p, other->fumate_p);
    EXPECT_EQ(count_loops(other), 2);
    EXPECT_EQ(count_loops(other->fumate_p), 2);
    // The hole already belongs to the other face, so naming the old face as its source breaks the
    // precondition. The death test runs in its own process and leaves this model as it was.
    EXPECT_DEATH(nmg_move_lu_between_fus(other, sq.fu, sq.hole), "lu is not in src faceuse");
    // The face's last loop leaves it empty.
    EXPECT_EQ(nmg_move_lu_between_fus(other, sq.fu, sq.outer), 1);
    EXPECT_EQ(count_loops(sq.fu), 0);
    nmg_kfu(sq.fu);
}

TEST(FaceFromLoop, MakesAFaceInTheSameShell) {
    nmgfix::SquareWithHole sq;
    struct faceuse *fu = nmg_mk_new_face_from_loop(sq.hole);
    ASSERT_NE(fu, nullptr);
    EXPECT_EQ(fu->s_p, sq.s);
    // The new face holds the very same loopuse, so it is moved and not copied, and pointers to it
    // stay valid.
    EXPECT_EQ(first_lu(fu), sq.hole);
    // The new face has no plane yet. Code that needs a normal or a distance must assign geometry
    // to it first.
    EXPECT_EQ(fu->f_p->g.magic_p, nullptr);
    EXPECT_EQ(count_loops(sq.fu), 1);
    EXPECT_EQ(count_loops(sq.fu->fumate_p), 1);
}

// ---------------------------------------------------------------------------------------------
// Small queries

TEST(Queries, PopEu) {
    EXPECT_EQ(nmg_pop_eu(nullptr), nullptr);
    struct zu_ptbl t;
    zu_ptbl_init(&t, 4, "test");
    EXPECT_EQ(nmg_pop_eu(&t), nullptr);
    int a, b;
    // The table holds plain pointers, so addresses of two integers are enough here. The last one
    // inserted comes out first, and an empty table gives null, just as a null table does.
    zu_ptbl_ins(&t, &a);
    zu_ptbl_ins(&t, &b);
    EXPECT_EQ((void *)nmg_pop_eu(&t), (void *)&b);
    EXPECT_EQ((void *)nmg_pop_eu(&t), (void *)&a);
    EXPECT_EQ(nmg_pop_eu(&t), nullptr);
    zu_ptbl_free(&t);
}

TEST(Queries, CountsMarksAndTables) {
    nmgfix::ListBox box;
    // Starting from 9 makes sure that the zeros checked below were written by the call and were
    // not there before.
    size_t faces = 9, wires = 9, points = 9;
    nmg_count_shell_kids(box.m, &faces, &wires, &points);
    EXPECT_EQ(faces, 6u);
    EXPECT_EQ(wires, 0u);
    EXPECT_EQ(points, 0u);

    Vlfree vl;
    // A box has 12 edges, each used by two faces. The result counts an edge when it is first
    // marked, not once per use, which would give more.
    EXPECT_EQ(nmg_mark_edges_real(&box.m->magic, &vl.hd), 12);
    struct edgeuse *eu = (struct edgeuse *)first_lu(box.fu[0])->down_hd.forw;
    EXPECT_EQ(eu->e_p->is_real, 1);

    // A use of the same vertex counts; a use of another vertex does not.
    struct zu_ptbl t;
    zu_ptbl_init(&t, 4, "test");
    zu_ptbl_ins(&t, eu->eumate_p->vu_p);
    EXPECT_EQ(nmg_in_or_ref(eu->eumate_p->vu_p, &t), 1);
    struct edgeuse *next = (struct edgeuse *)eu->l.forw;
    EXPECT_EQ(nmg_in_or_ref(next->vu_p, &t), 1);  // starts where eu ends
    EXPECT_EQ(nmg_in_or_ref(eu->vu_p, &t), 0);
    zu_ptbl_free(&t);

    // A model of one lone vertex, one wire edge and one wire loop.
    nmgfix::ModelHolder h;
    struct shell *s2 = nmg_msv(h.r);
    (void)nmg_me(nullptr, nullptr, s2);
    // Removing this shell's own vertex leaves it with the wire edge alone. The holder's first
    // shell still has the vertex it was made with, and that is the one point counted.
    nmg_kvu(s2->vu_p);
    nmg_count_shell_kids(h.m, &faces, &wires, &points);
    EXPECT_EQ(faces, 0u);
    EXPECT_EQ(wires, 1u);
    EXPECT_EQ(points, 1u);
}

TEST(Queries, ZeroLengthEdgesAreLogged) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    Vlfree vl;
    nmgtest::LogCapture log;
    nmg_find_zero_length_edges(&f.m->magic, &vl.hd);
    EXPECT_EQ(log.text(), "");
    // The inserted edge starts and ends at the same vertex, so the expected message prints that
    // vertex twice. The run before it shows that a sound triangle logs nothing.
    struct edgeuse *zl = nmg_eins(nmgfix::eu_from(f.fu[0], f.v[1]));
    nmg_find_zero_length_edges(&f.s->l.magic, &vl.hd);
    EXPECT_NE(log.text().find(nmgtest::fmt("Edgeuse %p (vp %p to vp %p)\n", (void *)zl,
                                           (void *)f.v[1], (void *)f.v[1])),
              std::string::npos);
    EXPECT_NE(log.text().find("LOOPUSE"), std::string::npos);
}

TEST(Queries, PurgeDropsUsesFarFromTheFace) {
    // Face 0 near the origin, face 1 far away, face 2 overlapping face 0's box.
    FaceSet f({{0, 0, 0},
               {1, 0, 0},
               {1, 1, 0},
               {50, 0, 0},
               {51, 0, 0},
               {51, 1, 0},
               {0.5, 0.5, -1},
               {0.5, 0.5, 1},
               {0.5, 2, 0}},
              {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    // The purge compares bounding boxes, so they must be up to date before it runs.
    nmg_rebound(f.m, &kTol);
    struct vertexuse *near_vu = nmgfix::eu_from(f.fu[2], f.v[6])->vu_p;
    struct vertexuse *far_vu = nmgfix::eu_from(f.fu[1], f.v[3])->vu_p;
    int not_a_vu = 0;
    struct zu_ptbl list;
    zu_ptbl_init(&list, 8, "test");
    zu_ptbl_ins(&list, far_vu);
    // An entry that is not a vertexuse must be dropped as well and not followed. The integer is
    // zero, so it does not carry the magic number of any structure.
    zu_ptbl_ins(&list, &not_a_vu);
    zu_ptbl_ins(&list, near_vu);
    // A lone vertex loop of the far face, not yet placed: dropped and marked as a placeholder.
    struct loopuse *vloop = nmg_mlv(&f.fu[1]->l.magic, nullptr, OT_UNSPEC);
    nmg_vertex_g(((struct vertexuse *)vloop->down_hd.forw)->v_p, 50.5, 0.5, 0);
    zu_ptbl_ins(&list, vloop->down_hd.forw);
    fastf_t mag[4] = {1, 2, 3, 4};

    nmgtest::LogCapture log(NMG_DEBUG_POLYSECT);
    // The kept vertex lies at z = -1, outside the box of face 0, yet it stays because the box of
    // its face overlaps that box. The decision is made per face and not per vertex.
    nmg_purge_unwanted_intersection_points(&list, mag, f.fu[0], &kTol);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(ZU_PTBL_GET(&list, 0), near_vu);
    // The distances move together with the list. The survivor was third with distance 3, so after
    // the entries before it are gone both are found at index 0, and the unused places behind it
    // are overwritten.
    EXPECT_EQ(mag[0], 3);
    for (int k = 1; k < 4; k++) EXPECT_EQ(mag[k], 1e73);
    EXPECT_EQ(vloop->orientation, OT_BOOLPLACE);
    // The mark is set on both uses of the lone vertex loop, so the two sides of the face agree.
    EXPECT_EQ(vloop->lumate_p->orientation, OT_BOOLPLACE);
    EXPECT_NE(log.text().find("\tAt end of nmg_purge_unwanted_intersection_points, 1 "
                              "vertexuses in list\n"),
              std::string::npos);
    EXPECT_EQ(log.text().find("I'm checking against my own face?"), std::string::npos);
    zu_ptbl_free(&list);
}

// ---------------------------------------------------------------------------------------------
// Breaking and unbreaking edges

TEST(BreakEdges, LongEdgeSplitAtACollinearShorterEdge) {
    struct Case {
        const char *name;
        fastf_t cx;
        int splits;
    };
    const Case cases[] = {{"C halfway", 1.0, 1}, {"C behind A", -1.0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both triangles start an edge at vertex 0 along the x axis. With C at x = 1 the shorter
        // edge ends inside the longer one from 0 to 2, which is split there. With C at x = -1 the
        // edges point in opposite directions and nothing is split.
        FaceSet f({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {c.cx, 0, 0}, {c.cx, -1, 0}},
                  {{0, 1, 2}, {0, 3, 4}});
        EXPECT_EQ(nmg_break_long_edges(f.s, &kTol), c.splits);
        EXPECT_EQ(count_eus(first_lu(f.fu[0])), 3 + c.splits);
        if (c.splits) {
            // The new corner must be C's own vertex, not a second vertex at the same place.
            // Comparing pointers proves this, where comparing coordinates could not.
            EXPECT_EQ(loop_from(first_lu(f.fu[0]), f.v[0]),
                      (std::vector<struct vertex *>{f.v[0], f.v[3], f.v[1], f.v[2]}));
        }
    }
}

TEST(BreakEdges, UnbreakMergesASplitEdgeBack) {
    nmgfix::ListBox box;
    Vlfree vl;
    struct edgeuse *eu = nmgfix::eu_from(box.fu[0], box.v[0]);
    struct edgeuse *piece = nmg_esplit(nullptr, eu, 1);
    // The new vertex has no position after the split. The edge runs along y from 0 to 1, so y =
    // 0.5 keeps the two pieces in line, without which they could not be merged.
    nmg_vertex_g(piece->vu_p->v_p, 0, 0.5, 0);
    ASSERT_EQ(count_eus(first_lu(box.fu[0])), 5);

    EXPECT_EQ(nmg_unbreak_region_edges(&box.m->magic, &vl.hd), 1);
    EXPECT_EQ(count_eus(first_lu(box.fu[0])), 4);
    // The edge is shared by two faces. The shell is still closed, so the merge was carried out for
    // both faces and not just for the one counted above.
    EXPECT_EQ(nmg_check_closed_shell(box.s, &kTol), 0);
    // Nothing left to merge.
    EXPECT_EQ(nmg_unbreak_region_edges(&box.s->l.magic, &vl.hd), 0);
}

TEST(BreakEdges, UnbreakLeavesAVertexWithAThirdEdge) {
    nmgfix::ListBox box;
    Vlfree vl;
    struct edgeuse *piece = nmg_esplit(nullptr, nmgfix::eu_from(box.fu[0], box.v[0]), 1);
    struct vertex *mid = piece->vu_p->v_p;
    nmg_vertex_g(mid, 0, 0.5, 0);
    // The wire gives the middle vertex a third edge. Merging the two pieces would take away a
    // vertex that the wire still needs, so the count is 0 and the loop keeps its five edges.
    struct edgeuse *wire = nmg_me(mid, nullptr, box.s);

    nmgtest::LogCapture log;
    EXPECT_EQ(nmg_unbreak_region_edges(&box.m->magic, &vl.hd), 0);
    EXPECT_EQ(count_eus(first_lu(box.fu[0])), 5);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_unbreak_handler: no geometry for edge %p\n",
                                           (void *)wire->e_p)),
              std::string::npos);
}

TEST(BreakEdges, EdgeBrokenAtEveryInteriorVertexInAnyOrder) {
    const std::vector<std::vector<int>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}};
    for (const auto &order : orders) {
        // Writes the order as one number, for example 312, so that a failure shows which insertion
        // order caused it.
        SCOPED_TRACE(order[0] * 100 + order[1] * 10 + order[2]);
        nmgfix::ModelHolder h;
        struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
        nmg_vertex_g(eu->vu_p->v_p, 0, 0, 0);
        nmg_vertex_g(eu->eumate_p->vu_p->v_p, 4, 0, 0);
        struct vertex *inner[4] = {};
        for (int k = 1; k <= 3; k++) {
            // Loops of a single vertex are a simple way to get vertices that are in the model but
            // not on the edge. They sit at x = 1, 2 and 3 and are off the line by 0.0001, so a
            // match depends on the tolerance.
            struct loopuse *lu = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
            inner[k] = ((struct vertexuse *)lu->down_hd.forw)->v_p;
            nmg_vertex_g(inner[k], k, 0.0001, 0);
        }
        struct zu_ptbl verts;
        zu_ptbl_init(&verts, 8, "test");
        // The edge's own start vertex is in the table too and must not cause a break. The count
        // stays at 3, one for each inner vertex.
        zu_ptbl_ins(&verts, eu->vu_p->v_p);
        for (int k : order) zu_ptbl_ins(&verts, inner[k]);
        EXPECT_EQ(nmg_break_edge_at_verts(eu->e_p, &verts, &kTol), 3);
        zu_ptbl_free(&verts);
        EXPECT_EQ(zu_list_len(&h.s->eu_hd), 8);  // four edges, two uses each
    }
}

TEST(BreakEdges, BreakEdgesOverAStructure) {
    // A triangle whose base passes through the tip of a second triangle.
    FaceSet f({{0, 0, 0}, {4, 0, 0}, {2, 2, 0}, {1, 0, 0}, {1.5, -1, 0}, {0.5, -1, 0}},
              {{0, 1, 2}, {3, 5, 4}});
    Vlfree vl;
    EXPECT_EQ(nmg_break_edges(&f.s->l.magic, &vl.hd, &kTol), 1);
    EXPECT_EQ(count_eus(first_lu(f.fu[0])), 4);
    EXPECT_EQ(nmg_break_edges(&f.s->l.magic, &vl.hd, &kTol), 0);
}

TEST(BreakEdges, BowTieLoopSplitWhereItCrossesItself) {
    FaceSet f({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
    const plane_t pl = {0, 0, 1, 0};
    // The plane is given by hand because the loop's two halves wind in opposite directions. Their
    // areas of +1 and -1 cancel, so no normal can be derived from the loop as a whole.
    nmg_face_g(f.fu[0], pl);
    struct loopuse *lu = first_lu(f.fu[0]);
    ASSERT_EQ(nmg_loop_touches_self(lu), nullptr);

    nmg_intersect_loops_self(f.s, &kTol);
    // The diagonals 0-1 and 2-3 cross at (1, 1). Each is split once there, so 4 edges become 6,
    // and both splits use one vertex, which is what makes the loop touch itself.
    EXPECT_EQ(count_eus(lu), 6);
    struct vertexuse *touch = nmg_loop_touches_self(lu);
    ASSERT_NE(touch, nullptr);
    const fastf_t *p = touch->v_p->vg_p->coord;
    EXPECT_NEAR(p[0], 1.0, 1e-9);
    EXPECT_NEAR(p[1], 1.0, 1e-9);
    // A second pass finds nothing more.
    nmg_intersect_loops_self(f.s, &kTol);
    EXPECT_EQ(count_eus(lu), 6);
}

TEST(BreakEdges, LoopFoldedBackOnItselfSharesVertices) {
    // 0 -> 1 -> 2 -> 3 -> 4 where 3 -> 4 runs back along 0 -> 1 inside it.
    FaceSet f({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {3, 0, 0}, {1, 0, 0}, {0, 2, 0}},
              {{0, 1, 2, 3, 4, 5}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(f.fu[0], pl);
    // The edge from x = 3 to x = 1 lies inside the edge from x = 0 to x = 4. The long edge is
    // broken at both ends of the short one, so 6 edges become 8 and vertices 3 and 4 appear twice
    // in the loop.
    nmg_intersect_loops_self(f.s, &kTol);
    struct loopuse *lu = first_lu(f.fu[0]);
    // 0 -> 1 became 0 -> 4 -> 3 -> 1, sharing the fold's vertices.
    EXPECT_EQ(loop_from(lu, f.v[0]),
              (std::vector<struct vertex *>{f.v[0], f.v[4], f.v[3], f.v[1], f.v[2], f.v[3], f.v[4],
                                            f.v[5]}));
}

TEST(SimplifyEdges, MidSideVertexRemovedUnlessUsedElsewhere) {
    struct Case {
        const char *name;
        bool second_face;
        bool other_shell;
        int removed;
    };
    const Case cases[] = {{"alone", false, false, 1},
                          {"used by another face", true, false, 0},
                          {"used in another shell", false, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<nmgfix::Poly> faces = {{0, 4, 1, 2, 3}};
        if (c.second_face) faces.push_back({4, 6, 5});
        // Vertex 4 sits in the middle of the side from 0 to 1, where it adds no shape. Points 5
        // and 6 belong to the second face and are left unused in the other cases.
        FaceSet f({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {2, 0, 0}, {3, -1, 0}, {1, -1, 0}},
                  faces);
        // The edge is made in a different shell of the same region. A vertex may be shared across
        // shells, so looking for other uses inside the simplified shell alone would wrongly remove
        // it.
        if (c.other_shell) (void)nmg_me(f.v[4], nullptr, nmg_msv(f.r));
        EXPECT_EQ(nmg_simplify_shell_edges(f.s, &kTol), c.removed);
        struct loopuse *lu = first_lu(f.fu[0]);
        EXPECT_EQ(count_eus(lu), 5 - c.removed);
        if (c.removed) {
            EXPECT_EQ(loop_from(lu, f.v[0]),
                      (std::vector<struct vertex *>{f.v[0], f.v[1], f.v[2], f.v[3]}));
            // The loop on the face's other side must lose the same vertex, or the two sides would
            // no longer match edge for edge.
            EXPECT_EQ(count_eus(lu->lumate_p), 4);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shell clean-up

TEST(KillCracks, NeighbouringCrackRemoved) {
    // A-B-A-C-D: the loop runs out to B and straight back.
    FaceSet f({{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 0, 2, 3}});
    // The neighbouring uses 0-1 and 1-0 cancel each other, leaving 0, 2, 3. The result 0 means
    // that the shell still has contents.
    EXPECT_EQ(nmg_kill_cracks(f.s), 0);
    ASSERT_EQ(zu_list_len(&f.s->fu_hd), 2);
    struct loopuse *lu = first_lu(f.fu[0]);
    EXPECT_EQ(loop_from(lu, f.v[0]), (std::vector<struct vertex *>{f.v[0], f.v[2], f.v[3]}));
    EXPECT_EQ(count_eus(lu->lumate_p), 3);
}

TEST(KillCracks, SliversGoWithTheirFacesAndShell) {
    struct Case {
        const char *name;
        bool real_face;
        int ret;
    };
    const Case cases[] = {{"only slivers", false, 1}, {"sliver and a triangle", true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A loop of two vertices goes out and straight back, so it is a crack from end to end.
        // Removing it empties the loop, then its face, and the result is 1 if that leaves the
        // shell with nothing.
        std::vector<nmgfix::Poly> faces = {{0, 1}, {2, 3}};
        if (c.real_face) faces.push_back({0, 2, 3});
        FaceSet f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, faces);
        EXPECT_EQ(nmg_kill_cracks(f.s), c.ret);
        EXPECT_EQ(zu_list_len(&f.s->fu_hd), c.real_face ? 2 : 0);
    }
}

TEST(KillCracks, KeyholeCutIntoTwoLoops) {
    nmgfix::ListKeyhole k;
    ASSERT_EQ(count_loops(k.fu[0]), 1);
    nmgtest::LogCapture log(NMG_DEBUG_BASIC);
    // Outline and hole form one loop, linked by an edge that is run once in each direction.
    // Dropping those two uses separates the loop into two of four edges, and each part needs an
    // orientation of its own.
    EXPECT_EQ(nmg_kill_cracks(k.s), 0);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_kill_cracks(s=%p)\n", (void *)k.s)),
              std::string::npos);
    EXPECT_NE(log.text().find("nmg_kill_cracks: ret = 0\n"), std::string::npos);
    ASSERT_EQ(count_loops(k.fu[0]), 2);
    int same = 0, opposite = 0;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &k.fu[0]->lu_hd) {
        EXPECT_EQ(count_eus(lu), 4);
        same += lu->orientation == OT_SAME;
        opposite += lu->orientation == OT_OPPOSITE;
        // Both uses of a loop carry the same orientation value, unlike the two uses of a face.
        EXPECT_EQ(lu->lumate_p->orientation, lu->orientation);
    }
    EXPECT_EQ(same, 1);
    EXPECT_EQ(opposite, 1);
    // The crack edge from 0 to 4 is gone.
    EXPECT_EQ(nmg_findeu(k.v[0], k.v[4], k.s, nullptr, 0), nullptr);
}

TEST(KillZeroLength, EdgeFromAVertexToItselfGoes) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    (void)nmg_eins(nmgfix::eu_from(f.fu[0], f.v[2]));
    ASSERT_EQ(count_eus(first_lu(f.fu[0])), 5);
    EXPECT_EQ(nmg_kill_zero_length_edgeuses(f.m), 0);
    EXPECT_EQ(count_eus(first_lu(f.fu[0])), 4);
    EXPECT_EQ(count_eus(first_lu(f.fu[0])->lumate_p), 4);
}

// A face whose only loop is one edge from a vertex to itself, in a shell of its own.
struct faceuse *zero_length_face(struct nmgregion *r) {
    struct shell *s = nmg_msv(r);
    // The loop takes over the shell's vertex before the shell's own use of it is killed. In the
    // reverse order the vertex would lose its last use and be freed before the loop could refer to
    // it.
    struct loopuse *lu = nmg_mlv(&s->l.magic, s->vu_p->v_p, OT_SAME);
    nmg_kvu(s->vu_p);
    (void)nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    return nmg_mf(lu);
}

// Killing the degenerate edge empties its loop, then the face, the shell and the region. The
// removal stops at the first level that still holds something, and the result is 1 just when the
// model has no region left.
TEST(KillZeroLength, EmptiedElementsGoUpToTheModel) {
    struct Case {
        const char *name;
        int regions;
        bool keep_face;
        int ret;
        int regions_left;
    };
    const Case cases[] = {{"last region goes", 1, false, 1, 0},
                          {"one of two regions goes", 2, false, 0, 1},
                          {"a good face keeps its shell", 1, true, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct model *m = nmg_mm();
        std::vector<struct nmgregion *> regions;
        for (int k = 0; k < c.regions; k++) regions.push_back(nmg_mrsv(m));
        // The first region holds only the face below; the others keep their lone vertex.
        (void)nmg_ks((struct shell *)regions[0]->s_hd.forw);
        struct faceuse *zfu = zero_length_face(regions[0]);
        if (c.keep_face) {
            struct vertex *v[3] = {};
            (void)nmg_cface(zfu->s_p, v, 3);
            nmg_vertex_g(v[0], 0, 0, 0);
            nmg_vertex_g(v[1], 1, 0, 0);
            nmg_vertex_g(v[2], 0, 1, 0);
        }
        EXPECT_EQ(nmg_kill_zero_length_edgeuses(m), c.ret);
        EXPECT_EQ(zu_list_len(&m->r_hd), c.regions_left);
        // This model is made directly and not through a holder, so it has to be freed here.
        nmg_km(m);
    }
}

TEST(FacesWithinTol, PlanarFaceUnchanged) {
    nmgfix::ListBox box;
    Vlfree vl;
    std::vector<struct face_g_plane *> planes;
    for (struct faceuse *fu : box.fu) planes.push_back(fu->f_p->g.plane_p);
    nmg_make_faces_within_tol(box.s, &vl.hd, &kTol);
    ASSERT_EQ(same_fus(box.s).size(), 6u);
    for (size_t k = 0; k < box.fu.size(); k++) {
        // Comparing the plane pointers is stricter than comparing values: it shows that the plane
        // was not replaced by a new one with the same numbers.
        EXPECT_EQ(box.fu[k]->f_p->g.plane_p, planes[k]);
        EXPECT_EQ(count_eus(first_lu(box.fu[k])), 4);
    }
}

TEST(FacesWithinTol, WarpedQuadBecomesTwoTriangles) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const plane_t flat = {0, 0, 1, 0};
    // The plane z = 0 fits three corners, while the raised one is 0.2 away from it. That is far
    // beyond the tolerance and forces the face to be cut up.
    nmg_face_g(f.fu[0], flat);
    Vlfree vl;
    nmg_make_faces_within_tol(f.s, &vl.hd, &kTol);

    std::vector<struct faceuse *> fus = same_fus(f.s);
    ASSERT_EQ(fus.size(), 2u);
    EXPECT_NE(fus[0]->f_p->g.plane_p, fus[1]->f_p->g.plane_p);
    for (struct faceuse *fu : fus) {
        ASSERT_EQ(count_loops(fu), 1);
        EXPECT_EQ(count_eus(first_lu(fu)), 3);
        EXPECT_LT(max_off_plane(fu), kTol.dist);
        plane_t pl;
        same_plane(fu, pl);
        // A triangle sloping by 0.2 in both x and y has a unit normal with z = 1 / sqrt(1.08),
        // about 0.96. The limit of 0.9 therefore accepts the tilt and rejects a triangle that was
        // turned over.
        EXPECT_GT(pl[2], 0.9);  // still facing up
    }
}

TEST(FacesWithinTol, OnlyWarpedFacesAmongFlatOnesAreRemade) {
    // A warped quadrilateral between two flat squares of one shell, every face given the plane
    // z = 1e-4, within tolerance of the squares. The squares keep that plane; both triangles made
    // of the quadrilateral, the one that keeps its faceuse and the one made new, get the plane
    // computed from their own vertices.
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
               {3, 0, 0}, {4, 0, 0}, {4, 1, 0.2}, {3, 1, 0},
               {6, 0, 0}, {7, 0, 0}, {7, 1, 0}, {6, 1, 0}},
              {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
    // The small offset works as a marker. A square whose plane was computed again would get
    // distance 0 and lose the 1e-4, while the untouched one keeps it exactly.
    const plane_t given = {0, 0, 1, 1e-4};
    for (struct faceuse *fu : f.fu) nmg_face_g(fu, given);
    Vlfree vl;
    nmg_make_faces_within_tol(f.s, &vl.hd, &kTol);

    std::vector<struct faceuse *> fus = same_fus(f.s);
    ASSERT_EQ(fus.size(), 4u);
    int triangles = 0;
    for (struct faceuse *fu : fus) {
        plane_t pl, want;
        same_plane(fu, pl);
        if (fu == f.fu[0] || fu == f.fu[2]) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(pl[k], given[k]);
            continue;
        }
        EXPECT_EQ(count_eus(first_lu(fu)), 3);
        // The wanted plane is computed from the triangle as it is now. The exact comparison also
        // catches a triangle that still carries the plane it was given before the cut.
        ASSERT_EQ(nmg_calc_face_plane(fu, want, &vl.hd), 0);
        for (int k = 0; k < 4; k++) EXPECT_EQ(pl[k], want[k]);
        triangles++;
    }
    // Without this count the loop would also pass if the new faces were missing from what it
    // checked.
    EXPECT_EQ(triangles, 2);
}

TEST(LoopConvexity, Shapes) {
    // L-shape corners counter-clockwise: the reflex corner is (1,1).
    const std::vector<Pt> ell = {{1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        nmgfix::Poly loop;
        int convex;
    };
    // The L is listed from three different starting corners, putting the reflex corner first, last
    // and fourth in the loop. The first and last positions test the corners formed across the
    // loop's end.
    const Case cases[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1},
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3}, 1},
        {"L, reflex corner at P0", ell, {0, 1, 2, 3, 4, 5}, 0},
        {"L, reflex corner at P(n-1)", ell, {1, 2, 3, 4, 5, 0}, 0},
        {"L, reflex corner inside", ell, {3, 4, 5, 0, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet f(c.pts, {c.loop});
        // The turn at a corner is judged against the face normal, so a valid plane is needed
        // before the convexity call.
        ASSERT_EQ(f.planes_ok, 1);
        Vlfree vl;
        EXPECT_EQ(nmg_lu_is_convex(first_lu(f.fu[0]), &vl.hd, &kTol), c.convex);
    }
}

TEST(LoopConvexity, VertexAndTwoEdgeLoopsAreConvex) {
    nmgfix::ModelHolder h;
    Vlfree vl;
    // A loop of one vertex has no edges and hence no corner to test. It counts as convex, as does
    // a loop of two edges, which has no room for a reflex corner.
    struct loopuse *vloop = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(nmg_lu_is_convex(vloop, &vl.hd, &kTol), 1);
    FaceSet f({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    EXPECT_EQ(nmg_lu_is_convex(first_lu(f.fu[0]), &vl.hd, &kTol), 1);
}

}  // namespace
