// Points, vertices, edges, loops, faces and whole shells against a closed shell.
#include <gtest/gtest.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <zu/list.h>

#include <cmath>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgfix::add_box_region;
using nmgtest::LogCapture;

// The same tolerance builds the bounds and goes into the classifier calls. Points meant to sit
// just on or just off a face take their offset from kTol.dist, so they keep their place if the
// tolerance changes.
const zn_tol kTol = nmgfix::std_tol();
const point_t kUnitMin = {0, 0, 0};
const point_t kUnitMax = {1, 1, 1};

// Counts the occurrences of `needle` in `hay`.
int count_of(const std::string &hay, const std::string &needle) {
    int n = 0;
    // The search resumes one character past the start of the last hit, so overlapping hits count
    // separately: "aa" in "aaa" gives 2.
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) n++;
    return n;
}

// The four class lists of one shell against another, sized for model m.
struct ClassLists {
    // One byte per structure index, with maxindex + 1 entries so that the highest index still
    // fits. The size is fixed at construction, so every region, loop and edge to be classified
    // must be made before the ClassLists.
    std::vector<std::vector<char>> bytes;
    // Raw pointers into the buffers of bytes, in the form nmg_class_shells takes. A copy of this
    // object would still point at the buffers of the original, so pass it by reference.
    char *lists[4];
    explicit ClassLists(const struct model *m) : bytes(4, std::vector<char>(m->maxindex + 1, 0)) {
        for (int i = 0; i < 4; i++) lists[i] = bytes[i].data();
    }
    // The lists holding record p, as their numbers ("2", "13", "" for none).
    std::string of(const void *p) const {
        // The index is read through the record's leading 32-bit word, so p must point at the start
        // of a structure of the same model the lists were sized for.
        const int i = nmg_index_of_struct(static_cast<const uint32_t *>(p));
        std::string out;
        // Each list number k that is set adds its digit, so comparing with a single digit also
        // proves that the record is in no other list. In the tests below 0 stands for inside, 1
        // for on-shared, 2 for on-anti and 3 for outside.
        for (int k = 0; k < 4; k++)
            if (bytes[k][i]) out += char('0' + k);
        return out;
    }
};

// The unit box as the only region of a model.
struct UnitBox {
    // m must stay declared before s, because members are initialised in declaration order and the
    // box is built in m.
    struct model *m = nmg_mm();
    struct shell *s = add_box_region(m, kUnitMin, kUnitMax);
    // Killing the model also frees the regions that tests add to it, so shells made in b.m need no
    // cleanup of their own.
    ~UnitBox() { nmg_km(m); }
};

// A new region of m whose shell holds one wire edge between two new points.
struct shell *wire_edge_region(struct model *m, const point_t a, const point_t b,
                               struct edgeuse **eu_out = nullptr) {
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    // With both vertices null, nmg_me makes two new ones. The edgeuse starts at the first, and its
    // mate starts at the other end, which is how b is reached below.
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    nmg_vertex_g(eu->vu_p->v_p, a[0], a[1], a[2]);
    nmg_vertex_g(eu->eumate_p->vu_p->v_p, b[0], b[1], b[2]);
    // The bounds come from the vertex coordinates, so this has to follow both nmg_vertex_g calls.
    // The box shortcuts of the classifier depend on it.
    nmg_region_a(r, &kTol);
    if (eu_out) *eu_out = eu;
    return s;
}

// ---- Point against a shell ----

