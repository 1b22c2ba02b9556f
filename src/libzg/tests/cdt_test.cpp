// The constrained Delaunay path of the polygon triangulator and the exact predicates under it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zg/polygon.h>
#include <zu/malloc.h>

#include <zg/cdt/cdt.h>
#include <zg/predicates/predicates.h>
#include "triangulate_test_util.h"

namespace {

// Polygons go through zg_nested_poly_triangulate in constrained Delaunay mode, and a few directly
// through zg::cdt::Triangulation; the faces are then judged by exact orientation and in-circle
// signs. The cdt() wrapper packs the rings, makes the call, copies the faces into a Result and
// frees the library's array. Small shapes are checked by counts and areas, and random ones by
// check_constrained. Faces come out clockwise, so the area sums subtract signed areas to get a
// positive total. The last tests check the predicates themselves against determinants worked out
// in 128-bit integers.
struct Result {
    // Neither 0 (success) nor 1 (refused), the two codes the tests expect, so an unset value
    // cannot pass for either.
    int ret = -9;
    std::vector<int> faces;
    // On success this points at the caller's own points, so it is not freed here.
    point2d_t *extra = nullptr;
    // Stays -1 unless the call writes it, which is how the refusal test sees that the output was
    // left alone.
    int num_extra = -1;
};

Result cdt(const point2d_t *pts, size_t npts, const std::vector<int> &outer, const std::vector<std::vector<int>> &holes,
           const std::vector<int> &steiner = {})
{
    // The C interface takes holes as two parallel arrays, ring pointers and ring lengths. The
    // pointers lead into `holes`, so that vector must stay unchanged until the call returns.
    std::vector<const int *> hp;
    std::vector<size_t> hn;
    for (auto &h : holes) {
        hp.push_back(h.data());
        hn.push_back(h.size());
    }
    Result r;
    int *faces = nullptr, nf = 0;
    // An empty hole or loose point list is passed as a null pointer with a count of zero.
    r.ret = zg_nested_poly_triangulate(&faces, &nf, &r.extra, &r.num_extra, outer.data(), outer.size(),
                                       holes.empty() ? nullptr : hp.data(), holes.empty() ? nullptr : hn.data(),
                                       holes.size(), steiner.empty() ? nullptr : steiner.data(), steiner.size(),
                                       pts, npts, TRI_CONSTRAINED_DELAUNAY);
    // A refused input leaves faces null, and r.faces then stays empty.
    if (faces) {
        // nf counts triangles, so the array holds 3 * nf indices.
        r.faces.assign(faces, faces + 3 * nf);
        zu_free(faces, "faces array");
    }
    return r;
}

// Strict test: a triangle of zero area fails as well as a counter-clockwise one. An empty list
// passes, so callers that need faces must check the size themselves.
bool all_clockwise(const point2d_t *pts, const std::vector<int> &f)
{
    for (size_t t = 0; t < f.size(); t += 3)
        if (zg::pred::orient2d(pts[f[t]], pts[f[t + 1]], pts[f[t + 2]]) >= 0) return false;
    return true;
}

const point2d_t kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Indices 0-3 are the outline with area 16 and 4-7 the hole with area 4, which leaves 12 to cover.
const point2d_t kSquareHole[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}};

TEST(TriCdtTest, Square)
{
    Result r = cdt(kSquare, 4, {0, 1, 2, 3}, {});
    ASSERT_EQ(r.ret, 0);
    // Two triangles of three indices each.
    EXPECT_EQ(r.faces.size(), 6u);
    EXPECT_EQ(r.extra, kSquare);  // the caller's own array, not a copy
    EXPECT_EQ(r.num_extra, 4);
    EXPECT_TRUE(all_clockwise(kSquare, r.faces));
}

