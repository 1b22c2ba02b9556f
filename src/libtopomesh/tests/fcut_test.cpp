// The face cutter: sorting along the line, list checks, cutting and joining loops between
// successive vertices; cutting a loop where it meets a plane; the clean-crossing test of two
// faces and the radial angle check.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgfix::FaceSet;
using nmgfix::Pt;
using nmgtest::LogCapture;

constexpr fastf_t kUnknown = 1.0e73;

std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Every use of v inside fu, in the vertex's use order.
std::vector<struct vertexuse *> uses_in(const struct vertex *v, const struct faceuse *fu) {
    std::vector<struct vertexuse *> out;
    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (nmg_find_fu_of_vu(vu) == fu) out.push_back(vu);
    }
    return out;
}

std::vector<struct loopuse *> loops_of(const struct faceuse *fu) {
    std::vector<struct loopuse *> out;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) out.push_back(lu);
    return out;
}

int edge_count(const struct loopuse *lu) {
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return 0;
    return zu_list_len(&lu->down_hd);
}

// A vertex loop of a new vertex at p inside fu, with its box.
struct vertexuse *vertex_loop_at(struct faceuse *fu, const Pt &p) {
    const zn_tol tol = nmgfix::std_tol();
    struct loopuse *lu = nmg_mlv(&fu->l.magic, nullptr, OT_BOOLPLACE);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    nmg_vertex_g(vu->v_p, p[0], p[1], p[2]);
    nmg_loop_a(lu->l_p, &tol);
    return vu;
}

// The vertexuse lists of both faces with their distance arrays, all distances unknown.
struct Lists {
    struct zu_ptbl b1, b2;
    std::vector<fastf_t> mag1, mag2;
    Lists() : mag1(64, kUnknown), mag2(64, kUnknown) {
        zu_ptbl_init(&b1, 64, "b1");
        zu_ptbl_init(&b2, 64, "b2");
    }
    ~Lists() {
        zu_ptbl_free(&b1);
        zu_ptbl_free(&b2);
    }
    Lists(const Lists &) = delete;
    Lists &operator=(const Lists &) = delete;
    struct vertexuse *at(int64_t i) const {
        return (struct vertexuse *)ZU_PTBL_GET(&b1, i);
    }
};

// Both faces' lists for the given vertices: every use of each in fu1 and in fu2.
void enlist_all(Lists &l, const std::vector<struct vertex *> &vs, struct faceuse *fu1,
                struct faceuse *fu2) {
    for (struct vertex *v : vs) {
        for (struct vertexuse *vu : uses_in(v, fu1)) (void)zu_ptbl_ins(&l.b1, vu);
        if (fu2)
            for (struct vertexuse *vu : uses_in(v, fu2)) (void)zu_ptbl_ins(&l.b2, vu);
    }
}

// An intersection state over fu1 and fu2 whose lists and distance arrays it owns.
struct InterState {
    struct nmg_inter_struct is {};
    struct zu_ptbl l1, l2;
    InterState(struct faceuse *fu1, struct faceuse *fu2) {
        zu_ptbl_init(&l1, 64, "l1");
        zu_ptbl_init(&l2, 64, "l2");
        is.magic = NMG_INTER_STRUCT_MAGIC;
        is.tol = nmgfix::std_tol();
        is.l1 = &l1;
        is.l2 = &l2;
        is.mag_len = 64;
        is.mag1 = (fastf_t *)zu_malloc(64 * sizeof(fastf_t), "is->mag1");
        is.mag2 = (fastf_t *)zu_malloc(64 * sizeof(fastf_t), "is->mag2");
        for (size_t i = 0; i < 64; i++) is.mag1[i] = is.mag2[i] = kUnknown;
        is.s1 = fu1->s_p;
        is.s2 = fu2->s_p;
        is.fu1 = fu1;
        is.fu2 = fu2;
    }
    ~InterState() {
        zu_free(is.mag1, "is->mag1");
        zu_free(is.mag2, "is->mag2");
        zu_ptbl_free(&l1);
        zu_ptbl_free(&l2);
    }
    InterState(const InterState &) = delete;
    InterState &operator=(const InterState &) = delete;
};

