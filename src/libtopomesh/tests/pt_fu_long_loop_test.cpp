// Point against a face whose loops have many edges (more than fit the classifier's stack buffer),
// or whose edges are shared with other faces: the answer and the touches reported without the
// debug log match those with it.
#include <gtest/gtest.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using P2 = std::array<fastf_t, 2>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// Makes one edge per pair of neighbouring points, the last joined back to the first, then turns
// the wires into a loop. Coordinates are set only once every vertex exists.
struct loopuse *wire_loop(struct shell *s, const std::vector<P2> &pts) {
    const size_t n = pts.size();
    std::vector<struct vertex *> v(n, nullptr);
    // Vertices made by one nmg_me call are stored and passed to the next, so that neighbouring
    // edges share them. With four points the edges are 3-0, 2-3, 1-2 and 0-1; the last finds both
    // its ends already made and closes the ring.
    for (size_t k = n; k-- > 0;) {
        struct edgeuse *eu = nmg_me(v[k], v[(k + 1) % n], s);
        v[k] = eu->vu_p->v_p;
        v[(k + 1) % n] = eu->eumate_p->vu_p->v_p;
    }
    for (size_t k = 0; k < n; k++) nmg_vertex_g(v[k], pts[k][0], pts[k][1], 0);
    return nmg_ml(s);
}

// A star of n spikes (2n corners, alternately at radius r_out and r_in), counter-clockwise or not.
std::vector<P2> star(int n, fastf_t r_out, fastf_t r_in, bool ccw) {
    std::vector<P2> p(2 * n);
    for (int i = 0; i < 2 * n; i++) {
        // 2n steps of pi/n make one full turn: for n = 60, 120 corners 3 degrees apart. Even
        // corners take r_out, odd ones r_in.
        const fastf_t a = (ccw ? 1 : -1) * M_PI * i / n + 0.05;
        const fastf_t r = i % 2 ? r_in : r_out;
        p[i] = {r * std::cos(a), r * std::sin(a)};
    }
    return p;
}

// Counts the edges crossed by a ray from (x, y) towards +x; an odd count means inside. The winding
// does not matter, so the clockwise hole can be tested too.
bool crossing_inside(const std::vector<P2> &poly, fastf_t x, fastf_t y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const P2 &a = poly[i], &b = poly[j];
        // Comparing both ends with the same strict > counts a corner at height y once, and skips
        // horizontal edges before the division by b[1] - a[1].
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            in = !in;
    }
    return in;
}

// Distance to the segment, not to its whole line. The ends must differ, or the division is 0/0.
fastf_t seg_dist(const P2 &a, const P2 &b, fastf_t x, fastf_t y) {
    const fastf_t dx = b[0] - a[0], dy = b[1] - a[1];
    fastf_t t = ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy);
    // For (0,0) to (4,0) and the point (7,4), t = 28/16 = 1.75 is cut to 1, which gives the
    // distance to the end (4,0), 5.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

fastf_t boundary_dist(const std::vector<P2> &poly, fastf_t x, fastf_t y) {
    fastf_t d = 1e9;
    for (size_t i = 0; i < poly.size(); i++)
        d = std::min(d, seg_dist(poly[i], poly[(i + 1) % poly.size()], x, y));
    return d;
}

// The runs with the debug log on can write plot files, so they need the plot directory.
class PtFuLongLoopTest : public plottest::PlotDirTest {
  protected:
    plottest::FreeList vlfree_;
};

