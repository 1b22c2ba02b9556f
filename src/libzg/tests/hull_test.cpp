// Convex hulls: 2D polylines and point sets, coplanar 3D points and 3D point clouds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

#include <zg/hull.h>
#include <zn/vmath.h>
#include <zu/dir.h>
#include <zu/malloc.h>

namespace {

// The hull functions run on small shapes with known corners, on degenerate input and on random
// clouds. Loops in 2D are judged by their corner set and by this shoelace area, which takes h
// vertices without the closing repeat and is positive for a counter-clockwise loop. Solid hulls go
// through expect_closed_outward_hull, which checks edge pairing, the Euler count and the side each
// point lies on. The largest cloud is also compared with the qconvex program by way of temporary
// files. Arrays returned by the library belong to the caller, so the tests release them with
// zu_free.
double signed_area(const point2d_t *loop, int h)
{
    double a = 0.0;
    for (int i = 0; i < h; i++) {
        const fastf_t *p = loop[i], *q = loop[(i + 1) % h];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a / 2.0;
}

TEST(Hull2dTest, SquareWithCentre)
{
    point2d_t pts[5] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}};
    point2d_t *hull = nullptr;
    // The return value counts the distinct corners. The array holds one entry more, a repeat of
    // the first corner that closes the loop, as the next two checks show.
    ASSERT_EQ(zg_2d_chull(&hull, pts, 5), 4);
    EXPECT_EQ(hull[0][0], hull[4][0]);
    EXPECT_EQ(hull[0][1], hull[4][1]);
    EXPECT_DOUBLE_EQ(signed_area(hull, 4), 4.0);  // counter-clockwise
    // Compared as a set, as the corner at which the loop starts is not laid down here.
    std::set<std::pair<double, double>> corners;
    for (int i = 0; i < 4; i++) corners.insert({hull[i][0], hull[i][1]});
    EXPECT_EQ(corners, (std::set<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    zu_free(hull, "test");

    int *idx = nullptr;
    // The same hull as indices into pts; index 4, the centre, must not appear.
    ASSERT_EQ(zg_2d_chull2(&idx, pts, 5), 4);
    std::set<int> got(idx, idx + 4);
    EXPECT_EQ(got, (std::set<int>{0, 1, 2, 3}));
    // One more entry follows the four indices and must read 0.
    EXPECT_EQ(idx[4], 0);
    // The set above says nothing about order, so the indices are turned back into points to check
    // the winding.
    point2d_t loop[4];
    for (int i = 0; i < 4; i++) V2MOVE(loop[i], pts[idx[i]]);
    EXPECT_GT(signed_area(loop, 4), 0.0);
    zu_free(idx, "test");
}

TEST(Hull2dTest, PolylineTriangleLoops)
{
    struct Case {
        const char *name;
        point2d_t in[3];
        // Three corners and the closing repeat of the first.
        point2d_t loop[4];
    };
    // Both expected loops start at the last input point and run counter-clockwise, whichever way
    // the input turned. For the right turn that means walking the input backwards.
    const Case cases[] = {
        {"left turn", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {0, 0}, {1, 0}, {0, 1}}},
        {"right turn", {{0, 0}, {0, 1}, {1, 0}}, {{1, 0}, {0, 1}, {0, 0}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point2d_t *hull = nullptr;
        ASSERT_EQ(zg_polyline_2d_chull(&hull, c.in, 3), 3);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(hull[i][0], c.loop[i][0]) << i;
            EXPECT_EQ(hull[i][1], c.loop[i][1]) << i;
        }
        zu_free(hull, "test");

        // The polyline is given as indices into the point array, here simply in order.
        const int poly[3] = {0, 1, 2};
        int *idx = nullptr;
        ASSERT_EQ(zg_polyline_2d_chull2(&idx, poly, 3, c.in), 3);
        // Four entries are read for three corners: the index loop is closed as well, with its last
        // entry leading back to the first corner's position.
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(c.in[idx[i]][0], c.loop[i][0]) << i;
            EXPECT_EQ(c.in[idx[i]][1], c.loop[i][1]) << i;
        }
        zu_free(idx, "test");
    }
}

TEST(Hull2dTest, PolylineSkipsInnerAndCollectsOuterPoints)
{
    // A simple zig-zag polyline whose dents lie inside the hull
    point2d_t pts[7] = {{0, 0}, {4, 0}, {3, 1}, {4, 4}, {2, 3}, {0, 4}, {1, 2}};
    point2d_t *hull = nullptr;
    int h = zg_polyline_2d_chull(&hull, pts, 7);
    ASSERT_EQ(h, 4);
    // The square's full 4 * 4, with a positive sign: the corners are in order, counter-clockwise,
    // and no dent has cut into the shape.
    EXPECT_DOUBLE_EQ(signed_area(hull, h), 16.0);
    zu_free(hull, "test");
}

TEST(Hull2dTest, TooFewOrMissingPointsGiveZero)
{
    point2d_t pts[2] = {{0, 0}, {1, 0}};
    point2d_t *hull = nullptr;
    int *idx = nullptr;
    const int poly[2] = {0, 1};
    // Two points are one too few for a hull. Each call below has either too few points or a null
    // array, and each must return 0.
    EXPECT_EQ(zg_2d_chull(&hull, pts, 2), 0);
    EXPECT_EQ(zg_2d_chull(&hull, nullptr, 5), 0);
    EXPECT_EQ(zg_polyline_2d_chull(&hull, pts, 0), 0);
    EXPECT_EQ(zg_2d_chull2(&idx, pts, 2), 0);
    EXPECT_EQ(zg_polyline_2d_chull2(&idx, poly, 2, pts), 0);
    EXPECT_EQ(zg_polyline_2d_chull2(&idx, nullptr, 3, pts), 0);
    // None of the calls may have allocated or written anything.
    EXPECT_EQ(hull, nullptr);
    EXPECT_EQ(idx, nullptr);
}

TEST(Hull2dTest, StraightAndRepeatedPointsKeepTheExtremes)
{
    struct Case {
        const char *name;
        std::vector<std::array<double, 2>> pts;
    };
    // Neither set encloses any area, but both have enough points, so they must give a short loop
    // and not the 0 of a refused call.
    const Case cases[] = {
        {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"coincident", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point2d_t *hull = nullptr;
        // The pairs lie one after another in the vector, so it can be read as an array of
        // point2d_t.
        int h = zg_2d_chull(&hull, reinterpret_cast<const point2d_t *>(c.pts.data()), static_cast<int>(c.pts.size()));
        ASSERT_GE(h, 1);
        ASSERT_LE(h, 3);
        // A walk out and back along one line cancels itself: from (0, 0) to (4, 4) and back sums
        // to zero.
        EXPECT_DOUBLE_EQ(signed_area(hull, h), 0.0);
        zu_free(hull, "test");
    }
}

TEST(Hull2dTest, RandomPointSetsMatchBruteForceHull)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-10.0, 10.0);
    for (int trial = 0; trial < 20; trial++) {
        SCOPED_TRACE(trial);
        // 3, 10, 17 and so on up to 136 points.
        int n = 3 + trial * 7;
        std::vector<std::array<double, 2>> pts(static_cast<size_t>(n));
        for (auto &p : pts) p = {coord(rng), coord(rng)};
        const point2d_t *in = reinterpret_cast<const point2d_t *>(pts.data());

        // A point is a hull vertex when some line through it has every other point strictly on
        // one side; for points in general position that is the set of strict hull corners.
        std::set<int> expect;
        // The pair (i, j) passes when all other points are strictly to its left, so i to j is a
        // counter-clockwise hull edge. Each corner starts exactly one such edge, so recording i
        // alone finds them all. The cost is cubic in n, cut short by the first point on the wrong
        // side.
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                if (i == j) continue;
                bool all_left = true;
                for (int k = 0; k < n && all_left; k++) {
                    if (k == i || k == j) continue;
                    // The cross product of j - i and k - i, positive when k is to the left of the
                    // line from i to j.
                    double t = (in[j][0] - in[i][0]) * (in[k][1] - in[i][1]) -
                               (in[k][0] - in[i][0]) * (in[j][1] - in[i][1]);
                    all_left = t > 0;
                }
                if (all_left) expect.insert(i);
            }
        }
        int *idx = nullptr;
        int h = zg_2d_chull2(&idx, in, n);
        ASSERT_GT(h, 2);
        EXPECT_EQ(std::set<int>(idx, idx + h), expect);
        // Large enough, as a hull has at most n corners and n ends at 136.
        point2d_t loop[200];
        for (int i = 0; i < h; i++) V2MOVE(loop[i], in[idx[i]]);
        EXPECT_GT(signed_area(loop, h), 0.0);
        zu_free(idx, "test");
    }
}