class FaceCutter : public ::testing::Test {
  protected:
    const zn_tol tol_ = nmgfix::std_tol();
    plottest::FreeList vlfree_;

    struct edge_g_lseg *cutjoin(Lists &l, struct faceuse *fu1, struct faceuse *fu2, Pt pt, Pt dir) {
        point_t p = {pt[0], pt[1], pt[2]};
        vect_t d = {dir[0], dir[1], dir[2]};
        return nmg_face_cutjoin(&l.b1, &l.b2, l.mag1.data(), l.mag2.data(), fu1, fu2, p, d, nullptr,
                                vlfree_.get(), &tol_);
    }
};

// The figure-eight face (A used twice by its one loop) and a far-away triangle.
FaceSet figure_eight_and_triangle() {
    return FaceSet(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
        {{0, 1, 2, 0, 3, 4}, {5, 6, 7}});
}

// ---- Sorting along the line ----

TEST_F(FaceCutter, UsesOfOneVertexWithinToleranceShareADistanceAndSortByIndex) {
    FaceSet f = figure_eight_and_triangle();
    const std::vector<struct vertexuse *> a = uses_in(f.v[0], f.fu[0]);
    ASSERT_EQ(a.size(), 2u);
    // The later use gets the distance of the earlier one, off by less than dist
    Lists l;
    (void)zu_ptbl_ins(&l.b1, a[0]);
    (void)zu_ptbl_ins(&l.b1, a[1]);
    l.mag1[0] = 0.0003;  // the later use's 0.0 overrides it
    l.mag1[1] = 0.0;
    LogCapture log;
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(l.b1.count, 2);
    EXPECT_EQ(l.mag1[0], 0.0);
    EXPECT_EQ(l.mag1[1], 0.0);
    EXPECT_LT(l.at(0)->index, l.at(1)->index);
    EXPECT_NE(log.text().find("ptbl_vsort: forcing vu="), std::string::npos);
    EXPECT_EQ(loops_of(f.fu[0]).size(), 1u);  // one vertex only: nothing to cut
}

// Where records lie in memory must not decide the cut: entries at one distance go by the index
// of their vertex, then of their vertexuse, whichever record has the lower address.
TEST_F(FaceCutter, EntriesAtOneDistanceSortByIndexWhateverTheirAddresses) {
    // The lower address gets the higher index (the two exchange theirs, so indices stay unique).
    auto against_addresses = [](auto *a, auto *b) {
        if (((uintptr_t)a < (uintptr_t)b) == (a->index < b->index)) std::swap(a->index, b->index);
    };
    {
        SCOPED_TRACE("two vertices");
        FaceSet f({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
                  {{0, 1, 2, 3}, {4, 5, 6}});
        against_addresses(f.v[0], f.v[1]);
        Lists l;
        enlist_all(l, {f.v[0], f.v[1]}, f.fu[0], nullptr);
        ASSERT_EQ(l.b1.count, 2);
        l.mag1[0] = l.mag1[1] = 2.0;
        (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0});
        ASSERT_EQ(l.b1.count, 2);
        EXPECT_LT(l.at(0)->v_p->index, l.at(1)->v_p->index);
    }
    {
        SCOPED_TRACE("two uses of one vertex");
        FaceSet f = figure_eight_and_triangle();
        const std::vector<struct vertexuse *> a = uses_in(f.v[0], f.fu[0]);
        ASSERT_EQ(a.size(), 2u);
        against_addresses(a[0], a[1]);
        Lists l;
        (void)zu_ptbl_ins(&l.b1, a[0]);
        (void)zu_ptbl_ins(&l.b1, a[1]);
        l.mag1[0] = l.mag1[1] = 0.0;
        (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0});
        ASSERT_EQ(l.b1.count, 2);
        EXPECT_LT(l.at(0)->index, l.at(1)->index);
    }
}

