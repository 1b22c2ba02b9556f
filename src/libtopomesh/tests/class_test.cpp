// Classification codes and names, loop against loop of one face, the older point-in-loop test
// and the lookup of a vertex's use in a loop.
#include <gtest/gtest.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <unistd.h>
#include <zu/list.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgtest::LogCapture;
using P2 = std::array<fastf_t, 2>;

const zn_tol kTol = ZN_TOL_INIT_STD;

TEST(ClassName, EveryCodeAndOutOfRange) {
    struct Case {
        int code;
        const char *name;
    };
    // Some codes share a name: NMG_CLASS_AonBshared and NMG_CLASS_BonAshared both give
    // "onAonBshared", so a name cannot be turned back into its code. The last four entries check
    // that values on both sides of the range, up to the int limits, get the fallback text.
    const Case cases[] = {
        {NMG_CLASS_Unknown, "Unknown"},
        {NMG_CLASS_AinB, "onAinB"},
        {NMG_CLASS_AonBshared, "onAonBshared"},
        {NMG_CLASS_AonBanti, "onAonBanti"},
        {NMG_CLASS_AoutB, "onAoutB"},
        {NMG_CLASS_BinA, "inAonB"},
        {NMG_CLASS_BonAshared, "onAonBshared"},
        {NMG_CLASS_BonAanti, "onAonBanti"},
        {NMG_CLASS_BoutA, "outAonB"},
        {8, "*BAD*CLASS*"},
        {-2, "*BAD*CLASS*"},
        {INT_MAX, "*BAD*CLASS*"},
        {INT_MIN, "*BAD*CLASS*"},
    };
    for (const Case &c : cases) EXPECT_STREQ(nmg_class_name(c.code), c.name) << c.code;
    // These are separate bits, unlike the codes above, so they can be combined in one int.
    // nmg_class_shells returns such values.
    EXPECT_EQ(INSIDE, 32);
    EXPECT_EQ(ON_SURF, 64);
    EXPECT_EQ(OUTSIDE, 128);
}

// Makes a wire loop in s through the vertices verts[idx...] (new ones where verts holds NULL,
// placed at pts[i] of z = 0), then turns it into a face and moves its loop into fu with the given
// orientation; returns the moved loopuse (the one in fu).
struct loopuse *add_loop(nmgfix::ModelHolder &h, struct faceuse *fu,
                         std::vector<struct vertex *> &verts, const std::vector<P2> &pts,
                         std::initializer_list<int> idx, int orientation) {
    std::vector<bool> fresh(pts.size());
    // Recorded before face_over runs, because that call fills in the null entries and afterwards
    // new and old vertices look alike.
    for (size_t i = 0; i < pts.size(); i++) fresh[i] = i >= verts.size() || verts[i] == nullptr;
    struct faceuse *tmp = nmgfix::face_over(h.s, verts, idx);
    for (size_t i = 0; i < pts.size() && i < verts.size(); i++) {
        // Only new vertices are placed, so those shared with earlier loops keep their position
        // even if pts holds something else for them. The null test skips points that idx does not
        // name.
        if (fresh[i] && verts[i]) nmg_vertex_g(verts[i], pts[i][0], pts[i][1], 0);
    }
    // Taken before the move, while the loop is still the first one of tmp. The pointer stays good
    // afterwards because the loopuse itself changes faces.
    struct loopuse *lu = (struct loopuse *)tmp->lu_hd.forw;
    nmgfix::move_loops(fu, tmp, orientation);
    return lu;
}