TEST(TriCdtTest, SquareWithHole)
{
    // Either winding of either ring gives the same covering.
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "reversed rings" : "as given");
        std::vector<int> outer = {0, 1, 2, 3}, hole = {4, 5, 6, 7};
        if (flip) {
            outer = {3, 2, 1, 0};
            hole = {7, 6, 5, 4};
        }
        Result r = cdt(kSquareHole, 8, outer, {hole});
        ASSERT_EQ(r.ret, 0);
        // A polygon with n vertices in all and h holes splits into n + 2h - 2 triangles: 8 + 2 - 2
        // = 8, so 24 indices.
        ASSERT_EQ(r.faces.size(), 24u);
        EXPECT_EQ(r.num_extra, 8);
        EXPECT_TRUE(all_clockwise(kSquareHole, r.faces));
        double area = 0;
        for (size_t t = 0; t < r.faces.size(); t += 3) {
            const double *a = kSquareHole[r.faces[t]], *b = kSquareHole[r.faces[t + 1]], *c = kSquareHole[r.faces[t + 2]];
            double cx = (a[0] + b[0] + c[0]) / 3, cy = (a[1] + b[1] + c[1]) / 3;
            // The centroid lies strictly inside its triangle, so a triangle placed in the hole has
            // its centroid strictly between 1 and 3 on both axes.
            EXPECT_FALSE(cx > 1 && cx < 3 && cy > 1 && cy < 3) << "triangle " << t / 3 << " covers the hole";
            // The signed area of a clockwise face is negative, so subtracting it adds to the
            // total.
            area -= doubled_area(a, b, c) / 2;
        }
        EXPECT_DOUBLE_EQ(area, 12.0);
    }
}

TEST(TriCdtTest, SteinerAndUnusedPoints)
{
    const point2d_t centre[5] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}};
    Result r = cdt(centre, 5, {0, 1, 2, 3}, {}, {4});
    ASSERT_EQ(r.ret, 0);
    // The loose point in the middle is joined to all four corners, giving four triangles, one for
    // each side of the square.
    ASSERT_EQ(r.faces.size(), 12u);
    for (size_t t = 0; t < 12; t += 3)
        EXPECT_TRUE(r.faces[t] == 4 || r.faces[t + 1] == 4 || r.faces[t + 2] == 4);
    EXPECT_EQ(r.num_extra, 5);

    // Points nobody refers to are ignored.
    point2d_t ten[10];
    // Scatter all ten points first; the four used as corners are then overwritten. Some of the
    // rest fall inside the 3 by 3 square, such as point 1 at (0.37, 1.47), so a triangulator that
    // picked them up would show it in the face indices.
    for (int i = 0; i < 10; i++) {
        ten[i][0] = i * 0.37;
        ten[i][1] = (i * 7 % 10) * 0.21;
    }
    ten[2][0] = 0, ten[2][1] = 0;
    ten[5][0] = 3, ten[5][1] = 0;
    ten[7][0] = 3, ten[7][1] = 3;
    ten[8][0] = 0, ten[8][1] = 3;
    r = cdt(ten, 10, {2, 5, 7, 8}, {});
    ASSERT_EQ(r.ret, 0);
    EXPECT_EQ(std::set<int>(r.faces.begin(), r.faces.end()), (std::set<int>{2, 5, 7, 8}));
    // The count is of the points the rings refer to, not of the ten passed in.
    EXPECT_EQ(r.num_extra, 4);
}