TEST_F(FaceCutter, AVertexuseListedTwiceIsKeptOnce) {
    FaceSet f = figure_eight_and_triangle();
    const std::vector<struct vertexuse *> a = uses_in(f.v[0], f.fu[0]);
    ASSERT_EQ(a.size(), 2u);
    Lists l;
    (void)zu_ptbl_ins(&l.b1, a[1]);
    (void)zu_ptbl_ins(&l.b1, a[1]);
    (void)zu_ptbl_ins(&l.b1, a[0]);
    LogCapture log;
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(l.b1.count, 2);
    EXPECT_NE(l.at(0), l.at(1));
    EXPECT_NE(log.text().find("ptbl_vsort: vu duplication eliminated\n"), std::string::npos);
}

TEST_F(FaceCutter, KnownDistancesOrderTheListWithoutRecomputation) {
    // Three vertices of the square's outer loop; the distances given deliberately disagree with
    // the geometry, and the order follows them.
    FaceSet f({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
              {{0, 1, 2, 3}, {4, 5, 6}});
    Lists l;
    enlist_all(l, {f.v[0], f.v[1], f.v[2]}, f.fu[0], nullptr);
    l.mag1[0] = 3.0;
    l.mag1[1] = 1.0;
    l.mag1[2] = 2.0;
    (void)nmg_fcut_face_2d(&l.b1, l.mag1.data(), f.fu[0], f.fu[1], vlfree_.get(), &tol_);
    // The 2D entry keeps the list as given
    EXPECT_EQ(l.at(0)->v_p, f.v[0]);

    LogCapture log;
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(l.b1.count, 3);
    EXPECT_EQ(l.at(0)->v_p, f.v[1]);
    EXPECT_EQ(l.at(1)->v_p, f.v[2]);
    EXPECT_EQ(l.at(2)->v_p, f.v[0]);
    EXPECT_EQ(l.mag1[0], 1.0);
    EXPECT_EQ(l.mag1[2], 3.0);
}

TEST_F(FaceCutter, EmptyListsChangeNothing) {
    FaceSet f = figure_eight_and_triangle();
    Lists l;
    LogCapture log(NMG_DEBUG_FCUT);
    EXPECT_EQ(cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0}), nullptr);
    EXPECT_NE(log.text().find("WARNING empty list 0 0\n"), std::string::npos);
    EXPECT_EQ(loops_of(f.fu[0]).size(), 1u);
    EXPECT_EQ(loops_of(f.fu[1]).size(), 1u);
}

// ---- List checks ----

TEST_F(FaceCutter, AListHoldingAUseOfAnotherFaceIsFatal) {
    EXPECT_EXIT(
        {
            FaceSet f = figure_eight_and_triangle();
            Lists l;
            (void)zu_ptbl_ins(&l.b1, uses_in(f.v[5], f.fu[1])[0]);
            (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 5}, {1, 0, 0});
        },
        testing::ExitedWithCode(12),
        literal("nmg_ck_vu_ptbl() intersect list is confused about which face it belongs to.\n"));
}

TEST_F(FaceCutter, WhileDebuggingAVertexFarOffTheLineIsFatal) {
    EXPECT_EXIT(
        {
            FaceSet f = figure_eight_and_triangle();
            Lists l;
            enlist_all(l, {f.v[2]}, f.fu[0], nullptr);  // (1,1,0), one unit off the x axis
            nmg_debug = NMG_DEBUG_VU_SORT;
            (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {1, 0, 0});
        },
        testing::ExitedWithCode(12), literal("ptbl_vsort()\n"));
}

TEST_F(FaceCutter, AListMissingAUseOfAListedVertexIsFatal) {
    EXPECT_EXIT(
        {
            FaceSet f = figure_eight_and_triangle();
            struct zu_ptbl t;
            zu_ptbl_init(&t, 8, "t");
            (void)zu_ptbl_ins(&t, uses_in(f.v[0], f.fu[0])[0]);
            (void)nmg_ck_vu_ptbl(&t, f.fu[0]);
        },
        testing::ExitedWithCode(12), literal("nmg_ck_vu_ptbl() missing vertexuse\n"));
}