// A face in z = 0 (plane (0,0,1,0), fu OT_SAME) made of a first loop, to which more loops are
// added.
struct MultiLoopFace : nmgfix::ModelHolder {
    std::vector<P2> pts;
    std::vector<struct vertex *> v;
    struct faceuse *fu = nullptr;
    struct loopuse *first = nullptr;
    MultiLoopFace(std::vector<P2> points, std::initializer_list<int> idx) : pts(std::move(points)) {
        // Points that idx does not name keep a null vertex here. A later add() creates them at
        // their pts position, so loops share a vertex exactly when they use the same index.
        v.assign(pts.size(), nullptr);
        fu = nmgfix::face_over(s, v, idx);
        for (size_t i = 0; i < pts.size(); i++) {
            if (v[i]) nmg_vertex_g(v[i], pts[i][0], pts[i][1], 0);
        }
        // The plane is set outright and not computed from the loop, so the points of the first
        // loop should be listed counterclockwise seen from +z to match it.
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        first = (struct loopuse *)fu->lu_hd.forw;
    }
    struct loopuse *add(std::initializer_list<int> idx, int orientation = OT_SAME) {
        return add_loop(*this, fu, v, pts, idx, orientation);
    }
    // Call this once, after the last add(). Edges are joined before lines are given to them, so
    // that a shared edge gets one line, and the bounds come last. Passing false leaves coincident
    // edges separate.
    void finish(bool join_edges) {
        if (join_edges) nmgfix::join_shared_edges(s);
        nmgfix::lines_for_all_edges(s);
        nmg_region_a(r, &kTol);
    }
};

int lu_lu(const struct loopuse *a, const struct loopuse *b) {
    return nmg_classify_lu_lu(a, b, nullptr, &kTol);
}

TEST(ClassifyLuLu, HoleAndOuterLoop) {
    nmgfix::SquareWithHole f;
    // The answer describes the first loop relative to the second, so swapping the arguments turns
    // AinB into AoutB.
    EXPECT_EQ(lu_lu(f.hole, f.outer), NMG_CLASS_AinB);
    EXPECT_EQ(lu_lu(f.outer, f.hole), NMG_CLASS_AoutB);
    EXPECT_EQ(lu_lu(f.outer, f.outer), NMG_CLASS_AonBshared);
    EXPECT_EQ(lu_lu(f.outer, f.outer->lumate_p), NMG_CLASS_AonBshared);
    // The mate faceuse's uses of the same loops give the same answers
    EXPECT_EQ(lu_lu(f.hole->lumate_p, f.outer->lumate_p), NMG_CLASS_AinB);
}

TEST(ClassifyLuLu, IslandInsideTheHole) {
    nmgfix::SquareWithHole f;
    // Entries 0 to 7 are only padding to keep the indices aligned with f.v. Their zero coordinates
    // are not applied, as add_loop finds those vertices already present.
    std::vector<P2> pts(12);
    pts[8] = {1.5, 1.5};
    pts[9] = {2.5, 1.5};
    pts[10] = {2.5, 2.5};
    pts[11] = {1.5, 2.5};
    // The new slots are null, which is what tells add_loop to create vertices 8 to 11.
    f.v.resize(12, nullptr);
    struct loopuse *island = add_loop(f, f.fu, f.v, pts, {8, 9, 10, 11}, OT_SAME);
    nmgfix::lines_for_all_edges(f.s);
    nmg_region_a(f.r, &kTol);
    // Only the outlines count: the island is inside the hole's loop, and inside the outer loop as
    // well, although the hole lies between them.
    EXPECT_EQ(lu_lu(island, f.hole), NMG_CLASS_AinB);
    EXPECT_EQ(lu_lu(island, f.outer), NMG_CLASS_AinB);
    EXPECT_EQ(lu_lu(f.hole, island), NMG_CLASS_AoutB);
    EXPECT_EQ(lu_lu(f.outer, island), NMG_CLASS_AoutB);
}

TEST(ClassifyLuLu, LoopsSharingEdges) {
    // 0 (0,0) 1 (1,0) 2 (1,1) 3 (0,1) 4 (2,0) 5 (2,1) 6 (0.5,1)
    const std::vector<P2> pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {0.5, 1}};
    struct Case {
        const char *name;
        std::initializer_list<int> a, b;
        int expect_ab;
    };
    const Case cases[] = {
        // Side by side on edge 1-2: the first vertex of a not in b lies outside b
        {"side by side", {1, 2, 3, 0}, {2, 1, 4, 5}, NMG_CLASS_AoutB},
        // The same edges, reversed
        {"same edges reversed", {0, 1, 2, 3}, {0, 3, 2, 1}, NMG_CLASS_AonBshared},
        // The same edges, same order, different start
        {"same edges rotated", {0, 1, 2, 3}, {2, 3, 0, 1}, NMG_CLASS_AonBshared},
        // A triangle on the square's bottom edge whose apex lies on the top edge: left vectors
        // decide
        {"apex on the boundary", {0, 1, 6}, {0, 1, 2, 3}, NMG_CLASS_AinB},
    };
    // In the first case, vertices 1 and 2 of a are also in b, so vertex 3 at (0, 1) decides: b
    // spans x from 1 to 2, so it is outside. In the last case no vertex can decide, as 0 and 1 are
    // shared and 6 at (0.5, 1) lies on edge 2-3.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MultiLoopFace f(pts, c.a);
        struct loopuse *b = f.add(c.b);
        f.finish(true);
        EXPECT_EQ(lu_lu(f.first, b), c.expect_ab);
    }
}