TEST(ClassPntS, PointsClearOfTheShellBoxAreOutsideWithoutARay) {
    UnitBox b;
    // Two tolerances away from a face, so the point is off the surface even after the box is
    // widened by one tolerance.
    const double d = 2 * kTol.dist;
    struct Case {
        const char *name;
        point_t pt;
    } cases[] = {
        {"below x", {-d, 0.5, 0.5}},    {"above x", {1 + d, 0.5, 0.5}}, {"below y", {0.5, -d, 0.5}},
        {"above z", {0.5, 0.5, 1 + d}}, {"far away", {50, -40, 30}},
    };
    for (const Case &c : cases) {
        // Both modes must stop at the box test. The log capture is made afresh inside the loop, so
        // each check reads the trace of a single call.
        for (int in_out_only : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (in_out_only ? " in/out only" : " full"));
            LogCapture log(NMG_DEBUG_CLASSIFY);
            EXPECT_EQ(NMG_CLASS_AoutB, nmg_class_pnt_s(c.pt, b.s, in_out_only, nullptr, &kTol));
            EXPECT_NE(std::string::npos, log.text().find("OUT, point not in RPP"));
            // The classifier logs "dir=" once for each ray it fires, so its absence proves that
            // the box alone gave the answer.
            EXPECT_EQ(std::string::npos, log.text().find("dir="));
        }
    }
}