TEST_F(FaceCutter, ACompleteListPassesTheCheck) {
    FaceSet f = figure_eight_and_triangle();
    Lists l;
    enlist_all(l, {f.v[0], f.v[1]}, f.fu[0], nullptr);
    EXPECT_EQ(nmg_ck_vu_ptbl(&l.b1, f.fu[0]), 0);
}

// ---- Cutting and joining ----

TEST_F(FaceCutter, DualVertexLoopsBecomeOneSameLoopOfTwoEdges) {
    // A 4 x 4 square in z = 0 and a wall in y = 2 across it
    FaceSet f(
        {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 2, -1}, {4, 2, -1}, {4, 2, 1}, {0, 2, 1}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}});
    struct vertexuse *vu1 = vertex_loop_at(f.fu[0], {1, 2, 0});
    struct vertexuse *vu2 = vertex_loop_at(f.fu[0], {3, 2, 0});
    struct vertex *v1 = vu1->v_p, *v2 = vu2->v_p;
    Lists l;
    (void)zu_ptbl_ins(&l.b1, vu2);
    (void)zu_ptbl_ins(&l.b1, vu1);
    LogCapture log(NMG_DEBUG_FCUT);
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 2, 0}, {1, 0, 0});
    EXPECT_NE(log.text().find("\tjoin 2 singvu loops\n"), std::string::npos);

    const std::vector<struct loopuse *> lus = loops_of(f.fu[0]);
    ASSERT_EQ(lus.size(), 2u);  // the outer square and the new loop
    struct loopuse *joined =
        lus[0] == (struct loopuse *)f.fu[0]->lu_hd.forw && edge_count(lus[0]) == 2 ? lus[0]
                                                                                   : lus[1];
    ASSERT_EQ(edge_count(joined), 2);
    EXPECT_EQ(joined->orientation, OT_SAME);
    EXPECT_EQ(joined->lumate_p->orientation, OT_SAME);
    struct edgeuse *eu = nmg_find_eu_in_face(v1, v2, f.fu[0], nullptr, 0);
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(eu->e_p->is_real, 1);
}

TEST_F(FaceCutter, OneLoopThroughBothVerticesIsCutAndSharesTheExistingEdge) {
    // A hexagon passing (4,2) and (0,2); a triangle in y = 2 already has the edge between them
    FaceSet f({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {4, 4, 0}, {0, 4, 0}, {0, 2, 0}, {2, 2, 3}},
              {{0, 1, 2, 3, 4, 5}, {5, 2, 6}});
    struct vertex *v1 = f.v[5], *v2 = f.v[2];
    struct edgeuse *old_eu = nmg_find_eu_in_face(v1, v2, f.fu[1], nullptr, 0);
    ASSERT_NE(old_eu, nullptr);
    Lists l;
    enlist_all(l, {v1, v2}, f.fu[0], f.fu[1]);
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 2, 0}, {1, 0, 0});

    const std::vector<struct loopuse *> lus = loops_of(f.fu[0]);
    ASSERT_EQ(lus.size(), 2u);
    for (struct loopuse *lu : lus) {
        EXPECT_EQ(edge_count(lu), 4);
        EXPECT_EQ(lu->orientation, OT_SAME);
    }
    struct edgeuse *new_eu = nmg_find_eu_in_face(v1, v2, f.fu[0], nullptr, 0);
    ASSERT_NE(new_eu, nullptr);
    EXPECT_EQ(new_eu->e_p, old_eu->e_p);
    EXPECT_EQ(new_eu->e_p->is_real, 1);
    EXPECT_NEAR(nmg_faceuse_area(f.fu[0]), 16.0, 1e-9);
}