TEST(Hull2dTest, PolylineGather)
{
    point2d_t pts[3] = {{1, 2}, {3, 4}, {5, 6}};
    const int poly[2] = {2, 0};
    // A start value that is not null, so the check after the failing calls tells an untouched
    // pointer from one that was reset to null.
    point2d_t *sentinel = reinterpret_cast<point2d_t *>(pts);
    point2d_t *out = sentinel;
    // A count of zero and a missing index list both return -1, not 0 as the hull functions do.
    EXPECT_EQ(zg_2d_polyline_gc(&out, 0, poly, pts), -1);
    EXPECT_EQ(zg_2d_polyline_gc(&out, 2, nullptr, pts), -1);
    EXPECT_EQ(out, sentinel);
    // Points are copied in the order of poly: {2, 0} gives (5, 6) and then (1, 2).
    ASSERT_EQ(zg_2d_polyline_gc(&out, 2, poly, pts), 2);
    EXPECT_EQ(out[0][0], 5);
    EXPECT_EQ(out[0][1], 6);
    EXPECT_EQ(out[1][0], 1);
    EXPECT_EQ(out[1][1], 2);
    zu_free(out, "test");
}

TEST(HullCoplanarTest, SquareWithCentreInPlaneZ1)
{
    point_t pts[5] = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}, {1, 1, 1}};
    point_t *hull = nullptr;
    ASSERT_EQ(zg_3d_coplanar_chull(&hull, pts, 5), 4);
    std::set<std::pair<long, long>> corners;
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(hull[i][2], 1.0, 1e-12);
        // Rounded to whole numbers to serve as set keys; the NEAR checks beside it make sure that
        // the rounding hides no real error.
        corners.insert({std::lround(hull[i][0]), std::lround(hull[i][1])});
        EXPECT_NEAR(hull[i][0], std::round(hull[i][0]), 1e-12);
        EXPECT_NEAR(hull[i][1], std::round(hull[i][1]), 1e-12);
    }
    EXPECT_EQ(corners, (std::set<std::pair<long, long>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    // The extra entry is the origin and not a repeat of the first corner: its z is 0, while the
    // square lies at z = 1. This differs from the 2D hull, whose loop is closed.
    EXPECT_EQ(hull[4][0], 0.0);
    EXPECT_EQ(hull[4][1], 0.0);
    EXPECT_EQ(hull[4][2], 0.0);
    zu_free(hull, "test");

    int *idx = nullptr;
    ASSERT_EQ(zg_3d_coplanar_chull2(&idx, pts, 5), 4);
    EXPECT_EQ(std::set<int>(idx, idx + 4), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(idx[4], 0);
    zu_free(idx, "test");
}

TEST(HullCoplanarTest, CoincidentPointsHaveNoFrame)
{
    // Equal points span no plane, so both forms return 0 and leave the output pointers null.
    point_t pts[4] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    point_t *hull = nullptr;
    int *idx = nullptr;
    EXPECT_EQ(zg_3d_coplanar_chull(&hull, pts, 4), 0);
    EXPECT_EQ(zg_3d_coplanar_chull2(&idx, pts, 4), 0);
    EXPECT_EQ(hull, nullptr);
    EXPECT_EQ(idx, nullptr);
}

// Checks that the triangles form a closed outward-facing surface that holds every point.
void expect_closed_outward_hull(const int *faces, int nf, const point_t *verts, int nv, const point_t *all, int n)
{
    // Counts directed edges: a to b and b to a are separate keys.
    std::map<std::pair<int, int>, int> edges;
    std::set<int> used;
    for (int f = 0; f < nf; f++) {
        for (int k = 0; k < 3; k++) {
            int a = faces[3 * f + k], b = faces[3 * f + (k + 1) % 3];
            // A fatal check, because the index is used to read verts further down.
            ASSERT_GE(a, 0);
            ASSERT_LT(a, nv);
            used.insert(a);
            edges[{a, b}]++;
        }
    }
    for (const auto &[e, count] : edges) {
        // On a closed surface with consistent winding, neighbouring triangles walk their shared
        // edge in opposite directions. Each directed edge therefore occurs once and its reverse is
        // present too; a gap or a flipped triangle breaks this.
        EXPECT_EQ(count, 1) << e.first << "->" << e.second;
        EXPECT_EQ(edges.count({e.second, e.first}), 1u) << e.first << "->" << e.second;
    }
    // Euler characteristic of a sphere
    EXPECT_EQ(static_cast<int>(used.size()) - static_cast<int>(edges.size()) / 2 + nf, 2);

    // The mean of the hull's vertices lies strictly inside a solid hull. Only the vertices in use
    // are averaged, as verts may hold points that no face refers to.
    point_t centre = {0, 0, 0};
    for (int i : used) VADD2(centre, centre, verts[i]);
    VSCALE(centre, centre, 1.0 / static_cast<double>(used.size()));
    for (int f = 0; f < nf; f++) {
        const fastf_t *a = verts[faces[3 * f]], *b = verts[faces[3 * f + 1]], *c = verts[faces[3 * f + 2]];
        vect_t ab, ac, nrm, out;
        VSUB2(ab, b, a);
        VSUB2(ac, c, a);
        VCROSS(nrm, ab, ac);
        VSUB2(out, a, centre);
        // The normal of (a, b, c) must point away from the inside point, so faces run
        // counter-clockwise when seen from outside.
        EXPECT_GT(VDOT(nrm, out), 0.0) << "face " << f;
        double len = sqrt(VDOT(nrm, nrm));
        // All input points are tested, not just the hull's vertices. Dividing by the normal's
        // length makes the limit a distance, 1e-3 in model units, whatever the size of the
        // triangle.
        for (int i = 0; i < n; i++) {
            vect_t d;
            VSUB2(d, all[i], a);
            EXPECT_LE(VDOT(nrm, d) / len, 1e-3) << "point " << i << " outside face " << f;
        }
    }
}

TEST(Hull3dTest, CubeCorners)
{
    point_t cube[8];
    // The bits of i are the coordinates: corner 5, binary 101, is (1, 0, 1).
    for (int i = 0; i < 8; i++) VSET(cube[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
    int *faces = nullptr, nf = 0, nv = 0;
    point_t *verts = nullptr;
    // A solid hull returns 3; the flat and smaller inputs in the next test return 0.
    ASSERT_EQ(zg_3d_chull(&faces, &nf, &verts, &nv, cube, 8), 3);
    EXPECT_EQ(nv, 8);
    // Six square sides of two triangles each.
    EXPECT_EQ(nf, 12);
    expect_closed_outward_hull(faces, nf, verts, nv, cube, 8);
    zu_free(faces, "test");
    zu_free(verts, "test");
}

TEST(Hull3dTest, DegenerateInputGivesZeroAndLeavesOutputs)
{
    struct Case {
        const char *name;
        std::vector<std::array<double, 3>> pts;
    };
    const Case cases[] = {
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"flat square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}}},
        {"straight line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        {"one point", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t *in = reinterpret_cast<const point_t *>(c.pts.data());
        int n = static_cast<int>(c.pts.size());
        // The counts start at -1, so that a function writing 0 on failure would be noticed.
        int *faces = nullptr, *idx = nullptr, nf = -1, nv = -1;
        point_t *verts = nullptr;
        EXPECT_EQ(zg_3d_chull(&faces, &nf, &verts, &nv, in, n), 0);
        EXPECT_EQ(zg_3d_chull2(&faces, &nf, &idx, &nv, in, n), 0);
        EXPECT_EQ(faces, nullptr);
        EXPECT_EQ(verts, nullptr);
        EXPECT_EQ(idx, nullptr);
        EXPECT_EQ(nf, -1);
        EXPECT_EQ(nv, -1);
    }
    // The coordinates do not matter here; the calls below must stop at the missing output pointer
    // or the missing points.
    point_t cube[8] = {};
    int *faces = nullptr, nf = 0, nv = 0;
    point_t *verts = nullptr;
    EXPECT_EQ(zg_3d_chull(nullptr, &nf, &verts, &nv, cube, 8), 0);
    EXPECT_EQ(zg_3d_chull(&faces, &nf, &verts, &nv, nullptr, 8), 0);
}

TEST(Hull3dTest, IndexedHullOfCubeWithCentreAndRepeatedCorner)
{
    // Corners 0..7, the centre at 8, and corner 5 again at 9
    point_t pts[10];
    for (int i = 0; i < 8; i++) VSET(pts[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
    VSET(pts[8], 0.5, 0.5, 0.5);
    // Same position as corner 5 but a different index, to show which of the two the hull reports.
    VMOVE(pts[9], pts[5]);
    int *faces = nullptr, *idx = nullptr, nf = 0, np = 0;
    ASSERT_EQ(zg_3d_chull2(&faces, &nf, &idx, &np, pts, 10), 3);
    EXPECT_EQ(nf, 12);
    ASSERT_EQ(np, 8);
    // The list is in ascending order. The centre is left out, and the repeated corner appears
    // once, under its later index 9.
    EXPECT_EQ(std::vector<int>(idx, idx + np), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 9}));
    // Faces index the input array, not positions in idx, so the two points left out must not turn
    // up here either.
    for (int i = 0; i < 3 * nf; i++) {
        EXPECT_NE(faces[i], 8);
        EXPECT_NE(faces[i], 5);
    }
    // The input serves as the vertex array as well, with its full count of 10, since face indices
    // can go up to 9.
    expect_closed_outward_hull(faces, nf, pts, 10, pts, 10);
    zu_free(faces, "test");
    zu_free(idx, "test");
}

TEST(Hull3dTest, RandomCloudsGiveClosedOutwardHulls)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    std::normal_distribution<double> gauss;
    for (int trial = 0; trial < 8; trial++) {
        SCOPED_TRACE(trial);
        // From 20 up to 440 points.
        int n = 20 + 60 * trial;
        std::vector<std::array<double, 3>> pts(static_cast<size_t>(n));
        for (auto &p : pts) {
            if (trial % 2) {
                // On a sphere of radius 50: every point is a hull vertex
                double x = gauss(rng), y = gauss(rng), z = gauss(rng), r = std::sqrt(x * x + y * y + z * z);
                // Three normal deviates scaled to a fixed length give an even spread of directions
                // over the sphere.
                p = {50 * x / r, 50 * y / r, 50 * z / r};
            } else {
                // A box moved to z around 7, so the origin is outside the hull and cannot serve as
                // an inside point by accident.
                p = {coord(rng), coord(rng) * 3, coord(rng) + 7};
            }
        }
        const point_t *in = reinterpret_cast<const point_t *>(pts.data());
        int *faces = nullptr, nf = 0, nv = 0;
        point_t *verts = nullptr;
        ASSERT_EQ(zg_3d_chull(&faces, &nf, &verts, &nv, in, n), 3);
        expect_closed_outward_hull(faces, nf, verts, nv, in, n);
        // In a closed triangle surface 3F = 2E, and with V - E + F = 2 this gives F = 2V - 4. It
        // holds only if each returned vertex is used by some face.
        EXPECT_EQ(nf, 2 * nv - 4);
        zu_free(faces, "test");
        zu_free(verts, "test");

        int *idx = nullptr, np = 0;
        // faces and nf are reused here; the first array was freed above, and this call sets both
        // anew.
        ASSERT_EQ(zg_3d_chull2(&faces, &nf, &idx, &np, in, n), 3);
        EXPECT_EQ(np, nv);
        // These faces refer to the cloud itself, so the whole cloud is the vertex array.
        expect_closed_outward_hull(faces, nf, in, n, in, n);
        zu_free(faces, "test");
        zu_free(idx, "test");
    }
}

// Runs the reference hull tool on the points in `in` with `options`; returns the integers of its
// output after the leading count (one block of `per_row` numbers per row).
std::vector<std::vector<int>> run_qconvex(const std::string &tool, const std::string &in, const std::string &options,
                                          size_t per_row)
{
    std::string out = in + ".out";
    // TI and TO name the tool's input and output files. The paths are quoted for the shell, while
    // the options are not, so that "Qt i" arrives as two words.
    std::string cmd = tool + " " + options + " TI '" + in + "' TO '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out);
    size_t rows = 0;
    f >> rows;
    // Sized from the count on the first line, so the loop below reads exactly rows * per_row
    // numbers.
    std::vector<std::vector<int>> result(rows, std::vector<int>(per_row));
    for (auto &row : result)
        for (int &v : row) f >> v;
    // One failed read leaves the stream failed, so a single check after the loop is enough. As it
    // is not fatal, the output file is still removed.
    EXPECT_TRUE(f) << "short output from " << cmd;
    std::remove(out.c_str());
    return result;
}

// Volume of a closed triangle hull, as a sum of tetrahedra from an inside point; the facets'
// orientation does not matter.
double hull_volume(const std::vector<std::array<int, 3>> &tris, const point_t *pts, const point_t inside)
{
    double vol = 0.0;
    for (const auto &t : tris) {
        vect_t a, b, c, bc;
        VSUB2(a, pts[t[0]], inside);
        VSUB2(b, pts[t[1]], inside);
        VSUB2(c, pts[t[2]], inside);
        VCROSS(bc, b, c);
        // Six times the volume of one tetrahedron. Because of the absolute value, nothing cancels,
        // so the result is right only when `inside` really is within the hull.
        vol += std::fabs(VDOT(a, bc));
    }
    return vol / 6.0;
}

// The hull of a large random cloud in a ball agrees with Debian's qhull command-line tool: the
// same vertex set and the same volume. The hull's coplanarity tolerance is 5e-4 in model units, so
// the ball is 20,000 units across lest points that close to a face plane, which the reference keeps,
// be common.
TEST(Hull3dTest, MatchesReferenceToolOnRandomBall)
{
    // The test is skipped, not failed, where the tool is not installed.
    const char *found = zu_which("qconvex");
    if (!found) GTEST_SKIP() << "qconvex (qhull-bin) is not installed";
    const std::string tool = found;

    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    std::vector<std::array<double, 3>> pts;
    while (pts.size() < 100000) {
        std::array<double, 3> p = {coord(rng), coord(rng), coord(rng)};
        // Points of the cube outside the unit ball are thrown away, which leaves an even density
        // in the ball; the rest are scaled to a radius of 10,000.
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= 1.0) pts.push_back({1e4 * p[0], 1e4 * p[1], 1e4 * p[2]});
    }
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string in = testing::TempDir() + "hull_ball_" + std::to_string(getpid()) + ".txt";
    {
        FILE *fp = fopen(in.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        // The tool expects the dimension first, then the number of points, then one point per
        // line.
        fprintf(fp, "3\n%zu\n", pts.size());
        // 17 significant digits bring back the same double on reading, so both programs work on
        // identical coordinates.
        for (const auto &p : pts) fprintf(fp, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
        // Closing writes out the buffered text, which must be on disk before the tool starts.
        fclose(fp);
    }
    std::vector<int> ref_vertices;
    // Fx lists the indices of the extreme points, one per row.
    for (const auto &row : run_qconvex(tool, in, "Fx", 1)) ref_vertices.push_back(row[0]);
    std::vector<std::array<int, 3>> ref_tris;
    // Qt splits facets into triangles and i lists the vertex indices of each, three per row.
    for (const auto &row : run_qconvex(tool, in, "Qt i", 3)) ref_tris.push_back({row[0], row[1], row[2]});
    // Removed only after both runs, as each of them reads it.
    std::remove(in.c_str());
    std::sort(ref_vertices.begin(), ref_vertices.end());
    // Guards against a tool run that yields little or nothing, which would make the comparison
    // below mean nothing.
    ASSERT_GT(ref_vertices.size(), 100u);

    const point_t *cloud = reinterpret_cast<const point_t *>(pts.data());
    int *faces = nullptr, *idx = nullptr, nf = 0, np = 0;
    ASSERT_EQ(zg_3d_chull2(&faces, &nf, &idx, &np, cloud, static_cast<int>(pts.size())), 3);
    std::vector<int> ours(idx, idx + np);
    std::vector<std::array<int, 3>> our_tris;
    for (int f = 0; f < nf; f++) our_tris.push_back({faces[3 * f], faces[3 * f + 1], faces[3 * f + 2]});
    zu_free(faces, "test");
    zu_free(idx, "test");
    // Both lists are sorted, so only membership is compared and not the order of discovery.
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, ref_vertices);

    // The ball is centred on the origin, so with this many points it lies well inside both hulls,
    // as hull_volume needs.
    const point_t origin = {0, 0, 0};
    double ref_volume = hull_volume(ref_tris, cloud, origin);
    double our_volume = hull_volume(our_tris, cloud, origin);
    // The volumes are near 4.2e12, so their ratio is compared, not their difference. Triangle
    // lists are not compared directly, since a flat facet can be split in more than one way
    // without changing the volume.
    EXPECT_NEAR(our_volume / ref_volume, 1.0, 1e-9) << our_volume << " vs " << ref_volume;
}

}  // namespace