TEST(ClassPntS, PointOnAFaceIsOnAntiWithoutARay) {
    UnitBox b;
    struct Case {
        const char *name;
        point_t pt;
    } cases[] = {
        {"top centre", {0.5, 0.5, 1}},
        {"bottom centre", {0.5, 0.5, 0}},
        {"side within tolerance", {1 + 0.5 * kTol.dist, 0.3, 0.6}},
        {"on an edge", {1, 0.5, 1}},
        {"corner", {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(NMG_DEBUG_CLASSIFY);
        EXPECT_EQ(NMG_CLASS_AonBanti, nmg_class_pnt_s(c.pt, b.s, 0, nullptr, &kTol));
        EXPECT_NE(std::string::npos, log.text().find("returning onAonBanti"));
        // The logged number tells how far the search went: 0 when the face test answers before any
        // ray, 1 when the first ray settles it.
        EXPECT_NE(std::string::npos, log.text().find("tries=0"));
        EXPECT_EQ(std::string::npos, log.text().find("dir="));
    }
}

// The same point as "top centre" above, but with in_out_only set it goes to the rays instead of
// being answered by the face test. The class is discarded, since the test is about the path taken
// and not the answer.
TEST(ClassPntS, InOutOnlySkipsTheFaceTest) {
    UnitBox b;
    const point_t on_top = {0.5, 0.5, 1};
    LogCapture log(NMG_DEBUG_CLASSIFY);
    (void)nmg_class_pnt_s(on_top, b.s, 1, nullptr, &kTol);
    EXPECT_NE(std::string::npos, log.text().find("dir="));
    EXPECT_EQ(std::string::npos, log.text().find("tries=0"));
}

TEST(ClassPntS, InsidePointIsDecidedByTheFirstRay) {
    UnitBox b;
    const point_t inside = {0.5, 0.4, 0.3};
    for (int in_out_only : {0, 1}) {
        SCOPED_TRACE(in_out_only);
        LogCapture log(NMG_DEBUG_CLASSIFY);
        EXPECT_EQ(NMG_CLASS_AinB, nmg_class_pnt_s(inside, b.s, in_out_only, nullptr, &kTol));
        // Exactly one ray, in both modes: its two directions agree for a point well inside the
        // box, so no second one is fired.
        EXPECT_EQ(1, count_of(log.text(), "dir="));
        EXPECT_NE(std::string::npos, log.text().find("returning onAinB"));
        EXPECT_NE(std::string::npos, log.text().find("tries=1"));
    }
}

TEST(ClassPntS, NineInconclusiveRaysGiveUnknown) {
    // One large triangle in x + y + z = 1, facing away from the origin: every ray line through
    // the origin crosses it once, ahead of the point, leaving the shell, while nothing lies
    // behind the point; no ray can agree with itself.
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nmgfix::face_over(s, v, {0, 1, 2});
    // Each vertex satisfies the plane equation: 100 - 50 - 49 = 1, -50 + 100 - 49 = 1 and -50 - 50
    // + 101 = 1.
    nmg_vertex_g(v[0], 100, -50, -49);
    nmg_vertex_g(v[1], -50, 100, -49);
    nmg_vertex_g(v[2], -50, -50, 101);
    // Scaling x + y + z = 1 by k makes the normal a unit vector, as 3k² = 1, and turns the
    // distance term into k too. The origin therefore lies about 0.577 behind the face.
    const double k = 1 / std::sqrt(3.0);
    const plane_t pl = {k, k, k, k};
    nmg_face_g(fu, pl);
    // Edge lines and bounds are derived from the coordinates, so both steps come after the
    // vertices are placed.
    nmgfix::lines_for_all_edges(s);
    nmg_region_a(r, &kTol);

    const point_t origin = {0, 0, 0};
    LogCapture log(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(NMG_CLASS_Unknown, nmg_class_pnt_s(origin, s, 0, nullptr, &kTol));
    EXPECT_EQ(9, count_of(log.text(), "dir="));
    EXPECT_NE(std::string::npos, log.text().find("returning Unknown"));
    // Nine rays are logged but the count reads 10, as it has already moved past the last ray when
    // the search gives up.
    EXPECT_NE(std::string::npos, log.text().find("tries=10"));
    nmg_km(m);
}

// ---- Shell against shell ----

TEST(ClassifySvsS, BoxContainmentDecidesBeforeAnyPoint) {
    // AoutB here means "not wholly inside". The second and third boxes overlap the unit box, yet
    // an overshoot of 0.0001 in z or of 0.1 in x is enough, so the containment test grants no
    // tolerance.
    struct Case {
        const char *name;
        point_t mn, mx;
        int want;
    } cases[] = {
        {"well inside", {0.25, 0.25, 0.25}, {0.75, 0.75, 0.75}, NMG_CLASS_AinB},
        {"pokes out by less than tolerance",
         {0.25, 0.25, 0.25},
         {0.75, 0.75, 1.0001},
         NMG_CLASS_AoutB},
        {"pokes out below", {0.25, -0.1, 0.25}, {0.75, 0.75, 0.75}, NMG_CLASS_AoutB},
        {"disjoint", {2, 2, 2}, {3, 3, 3}, NMG_CLASS_AoutB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnitBox b;
        // Both shells must live in one model, and the fresh UnitBox per case keeps the boxes of
        // earlier cases out of it.
        struct shell *s2 = add_box_region(b.m, c.mn, c.mx);
        EXPECT_EQ(c.want, nmg_classify_s_vs_s(s2, b.s, nullptr, &kTol));
    }
}

// ---- Vertices and edges through the shell classifier ----

TEST(ClassShells, WireEdgeClearOfTheShellBoxIsOutsideWithBothEnds) {
    UnitBox b;
    const point_t a = {5, 5, 5}, c = {6, 5, 5};
    struct edgeuse *eu = nullptr;
    struct shell *sA = wire_edge_region(b.m, a, c, &eu);
    // Made only after the wire edge, whose new records raise maxindex.
    ClassLists cl(b.m);
    LogCapture log(NMG_DEBUG_CLASSIFY);
    nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol);
    EXPECT_EQ("3", cl.of(eu->e_p));
    EXPECT_EQ("3", cl.of(eu->vu_p->v_p));
    EXPECT_EQ("3", cl.of(eu->eumate_p->vu_p->v_p));
    // The ends are in list 3 although no vertex use was classified by itself: the edge's box
    // misses the shell's box, and that settles the edge and both ends at once. The next check
    // shows that the trace was really being recorded.
    EXPECT_EQ(std::string::npos, log.text().find("class_vu_vs_s("));
    EXPECT_NE(std::string::npos, log.text().find("nmg_class_shells - doing edges"));
}

TEST(ClassShells, WireEdgeWithBothEndsOnTheSurfaceGoesByItsPoints) {
    struct Case {
        const char *name;
        point_t a, b;
        std::string edge_list, end_list, reason;
    } cases[] = {
        {"across the top face",
         {0.2, 0.2, 1},
         {0.8, 0.7, 1},
         "2",
         "2",
         "midpoint classification (both verts ON)"},
        {"through the inside",
         {0.2, 0.2, 1},
         {0.2, 0.2, 0},
         "0",
         "2",
         "midpoint classification (both verts ON)"},
    };
    // With both ends on the surface, the midpoint decides. Across the top it is (0.5, 0.45, 1), on
    // the face, so the edge joins its ends in list 2. Through the inside it is (0.2, 0.2, 0.5), so
    // the edge goes to list 0 while its ends stay in list 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnitBox b;
        struct edgeuse *eu = nullptr;
        struct shell *sA = wire_edge_region(b.m, c.a, c.b, &eu);
        ClassLists cl(b.m);
        LogCapture log(NMG_DEBUG_CLASSIFY);
        nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol);
        EXPECT_EQ(c.edge_list, cl.of(eu->e_p));
        EXPECT_EQ(c.end_list, cl.of(eu->vu_p->v_p));
        EXPECT_EQ(c.end_list, cl.of(eu->eumate_p->vu_p->v_p));
        EXPECT_NE(std::string::npos, log.text().find("because " + c.reason));
    }
}

TEST(ClassShells, VertexAndEdgeAnswersAreCached) {
    UnitBox b;
    const point_t a = {0.2, 0.3, 0.4}, c = {0.6, 0.5, 0.7};
    struct edgeuse *eu = nullptr;
    struct shell *sA = wire_edge_region(b.m, a, c, &eu);
    ClassLists cl(b.m);
    nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol);
    EXPECT_EQ("0", cl.of(eu->e_p));
    EXPECT_EQ("0", cl.of(eu->vu_p->v_p));
    // A second run answers from the lists without firing rays again.
    LogCapture log(NMG_DEBUG_CLASSIFY);
    // The same lists go in again without being cleared, because the entries left by the first run
    // are the cache. Clearing them or building a new ClassLists would bring the point tests back.
    nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol);
    EXPECT_NE(std::string::npos, log.text().find("because of cached classification"));
    EXPECT_EQ(std::string::npos, log.text().find("nmg_class_pnt_s("));
    EXPECT_EQ("0", cl.of(eu->e_p));
}

