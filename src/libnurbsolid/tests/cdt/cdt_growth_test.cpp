// Loop growth and patch triangulation on hand-made meshes: angle limits, candidate ranking, the
// mean-value flattening and the orientation of new patches.
#include <gtest/gtest.h>
#include <math.h>
#include <nurbsolid/cdt_repair.h>

#include <limits>
#include <memory>
#include <string>

#include "cdt_fixtures.h"
#include "ns_log_capture.h"
#include "repair_fixtures.h"

namespace cdt_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A loop over the mesh in the xy plane, loop point i being mesh point i, around the given
// triangles' outline edges taken in order.
std::unique_ptr<LoopPolygon> xy_loop(FaceMesh &m,
                                     const std::vector<std::pair<int64_t, int64_t>> &edges,
                                     const std::vector<MeshTriangle> &visited) {
    auto loop = std::make_unique<LoopPolygon>();
    // Every mesh point is added, including those off the outline, so that loop and mesh numbers
    // agree and growth can reach further points without a translation.
    for (size_t i = 0; i < m.points.size(); i++)
        loop->add_point(static_cast<int64_t>(i), m.points[i]->x, m.points[i]->y);
    // The smaller index is passed first, so the pair {4, 0} arrives as (0, 4). The direction
    // written in a test's edge list is therefore not what the loop receives.
    for (const auto &e : edges)
        loop->add_ordered_edge(std::min(e.first, e.second), std::max(e.first, e.second));
    for (const MeshTriangle &t : visited) loop->visited_tris.insert(t);
    // The grids lie in the xy plane, so +z serves both as projection direction and as reference
    // normal.
    loop->pdir = ON_3dVector(0, 0, 1);
    loop->ref_normal = ON_3dVector(0, 0, 1);
    return loop;
}

TEST(CdtGrowth, AngleLimit) {
    struct Case {
        const char *name;
        double angle;
        bool refused;
    };
    // The limit itself is allowed: 170 passes and 170.0001 does not. NaN compares false with every
    // number, so a check made only of "greater than" and "less than" tests would let it through.
    const Case cases[] = {
        {"170", 170.0, false},
        {"170.0001", 170.0001, true},
        {"-1", -1.0, true},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        MeshBuilder b;
        build_grid(b, 2, 2);
        // With two cells per row a row holds three points, so point 4 lies diagonally above point
        // 0 and (0, 1, 4) is half of the first cell.
        const MeshTriangle seed = b.find(0, 1, 4);
        auto loop = xy_loop(b.m, {{0, 1}, {1, 4}, {4, 0}}, {seed});
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int r = grow_loop(b.m, *loop, false, seed, c.angle);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Degree error: ") != std::string::npos, c.refused);
        // Only a refused angle fixes the return value. For an accepted one the test asks just that
        // no degree error is printed, whatever the growth then achieves.
        if (c.refused) {
            EXPECT_EQ(r, -1);
        }
    }
}

TEST(CdtGrowth, SeedWithoutNeighbours) {
    // The mesh is a single triangle that is already the seed, so there is nothing to grow into.
    // Repair mode treats this as a failure and says so, while plain mode returns 0 quietly.
    for (bool repair_mode : {true, false}) {
        SCOPED_TRACE(repair_mode ? "repair" : "plain");
        MeshBuilder b;
        b.pt(0, 0);
        b.pt(1, 0);
        b.pt(0, 1);
        for (int64_t p = 0; p < 3; p++) b.normal(p, ON_3dVector(0, 0, 1));
        b.tri(0, 1, 2);
        const MeshTriangle seed = b.find(0, 1, 2);
        auto loop = xy_loop(b.m, {{0, 1}, {1, 2}, {2, 0}}, {seed});
        testing::internal::CaptureStderr();
        const int r = grow_loop(b.m, *loop, repair_mode, seed, 170.0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, repair_mode ? -1 : 0);
        EXPECT_EQ(err.find("No triangles available??\n") != std::string::npos, repair_mode);
    }
}