TEST(TriCdtTest, RefusedInputs)
{
    // Two holes inside a big square, and assorted broken variants.
    const point2d_t pts[] = {{0, 0},   {10, 0}, {10, 10}, {0, 10},                 // 0-3 outer
                             {1, 1},   {5, 1},  {5, 5},   {1, 5},                  // 4-7 hole
                             {3, 3},   {7, 3},  {7, 7},   {3, 7},                  // 8-11 overlaps 4-7
                             {20, 20}, {21, 20}, {21, 21},                         // 12-14 outside
                             {2, 2},   {4, 2},  {4, 4},                            // 15-17 inside hole 4-7
                             {5, 0},   {1, 1}};                                    // 18 on an edge, 19 duplicate
    struct Case {
        const char *name;
        // Cuts the shared array to length: 18 leaves off the last two points, 19 takes in the one
        // on the bottom edge, and 20 also the repeat of point 4.
        size_t npts;
        std::vector<int> outer;
        std::vector<std::vector<int>> holes;
        std::vector<int> steiner;
    };
    const Case cases[] = {
        {"overlapping holes", 18, {0, 1, 2, 3}, {{4, 5, 6, 7}, {8, 9, 10, 11}}, {}},
        {"hole with no points", 18, {0, 1, 2, 3}, {{}}, {}},
        {"hole outside the outline", 18, {0, 1, 2, 3}, {{12, 13, 14}}, {}},
        {"hole inside a hole", 18, {0, 1, 2, 3}, {{4, 5, 6, 7}, {15, 16, 17}}, {}},
        {"point on a constrained edge", 19, {0, 1, 2, 3}, {}, {18}},
        {"duplicate points", 20, {0, 1, 2, 3}, {{4, 5, 6, 7}}, {19}},
        {"repeated consecutive points", 18, {0, 1, 1, 2, 3}, {}, {}},
        {"closing repetition", 18, {0, 1, 2, 3, 0}, {}, {}},
        {"hole sharing an outline edge", 18, {0, 1, 2, 3}, {{0, 1, 6}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case and before the call, as the check below wants this case's
        // message at the very start of the text.
        LogCapture log;
        Result r = cdt(pts, c.npts, c.outer, c.holes, c.steiner);
        EXPECT_EQ(r.ret, 1);
        EXPECT_TRUE(r.faces.empty());
        // A refusal writes no point count.
        EXPECT_EQ(r.num_extra, -1);
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test.
        EXPECT_EQ(log.text().rfind("zg_detria: triangulation failed: ", 0), 0u) << log.text();
    }

    // A ring without area is refused too, and the message must give the reason.
    const point2d_t line[3] = {{0, 0}, {1, 1}, {2, 2}};
    LogCapture log;
    EXPECT_EQ(cdt(line, 3, {0, 1, 2}, {}).ret, 1);
    EXPECT_NE(log.text().find("collinear"), std::string::npos);
}

// Checks one constrained triangulation: clockwise faces, the polygon's edges are exactly the
// boundary of the face set, every other edge is locally Delaunay, and the areas add up.
void check_constrained(const point2d_t *pts, const std::vector<int> &outer, const std::vector<std::vector<int>> &holes,
                       const std::vector<int> &faces)
{
    // The ASSERT macros return from this function only, which is why it returns void. A caller's
    // loop goes on to its next run after a failure here.
    ASSERT_TRUE(all_clockwise(pts, faces));
    // Edges are kept as (smaller, larger) index pairs, so the direction in which a ring or a
    // triangle walks an edge does not matter. The final comparison needs edge_opposites to use the
    // same key form.
    std::set<std::pair<int, int>> constrained;
    auto add_ring = [&](const std::vector<int> &r) {
        for (size_t i = 0; i < r.size(); i++) {
            // The modulo joins the last vertex to the first, so rings are given without a closing
            // repeat.
            int a = r[i], b = r[(i + 1) % r.size()];
            constrained.insert({std::min(a, b), std::max(a, b)});
        }
    };
    add_ring(outer);
    for (auto &h : holes) add_ring(h);
    // Maps each edge to the vertices opposite it, one for each triangle that uses the edge.
    auto edges = edge_opposites(faces.data(), int(faces.size() / 3));
    std::set<std::pair<int, int>> boundary;
    for (auto &e : edges) {
        // Three triangles on one edge would mean that faces overlap.
        ASSERT_LE(e.second.size(), 2u);
        if (e.second.size() == 1) {
            boundary.insert(e.first);
            continue;
        }
        // A constrained edge need not be Delaunay. If it wrongly has triangles on both sides it is
        // skipped here, but it is then missing from `boundary` and the comparison below fails.
        if (constrained.count(e.first)) continue;
        const double *a = pts[e.first.first], *b = pts[e.first.second], *c = pts[e.second[0]], *d = pts[e.second[1]];
        // The in-circle sign means "d is inside" only when a, b, c run counter-clockwise; swapping
        // the two ends of the edge puts them in that order.
        if (zg::pred::orient2d(a, b, c) < 0) std::swap(a, b);
        // Zero is allowed: with four cocircular points either diagonal is Delaunay.
        ASSERT_LE(zg::pred::incircle(a, b, c, d), 0) << "edge " << e.first.first << "-" << e.first.second;
    }
    // Equality works both ways: a polygon edge that was not kept and a gap in the covering both
    // fail.
    ASSERT_EQ(boundary, constrained);
    // Rings may have either winding, so absolute areas are used, with each hole taken off the
    // outline.
    double want = std::fabs(ring_area(pts, outer));
    for (auto &h : holes) want -= std::fabs(ring_area(pts, h));
    double got = 0;
    for (size_t t = 0; t < faces.size(); t += 3) got -= doubled_area(pts[faces[t]], pts[faces[t + 1]], pts[faces[t + 2]]) / 2;
    // The slack covers rounding only. The area catches what the edge checks cannot see, such as a
    // whole hole being filled or faces folded over one another.
    ASSERT_NEAR(got, want, 1e-12 * std::fabs(want) + 1e-15);
}

TEST(TriCdtTest, RandomPolygonsAreConstrainedDelaunay)
{
    // Star-shaped outlines with a star-shaped hole and loose points between them, some on a
    // coarse grid so that cocircular and collinear points are common.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int run = 0; run < 1000; run++) {
        SCOPED_TRACE(run);
        // Runs 3, 7, 11 and so on use the grid.
        const bool grid = run % 4 == 3;
        // The grid step is 1/64: 0.3 becomes 19/64 = 0.296875.
        auto snap = [&](double v) { return grid ? std::round(v * 64) / 64 : v; };
        std::vector<std::array<double, 2>> pts;
        auto ring = [&](int n, double rmin, double rmax) {
            std::vector<int> idx;
            for (int i = 0; i < n; i++) {
                // Vertex i stays within the first 0.8 of its own slot of the turn, so the angles
                // rise around the ring and its edges do not cross before snapping.
                double a = 2 * M_PI * (i + 0.8 * unit(rng)) / n, r = rmin + (rmax - rmin) * unit(rng);
                // Taken before the push, so it is the index the new point is about to get.
                idx.push_back(int(pts.size()));
                pts.push_back({snap(r * std::cos(a)), snap(r * std::sin(a))});
            }
            return idx;
        };
        // 8 to 20 vertices. Neighbours are at most 1.8/8 of a turn apart, 81 degrees, so each edge
        // stays at least 0.8 * cos(40.5 degrees), about 0.61, from the origin. That clears the
        // loose points, which reach out to 0.5, with room for snapping.
        std::vector<int> outer = ring(8 + run % 13, 0.8, 1.0);
        std::vector<std::vector<int>> holes;
        // Every third run has no hole; the others have one of 3 to 9 vertices.
        if (run % 3) holes.push_back(ring(3 + run % 7, 0.1, 0.2));
        std::vector<int> steiner;
        int ns = run % 25;
        for (int i = 0; i < ns; i++) {
            // The radius runs from 0.3 to 0.5, between the hole's largest 0.2 and the outline.
            double a = 2 * M_PI * unit(rng), r = 0.3 + 0.2 * unit(rng);
            steiner.push_back(int(pts.size()));
            pts.push_back({snap(r * std::cos(a)), snap(r * std::sin(a))});
        }
        // Grid snapping may make points coincide; drop such loose points.
        std::set<std::array<double, 2>> seen;
        // Ring vertices go in first, so a loose point that coincides with one is the point
        // dropped.
        for (auto &o : outer) seen.insert(pts[o]);
        for (auto &h : holes)
            for (int i : h) seen.insert(pts[i]);
        // Dropped points stay in pts and are merely not referred to, so the indices already handed
        // out remain valid.
        std::vector<int> kept;
        for (int s : steiner)
            if (seen.insert(pts[s]).second) kept.push_back(s);
        // Taken after the last push_back, since growth of the vector would move the storage.
        const point2d_t *P = (const point2d_t *)pts.data();
        if (grid) {
            std::set<std::array<double, 2>> ring_pts;
            for (int i : outer) ring_pts.insert(pts[i]);
            if (ring_pts.size() != outer.size()) continue;  // a degenerate outline: not this test's subject
        }
        Result r = cdt(P, pts.size(), outer, holes, kept);
        ASSERT_EQ(r.ret, 0);
        check_constrained(P, outer, holes, r.faces);
    }
}

TEST(TriCdtTest, DenseHolesAmongManyPoints)
{
    // Many loose points around small holes: some hole edges dip around a vertex that is joined
    // to the rest of its side by one edge, so the cut-out region is no simple polygon.
    for (unsigned seed : {3u, 7u, 11u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        // The outline stands 0.01 outside the unit square, so no hole corner or loose point can
        // touch it.
        std::vector<std::array<double, 2>> pts = {{-0.01, -0.01}, {1.01, -0.01}, {1.01, 1.01}, {-0.01, 1.01}};
        std::vector<int> outer = {0, 1, 2, 3};
        std::vector<std::vector<int>> holes;
        for (int cell = 0; cell < 30; cell++) {
            // Cells of a 16 by 16 grid: cell 20 starts at x = 4/16 and y = 1/16. The 30 cells fill
            // the first row and 14 of the second.
            double x0 = (cell % 16) / 16.0, y0 = (cell / 16) / 16.0, w = 1 / 16.0;
            // Each corner keeps to its own part of the cell, 0.1 to 0.3 or 0.7 to 0.9 along each
            // axis. The quadrilateral is therefore convex, and holes in neighbouring cells stay at
            // least 0.2 of a cell apart.
            const double q[4][2] = {{0.1 + 0.2 * u(rng), 0.1 + 0.2 * u(rng)}, {0.7 + 0.2 * u(rng), 0.1 + 0.2 * u(rng)},
                                    {0.7 + 0.2 * u(rng), 0.7 + 0.2 * u(rng)}, {0.1 + 0.2 * u(rng), 0.7 + 0.2 * u(rng)}};
            holes.emplace_back();
            for (auto &c : q) {
                holes.back().push_back(int(pts.size()));
                pts.push_back({x0 + c[0] * w, y0 + c[1] * w});
            }
        }
        std::vector<int> steiner;
        // The outline and holes take 4 + 30 * 4 = 124 points, so 2876 are loose. Some may fall
        // inside a hole, and the call must still succeed without covering it.
        while (pts.size() < 3000) {
            steiner.push_back(int(pts.size()));
            pts.push_back({u(rng), u(rng)});
        }
        const point2d_t *P = (const point2d_t *)pts.data();
        Result r = cdt(P, pts.size(), outer, holes, steiner);
        ASSERT_EQ(r.ret, 0);
        check_constrained(P, outer, holes, r.faces);
    }
}

TEST(TriCdtTest, ClassInterfaceReportsLocations)
{
    // Outline, hole and an island inside the hole: every triangle of the hull gets a location.
    const double xy[] = {0, 0, 9, 0, 9, 9, 0, 9, 2, 2, 7, 2, 7, 7, 2, 7, 4, 4, 5, 4, 5, 5, 4, 5, 20, 4};
    zg::cdt::Triangulation t;
    // Point 12 at (20, 4) belongs to no ring. It stretches the hull past the outline, so that
    // there are triangles outside to report.
    t.set_points(xy, 13);
    const uint32_t outer[] = {0, 1, 2, 3}, hole[] = {4, 5, 6, 7}, island[] = {8, 9, 10, 11};
    t.add_outline(outer, 4);
    t.add_hole(hole, 4);
    // The island goes in as another outline.
    t.add_outline(island, 4);
    t.triangulate();
    // Indexed by the numeric value of Location, so the enumerators must lie in 0 to 2.
    double area[3] = {0, 0, 0};
    for (const auto &tri : t.triangles()) {
        const double *a = xy + 2 * tri.v[0], *b = xy + 2 * tri.v[1], *c = xy + 2 * tri.v[2];
        area[int(tri.location)] -= doubled_area(a, b, c) / 2;
    }
    // The 9 by 9 outline less the 5 by 5 hole, plus the 1 by 1 island: 57.
    EXPECT_DOUBLE_EQ(area[int(zg::cdt::Location::kInside)], 81 - 25 + 1);
    EXPECT_DOUBLE_EQ(area[int(zg::cdt::Location::kHole)], 25 - 1);
    EXPECT_GT(area[int(zg::cdt::Location::kOutside)], 0);

    zg::cdt::Triangulation bad;
    bad.set_points(xy, 13);
    bad.add_outline(outer, 4);
    // The inner ring is now declared an outline directly inside another outline, a nesting the
    // class must reject by throwing.
    bad.add_outline(hole, 4);
    EXPECT_THROW(bad.triangulate(), zg::cdt::Error);
}

TEST(TriPredicatesTest, Orient3dAgreesWithIntegerArithmetic)
{
    // Nearly coplanar integer points far from the origin: the fourth point is an integer
    // combination of the plane's spanning vectors, nudged by at most a unit on each axis.
    std::mt19937_64 rng(2026);
    auto sgn = [](__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    // Coordinates of up to 2^40, plus at most six spans of 2^20 and a unit, stay far below 2^53,
    // so the conversion to double further down is exact.
    std::uniform_int_distribution<int64_t> big(-(int64_t(1) << 40), int64_t(1) << 40);
    std::uniform_int_distribution<int64_t> small(-(int64_t(1) << 20), int64_t(1) << 20);
    int zeros = 0, positive = 0, negative = 0;
    for (int i = 0; i < 3000; i++) {
        int64_t a[3], u[3], v[3], b[3], c[3], p[3];
        // Multipliers from -3 to 3.
        int64_t k = int64_t(rng() % 7) - 3, l = int64_t(rng() % 7) - 3;
        for (int j = 0; j < 3; j++) {
            a[j] = big(rng);
            u[j] = small(rng);
            v[j] = small(rng);
            b[j] = a[j] + u[j];
            c[j] = a[j] + v[j];
            // Even rounds get no nudge and are exactly coplanar, which guarantees 1500 zero
            // determinants.
            p[j] = a[j] + k * u[j] + l * v[j] + (i % 2 ? int64_t(rng() % 3) - 1 : 0);
        }
        __int128 w[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
        // The triple product of u, v and w = p - a. Its terms reach about 2^63 and six are summed,
        // so 64 bits would not be enough.
        __int128 det = u[0] * (__int128(v[1]) * w[2] - __int128(v[2]) * w[1]) +
                       u[1] * (__int128(v[2]) * w[0] - __int128(v[0]) * w[2]) +
                       u[2] * (__int128(v[0]) * w[1] - __int128(v[1]) * w[0]);
        double da[3], db[3], dc[3], dp[3];
        for (int j = 0; j < 3; j++) {
            da[j] = double(a[j]);
            db[j] = double(b[j]);
            dc[j] = double(c[j]);
            dp[j] = double(p[j]);
        }
        ASSERT_EQ(zg::pred::orient3d(da, db, dc, dp), sgn(det)) << i;
        // The tallies show that the data really reached all three outcomes.
        zeros += det == 0;
        positive += det > 0;
        negative += det < 0;
    }
    EXPECT_GT(zeros, 1000);
    EXPECT_GT(positive, 300);
    EXPECT_GT(negative, 300);

    // The sign follows the right-hand normal of (a, b, c)
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, up[3] = {0.25, 0.25, 1e-300};
    // The fourth point is only 1e-300 above the plane, and that must still count as above, not as
    // coplanar.
    EXPECT_EQ(zg::pred::orient3d(o, x, y, up), 1);
    // Swapping two points turns the normal around, and the sign with it.
    EXPECT_EQ(zg::pred::orient3d(o, y, x, up), -1);
}

// Found by the stored-object fuzz target: a face with an infinite corner took the exact
// in-circle path, whose expansions then kept components the sums normally drop and ran one past
// their buffers. Non-finite coordinates still give a sign (and, under the address checker, stay
// inside the buffers).
TEST(TriPredicatesTest, NonFiniteCoordinatesStillGiveASign)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto is_sign = [](int s) { return s == -1 || s == 0 || s == 1; };
    for (double bad : {inf, -inf, nan}) {
        SCOPED_TRACE(bad);
        // The bad value sits in the x of b, the y of c and the z of d, so the 2D predicates meet
        // it through b and c and orient3d through all three.
        const double a[3] = {0.1, 0.2, 0.3}, b[3] = {bad, 1.3, 0.7}, c[3] = {0.4, bad, 2.5},
                     d[3] = {1.7, 0.9, bad};
        EXPECT_TRUE(is_sign(zg::pred::orient2d(a, b, c)));
        EXPECT_TRUE(is_sign(zg::pred::incircle(a, b, c, d)));
        // The last point is now c, with its non-finite y; in the call above the last point was
        // finite in x and y.
        EXPECT_TRUE(is_sign(zg::pred::incircle(d, a, b, c)));
        EXPECT_TRUE(is_sign(zg::pred::orient3d(a, b, c, d)));
        EXPECT_TRUE(is_sign(zg::pred::orient3d(d, c, b, a)));
    }
}

TEST(TriPredicatesTest, AgreeWithIntegerArithmetic)
{
    // Near-collinear and near-cocircular integer points, where plain floating point evaluation
    // gets signs wrong; the exact sign comes from 128-bit integers.
    std::mt19937_64 rng(99);
    auto sgn = [](__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    int zeros = 0;
    for (int i = 0; i < 2000; i++) {
        std::uniform_int_distribution<int64_t> big(-(int64_t(1) << 48), int64_t(1) << 48);
        // The shift cuts the step to about 2^28. With k up to 1000, c stays within about 2^48 +
        // 2^38, which a double holds exactly.
        int64_t ax = big(rng), ay = big(rng), dx = big(rng) >> 20, dy = big(rng) >> 20;
        int64_t k = 1 + int64_t(rng() % 1000);
        // c lies k steps along the line from a through b, moved by -1, 0 or 1 on each axis.
        int64_t bx = ax + dx, by = ay + dy, cx = ax + k * dx + int64_t(rng() % 3) - 1, cy = ay + k * dy + int64_t(rng() % 3) - 1;
        // The products reach about 2^66, hence the widening before the multiplication.
        __int128 det = __int128(bx - ax) * (cy - ay) - __int128(by - ay) * (cx - ax);
        const double a[2] = {double(ax), double(ay)}, b[2] = {double(bx), double(by)}, c[2] = {double(cx), double(cy)};
        ASSERT_EQ(zg::pred::orient2d(a, b, c), sgn(det)) << i;
        zeros += det == 0;
    }
    // One round in nine has no nudge on either axis, about 222 of the 2000, so this bound leaves
    // ample room.
    EXPECT_GT(zeros, 100);

    // Points of the circle x^2 + y^2 = 25^2 moved far from the origin, one nudged by a unit.
    const int64_t circle[][2] = {{25, 0}, {7, 24}, {-15, 20}, {-24, -7}, {20, -15}, {0, -25}};
    for (int i = 0; i < 500; i++) {
        int64_t ox = int64_t(rng() % (1u << 24)) - (1 << 23), oy = int64_t(rng() % (1u << 24)) - (1 << 23);
        int64_t s = 1 + int64_t(rng() % 4000);
        int64_t p[4][2];
        for (int j = 0; j < 4; j++) {
            // Four successive entries out of six are always four different points.
            p[j][0] = ox + s * circle[(i + j) % 6][0];
            p[j][1] = oy + s * circle[(i + j) % 6][1];
        }
        // About a third of the rounds keep a nudge of zero and stay exactly cocircular.
        p[3][0] += int64_t(rng() % 3) - 1;
        __int128 m[3][3];
        for (int j = 0; j < 3; j++) {
            // Coordinates relative to the fourth point, with the squared length as third column:
            // the usual in-circle determinant, positive when the fourth point is inside a
            // counter-clockwise triple.
            __int128 x = p[j][0] - p[3][0], y = p[j][1] - p[3][1];
            m[j][0] = x;
            m[j][1] = y;
            m[j][2] = x * x + y * y;
        }
        __int128 det = m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[0][1] * (m[1][0] * m[2][2] - m[2][0] * m[1][2]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]);
        double q[4][2];
        for (int j = 0; j < 4; j++) q[j][0] = double(p[j][0]), q[j][1] = double(p[j][1]);
        ASSERT_EQ(zg::pred::incircle(q[0], q[1], q[2], q[3]), sgn(det)) << i;
    }
}

}  // namespace