TEST(ClassShells, LoneVertexIsClassifiedAndAnnouncedUnderAnyDebugBit) {
    // Zero bits must leave the log without the announcement, and a bit other than
    // NMG_DEBUG_CLASSIFY must be enough to bring it out. The classification itself has to be the
    // same in both rounds.
    for (uint32_t bits : {0u, (uint32_t)NMG_DEBUG_BASIC}) {
        SCOPED_TRACE(bits);
        UnitBox b;
        struct nmgregion *r = nmg_mrsv(b.m);
        struct shell *sA = (struct shell *)r->s_hd.forw;
        // A shell fresh from nmg_mrsv holds a single vertex and no edges, which is the case under
        // test, so nothing else is added to it.
        ASSERT_NE(nullptr, sA->vu_p);
        nmg_vertex_g(sA->vu_p->v_p, 0.5, 0.5, 0.5);
        nmg_region_a(r, &kTol);
        ClassLists cl(b.m);
        LogCapture log(bits);
        EXPECT_EQ(INSIDE, nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol));
        EXPECT_EQ("0", cl.of(sA->vu_p->v_p));
        EXPECT_EQ(bits != 0,
                  log.text().find("nmg_class_shells - doing vertex") != std::string::npos);
    }
}

// Fatal classifications write their diagnostic plots into a scratch directory.
using ClassShellsDeathTest = plottest::PlotDirTest;

TEST_F(ClassShellsDeathTest, EdgeFromInsideToOutsideIsFatal) {
    UnitBox b;
    const point_t a = {0.5, 0.5, 0.5}, c = {0.5, 0.5, 2};
    struct shell *sA = wire_edge_region(b.m, a, c);
    ClassLists cl(b.m);
    // The fatal path draws plots, which need a free list for their vectors. The tests that are not
    // expected to die pass nullptr instead.
    plottest::FreeList vl;
    // The edge runs from z = 0.5 to z = 2 and pierces the top face at z = 1 without a vertex
    // there. The classifier requires edges to be split at the surface beforehand and aborts
    // otherwise. The call runs in a child process, so b is still destroyed normally here.
    EXPECT_DEATH(nmg_class_shells(sA, b.s, cl.lists, vl.get(), &kTol), "edge didn't get cut");
}