TEST(ClassifyLuLu, LoopsWithoutSharedEdges) {
    // Outer square 0..3 on [0,4]^2, a diamond 4..7 through the midpoints of its edges, and a
    // second square over the outer's vertices on edges of its own.
    const std::vector<P2> pts = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 0}, {4, 2}, {2, 4}, {0, 2}};
    MultiLoopFace f(pts, {0, 1, 2, 3});
    struct loopuse *diamond = f.add({4, 5, 6, 7});
    struct loopuse *twin = f.add({0, 1, 2, 3});
    // No joining here. The twin's edges would otherwise become the outer square's own, and the
    // loops would compare as shared instead of undecided.
    f.finish(false);
    // Every diamond vertex lies on the square: the edge midpoints decide
    EXPECT_EQ(lu_lu(diamond, f.first), NMG_CLASS_AinB);
    // In the direction above, diamond edge 4-5 has its midpoint at (3, 1), inside the square. In
    // this one a corner such as (0, 0) lies outside the diamond and decides.
    EXPECT_EQ(lu_lu(f.first, diamond), NMG_CLASS_AoutB);
    // Same vertices, separate edges: nothing decides
    LogCapture cap;
    // The twin's vertices are all shared, and edge midpoints such as (2, 0) fall on the other
    // square's boundary, so neither test finds an inside or outside point.
    EXPECT_EQ(lu_lu(twin, f.first), NMG_CLASS_Unknown);
    EXPECT_NE(
        cap.text().find(nmgtest::fmt("nmg_classify_lu_lu: Cannot classify lu %p w.r.t. lu %p\n",
                                     (void *)twin, (void *)f.first)),
        std::string::npos);
}

TEST(ClassifyLuLu, VertexLoops) {
    nmgfix::SquareWithHole f;
    struct Case {
        const char *name;
        fastf_t x, y;
        const struct loopuse *against;
        int expect;
    };
    const Case cases[] = {
        {"in the material vs outer", 0.5, 0.5, f.outer, NMG_CLASS_AinB},
        {"outside the outer box", 5, 0.5, f.outer, NMG_CLASS_AoutB},
        {"on the outer edge", 2, 0, f.outer, NMG_CLASS_AonBshared},
        {"inside the hole vs hole", 2, 2, f.hole, NMG_CLASS_AinB},
        {"in the material vs hole", 0.5, 0.5, f.hole, NMG_CLASS_AoutB},
    };
    // The vertex loop is created and killed within each round, so the face has just one at a time.
    // The bounds are recomputed after the vertex is placed, since the case outside the outer box
    // depends on them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct loopuse *vlu = nmg_mlv(&f.fu->l.magic, nullptr, OT_SAME);
        struct vertexuse *vu = (struct vertexuse *)vlu->down_hd.forw;
        nmg_vertex_g(vu->v_p, c.x, c.y, 0);
        nmg_region_a(f.r, &kTol);
        EXPECT_EQ(lu_lu(vlu, c.against), c.expect);
        // An edge loop against a vertex loop is outside it
        EXPECT_EQ(lu_lu(c.against, vlu), NMG_CLASS_AoutB);
        nmg_klu(vlu);
    }
    // These loops reuse existing vertices, which already have coordinates. Two loops on one vertex
    // are on-shared, and loops on different vertices are outside each other.
    struct loopuse *a = nmg_mlv(&f.fu->l.magic, f.v[4], OT_SAME);
    struct loopuse *b = nmg_mlv(&f.fu->l.magic, f.v[4], OT_SAME);
    struct loopuse *c = nmg_mlv(&f.fu->l.magic, f.v[5], OT_SAME);
    EXPECT_EQ(lu_lu(a, b), NMG_CLASS_AonBshared);
    EXPECT_EQ(lu_lu(a, c), NMG_CLASS_AoutB);
}