TEST_F(FaceCutter, HoleIsJoinedToTheOuterLoopAndTheWalkGoesOnFromTheNewUse) {
    // The 4 x 4 square with a hole over [1,3]^2 and a wall along its diagonal x = y; the list
    // holds the corners on the diagonal: (0,0), (1,1), (3,3), (4,4).
    FaceSet f({{0, 0, 0},
               {4, 0, 0},
               {4, 4, 0},
               {0, 4, 0},
               {1, 1, 0},
               {3, 1, 0},
               {3, 3, 0},
               {1, 3, 0},
               {-1, -1, -1},
               {5, 5, -1},
               {5, 5, 1},
               {-1, -1, 1}},
              {{0, 1, 2, 3}, {8, 9, 10, 11}}, nmgfix::Build::cmface, {{0, {4, 7, 6, 5}}});
    ASSERT_EQ(loops_of(f.fu[0]).size(), 2u);
    Lists l;
    enlist_all(l, {f.v[0], f.v[4], f.v[6], f.v[2]}, f.fu[0], nullptr);
    LogCapture log(NMG_DEBUG_FCUT);
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {M_SQRT1_2, M_SQRT1_2, 0});
    EXPECT_NE(log.text().find("\t join 2 loops\n"), std::string::npos);
    EXPECT_NE(log.text().find("\tcut loop (#0 of 1)\n"), std::string::npos);

    // (0,0)-(1,1) joins the hole in, the stretch across the hole stays open, and (3,3)-(4,4)
    // then cuts the joined loop in two.
    EXPECT_NE(nmg_find_eu_in_face(f.v[0], f.v[4], f.fu[0], nullptr, 0), nullptr);
    EXPECT_EQ(nmg_find_eu_in_face(f.v[4], f.v[6], f.fu[0], nullptr, 0), nullptr);
    EXPECT_NE(nmg_find_eu_in_face(f.v[6], f.v[2], f.fu[0], nullptr, 0), nullptr);
    const std::vector<struct loopuse *> lus = loops_of(f.fu[0]);
    ASSERT_EQ(lus.size(), 2u);
    for (struct loopuse *lu : lus) EXPECT_EQ(lu->orientation, OT_SAME);
    EXPECT_NEAR(nmg_faceuse_area(f.fu[0]), 12.0, 1e-9);
}

TEST_F(FaceCutter, OfSeveralUsesOfAVertexTheOneTurningFurthestFromTheLineIsCut) {
    // One loop of two squares touching at A: A B C D A I H G, both counter-clockwise. The cut
    // runs from A across the first square to C; of A's two uses, the one leaving towards B turns
    // furthest from the line, so the loop keeping A->B becomes the triangle A B C.
    FaceSet f({{0, 0, 0},
               {2, 0, 0},
               {2, 2, 0},
               {0, 2, 0},
               {-2, 0, 0},
               {-2, -2, 0},
               {0, -2, 0},
               {-1, -1, -1},
               {3, 3, -1},
               {3, 3, 1},
               {-1, -1, 1}},
              {{0, 1, 2, 3, 0, 4, 5, 6}, {7, 8, 9, 10}});
    ASSERT_EQ(uses_in(f.v[0], f.fu[0]).size(), 2u);
    Lists l;
    enlist_all(l, {f.v[0], f.v[2]}, f.fu[0], nullptr);
    LogCapture log(NMG_DEBUG_FCUT);
    (void)cutjoin(l, f.fu[0], f.fu[1], {0, 0, 0}, {M_SQRT1_2, M_SQRT1_2, 0});
    EXPECT_NE(log.text().find("\tfind_loop_to_cut: selecting VU1 "), std::string::npos);

    ASSERT_EQ(loops_of(f.fu[0]).size(), 2u);
    struct edgeuse *ab = nmg_find_eu_in_face(f.v[0], f.v[1], f.fu[0], nullptr, 0);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(edge_count(ab->up.lu_p), 3);
    for (struct loopuse *lu : loops_of(f.fu[0])) EXPECT_EQ(lu->orientation, OT_SAME);
    EXPECT_NEAR(nmg_faceuse_area(f.fu[0]), 8.0, 1e-9);
}