TEST_F(ClassShellsDeathTest, LoopWithInsideAndOutsideEdgesIsFatal) {
    // A wire loop in the plane x = 0.5: inside, on the top face, outside, on the top face again.
    UnitBox b;
    struct nmgregion *r = nmg_mrsv(b.m);
    struct shell *sA = (struct shell *)r->s_hd.forw;
    std::vector<struct vertex *> v(4, nullptr);
    // Vertices 1 and 3 lie on z = 1, so no single edge crosses the surface and the edge check
    // passes. Edge 0-1 has its midpoint at z = 0.75, inside, and edge 1-2 at z = 1.25, outside, so
    // only the loop as a whole is contradictory.
    nmgfix::wire_loop(sA, v, {0, 1, 2, 3});
    nmg_vertex_g(v[0], 0.5, 0.5, 0.5);
    nmg_vertex_g(v[1], 0.5, 0.2, 1);
    nmg_vertex_g(v[2], 0.5, 0.5, 1.5);
    nmg_vertex_g(v[3], 0.5, 0.8, 1);
    nmg_region_a(r, &kTol);
    ClassLists cl(b.m);
    plottest::FreeList vl;
    EXPECT_DEATH(nmg_class_shells(sA, b.s, cl.lists, vl.get(), &kTol),
                 "loop transits plane of shell/face");
}

TEST(ClassShells, WireLoopLyingOnTheSurfaceIsOnShared) {
    UnitBox b;
    struct nmgregion *r = nmg_mrsv(b.m);
    struct shell *sA = (struct shell *)r->s_hd.forw;
    std::vector<struct vertex *> v(3, nullptr);
    struct loopuse *lu = nmgfix::wire_loop(sA, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0.2, 0.2, 1);
    nmg_vertex_g(v[1], 0.8, 0.2, 1);
    nmg_vertex_g(v[2], 0.5, 0.8, 1);
    nmg_region_a(r, &kTol);
    ClassLists cl(b.m);
    LogCapture log(NMG_DEBUG_CLASSIFY);
    nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol);
    // The loop and its edges end up in different lists: the edges are on-anti from their own
    // midpoints, while a wire loop on the surface is filed as on-shared.
    EXPECT_EQ("1", cl.of(lu->l_p));
    EXPECT_EQ("2", cl.of(((struct edgeuse *)lu->down_hd.forw)->e_p));
    EXPECT_NE(std::string::npos, log.text().find("because loop is a wire loop in the shell"));
}

TEST(ClassShells, FaceWithoutLoopsIsInside) {
    UnitBox b;
    struct nmgregion *r = nmg_mrsv(b.m);
    struct shell *sA = (struct shell *)r->s_hd.forw;
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nmgfix::face_over(sA, v, {0, 1, 2});
    // Removing the only loop leaves a face with nothing to compare. The assertion below stops the
    // test if the face still has a loop, since the result would then come from that loop.
    nmg_klu((struct loopuse *)fu->lu_hd.forw);
    ASSERT_TRUE(ZU_LIST_IS_EMPTY(&fu->lu_hd));
    ClassLists cl(b.m);
    nmg_class_shells(sA, b.s, cl.lists, nullptr, &kTol);
    EXPECT_EQ("0", cl.of(fu->f_p));
}

// ---- Loops and faces lying on the other shell ----

// The unit box as shell B and, in a region of its own, shell A: one square face on B's top face
// sharing its vertices and edges, facing up (same) or down (opposite).
struct TopFaceOnBox {
    struct model *m = nmg_mm();
    // bv and bfu must be declared before sB, whose initialiser fills them. Declared after it, they
    // would be initialised later and lose the box's vertices and faceuses.
    std::vector<struct vertex *> bv;
    struct faceuse *bfu[6] = {};
    struct shell *sB = add_box_region(m, kUnitMin, kUnitMax, &bv, bfu);
    struct shell *sA = nullptr;
    struct faceuse *afu = nullptr;