// A 120-corner star with a 90-corner star hole: random points, the corners and the middles of
// edges. Boundary points are inside; others get the crossing-number answer.
TEST_F(PtFuLongLoopTest, StarWithStarHole) {
    // The hole stays within radius 4 and the outer loop no nearer than 7, so the two never meet.
    const std::vector<P2> outer = star(60, 10.0, 7.0, true);
    const std::vector<P2> hole = star(45, 4.0, 3.0, false);
    nmgfix::ModelHolder h;
    struct faceuse *fu = nmg_mf(wire_loop(h.s, outer));
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    struct faceuse *tmp = nmg_mf(wire_loop(h.s, hole));
    nmgfix::move_loops(fu, tmp, OT_OPPOSITE);
    // Edge lines and bounds come last, once all vertices have coordinates and the hole is in its
    // final face.
    nmgfix::lines_for_all_edges(h.s);
    nmg_region_a(h.r, &kTol);

    std::vector<P2> pts;
    std::mt19937 rng(11);
    std::uniform_real_distribution<fastf_t> u(-10.5, 10.5);
    for (int k = 0; k < 400; k++) pts.push_back({u(rng), u(rng)});
    for (const auto *poly : {&outer, &hole}) {
        // The odd step samples both outer and inner corners: 18 edges of the outer loop and 13 of
        // the hole.
        for (size_t i = 0; i < poly->size(); i += 7) {
            const P2 &a = (*poly)[i], &b = (*poly)[(i + 1) % poly->size()];
            pts.push_back(a);
            pts.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2});
        }
    }

    for (const P2 &p : pts) {
        const point_t pt = {p[0], p[1], 0};
        const int quick = nmg_class_pnt_fu_except(pt, fu, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                                  vlfree_.get(), &kTol);
        int logged;
        {
            // The capture ends with this block, so the next point's quick run is again without the
            // log.
            nmgtest::LogCapture cap(NMG_DEBUG_PT_FU);
            logged = nmg_class_pnt_fu_except(pt, fu, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                              vlfree_.get(), &kTol);
        }
        ASSERT_EQ(quick, logged) << p[0] << " " << p[1];
        const fastf_t near = std::min(boundary_dist(outer, p[0], p[1]),
                                      boundary_dist(hole, p[0], p[1]));
        int expect;
        // Allows for rounding in the computed midpoints. Points farther off but within 0.01 are
        // checked only for agreement, since tolerance may count them as touching where the
        // crossing number says out.
        if (near < 1e-9) {
            expect = NMG_CLASS_AinB;
        } else if (near < 0.01) {
            continue;
        } else {
            expect = crossing_inside(outer, p[0], p[1]) && !crossing_inside(hole, p[0], p[1])
                         ? NMG_CLASS_AinB
                         : NMG_CLASS_AoutB;
        }
        EXPECT_EQ(quick, expect) << p[0] << " " << p[1];
    }
}

// What the touch callbacks received, in order.
struct Touches {
    // Edge and vertex uses go into one list, so comparing two lists also checks the order in which
    // the two kinds were reported.
    std::vector<const void *> uses;
    static void on_eu(struct edgeuse *eu, point_t, void *datum, struct zu_list *) {
        static_cast<Touches *>(datum)->uses.push_back(eu);
    }
    static void on_vu(struct vertexuse *vu, point_t, void *datum) {
        static_cast<Touches *>(datum)->uses.push_back(vu);
    }
};

// The top face of a closed box, every edge shared with a side face: points over the face's box,
// on its corners and edges, with every touch reported, with and without in_out_only.
TEST_F(PtFuLongLoopTest, BoxFaceWithSharedEdges) {
    const point_t mn = {0, 0, 0}, mx = {4, 4, 4};
    nmgfix::Box box(mn, mx);
    const struct faceuse *top = box.fu[1];

    std::vector<P2> pts = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 0}, {4, 2}, {2, 4}, {0, 2}, {2, 2}};
    std::mt19937 rng(5);
    // Reaches 0.0004 past each side, so some points fall just outside the face.
    std::uniform_real_distribution<fastf_t> u(-0.0004, 4.0004);
    for (int k = 0; k < 200; k++) pts.push_back({u(rng), u(rng)});

    for (int in_out_only = 0; in_out_only < 2; in_out_only++) {
        SCOPED_TRACE(in_out_only ? "in/out only" : "touches count in");
        for (const P2 &p : pts) {
            const point_t pt = {p[0], p[1], 4};
            // New for each point and mode, or touches from earlier calls would pile up.
            Touches quick_t, logged_t;
            const int quick = nmg_class_pnt_fu_except(pt, top, nullptr, Touches::on_eu,
                                                      Touches::on_vu, &quick_t, 2, in_out_only,
                                                      vlfree_.get(), &kTol);
            int logged;
            {
                nmgtest::LogCapture cap(NMG_DEBUG_PT_FU);
                logged = nmg_class_pnt_fu_except(pt, top, nullptr, Touches::on_eu, Touches::on_vu,
                                                 &logged_t, 2, in_out_only, vlfree_.get(), &kTol);
            }
            ASSERT_EQ(quick, logged) << p[0] << " " << p[1];
            EXPECT_EQ(quick_t.uses, logged_t.uses) << p[0] << " " << p[1];
            const bool inside = p[0] > 0 && p[0] < 4 && p[1] > 0 && p[1] < 4;
            // With in_out_only set, points on or beyond the border are checked only for agreement
            // between the two runs.
            if (!in_out_only || inside) {
                EXPECT_EQ(quick, NMG_CLASS_AinB) << p[0] << " " << p[1];
            }
        }
    }
}

}  // namespace