TEST_F(FaceCutter, StretchOutsideEitherFaceOrAlongAnEdgeAddsNothing) {
    struct Case {
        const char *name;
        int a, b;         // vertices of the list, in the square
        Pt pt, dir;       // the line through them
        const char *why;  // expected debug line
    };
    // The square (0..4)^2 with the wall y = 2 over x in [0, 2] only
    const Case cases[] = {
        {"along an existing edge", 0, 1, {0, 0, 0}, {1, 0, 0}, "Already an edge here\n"},
        {"midpoint outside the wall", 4, 5, {0, 2, 0}, {1, 0, 0}, "class for mid point is"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet f({{0, 0, 0},
                   {4, 0, 0},
                   {4, 4, 0},
                   {0, 4, 0},
                   {0, 2, -1},
                   {2, 2, -1},
                   {2, 2, 1},
                   {0, 2, 1}},
                  {{0, 1, 2, 3}, {4, 5, 6, 7}});
        std::vector<struct vertexuse *> vus;
        if (c.a == 4) {
            vus.push_back(vertex_loop_at(f.fu[0], {3, 2, 0}));
            vus.push_back(vertex_loop_at(f.fu[0], {3.5, 2, 0}));
        }
        Lists l;
        if (vus.empty())
            enlist_all(l, {f.v[c.a], f.v[c.b]}, f.fu[0], nullptr);
        else
            for (struct vertexuse *vu : vus) (void)zu_ptbl_ins(&l.b1, vu);
        const size_t loops_before = loops_of(f.fu[0]).size();
        LogCapture log(NMG_DEBUG_FCUT);
        (void)cutjoin(l, f.fu[0], f.fu[1], c.pt, c.dir);
        EXPECT_NE(log.text().find(c.why), std::string::npos);
        EXPECT_EQ(loops_of(f.fu[0]).size(), loops_before);
        if (!vus.empty()) {
            EXPECT_EQ(nmg_find_eu_in_face(vus[0]->v_p, vus[1]->v_p, f.fu[0], nullptr, 0), nullptr);
        }
    }
}

// ---- Cutting a loop at a plane ----

TEST_F(FaceCutter, LoopsThatOnlyTouchThePlaneAreLeftAlone) {
    struct Case {
        const char *name;
        plane_t pl;
    };
    const fastf_t r = M_SQRT1_2;
    const Case cases[] = {
        {"no vertex on the plane", {0, 0, 1, 5}},
        {"one corner on the plane", {r, r, 0, 0}},
        {"the diagonal through two opposite corners", {r, -r, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
                  {{0, 1, 2, 3}, {4, 5, 6}});
        InterState st(f.fu[0], f.fu[1]);
        plane_t pl;
        HMOVE(pl, c.pl);
        struct loopuse *lu = (struct loopuse *)f.fu[0]->lu_hd.forw;
        LogCapture log(NMG_DEBUG_POLYSECT);
        nmg_cut_lu_into_coplanar_and_non(lu, pl, &st.is, vlfree_.get());
        EXPECT_EQ(loops_of(f.fu[0]).size(), 1u);
        EXPECT_EQ(edge_count(lu), 4);
        EXPECT_EQ(log.text().find("calling face cutter"), std::string::npos);
    }
}

TEST_F(FaceCutter, LoopMeetingThePlaneAtTwoVerticesIsCutBetweenThem) {
    // The hexagon through (4,2) and (0,2) against the plane y = 2; the second face is a wall in
    // that plane holding the stretch.
    FaceSet f({{0, 0, 0},
               {4, 0, 0},
               {4, 2, 0},
               {4, 4, 0},
               {0, 4, 0},
               {0, 2, 0},
               {-1, 2, -1},
               {5, 2, -1},
               {5, 2, 1},
               {-1, 2, 1}},
              {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9}});
    InterState st(f.fu[0], f.fu[1]);
    plane_t pl = {0, 1, 0, 2};
    struct loopuse *lu = (struct loopuse *)f.fu[0]->lu_hd.forw;
    LogCapture log(NMG_DEBUG_POLYSECT);
    nmg_cut_lu_into_coplanar_and_non(lu, pl, &st.is, vlfree_.get());
    EXPECT_NE(log.text().find("\tcut_lists=2, on=2, in=3, out=2\n"), std::string::npos);
    EXPECT_NE(log.text().find("nmg_cut_lu_into_coplanar_and_non: calling face cutter\n"),
              std::string::npos);
    EXPECT_EQ(loops_of(f.fu[0]).size(), 2u);
    EXPECT_NE(nmg_find_eu_in_face(f.v[2], f.v[5], f.fu[0], nullptr, 0), nullptr);
    // The line of the cut is left in the state
    EXPECT_NEAR(st.is.pt[0], 4.0, 1e-12);
    EXPECT_NEAR(st.is.dir[0], -1.0, 1e-12);
}

TEST_F(FaceCutter, CutAcrossTheFaceSplitsTheEdgesItCrosses) {
    // The hexagon through (4,2) and (0,2) with a hole over [1,3]^2: the cut along y = 2 crosses
    // the hole's sides at (3,2) and (1,2), joins the hole in on the right and cuts the joined
    // loop on the left; the stretch across the hole stays open.
    FaceSet f({{0, 0, 0},
               {4, 0, 0},
               {4, 2, 0},
               {4, 4, 0},
               {0, 4, 0},
               {0, 2, 0},
               {1, 1, 0},
               {3, 1, 0},
               {3, 3, 0},
               {1, 3, 0},
               {-1, 2, -1},
               {5, 2, -1},
               {5, 2, 1},
               {-1, 2, 1}},
              {{0, 1, 2, 3, 4, 5}, {10, 11, 12, 13}}, nmgfix::Build::cmface, {{0, {6, 9, 8, 7}}});
    InterState st(f.fu[0], f.fu[1]);
    plane_t pl = {0, 1, 0, 2};
    struct loopuse *lu = (struct loopuse *)f.fu[0]->lu_hd.forw;
    nmg_cut_lu_into_coplanar_and_non(lu, pl, &st.is, vlfree_.get());

    const zn_tol tol = nmgfix::std_tol();
    const point_t right = {3, 2, 0}, left = {1, 2, 0};
    struct vertex *vr = nmg_find_pnt_in_model(f.m, right, &tol);
    struct vertex *vl = nmg_find_pnt_in_model(f.m, left, &tol);
    ASSERT_NE(vr, nullptr);
    ASSERT_NE(vl, nullptr);
    EXPECT_NE(nmg_find_eu_in_face(f.v[2], vr, f.fu[0], nullptr, 0), nullptr);
    EXPECT_EQ(nmg_find_eu_in_face(vr, vl, f.fu[0], nullptr, 0), nullptr);
    EXPECT_NE(nmg_find_eu_in_face(vl, f.v[5], f.fu[0], nullptr, 0), nullptr);
    const std::vector<struct loopuse *> lus = loops_of(f.fu[0]);
    ASSERT_EQ(lus.size(), 2u);
    for (struct loopuse *l : lus) EXPECT_EQ(l->orientation, OT_SAME);
    EXPECT_NEAR(nmg_faceuse_area(f.fu[0]), 12.0, 1e-9);
}

// ---- Face-pair checks ----

TEST_F(FaceCutter, FacesThatCrossCleanlyCanBeIntersected) {
    struct Case {
        const char *name;
        std::vector<Pt> second;  // the other face, crossing the square (0..4)^2 in z = 0
        int expect;
    };
    const Case cases[] = {
        {"a wall across the middle", {{2, -1, -1}, {2, 5, -1}, {2, 5, 1}, {2, -1, 1}}, 1},
        {"a tilted wall across the middle", {{1, -1, -1}, {1, 5, -1}, {3, 5, 1}, {3, -1, 1}}, 1},
        {"a face grazing the square's plane away from the line",
         {{0, -1, -0.0002}, {4, -1, 0.0002}, {4, 5, 0.0002}, {0, 5, -0.0002}},
         0},
        {"a parallel face", {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pt> pts = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
        nmgfix::Poly second;
        for (const Pt &p : c.second) {
            second.push_back((int)pts.size());
            pts.push_back(p);
        }
        FaceSet f(pts, {{0, 1, 2, 3}, second});
        InterState st(f.fu[0], f.fu[1]);
        VSET(st.is.pt, 7, 8, 9);
        EXPECT_EQ(nmg_faces_can_be_intersected(&st.is, f.fu[0], f.fu[1], vlfree_.get(), &tol_),
                  c.expect);
        if (c.expect) {
            EXPECT_NEAR(st.is.pt[0], 2.0, 1e-9);
            EXPECT_NEAR(st.is.pt[2], 0.0, 1e-9);
            EXPECT_NEAR(std::fabs(st.is.dir[1]), 1.0, 1e-12);
        }
        if (c.second.size() == 4 && c.second[0][2] == 1) {
            // Parallel planes leave the point as it was
            EXPECT_EQ(st.is.pt[0], 7);
            EXPECT_EQ(st.is.pt[1], 8);
            EXPECT_EQ(st.is.pt[2], 9);
        }
    }
}

// n triangles hinged on the edge A (0,0,0) - B (0,0,1), their third corners c[k] fanned out
// evenly around it, alternately A B c[k] and B A c[k]. Each face is put on the first face's
// edge right beside it, so the ring runs through the faces in order of angle.
struct Fan : nmgfix::ModelHolder {
    std::vector<struct faceuse *> fu;
    std::vector<struct vertex *> c;
    explicit Fan(int n) {
        const zn_tol tol = nmgfix::std_tol();
        struct vertex *a = nullptr, *b = nullptr;
        struct edgeuse *first = nullptr;
        for (int k = 0; k < n; k++) {
            struct vertex *vs[3] = {a, b, nullptr};
            if (k % 2) std::swap(vs[0], vs[1]);
            struct faceuse *f = nmg_cface(s, vs, 3);
            a = vs[k % 2];
            b = vs[1 - k % 2];
            if (k == 0) {
                nmg_vertex_g(a, 0, 0, 0);
                nmg_vertex_g(b, 0, 0, 1);
            }
            const double ang = 2 * M_PI * k / n;
            nmg_vertex_g(vs[2], std::cos(ang), std::sin(ang), 0.5);
            (void)nmg_fu_planeeqn(f, &tol);
            struct edgeuse *eu = nmg_find_eu_in_face(a, b, f, nullptr, 0);
            if (!eu) eu = nmg_find_eu_in_face(a, b, f->fumate_p, nullptr, 0);
            if (first)
                nmg_je(first, eu);
            else
                first = eu;
            fu.push_back(f);
            c.push_back(vs[2]);
        }
        nmg_region_a(r, &tol);
    }
};

TEST_F(FaceCutter, RadialAnglesOfAnEdgeWithTwoHundredFacesAreChecked) {
    Fan f(200);
    LogCapture log;
    nmg_check_radial_angles("fan", f.s, vlfree_.get(), &tol_);
    EXPECT_EQ(log.text().find("not monotonically"), std::string::npos);
}

TEST_F(FaceCutter, TwoHundredAndOneFacesAroundAnEdgeStopTheCheck) {
    EXPECT_EXIT(
        {
            Fan f(201);
            const zn_tol tol = nmgfix::std_tol();
            plottest::FreeList vl;
            nmg_check_radial_angles("fan", f.s, vl.get(), &tol);
        },
        testing::ExitedWithCode(12), literal("Too many faces in nmg_check_radial_angles\n"));
}

TEST_F(FaceCutter, FacesOutOfAngularOrderAroundAnEdgeAreFatal) {
    EXPECT_EXIT(
        {
            Fan f(6);
            // Exchange the outer corners of two faces: the ring no longer runs in angle order
            point_t t;
            VMOVE(t, f.c[2]->vg_p->coord);
            VMOVE(f.c[2]->vg_p->coord, f.c[4]->vg_p->coord);
            VMOVE(f.c[4]->vg_p->coord, t);
            const zn_tol tol = nmgfix::std_tol();
            for (struct faceuse *fu : f.fu) (void)nmg_fu_planeeqn(fu, &tol);
            plottest::FreeList vl;
            nmg_check_radial_angles("swapped\n", f.s, vl.get(), &tol);
        },
        testing::ExitedWithCode(12),
        literal("nmg_check_radial_angles(): angles not monotonically increasing or decreasing\n"));
}

}  // namespace