    explicit TopFaceOnBox(bool same_way) {
        struct nmgregion *r = nmg_mrsv(m);
        sA = (struct shell *)r->s_hd.forw;
        // A copy of the box's vertices, so face_over finds entries 4 to 7 already set and uses
        // those vertices rather than making new ones at the same places.
        std::vector<struct vertex *> v = bv;
        if (same_way) {
            afu = nmgfix::face_over(sA, v, {4, 5, 6, 7});
            const plane_t up = {0, 0, 1, 1};
            nmg_face_g(afu, up);
        } else {
            // The reversed vertex order goes with the reversed plane: (0, 0, -1, -1) is still z =
            // 1, but its normal points down. Order and plane must change together.
            afu = nmgfix::face_over(sA, v, {4, 7, 6, 5});
            const plane_t down = {0, 0, -1, -1};
            nmg_face_g(afu, down);
        }
        // Share B's edges, as cracking and fusing would have left them.
        struct loopuse *lu = (struct loopuse *)afu->lu_hd.forw;
        struct edgeuse *eu;
        // Neighbouring vertices of the square are ends of a box edge, so the lookup in sB finds a
        // use for each side. Joining makes both shells use one edge, and the shared line geometry
        // follows. Without the join the two faces would only coincide in space and would not be
        // radial neighbours.
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            struct edgeuse *beu = nmg_find_e(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p, sB, nullptr);
            nmg_je(beu, eu);
            nmg_use_edge_g(eu, beu->g.magic_p);
        }
        nmg_region_a(r, &kTol);
    }
    ~TopFaceOnBox() { nmg_km(m); }
    struct loopuse *alu() const {
        return (struct loopuse *)afu->lu_hd.forw;
    }
};

TEST(ClassShells, CoincidentFaceFacingTheSameWayIsOnShared) {
    TopFaceOnBox t(true);
    ClassLists cl(t.m);
    LogCapture log(NMG_DEBUG_CLASSIFY);
    nmg_class_shells(t.sA, t.sB, cl.lists, nullptr, &kTol);
    EXPECT_EQ("1", cl.of(t.alu()->l_p));
    EXPECT_EQ("1", cl.of(t.afu->f_p));
    EXPECT_NE(std::string::npos, log.text().find("return ON_SURF (onAonBshared) because edges "
                                                 "identical with radial face"));
    struct edgeuse *eu;
    // The edges and vertices take the on-shared class along with the loop. A wire edge across the
    // same face, tested above, lands in list 2 instead.
    ZU_LIST_FOR(eu, edgeuse, &t.alu()->down_hd) {
        EXPECT_EQ("1", cl.of(eu->e_p));
        EXPECT_EQ("1", cl.of(eu->vu_p->v_p));
    }
}

TEST(ClassShells, CoincidentFaceFacingTheOtherWayIsOnAntiWithItsEdgesAndVertices) {
    TopFaceOnBox t(false);
    ClassLists cl(t.m);
    LogCapture log(NMG_DEBUG_CLASSIFY);
    nmg_class_shells(t.sA, t.sB, cl.lists, nullptr, &kTol);
    EXPECT_EQ("2", cl.of(t.alu()->l_p));
    // The face itself is on the surface: the on-shared list, whatever its loops' own classes.
    EXPECT_EQ("1", cl.of(t.afu->f_p));
    EXPECT_NE(std::string::npos, log.text().find("return ON_SURF (onAonBanti)"));
    struct edgeuse *eu;
    // Compared with the previous test only the facing of A differs, and that alone moves the loop,
    // its edges and its vertices from list 1 to list 2.
    ZU_LIST_FOR(eu, edgeuse, &t.alu()->down_hd) {
        EXPECT_EQ("2", cl.of(eu->e_p));
        EXPECT_EQ("2", cl.of(eu->vu_p->v_p));
    }
}

