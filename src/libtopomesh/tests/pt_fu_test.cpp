// Point against a faceuse or a loopuse: boundaries count as inside, holes count out, corners and
// cracks, ignored loops and edges, touch callbacks, parity faults and the debug plots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <unistd.h>
#include <zu/list.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgtest::LogCapture;
using P2 = std::array<fastf_t, 2>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// A wire loop through new vertices at the given points of z = 0, in that order.
struct loopuse *wire_loop_at(struct shell *s, const std::vector<P2> &pts) {
    const size_t n = pts.size();
    std::vector<struct vertex *> v(n, nullptr);
    for (size_t k = n; k-- > 0;) {
        struct edgeuse *eu = nmg_me(v[k], v[(k + 1) % n], s);
        v[k] = eu->vu_p->v_p;
        v[(k + 1) % n] = eu->eumate_p->vu_p->v_p;
    }
    for (size_t k = 0; k < n; k++) nmg_vertex_g(v[k], pts[k][0], pts[k][1], 0);
    return nmg_ml(s);
}

// A face in z = 0 (plane (0,0,1,0), fu OT_SAME) over one loop through the points in order.
struct PolyFace : nmgfix::ModelHolder {
    struct faceuse *fu = nullptr;
    struct loopuse *lu = nullptr;
    explicit PolyFace(const std::vector<P2> &pts) {
        fu = nmg_mf(wire_loop_at(s, pts));
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        lu = (struct loopuse *)fu->lu_hd.forw;
        rebound();
    }
    void rebound() {
        nmgfix::lines_for_all_edges(s);
        nmg_region_a(r, &kTol);
    }
};

// A crack loop a -> b -> a (one edge used twice) moved into fu with the given orientation.
struct loopuse *add_crack(nmgfix::ModelHolder &h, struct faceuse *fu, P2 a, P2 b, int orientation) {
    struct faceuse *tmp = nmg_mf(wire_loop_at(h.s, {a, b}));
    struct loopuse *lu = (struct loopuse *)tmp->lu_hd.forw;
    struct edgeuse *e1 = (struct edgeuse *)lu->down_hd.forw;
    struct edgeuse *e2 = (struct edgeuse *)e1->l.forw;
    nmg_je(e1, e2);
    nmgfix::move_loops(fu, tmp, orientation);
    nmg_region_a(h.r, &kTol);
    return lu;
}

int class_fu(const point_t pt, const struct faceuse *fu, int in_out_only = 0,
             const struct loopuse *ignore = nullptr, struct zu_list *vlfree = nullptr) {
    return nmg_class_pnt_fu_except(pt, fu, ignore, nullptr, nullptr, nullptr, 0, in_out_only,
                                   vlfree, &kTol);
}

// Tests that switch on PT_FU run in a fresh directory, where the loop-class plots go.
class PtFuDebugTest : public plottest::PlotDirTest {
  protected:
    plottest::FreeList vlfree_;
};