TEST(ClassifyLuLu, LoopsThatCannotBeCompared) {
    nmgfix::Box box;
    nmgfix::SquareWithHole f;
    const struct loopuse *bottom = (const struct loopuse *)box.fu[0]->lu_hd.forw;
    const struct loopuse *top = (const struct loopuse *)box.fu[1]->lu_hd.forw;
    // Uses the square's own vertices but belongs to the shell directly, so it has no faceuse to
    // compare in.
    struct loopuse *wire = nmgfix::wire_loop(f.s, f.v, {0, 1, 2});
    struct Case {
        const char *name;
        const struct loopuse *a, *b;
        const char *log;
    };
    const Case cases[] = {
        {"different faces", bottom, top, "nmg_classify_lu_lu: loops are not in same face\n"},
        {"different models", bottom, f.outer, "nmg_classify_lu_lu: loops are not in same face\n"},
        {"lu1 a wire loop", wire, f.outer, "nmg_classify_lu_lu: lu1 not part of a faceuse\n"},
        {"lu2 a wire loop", f.outer, wire, "nmg_classify_lu_lu: lu2 not part of a faceuse\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        EXPECT_EQ(lu_lu(c.a, c.b), NMG_CLASS_Unknown);
        // The whole log is compared, so exactly one message may appear. Two faces of one model and
        // faces of two models give the same one, while a wire loop is reported by its argument
        // position.
        EXPECT_EQ(cap.text(), c.log);
    }
}

TEST(ClassifyLuLu, LogsItsAnswerUnderClassify) {
    nmgfix::SquareWithHole f;
    LogCapture cap(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(lu_lu(f.outer, f.hole), NMG_CLASS_AoutB);
    EXPECT_NE(cap.text().find(nmgtest::fmt("nmg_classify_lu_lu(lu1=%p, lu2=%p)\n", (void *)f.outer,
                                           (void *)f.hole)),
              std::string::npos);
    EXPECT_NE(cap.text().find("nmg_classify_lu_lu returning NMG_CLASS_AoutB\n"), std::string::npos);
}

TEST(FindVertexInLu, EdgeAndVertexLoops) {
    nmgfix::SquareWithHole f;
    const struct edgeuse *first = (const struct edgeuse *)f.outer->down_hd.forw;
    EXPECT_EQ(nmg_find_vertex_in_lu(f.v[0], f.outer), first->vu_p);
    EXPECT_EQ(nmg_find_vertex_in_lu(f.v[4], f.outer), nullptr);
    struct vertexuse *vu = nmg_find_vertex_in_lu(f.v[6], f.hole);
    ASSERT_NE(vu, nullptr);
    EXPECT_EQ(vu->v_p, f.v[6]);
    // Climbing back from the vertexuse to its loopuse shows that the use belongs to the loop asked
    // about. Vertex 6 also has uses elsewhere, for instance in the hole's mate.
    EXPECT_EQ(vu->up.eu_p->up.lu_p, f.hole);
    struct loopuse *vlu = nmg_mlv(&f.fu->l.magic, f.v[4], OT_SAME);
    // Vertex 4 is used by the hole and by this vertex loop, and the lookup must return the use of
    // the loop it was given.
    EXPECT_EQ(nmg_find_vertex_in_lu(f.v[4], vlu), (struct vertexuse *)vlu->down_hd.forw);
    EXPECT_EQ(nmg_find_vertex_in_lu(f.v[5], vlu), nullptr);
}

// The older point-in-loop test logs a warning on every call.
class PntLoopTest : public plottest::PlotDirTest {
  protected:
    int classify(const point_t pt, const struct loopuse *lu) {
        LogCapture cap;
        const int c = nmg_classify_pnt_loop(pt, lu, vlfree_.get(), &kTol);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the warning has to come before any other output.
        EXPECT_EQ(cap.text().rfind("DANGER: nmg_classify_pnt_loop() is calling nmg_class_pnt_l(), "
                                   "which does not work well\n",
                                   0),
                  0u);
        // Kept because the capture ends with this call. Each call overwrites it, so read log_
        // before classifying another point.
        log_ = cap.text();
        return c;
    }
    plottest::FreeList vlfree_;
    std::string log_;
};

TEST_F(PntLoopTest, Classes) {
    nmgfix::SquareWithHole f;
    struct loopuse *vlu = nmg_mlv(&f.fu->l.magic, nullptr, OT_SAME);
    nmg_vertex_g(((struct vertexuse *)vlu->down_hd.forw)->v_p, 0.5, 3.5, 0);
    nmg_region_a(f.r, &kTol);
    struct Case {
        const char *name;
        const struct loopuse *lu;
        fastf_t x, y, z;
        int expect;
    };
    // Unlike nmg_classify_lu_lu, this test takes the loop's orientation into account: (2, 2) is
    // AoutB against the hole here, while a vertex loop at the same place is AinB. The hole's edge
    // counts as outside too.
    const Case cases[] = {
        {"middle of the outer square", f.outer, 2, 2, 0, NMG_CLASS_AinB},
        {"near an outer corner, inside", f.outer, 0.1, 0.2, 0, NMG_CLASS_AinB},
        {"outside the outer box", f.outer, 5, 2, 0, NMG_CLASS_AoutB},
        {"off the face plane", f.outer, 2, 2, 0.1, NMG_CLASS_Unknown},
        {"inside the hole loop", f.hole, 2, 2, 0, NMG_CLASS_AoutB},
        {"on the hole's edge", f.hole, 2, 1, 0, NMG_CLASS_AoutB},
        {"at an OT_SAME vertex loop", vlu, 0.5, 3.5, 0, NMG_CLASS_AonBanti},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, c.z};
        EXPECT_EQ(classify(pt, c.lu), c.expect);
    }
    const point_t off = {2, 2, 0.1};
    // Classified again because the later table entries have replaced log_.
    classify(off, f.outer);
    EXPECT_NE(log_.find("nmg_classify_pnt_l() ERROR, point (2, 2, 0.1) not on face, dist=0.1\n"),
              std::string::npos);
    struct loopuse *wire = nmgfix::wire_loop(f.s, f.v, {0, 1, 2});
    const point_t mid = {2, 2, 0};
    EXPECT_EQ(classify(mid, wire), NMG_CLASS_Unknown);
    EXPECT_NE(log_.find("nmg_classify_pnt_loop: lu not part of a faceuse!!\n"), std::string::npos);
}

TEST_F(PntLoopTest, PointOnAnOtSameEdgeIsFatal) {
    nmgfix::SquareWithHole f;
    const point_t pt = {2, 0, 0};
    // A point on the bottom edge of the outer square ends the process with code 12, whereas the
    // hole's edge in the table above returns a class. The call runs in a child process, so the
    // fixture here stays usable.
    EXPECT_EXIT(nmg_classify_pnt_loop(pt, f.outer, vlfree_.get(), &kTol),
                testing::ExitedWithCode(12),
                "nmg_class_pnt_e returned AonBshared but can only return AonBanti");
}

TEST_F(PntLoopTest, FaceclassPlotUnderClassify) {
    // The plot names carry a running number, and the checks below expect it to start at 0, which
    // needs a process where no such plot has been written yet. Each failed check returns its own
    // message.
    in_fresh_process([this]() -> std::string {
        nmgfix::SquareWithHole f;
        // Takes the first plot's name with a link to a file that does not exist. Writing through
        // the link would create "elsewhere", which is what the check after the call looks for.
        if (symlink("elsewhere", "faceclass0.plot3") != 0) return "cannot plant link";
        LogCapture cap(NMG_DEBUG_CLASSIFY);
        const point_t pt = {0.3, 0.5, 0};  // the bottom edge first, then the nearer left edge
        // The point is 0.5 from the bottom edge and 0.3 from the left one. Finding the nearer edge
        // second brings a second plot, so faceclass1.plot3 must be written although the first name
        // was taken.
        if (nmg_classify_pnt_loop(pt, f.outer, vlfree_.get(), &kTol) != NMG_CLASS_AinB)
            return "wrong class";
        if (std::filesystem::exists("elsewhere")) return "link followed";
        if (cap.text().find("wrote faceclass0.plot3\n") != std::string::npos)
            return "linked file reported written";
        if (cap.text().find("wrote faceclass1.plot3\n") == std::string::npos)
            return "no second plot";
        if (!valid_plot("faceclass1.plot3")) return "faceclass1.plot3 missing or malformed";
        return "";
    });
}

}  // namespace