TEST(ClassShells, CoincidenceIsJudgedFromTheSameSideWhicheverUseIsListedFirst) {
    // A face made facing down and then turned over: its opposite use now leads the shell's
    // list, yet it faces the same way as B's top face.
    TopFaceOnBox t(false);
    nmg_reverse_face(t.afu);
    ASSERT_EQ(OT_OPPOSITE, ((struct faceuse *)t.sA->fu_hd.forw)->orientation);
    ClassLists cl(t.m);
    nmg_class_shells(t.sA, t.sB, cl.lists, nullptr, &kTol);
    // The leading use still faces down after the reversal, and its mate is the one that faces up.
    // List 1 therefore comes out only if the orientation is taken into account and not the
    // position in the list.
    EXPECT_EQ("1", cl.of(t.alu()->l_p));
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &t.alu()->down_hd) EXPECT_EQ("1", cl.of(eu->e_p));
}

TEST(TwoLoopsIdentical, ByFaceOrientationAndVertices) {
    for (bool same_way : {true, false}) {
        SCOPED_TRACE(same_way ? "same way" : "opposite");
        TopFaceOnBox t(same_way);
        struct edgeuse *aeu = (struct edgeuse *)t.alu()->down_hd.forw;
        // B's use of the same edge in its top face.
        struct edgeuse *beu = aeu->radial_p;
        while (nmg_find_fu_of_eu(beu)->f_p != t.bfu[1]->f_p) beu = beu->eumate_p->radial_p;
        // The result is 1 when the two loops face the same way and 2 when they face opposite ways.
        EXPECT_EQ(same_way ? 1 : 2, nmg_2lu_identical(aeu, beu));
        // A side face of the box shares an edge with the top but not its vertices.
        struct edgeuse *side = beu->radial_p;
        // Three faces meet at this edge: A's square, B's top and one side of the box. Skipping the
        // first two leaves the side.
        while (nmg_find_fu_of_eu(side)->f_p == t.afu->f_p ||
               nmg_find_fu_of_eu(side)->f_p == t.bfu[1]->f_p)
            side = side->eumate_p->radial_p;
        EXPECT_EQ(0, nmg_2lu_identical(beu, side));
    }
}

TEST(TwoLoopsIdentical, WireLoopsCoincideWithoutFaces) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct loopuse *lu1 = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    struct loopuse *lu2 = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    struct edgeuse *eu1 = (struct edgeuse *)lu1->down_hd.forw;
    struct edgeuse *eu2 = (struct edgeuse *)lu2->down_hd.forw;
    // nmg_2lu_identical requires both uses to be of one edge, so the first edges are joined before
    // the call. With no face on either loop to compare orientation, the answer is 3.
    nmg_je(eu1, eu2);
    EXPECT_EQ(3, nmg_2lu_identical(eu1, eu2));
}

TEST(TwoLoopsIdentical, LoopSharingOnlyTheFirstVerticesOfALongerOneDiffers) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    struct loopuse *square = nmgfix::wire_loop(h.s, v, {0, 1, 2, 3});
    struct loopuse *tri = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    struct edgeuse *eu_sq = (struct edgeuse *)square->down_hd.forw;
    struct edgeuse *eu_tri = (struct edgeuse *)tri->down_hd.forw;
    // Both loops begin 0, 1, 2, but then the triangle returns to 0 while the square goes on to 3.
    // Matching every vertex of the shorter loop must not be enough, whichever loop is passed
    // first.
    nmg_je(eu_sq, eu_tri);
    EXPECT_EQ(0, nmg_2lu_identical(eu_tri, eu_sq));
    EXPECT_EQ(0, nmg_2lu_identical(eu_sq, eu_tri));
}

TEST(TwoLoopsIdenticalDeath, DifferentEdgesAreFatal) {
    nmgfix::Box b;
    struct edgeuse *e1 = nmgfix::eu_from(b.fu[0], b.v[0]);
    struct edgeuse *e2 = nmgfix::eu_from(b.fu[1], b.v[4]);
    // One edge starts at vertex 0 and the other at vertex 4, in two different faces. Unlike loops
    // that merely differ, which give 0, uses of different edges break the precondition and end the
    // process.
    EXPECT_DEATH(nmg_2lu_identical(e1, e2), "differing edges");
}

}  // namespace