TEST(RtInoutStr, NamesEveryTransitionCode) {
    const std::vector<std::pair<int, const char *>> cases = {
        {0x11, "IN_IN"},   {0x12, "IN_ON"},  {0x14, "IN_OUT"}, {0x21, "ON_IN"},
        {0x24, "ON_OUT"},  {0x41, "OUT_IN"}, {0x42, "OUT_ON"}, {0x44, "OUT_OUT"},
        {0x88, "ANY_ANY"}, {0x22, "?_?\n"},  {0, "?_?\n"},     {-1, "?_?\n"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(nmg_rt_inout_str(c.first), c.second) << std::hex << c.first;
}

// A square face with a square hole, points everywhere that matters.
TEST(ClassPntFu, SquareWithHole) {
    nmgfix::SquareWithHole f;
    struct Case {
        const char *name;
        fastf_t x, y;
        int in_out_only;
        int expect;
    };
    const Case cases[] = {
        {"in the material", 0.5, 0.5, 0, NMG_CLASS_AinB},
        {"on an outer edge", 2, 0, 0, NMG_CLASS_AinB},
        {"at an outer corner", 4, 4, 0, NMG_CLASS_AinB},
        {"just outside an outer edge, within tolerance", 2, -0.0004, 0, NMG_CLASS_AinB},
        {"just outside an outer edge, in/out only", 2, -0.0004, 1, NMG_CLASS_AoutB},
        {"on an outer edge, in/out only", 2, 0, 1, NMG_CLASS_AinB},
        {"inside the hole", 2, 2, 0, NMG_CLASS_AoutB},
        {"inside the hole, in/out only", 2, 2, 1, NMG_CLASS_AoutB},
        {"on the hole's edge", 2, 1, 0, NMG_CLASS_AinB},
        {"at the hole's corner", 3, 3, 0, NMG_CLASS_AinB},
        {"just inside the hole's edge, in/out only", 2, 1.0004, 1, NMG_CLASS_AoutB},
        {"beside the hole's corner in the material", 0.9, 0.8, 0, NMG_CLASS_AinB},
        {"outside the face box", 4.001, 2, 0, NMG_CLASS_AoutB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(class_fu(pt, f.fu, c.in_out_only), c.expect);
    }
}

TEST_F(PtFuDebugTest, PointOutsideFaceBoxExaminesNoLoop) {
    nmgfix::SquareWithHole f;
    LogCapture cap(NMG_DEBUG_PT_FU);
    const point_t pt = {2, 4.001, 0};
    EXPECT_EQ(class_fu(pt, f.fu), NMG_CLASS_AoutB);
    EXPECT_NE(cap.text().find("nmg_class_pnt_fu_except((2 4.001 0) outside face RPP\n"),
              std::string::npos);
    EXPECT_EQ(cap.text().find("vs_edge"), std::string::npos);
    EXPECT_EQ(cap.text().find("says pt is"), std::string::npos);
}

TEST_F(PtFuDebugTest, LogsLoopCountsAndPointsOffThePlane) {
    nmgfix::SquareWithHole f;
    {
        LogCapture cap(NMG_DEBUG_PT_FU);
        const point_t pt = {2, 2, 0};
        EXPECT_EQ(class_fu(pt, f.fu, 0, nullptr, vlfree_.get()), NMG_CLASS_AoutB);
        EXPECT_NE(cap.text().find("loops ot_same_in:1 ot_opposite_out:1\n"), std::string::npos);
        EXPECT_NE(cap.text().find("loops in/onS/onA/out ot_same=1/0/0/0 ot_opp=0/0/0/1\n"),
                  std::string::npos);
        EXPECT_NE(cap.text().find("nmg_class_pnt_fu_except() returns onAoutB\n"),
                  std::string::npos);
    }
    LogCapture cap;
    const point_t off = {0.5, 0.5, 0.0006};
    EXPECT_EQ(class_fu(off, f.fu), NMG_CLASS_AinB);
    EXPECT_NE(cap.text().find(
                  "nmg_class_pnt_fu_except() ERROR, point (0.5, 0.5, 0.0006)\nnot on face 0 0 1 0, "
                  "\ndist=0.0006\n"),
              std::string::npos);
}

// Points nearest to a loop corner are classified by the corner's angle.
TEST(ClassPntFu, Corners) {
    PolyFace quad({{0, 0}, {4, 0}, {3, 3}, {0, 4}});                 // convex corner at (3,3)
    PolyFace ell({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});  // reflex corner at (1,1)
    struct Case {
        const char *name;
        const struct faceuse *fu;
        fastf_t x, y;
        int expect;
    };
    const Case cases[] = {
        {"beyond a convex corner", quad.fu, 3.3, 3.3, NMG_CLASS_AoutB},
        {"inside near a convex corner", quad.fu, 2.8, 2.8, NMG_CLASS_AinB},
        {"in the notch of a reflex corner", ell.fu, 1.2, 1.2, NMG_CLASS_AoutB},
        {"in the notch, off the diagonal", ell.fu, 1.3, 1.1, NMG_CLASS_AoutB},
        {"inside a reflex corner", ell.fu, 0.9, 0.9, NMG_CLASS_AinB},
        {"inside a reflex corner, off the diagonal", ell.fu, 0.95, 0.7, NMG_CLASS_AinB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(class_fu(pt, c.fu), c.expect);
        EXPECT_EQ(class_fu(pt, c.fu, 1), c.expect);
    }
}

// Beside the tip of a thin spike of a loop, or of a thin notch cut into it, both long edges run
// at almost the same distance from a point a few tolerances off them: their squared distances
// differ by far less than the tolerance, the point lies on the outer side of one edge and the
// inner side of the other, and the nearer edge tells which. The tie once went to the farther
// edge, so adjoining slivers of one face were taken for nested loops and one was deleted.
TEST(ClassPntFu, BesideTheTipOfAThinSpikeOrNotch) {
    PolyFace spike({{0, 0}, {10, -0.05}, {10, 0.05}});
    PolyFace notch({{-1, -1}, {11, -1}, {11, -0.055}, {0, 0}, {11, 0.055}, {11, 1}, {-1, 1}});
    struct Case {
        const char *name;
        const PolyFace &f;
        fastf_t x, y;
        int expect;
    };
    const Case cases[] = {
        {"above the spike's tip", spike, 0.0013, 0.00175, NMG_CLASS_AoutB},
        {"below the spike's tip", spike, 0.0013, -0.00175, NMG_CLASS_AoutB},
        {"beside the spike, farther along", spike, 0.002, 0.0012, NMG_CLASS_AoutB},
        {"in the material above the notch's tip", notch, 0.0013, 0.00175, NMG_CLASS_AinB},
        {"in the material below the notch's tip", notch, 0.0013, -0.00175, NMG_CLASS_AinB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(class_fu(pt, c.f.fu), c.expect);
        EXPECT_EQ(class_fu(pt, c.f.fu, 1), c.expect);
        EXPECT_EQ(nmg_class_pnt_lu_except(pt, c.f.lu, nullptr, nullptr, &kTol), c.expect);
    }
}

// A lobe of no width: the loop runs out from the unit square along y = 0.5 in one edge and back in
// two, through a vertex on that line. Beside the lobe a point sees the edge running out and one
// running back at the same distance, one with the point on its inner side, the other on its outer
// side; which of them was taken for the nearer was down to their order, and points above the
// lobe counted inside. Cutting a face through the tip of a sliver leaves such a lobe, and a
// vertex of the other shell beside it was then taken into the face.
TEST(ClassPntFu, BesideALobeOfNoWidth) {
    const std::vector<P2> loop = {{0, 0},   {1, 0},   {1, 0.5}, {3, 0.5},
                                  {2, 0.5}, {1, 0.5}, {1, 1},   {0, 1}};
    PolyFace lobe(loop);
    // The same loop, wound the other way, as the hole of a larger face.
    PolyFace holed({{-1, -1}, {5, -1}, {5, 3}, {-1, 3}});
    nmgfix::move_loops(holed.fu, nmg_mf(wire_loop_at(holed.s, {loop.rbegin(), loop.rend()})),
                       OT_OPPOSITE);
    holed.rebound();
    struct Case {
        const char *name;
        fastf_t x, y;
        int lobe, holed;
    };
    const Case cases[] = {
        {"below the lobe", 2.0, 0.49, NMG_CLASS_AoutB, NMG_CLASS_AinB},
        {"above the lobe", 2.0, 0.51, NMG_CLASS_AoutB, NMG_CLASS_AinB},
        {"beyond the lobe's tip", 3.01, 0.5, NMG_CLASS_AoutB, NMG_CLASS_AinB},
        {"in the square beside the lobe's root", 0.99, 0.49, NMG_CLASS_AinB, NMG_CLASS_AoutB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(class_fu(pt, lobe.fu), c.lobe);
        EXPECT_EQ(class_fu(pt, lobe.fu, 1), c.lobe);
        EXPECT_EQ(nmg_class_pnt_lu_except(pt, lobe.lu, nullptr, nullptr, &kTol), c.lobe);
        EXPECT_EQ(class_fu(pt, holed.fu), c.holed);
    }
}

// A loop that goes round a lobe twice: from the right side of a 20 mm square a spike runs in to a
// lobe, round the lobe the same way as round the square, and back out. Merging coplanar faces
// leaves such lobes where their boundaries met at a vertex. A point in the square whose nearest
// part of the loop is the lobe's tip lies outside the lobe's edges but inside the loop, and was
// counted out; a tube's bottom facet then lost the crossing of a sphere's edge with it.
TEST_F(PtFuDebugTest, LoopGoingRoundALobeTwice) {
    // 0, 1, 7, 8 the square's corners; 2 the spike's root on its right side; 3 to 6 the lobe,
    // 5 its tip.
    const std::vector<P2> pts = {{0, 0},  {20, 0}, {20, 10}, {12, 10}, {11, 11},
                                 {9, 10}, {11, 9}, {20, 20}, {0, 20}};
    struct Case {
        const char *name;
        fastf_t x, y;
        int outer;  // the loop as a face's outer loop; as a hole the answer is the other
    };
    const Case cases[] = {
        {"nearest the lobe's tip", 6, 10, NMG_CLASS_AinB},
        {"nearest an edge of the lobe", 10, 12.5, NMG_CLASS_AinB},
        {"inside the lobe", 11, 10, NMG_CLASS_AinB},
        {"outside the square", 25, 10, NMG_CLASS_AoutB},
    };
    const auto other = [](int cls) {
        return cls == NMG_CLASS_AinB ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    };
    // The spike as two edges run opposite ways, or as one edge used twice; the loop as a face's
    // outer loop, or wound the other way as the hole of a larger face.
    for (bool one_edge : {false, true}) {
        for (bool hole : {false, true}) {
            PolyFace f({{-5, -5}, {30, -5}, {30, 30}, {-5, 30}});
            std::vector<struct vertex *> v(pts.size(), nullptr);
            struct faceuse *tmp =
                hole ? nmgfix::face_over(f.s, v, {8, 7, 2, 3, 6, 5, 4, 3, 2, 1, 0})
                     : nmgfix::face_over(f.s, v, {0, 1, 2, 3, 4, 5, 6, 3, 2, 7, 8});
            for (size_t i = 0; i < v.size(); i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], 0);
            const struct loopuse *lu = (const struct loopuse *)tmp->lu_hd.forw;
            struct faceuse *fu = tmp;
            if (hole) {
                nmgfix::move_loops(f.fu, tmp, OT_OPPOSITE);
                fu = f.fu;
            } else {
                const plane_t pl = {0, 0, 1, 0};
                nmg_face_g(tmp, pl);
            }
            if (one_edge) nmgfix::join_shared_edges(f.s);
            f.rebound();
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(c.name) + (hole ? ", hole" : "") +
                             (one_edge ? ", spike of one edge" : ""));
                const point_t pt = {c.x, c.y, 0};
                const int expect = hole ? other(c.outer) : c.outer;
                if (!hole)
                    EXPECT_EQ(nmg_class_pnt_lu_except(pt, lu, nullptr, nullptr, &kTol), expect);
                EXPECT_EQ(class_fu(pt, fu), expect);
                LogCapture cap(NMG_DEBUG_PT_FU);
                EXPECT_EQ(class_fu(pt, fu, 0, nullptr, vlfree_.get()), expect);
            }
        }
    }
}

// A crack loop that is OT_SAME counts a point out; an OT_OPPOSITE one is passed over.
TEST_F(PtFuDebugTest, CrackLoops) {
    nmgfix::SquareWithHole f;
    add_crack(f, f.fu, {1.5, 1.5}, {2.5, 2.5}, OT_SAME);      // inside the hole
    add_crack(f, f.fu, {0.2, 0.2}, {0.8, 0.8}, OT_OPPOSITE);  // in the material
    struct Case {
        const char *name;
        fastf_t x, y;
        int expect;
    };
    const Case cases[] = {
        {"in the hole near the OT_SAME crack", 2.0, 2.3, NMG_CLASS_AoutB},
        {"on the OT_SAME crack", 2.0, 2.0, NMG_CLASS_AinB},
        {"on the OT_OPPOSITE crack", 0.5, 0.5, NMG_CLASS_AinB},
        {"beside the OT_OPPOSITE crack", 0.5, 0.6, NMG_CLASS_AinB},
        {"in the material far from the cracks", 0.5, 3.5, NMG_CLASS_AinB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(class_fu(pt, f.fu), c.expect);
    }
    LogCapture cap(NMG_DEBUG_PT_FU);
    const point_t pt = {0.5, 0.6, 0};
    EXPECT_EQ(class_fu(pt, f.fu, 0, nullptr, vlfree_.get()), NMG_CLASS_AinB);
    EXPECT_NE(cap.text().find("nmg_class_pnt_lu() ignoring OT_OPPOSITE crack loop\n"),
              std::string::npos);
}

TEST(ClassPntFu, IgnoredLoopAndItsMateArePassedOver) {
    nmgfix::SquareWithHole f;
    const point_t pt = {2, 2, 0};
    EXPECT_EQ(class_fu(pt, f.fu, 0, f.hole), NMG_CLASS_AinB);
    EXPECT_EQ(class_fu(pt, f.fu, 0, f.hole->lumate_p), NMG_CLASS_AinB);
    const point_t in = {0.5, 0.5, 0};
    EXPECT_EQ(class_fu(in, f.fu, 0, f.outer), NMG_CLASS_AoutB);
}

// What the touch callbacks received.
struct Touches {
    std::vector<const struct edgeuse *> eus;
    std::vector<const struct vertexuse *> vus;
    static void on_eu(struct edgeuse *eu, point_t, void *datum, struct zu_list *vlfree) {
        EXPECT_EQ(vlfree, nullptr);
        static_cast<Touches *>(datum)->eus.push_back(eu);
    }
    static void on_vu(struct vertexuse *vu, point_t, void *datum) {
        static_cast<Touches *>(datum)->vus.push_back(vu);
    }
};

TEST(ClassPntFu, TouchCallbacksByMode) {
    PolyFace sq({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    struct loopuse *vlu = nmg_mlv(&sq.fu->l.magic, nullptr, OT_SAME);
    struct vertexuse *lone = (struct vertexuse *)vlu->down_hd.forw;
    nmg_vertex_g(lone->v_p, 2, 2, 0);
    sq.rebound();
    const struct edgeuse *bottom = (const struct edgeuse *)sq.lu->down_hd.forw;

    struct Case {
        const char *name;
        fastf_t x, y;
        int mode;
        size_t eus, vus;
    };
    const Case cases[] = {
        {"edge, no calls", 2, 0, 0, 0, 0},          {"edge, first touch", 2, 0, 1, 1, 0},
        {"edge, every touch", 2, 0, 2, 1, 0},       {"corner, no calls", 0, 0, 0, 0, 0},
        {"corner, first touch", 0, 0, 1, 0, 1},     {"lone vertex, no calls", 2, 2, 0, 0, 0},
        {"lone vertex, first", 2, 2, 1, 0, 1},      {"lone vertex, every", 2, 2, 2, 0, 1},
        {"inside, nothing touched", 1, 1, 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Touches t;
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(nmg_class_pnt_fu_except(pt, sq.fu, nullptr, Touches::on_eu, Touches::on_vu, &t,
                                          c.mode, 0, nullptr, &kTol),
                  NMG_CLASS_AinB);
        ASSERT_EQ(t.eus.size(), c.eus);
        ASSERT_EQ(t.vus.size(), c.vus);
        if (c.eus) {
            EXPECT_EQ(t.eus[0], bottom);
        }
        if (c.vus && c.x == 0) {
            EXPECT_EQ(t.vus[0], bottom->vu_p);
        }
        if (c.vus && c.x == 2) {
            EXPECT_EQ(t.vus[0], lone);
        }
    }
}

TEST(ClassPntFuDeath, RefusesAFaceuseThatIsNotOtSame) {
    nmgfix::SquareWithHole f;
    const point_t pt = {2, 2, 0};
    EXPECT_EXIT(class_fu(pt, f.fu->fumate_p), testing::ExitedWithCode(12),
                "nmg_class_pnt_fu_except\\(\\) not OT_SAME");
}

// A point inside more holes than outer boundaries stops the process; the plot of the fault is
// written unless its name cannot be opened safely.
TEST_F(PtFuDebugTest, ParityErrorIsFatalAndPlotted) {
    PolyFace only_hole({{0, 0}, {0, 4}, {4, 4}, {4, 0}});  // clockwise in fu
    only_hole.lu->orientation = only_hole.lu->lumate_p->orientation = OT_OPPOSITE;
    const point_t pt = {2, 2, 0};
    EXPECT_EXIT(
        class_fu(pt, only_hole.fu, 0, nullptr, vlfree_.get()), testing::ExitedWithCode(12),
        "Parity error @ .*ot_same_in:0 ot_opposite_out:1(.|\n)*loop classification parity error");
    EXPECT_TRUE(valid_plot("pt_fu_parity_error.plot3"));

    // A planted link is not followed, and the fault is still fatal
    std::filesystem::remove("pt_fu_parity_error.plot3");
    FILE *target = fopen("target", "w");
    ASSERT_NE(target, nullptr);
    fclose(target);
    ASSERT_EQ(symlink("target", "pt_fu_parity_error.plot3"), 0);
    EXPECT_EXIT(class_fu(pt, only_hole.fu, 0, nullptr, vlfree_.get()), testing::ExitedWithCode(12),
                "loop classification parity error");
    EXPECT_EQ(std::filesystem::file_size("target"), 0u);
}

TEST_F(PtFuDebugTest, LoopClassPlotUnderPtFu) {
    in_fresh_process([this]() -> std::string {
        nmgfix::SquareWithHole f;
        {
            LogCapture cap(NMG_DEBUG_PT_FU);
            const point_t pt = {0.5, 0.6, 0};
            if (class_fu(pt, f.fu, 0, nullptr, vlfree_.get()) != NMG_CLASS_AinB)
                return "wrong class";
            if (cap.text().find("\toverlay pt_lu00.plot3\n") == std::string::npos)
                return "no overlay line";
        }
        if (!valid_plot("pt_lu00.plot3")) return "pt_lu00.plot3 missing or malformed";
        // The next name is taken by a link: it is skipped, the classification goes on
        if (symlink("elsewhere", "pt_lu01.plot3") != 0) return "cannot plant link";
        LogCapture cap(NMG_DEBUG_PT_FU);
        const point_t pt = {0.5, 0.6, 0};
        if (class_fu(pt, f.fu, 0, nullptr, vlfree_.get()) != NMG_CLASS_AinB)
            return "wrong class with a planted link";
        if (std::filesystem::exists("elsewhere")) return "link followed";
        return "";
    });
}

// Crossing-number point-in-polygon test of the points in order.
bool crossing_inside(const std::vector<P2> &poly, fastf_t x, fastf_t y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const P2 &a = poly[i], &b = poly[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            in = !in;
    }
    return in;
}

fastf_t seg_dist(const P2 &a, const P2 &b, fastf_t x, fastf_t y) {
    const fastf_t dx = b[0] - a[0], dy = b[1] - a[1];
    fastf_t t = ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

// A concave star with a crack jutting in from one of its corners (edges 3 -> 8 -> 3), the two
// crack edges shared or separate, or no crack at all. The classification gives the same answer
// with PT_FU on (every edge's class worked out as it is measured) as with it off (only the
// nearest edges' classes). Every point away from the boundary gets the crossing-number answer,
// beside a crack of two separate edges as well as beside one of a single edge used twice.
TEST_F(PtFuDebugTest, StarWithCrackAgreesWithCrossingNumber) {
    const std::vector<P2> pts = {{0, 0}, {2, 1}, {4, 0}, {3, 2}, {4, 4},
                                 {2, 3}, {0, 4}, {1, 2}, {2, 2}};
    const std::vector<P2> star(pts.begin(), pts.begin() + 8);
    struct Variant {
        const char *name;
        bool crack, shared;
    };
    const Variant variants[] = {{"no crack", false, false},
                                {"shared crack edge", true, true},
                                {"separate crack edges", true, false}};
    for (const Variant &var : variants) {
        SCOPED_TRACE(var.name);
        nmgfix::ModelHolder h;
        std::vector<struct vertex *> v(9, nullptr);
        struct faceuse *fu = var.crack ? nmgfix::face_over(h.s, v, {0, 1, 2, 3, 8, 3, 4, 5, 6, 7})
                                       : nmgfix::face_over(h.s, v, {0, 1, 2, 3, 4, 5, 6, 7});
        for (size_t i = 0; i < v.size(); i++) {
            if (v[i]) nmg_vertex_g(v[i], pts[i][0], pts[i][1], 0);
        }
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        if (var.shared) {
            struct edgeuse *in = nmgfix::eu_from(fu, v[3]);
            while (in->eumate_p->vu_p->v_p != v[8]) in = (struct edgeuse *)in->l.forw;
            nmg_je(in, (struct edgeuse *)in->l.forw);
        }
        nmgfix::lines_for_all_edges(h.s);
        nmg_region_a(h.r, &kTol);

        std::mt19937 rng(7);
        std::uniform_real_distribution<fastf_t> u(-0.2, 4.2);
        int checked = 0;
        for (int k = 0; k < 300; k++) {
            const fastf_t x = u(rng), y = u(rng);
            const point_t pt = {x, y, 0};
            const int lazy = class_fu(pt, fu, 0, nullptr, vlfree_.get());
            int eager;
            {
                LogCapture cap(NMG_DEBUG_PT_FU);
                eager = class_fu(pt, fu, 0, nullptr, vlfree_.get());
            }
            ASSERT_EQ(lazy, eager) << x << " " << y;
            fastf_t near = 1e9;
            for (size_t i = 0; i < star.size(); i++)
                near = std::min(near, seg_dist(star[i], star[(i + 1) % 8], x, y));
            if (var.crack) near = std::min(near, seg_dist(pts[3], pts[8], x, y));
            if (near < 0.01) continue;
            checked++;
            EXPECT_EQ(lazy, crossing_inside(star, x, y) ? NMG_CLASS_AinB : NMG_CLASS_AoutB)
                << x << " " << y;
        }
        EXPECT_GT(checked, 250);
    }
}

// Breaking both long edges of a sliver at one vertex V, where a line crosses them within
// tolerance of each other near the sliver's tip W, leaves the loop P1 -> V -> W -> V -> P2: a
// spike of zero width made of two edges, one run each way. It encloses nothing, so a point well
// beside it lies outside the loop. The two runs are equally near such a point and lie on
// opposite sides of it; the spike once counted as the loop's nearest boundary, and whichever
// run came out nearer by a rounding decided, so that a point half a millimetre off the sliver
// was taken for one inside it (and a face cut against the sliver was joined to it there).
TEST_F(PtFuDebugTest, PointBesideASpikeOfTwoEdgesIsOutside) {
    struct Case {
        const char *name;
        std::vector<P2> pts;  // P1, V, W, P2
        fastf_t x, y;
        int expect;
    };
    const Case cases[] = {
        {"above a spike along -x", {{10, 1}, {0, 0}, {-10, 0}, {10, -1}}, -5, 0.5, NMG_CLASS_AoutB},
        {"below a spike along -x", {{10, 1}, {0, 0}, {-10, 0}, {10, -1}}, -5, -0.5, NMG_CLASS_AoutB},
        {"in the body beyond the spike", {{10, 1}, {0, 0}, {-10, 0}, {10, -1}}, 9, 0, NMG_CLASS_AinB},
        {"beside the spike at a sliver's tip",
         {{49.8414873, 0.382683432}, {10.6848003, -0.369528214}, {10, -0.382683432},
          {50.9238795, 0.382683432}},
         10.6731157, 0.17494391, NMG_CLASS_AoutB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::ModelHolder h;
        std::vector<struct vertex *> v(4, nullptr);
        struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2, 1, 3});
        for (size_t i = 0; i < v.size(); i++) nmg_vertex_g(v[i], c.pts[i][0], c.pts[i][1], 0);
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        nmgfix::lines_for_all_edges(h.s);
        nmg_region_a(h.r, &kTol);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(class_fu(pt, fu), c.expect);
        EXPECT_EQ(class_fu(pt, fu, 1), c.expect);
        const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
        EXPECT_EQ(nmg_class_pnt_lu_except(pt, lu, nullptr, nullptr, &kTol), c.expect);
        LogCapture cap(NMG_DEBUG_PT_FU);
        EXPECT_EQ(class_fu(pt, fu, 0, nullptr, vlfree_.get()), c.expect);
    }
}

TEST(ClassPntLuExcept, OuterAndHoleLoops) {
    nmgfix::SquareWithHole f;
    const struct edgeuse *bottom = (const struct edgeuse *)f.outer->down_hd.forw;
    const struct edgeuse *hole_eu = (const struct edgeuse *)f.hole->down_hd.forw;  // (1,1) -> (1,3)
    struct Case {
        const char *name;
        const struct loopuse *lu;
        fastf_t x, y;
        const struct edge *except;
        int expect;
    };
    const Case cases[] = {
        {"on an outer edge", f.outer, 2, 0, nullptr, NMG_CLASS_AonBshared},
        {"on the excepted outer edge", f.outer, 2, 0, bottom->e_p, NMG_CLASS_AinB},
        {"on an outer edge, another excepted", f.outer, 2, 0, hole_eu->e_p, NMG_CLASS_AonBshared},
        {"at an outer corner", f.outer, 0, 0, nullptr, NMG_CLASS_AonBshared},
        {"inside the outer loop (hole not looked at)", f.outer, 2, 2, nullptr, NMG_CLASS_AinB},
        {"outside the outer box", f.outer, 5, 2, nullptr, NMG_CLASS_AoutB},
        {"inside the hole", f.hole, 2, 2, nullptr, NMG_CLASS_AoutB},
        {"on the hole's edge", f.hole, 1, 2, nullptr, NMG_CLASS_AonBshared},
        {"on the excepted hole edge", f.hole, 1, 2, hole_eu->e_p, NMG_CLASS_AinB},
        {"outside the hole's box", f.hole, 0.5, 2, nullptr, NMG_CLASS_AinB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.x, c.y, 0};
        EXPECT_EQ(nmg_class_pnt_lu_except(pt, c.lu, c.except, nullptr, &kTol), c.expect);
    }
}

// A point that compares with no distance (NaN) still gets a class from its nearest edge: the
// nearest-edge rule once gathered nothing for it and read past its empty list. The convexity
// test meets such points at the midpoints of chords to a vertex stored as NaN.
TEST(ClassPntLuExcept, NanPointOrVertexStillGetsAClass) {
    PolyFace sq({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    const point_t nan_pt = {NAN, NAN, NAN};
    const int cls = nmg_class_pnt_lu_except(nan_pt, sq.lu, nullptr, nullptr, &kTol);
    EXPECT_TRUE(cls == NMG_CLASS_AinB || cls == NMG_CLASS_AoutB || cls == NMG_CLASS_AonBshared)
        << cls;

    auto *last = (struct edgeuse *)sq.lu->down_hd.back;
    nmg_vertex_gv(last->vu_p->v_p, nan_pt);
    const int convex = nmg_lu_is_convex(sq.lu, nullptr, &kTol);
    EXPECT_TRUE(convex == 0 || convex == 1);
}

TEST(ClassPntLuExceptDeath, VertexLoopAndStrangeOrientation) {
    PolyFace sq({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    struct loopuse *vlu = nmg_mlv(&sq.fu->l.magic, nullptr, OT_SAME);
    nmg_vertex_g(((struct vertexuse *)vlu->down_hd.forw)->v_p, 2, 2, 0);
    sq.rebound();
    const point_t pt = {2, 2, 0};
    EXPECT_EXIT(nmg_class_pnt_lu_except(pt, vlu, nullptr, nullptr, &kTol),
                testing::ExitedWithCode(12),
                "Improper use of nmg_class_pnt_lu_except\\(pt\\(2 2 0\\), vu\\)(.|\n)*giving up");
    sq.lu->orientation = OT_UNSPEC;
    const point_t far = {9, 2, 0};
    EXPECT_EXIT(nmg_class_pnt_lu_except(far, sq.lu, nullptr, nullptr, &kTol),
                testing::ExitedWithCode(12), "What kind of loop is this anyway\\?");
}

TEST(EuIsPartOfCrack, OnlyEdgesRunBackInTheirOwnLoop) {
    nmgfix::SquareWithHole f;
    struct loopuse *crack = add_crack(f, f.fu, {1.5, 1.5}, {2.5, 2.5}, OT_SAME);
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &crack->down_hd) EXPECT_EQ(nmg_eu_is_part_of_crack(eu), 1);
    ZU_LIST_FOR(eu, edgeuse, &f.outer->down_hd) EXPECT_EQ(nmg_eu_is_part_of_crack(eu), 0);
    // Radial partners in other loops do not make a crack
    nmgfix::TwoFacesOneEdge two;
    EXPECT_EQ(nmg_eu_is_part_of_crack(two.shared), 0);
    struct edgeuse *wire = nmg_me(nullptr, nullptr, f.s);
    EXPECT_EQ(nmg_eu_is_part_of_crack(wire), 0);
}

}  // namespace