// Plain growth over a flat grid takes every triangle and triangulates the whole outline anew.
TEST(CdtGrowth, PlainGrowthCoversAFlatPatch) {
    ScratchDir dir;
    MeshBuilder b;
    build_grid(b, 2, 1);
    const MeshTriangle seed = b.find(0, 1, 4);
    auto loop = xy_loop(b.m, {{0, 1}, {1, 4}, {4, 0}}, {seed});
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    // The grid is flat, so even a small limit of 10 degrees excludes no neighbour.
    EXPECT_EQ(grow_loop(b.m, *loop, false, seed, 10.0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loop->visited_tris.size(), 4u);
    // The outline of the 2 by 1 grid runs through all six points, and a polygon with n corners and
    // no inner points gives n - 2 triangles: 6 - 2 = 4.
    EXPECT_EQ(loop->tris.size(), 4u);
    for (const MeshTriangle &t : loop->tris) EXPECT_GT(b.m.tnorm(t).z, 0.0);
}

TEST(CdtGrowth, CandidateRankingPutsTheBestLast) {
    struct Case {
        const char *name;
        ctriangle high, low;
    };
    // The flag number sets exactly one of the four properties, and -1 sets none, so each case
    // differs in one ranking rule at a time.
    auto make = [](int64_t a, int64_t b, int64_t c, int flag, double dist) {
        ctriangle t;
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        t.isect_edge = flag == 0;
        t.uses_gap_vert = flag == 1;
        t.encloses_gap_vert = flag == 2;
        t.all_bedge = flag == 3;
        t.dist = dist;
        return t;
    };
    const double none = std::numeric_limits<double>::max();
    // In the flag and distance cases the higher candidate has the larger point numbers, which
    // would lose if points were compared first. They decide only in the last case, where
    // everything else is equal.
    const Case cases[] = {
        {"crossing edge over gap point", make(5, 6, 7, 0, none), make(1, 2, 3, 1, 0.5)},
        {"gap point over enclosing", make(5, 6, 7, 1, none), make(1, 2, 3, 2, 0.5)},
        {"enclosing over edge points", make(5, 6, 7, 2, none), make(1, 2, 3, 3, 0.5)},
        {"edge points over distance", make(5, 6, 7, 3, none), make(1, 2, 3, -1, 0.5)},
        {"larger distance", make(5, 6, 7, -1, 0.9), make(1, 2, 3, -1, 0.5)},
        {"smaller points", make(1, 2, 3, -1, 0.5), make(1, 2, 4, -1, 0.5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A positive result means the first candidate is better. Sorting in ascending order
        // therefore puts the best one at the end. The reversed call and the comparison with itself
        // check that the order is consistent.
        EXPECT_GT(ctriangle_order(c.high, c.low), 0);
        EXPECT_LT(ctriangle_order(c.low, c.high), 0);
        EXPECT_EQ(ctriangle_order(c.high, c.high), 0);
    }
}

TEST(CdtPatch, UnitSquareRingMapsToTheCircle) {
    const std::vector<ON_3dPoint> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<ON_2dPoint> uv;
    ASSERT_TRUE(boundary_circle_map(pts, {0, 1, 2, 3}, uv));
    // The perimeter is 4, so each corner is a quarter of the way further on and lands at 0, 90,
    // 180 and 270 degrees.
    const double want[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(uv[i].x, want[i][0], 1e-12);
        EXPECT_NEAR(uv[i].y, want[i][1], 1e-12);
    }
    // Two points do not form a ring. Three coincident points have a perimeter of zero, which
    // leaves no length to divide the angles by.
    EXPECT_FALSE(boundary_circle_map(pts, {0, 1}, uv));
    const std::vector<ON_3dPoint> same(3, ON_3dPoint(1, 1, 1));
    EXPECT_FALSE(boundary_circle_map(same, {0, 1, 2}, uv));
}

TEST(CdtPatch, ConjugateGradientsSolveTheSymmetricSystem) {
    // [4 1; 1 3] x = [1; 2] -> x = (1/11, 7/11), the matrix stored as its upper triangle
    const std::map<std::pair<uint32_t, uint32_t>, double> a = {
        {{0, 0}, 4}, {{0, 1}, 1}, {{1, 1}, 3}};
    std::vector<double> x;
    // The entry at (0, 1) is stored once but counts for both halves of the matrix. Put back in,
    // the solution gives 4/11 + 7/11 = 1 and 1/11 + 21/11 = 2.
    cg_solve(2, a, {1, 2}, x, 40);
    EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-9);
    EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-9);
}

// The mean-value map squeezes a long boundary onto an ellipse no flatter than 0.2, and leaves a
// boundary with no extent on the circle.
TEST(CdtPatch, EllipseOfTheBoundary) {
    struct Case {
        const char *name;
        double w, h;
        double ellipse_b;
    };
    // The 10 x 1 outline has a ratio of 0.1, which is raised to the floor of 0.2. The tiny square
    // has sides too short to give a ratio, so its factor is 1.
    const Case cases[] = {{"10 x 1", 10.0, 1.0, 0.2}, {"tiny", 1e-11, 1e-11, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.pt(0, 0);
        b.pt(c.w, 0);
        b.pt(c.w, c.h);
        b.pt(0, c.h);
        auto loop = xy_loop(b.m, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {});
        ns_test::LogCapture log;
        ASSERT_TRUE(lscm_reproject(b.m, *loop));
        // The ring starts at the first edge's start, whichever edge that is
        const polyedge *first = *loop->edges.begin();
        std::vector<int64_t> ring;
        const polyedge *pe = first;
        // The walk follows the next links until it is back at the first edge, so it ends only
        // because the loop is closed.
        do {
            ring.push_back(pe->v[0]);
            pe = pe->next;
        } while (pe != first);
        // The angle of a point is its share of the boundary length. If the 10 x 1 ring starts
        // along a long side, s runs 0, 10, 11, 21 out of 22, and the second point lies at about
        // 164 degrees.
        double s = 0.0;
        const double total = 2.0 * (c.w + c.h);
        for (size_t j = 0; j < ring.size(); j++) {
            if (j > 0) s += b.m.points[ring[j - 1]]->DistanceTo(*b.m.points[ring[j]]);
            const double a = 2.0 * kPi * s / total;
            EXPECT_NEAR(loop->points_2d[ring[j]].x, cos(a), 1e-12);
            EXPECT_NEAR(loop->points_2d[ring[j]].y, c.ellipse_b * sin(a), 1e-12);
        }
    }
}

// A new patch is turned to follow the surface normals: with the normals reversed the same loop
// gives the reversed triangles, and one of the two runs reports the flip.
TEST(CdtPatch, PatchFollowsTheSurfaceNormals) {
    // The log text of both runs is joined, because the test does not fix which of the two needs
    // the flip.
    std::string logs;
    for (double nz : {1.0, -1.0}) {
        SCOPED_TRACE(nz);
        MeshBuilder b;
        build_square(b, nz);
        auto loop =
            xy_loop(b.m, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {b.find(0, 1, 2), b.find(0, 2, 3)});
        ns_test::LogCapture log;
        ASSERT_TRUE(patch_cdt(b.m, *loop));
        EXPECT_EQ(loop->tris.size(), 2u);
        // Multiplying by nz makes one condition serve both runs: the triangle normal must have the
        // same sign as the surface normal.
        for (const MeshTriangle &t : loop->tris) EXPECT_GT(b.m.tnorm(t).z * nz, 0.0);
        const std::pair<size_t, size_t> fc = fold_over_count(b.m, loop->tris);
        EXPECT_EQ(fc.first, 2u);
        EXPECT_EQ(fc.second, 0u);
        logs += log.text();
    }
    // The newline matters in this search. The other message continues with a comma after "flipping
    // tris", so it cannot satisfy this check by accident.
    EXPECT_NE(logs.find("flipping tris\n"), std::string::npos);
    EXPECT_NE(logs.find("NOT flipping tris, OK\n"), std::string::npos);
}

}  // namespace
}  // namespace cdt_test
