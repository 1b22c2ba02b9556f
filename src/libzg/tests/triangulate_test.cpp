// The nested-polygon triangulation entry with its ear-clipping and point Delaunay methods, and
// the triangulation front ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zg/polygon.h>
#include <zu/malloc.h>

#include <zg/predicates/predicates.h>
#include "triangulate_test_util.h"

namespace {

// Runs the triangulation entries on small shapes with known triangles and on random input, where
// properties such as orientation, total area and triangle count are checked instead. Most calls go
// through run(), which turns vectors into the pointer and count arguments of the nested entry and
// stores the result in a Faces object that frees it. Ear cutting yields counter-clockwise
// triangles and the point Delaunay method clockwise ones, so the sign checks differ between the
// two groups. The last group covers the front ends, which take plain points or a zg_polygon, as
// well as the point-in-polygon test and the plot writer.
struct Faces {
    int *faces = nullptr;
    // No call yields -7, so a refused call that still writes the count is noticed.
    int num = -7;
    ~Faces()
    {
        if (faces) zu_free(faces, "faces");
    }
    // Each triangle takes three indices, so num = 2 copies six ints. Without an array the list is
    // empty, and the -7 is never used as a length.
    std::vector<int> list() const { return faces ? std::vector<int>(faces, faces + 3 * num) : std::vector<int>{}; }
};

const point2d_t kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// An outer 4 x 4 square and a counter-clockwise 2 x 2 hole in its middle.
const point2d_t kSquareHole[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}};

// Returns the entry's own result code. The rings are taken by value, so callers can pass braced
// lists, and the copies live until the call returns.
int run(Faces &f, const point2d_t *pts, size_t npts, std::vector<int> outer, std::vector<std::vector<int>> holes,
        int type, const int *steiner = nullptr, size_t nsteiner = 0)
{
    std::vector<const int *> hp;
    std::vector<size_t> hn;
    // The reference matters: hp keeps pointers into these vectors, and a loop copy would leave
    // them dangling.
    for (auto &h : holes) {
        hp.push_back(h.data());
        hn.push_back(h.size());
    }
    // Without holes both lists go in as null with a count of 0. The two null arguments after the
    // count decline the output points, as the triangles index pts directly.
    return zg_nested_poly_triangulate(&f.faces, &f.num, nullptr, nullptr, outer.data(), outer.size(),
                                      holes.empty() ? nullptr : hp.data(), holes.empty() ? nullptr : hn.data(),
                                      holes.size(), steiner, nsteiner, pts, npts, type);
}

TEST(TriEarCutTest, KnownAnswers)
{
    struct Case {
        const char *name;
        const point2d_t *pts;
        size_t npts;
        std::vector<int> outer;
        std::vector<std::vector<int>> holes;
        std::vector<int> want;
    };
    // Point 3 has the coordinates of point 0 under another index, so the closing repetition has to
    // be recognised by position and not by index.
    const point2d_t closing_quad[4] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
    // The wanted lists fix the order of the triangles and their starting corners, not just the
    // set, so a change in the order of cutting ears fails here even if the result is still a valid
    // triangulation.
    const Case cases[] = {
        {"counter-clockwise square", kSquare, 4, {0, 1, 2, 3}, {}, {2, 3, 0, 0, 1, 2}},
        {"closing repetition dropped", kSquare, 4, {0, 1, 2, 3, 0}, {}, {2, 3, 0, 0, 1, 2}},
        {"clockwise ring as its reversal", kSquare, 4, {3, 2, 1, 0}, {}, {2, 3, 0, 0, 1, 2}},
        {"triangle", kSquare, 4, {0, 1, 2}, {}, {1, 2, 0}},
        {"four indices closing to a triangle", closing_quad, 4, {0, 1, 2, 3}, {}, {1, 2, 0}},
        {"hole of two indices ignored", kSquare, 4, {0, 1, 2, 3}, {{0, 1}}, {2, 3, 0, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Faces f;
        ASSERT_EQ(run(f, c.pts, c.npts, c.outer, c.holes, TRI_EAR_CUT), 0);
        EXPECT_EQ(f.num, int(c.want.size() / 3));
        EXPECT_EQ(f.list(), c.want);
    }
}

TEST(TriEarCutTest, SquareWithHole)
{
    // The hole given either way round gives the same triangles.
    for (auto hole : {std::vector<int>{4, 5, 6, 7}, std::vector<int>{7, 6, 5, 4}}) {
        Faces f;
        ASSERT_EQ(run(f, kSquareHole, 8, {0, 1, 2, 3}, {hole}, TRI_EAR_CUT), 0);
        // Eight corners and one hole, joined to the outer ring by a bridge that is walked twice,
        // make a ring of 8 + 2 = 10 corners, and so 10 - 2 = 8 triangles.
        ASSERT_EQ(f.num, 8);
        // 24 is 3 * 8 indices. All eight points must turn up, so no corner of the hole is skipped.
        std::set<int> used(f.faces, f.faces + 24);
        EXPECT_EQ(used.size(), 8u);
        double area = 0;
        for (int t = 0; t < f.num; t++) {
            double a = doubled_area(kSquareHole[f.faces[3 * t]], kSquareHole[f.faces[3 * t + 1]],
                                    kSquareHole[f.faces[3 * t + 2]]);
            EXPECT_GT(a, 0) << "triangle " << t << " is not counter-clockwise";
            area += a / 2;
        }
        // The outer square less the hole: 16 - 4. As every triangle is counter-clockwise, a
        // negative area cannot hide an overlap in the sum.
        EXPECT_DOUBLE_EQ(area, 12.0);
    }
}

TEST(TriEarCutTest, Refusals)
{
    const point2d_t line[3] = {{0, 0}, {1, 1}, {2, 2}};
    // The last point repeats the first, so dropping it leaves two corners, too few for a triangle.
    const point2d_t closing_tri[3] = {{0, 0}, {1, 0}, {0, 0}};
    const int one = 0;
    struct Case {
        const char *name;
        const point2d_t *pts;
        size_t npts;
        std::vector<int> outer;
        int type;
        const int *steiner;
        size_t nsteiner;
        int want;
    };
    // Bad input answers 1 and an unavailable type -1. The last row has both faults and expects 1,
    // so the point count is checked before the type.
    const Case cases[] = {
        {"three indices closing on themselves", closing_tri, 3, {0, 1, 2}, TRI_EAR_CUT, nullptr, 0, 1},
        {"collinear ring cuts nothing", line, 3, {0, 1, 2}, TRI_EAR_CUT, nullptr, 0, 1},
        {"steiner points with a null list", kSquare, 4, {0, 1, 2, 3}, TRI_EAR_CUT, nullptr, 1, 1},
        {"steiner points given", kSquare, 4, {0, 1, 2, 3}, TRI_EAR_CUT, &one, 1, 1},
        {"outer ring of two", kSquare, 4, {0, 1}, TRI_EAR_CUT, nullptr, 0, 1},
        {"two points", kSquare, 2, {0, 1, 0}, TRI_EAR_CUT, nullptr, 0, 1},
        {"type 3", kSquare, 4, {0, 1, 2, 3}, 3, nullptr, 0, -1},
        {"type 4", kSquare, 4, {0, 1, 2, 3}, 4, nullptr, 0, -1},
        {"type 5", kSquare, 4, {0, 1, 2, 3}, 5, nullptr, 0, -1},
        {"type 7", kSquare, 4, {0, 1, 2, 3}, 7, nullptr, 0, -1},
        {"type 7 with two points", kSquare, 2, {0, 1, 0}, 7, nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Faces f;
        LogCapture log;
        EXPECT_EQ(run(f, c.pts, c.npts, c.outer, {}, c.type, c.steiner, c.nsteiner), c.want);
        // A refusal leaves both outputs as they were: the null pointer and the -7 set by Faces.
        EXPECT_EQ(f.faces, nullptr);
        EXPECT_EQ(f.num, -7);
    }

    // Null outputs and missing hole lists are rejected before anything runs.
    int outer[4] = {0, 1, 2, 3};
    int *faces = nullptr;
    int nf = 0;
    EXPECT_EQ(zg_nested_poly_triangulate(nullptr, &nf, nullptr, nullptr, outer, 4, nullptr, nullptr, 0, nullptr, 0,
                                         kSquare, 4, TRI_EAR_CUT), 1);
    // One hole is announced, but both hole lists are null.
    EXPECT_EQ(zg_nested_poly_triangulate(&faces, &nf, nullptr, nullptr, outer, 4, nullptr, nullptr, 1, nullptr, 0,
                                         kSquare, 4, TRI_EAR_CUT), 1);
    EXPECT_EQ(zg_nested_poly_triangulate(&faces, &nf, nullptr, nullptr, outer, 4, nullptr, nullptr, 0, nullptr, 0,
                                         nullptr, 4, TRI_EAR_CUT), 1);
}

TEST(TriEarCutTest, ShortfallIsLogged)
{
    // A hole entirely left of the outer ring finds no bridge: the square is cut whole, and one
    // log line says what was left out.
    const point2d_t pts[8] = {{10, 0}, {11, 0}, {11, 1}, {10, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Faces f;
    LogCapture log;
    // Leaving out a hole is not an error: the call returns 0, so the log is the only sign of it in
    // this test.
    ASSERT_EQ(run(f, pts, 8, {0, 1, 2, 3}, {{4, 5, 6, 7}}, TRI_EAR_CUT), 0);
    EXPECT_EQ(f.num, 2);
    EXPECT_NE(log.text().find("left out 1 of 1 holes"), std::string::npos) << log.text();

    // A complete triangulation logs nothing.
    Faces g;
    LogCapture quiet;
    ASSERT_EQ(run(g, kSquareHole, 8, {0, 1, 2, 3}, {{4, 5, 6, 7}}, TRI_EAR_CUT), 0);
    EXPECT_EQ(quiet.text(), "");
}

// A star-shaped ring of n points with radii in [0.5, 1], counter-clockwise.
std::vector<std::array<double, 2>> star(std::mt19937 &rng, int n)
{
    // A jitter below 0.8 of a step keeps the angles increasing, since point i stays before i + 0.8
    // and the next starts at i + 1. The ring therefore never crosses itself. Even with 5 points
    // the widest gap is 1.8 * 72 = 129.6 degrees, under 180, so the centre stays inside.
    std::uniform_real_distribution<double> r(0.5, 1.0), jitter(0.0, 0.8);
    std::vector<std::array<double, 2>> pts;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * (i + jitter(rng)) / n, rad = r(rng);
        pts.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    return pts;
}

TEST(TriEarCutTest, StarPolygonsPlainAndHashed)
{
    // 80 points use the plain ear test, 81 and more the z-order one; both cut n - 2
    // counter-clockwise triangles covering the polygon.
    std::mt19937 rng(17);
    // 80 and 81 sit on either side of the switch between the two ear tests.
    for (int n : {5, 40, 80, 81, 300, 2000}) {
        for (int rep = 0; rep < 5; rep++) {
            SCOPED_TRACE(testing::Message() << n << " points, run " << rep);
            auto ring = star(rng, n);
            std::vector<int> outer(n);
            for (int i = 0; i < n; i++) outer[i] = i;
            Faces f;
            // The cast works because a vector of two-double arrays lies in memory as consecutive
            // x, y pairs, the layout of a point2d_t array.
            ASSERT_EQ(run(f, (const point2d_t *)ring.data(), n, outer, {}, TRI_EAR_CUT), 0);
            EXPECT_EQ(f.num, n - 2);
            double area = 0;
            for (int t = 0; t < f.num; t++) {
                const int *v = f.faces + 3 * t;
                double a = doubled_area(ring[v[0]].data(), ring[v[1]].data(), ring[v[2]].data());
                EXPECT_GT(a, 0);
                area += a / 2;
            }
            // Positive triangles whose areas add up to that of the ring leave no room for an
            // overlap without a matching gap.
            EXPECT_NEAR(area, ring_area((const point2d_t *)ring.data(), outer), 1e-12);
        }
    }
}

TEST(TriPointDelaunayTest, KnownAnswers)
{
    const point2d_t tri[3] = {{0, 0}, {1, 0}, {0, 1}};
    const point2d_t neg[3] = {{-10, -10}, {-9, -10}, {-10, -9}};
    // Point 3 repeats point 1. The wanted answer uses index 1, so the first of the two is kept.
    const point2d_t dup[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}};
    struct Case {
        const char *name;
        const point2d_t *pts;
        size_t n;
        std::vector<int> want;
    };
    // The triangles are clockwise: 0, 2, 1 visits (0, 0), (0, 1), (1, 0).
    const Case cases[] = {
        {"triangle", tri, 3, {0, 2, 1}},
        {"unit square", kSquare, 4, {0, 2, 1, 0, 3, 2}},
        {"negative coordinates", neg, 3, {0, 2, 1}},
        {"a point given twice is used once", dup, 4, {0, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Faces f;
        ASSERT_EQ(run(f, c.pts, c.n, {0, 1, 2}, {}, TRI_POINT_DELAUNAY), 0);
        EXPECT_EQ(f.list(), c.want);
    }

    // Boundary and hole lists take no part.
    Faces a, b;
    ASSERT_EQ(run(a, kSquareHole, 8, {0, 1, 2, 3}, {}, TRI_POINT_DELAUNAY), 0);
    // The outer list {7, 3, 5} and the hole would change the result if either were read.
    ASSERT_EQ(run(b, kSquareHole, 8, {7, 3, 5}, {{4, 5, 6, 7}}, TRI_POINT_DELAUNAY), 0);
    EXPECT_EQ(a.list(), b.list());
    // The hole is filled as well: 8 points with 4 hull edges give 2 * 8 - 2 - 4 = 10 triangles,
    // against 8 for ear cutting.
    EXPECT_EQ(a.num, 10);

    // Collinear or coincident points cannot be triangulated.
    const point2d_t line[3] = {{0, 0}, {1, 1}, {2, 2}};
    const point2d_t same[3] = {{1, 1}, {1, 1}, {1, 1}};
    for (const point2d_t *p : {line, same}) {
        Faces f;
        EXPECT_EQ(run(f, p, 3, {0, 1, 2}, {}, TRI_POINT_DELAUNAY), 1);
        EXPECT_EQ(f.faces, nullptr);
    }
}

TEST(TriPointDelaunayTest, RandomPointsAreDelaunay)
{
    // Every triangle is clockwise, the triangles tile the hull (Euler count), and no edge has the
    // far vertex of its neighbour strictly inside its circumcircle.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int n : {3, 10, 100, 5000}) {
        SCOPED_TRACE(n);
        std::vector<std::array<double, 2>> pts(n);
        for (auto &p : pts) p = {u(rng), u(rng)};
        const point2d_t *P = (const point2d_t *)pts.data();
        Faces f;
        ASSERT_EQ(run(f, P, n, {0, 1, 2}, {}, TRI_POINT_DELAUNAY), 0);
        for (int t = 0; t < f.num; t++)
            ASSERT_LT(doubled_area(P[f.faces[3 * t]], P[f.faces[3 * t + 1]], P[f.faces[3 * t + 2]]), 0);
        auto edges = edge_opposites(f.faces, f.num);
        size_t hull = 0;
        for (auto &e : edges) {
            // An edge with one opposite vertex belongs to a single triangle, so it lies on the
            // hull and has no neighbour to test.
            if (e.second.size() == 1) {
                hull++;
                continue;
            }
            ASSERT_EQ(e.second.size(), 2u);
            // Triangle (a, b, c) made counter-clockwise, d the opposite vertex.
            const double *a = P[e.first.first], *b = P[e.first.second], *c = P[e.second[0]], *d = P[e.second[1]];
            // The edge key is sorted by index, which says nothing about orientation. The sign of
            // incircle is only meaningful for a counter-clockwise a, b, c, so the ends are swapped
            // if needed.
            if (zg::pred::orient2d(a, b, c) < 0) std::swap(a, b);
            // Zero is accepted, as four points on one circle allow either diagonal.
            EXPECT_LE(zg::pred::incircle(a, b, c, d), 0);
        }
        // For n = 3 the hull has 3 edges, so 2 * 3 - 2 - 3 = 1 triangle.
        EXPECT_EQ(size_t(f.num), 2 * size_t(n) - 2 - hull);
    }
}

TEST(TriFrontEndTest, PolyTriangulate)
{
    Faces f;
    // This front end refuses the point Delaunay type for the same square that ear cutting accepts
    // below, and the outputs stay untouched, so f can be used again.
    EXPECT_EQ(zg_poly_triangulate(&f.faces, &f.num, nullptr, nullptr, nullptr, 0, kSquare, 4, TRI_POINT_DELAUNAY), 1);
    EXPECT_EQ(f.faces, nullptr);
    ASSERT_EQ(zg_poly_triangulate(&f.faces, &f.num, nullptr, nullptr, nullptr, 0, kSquare, 4, TRI_EAR_CUT), 0);
    // With no index list given, the points in their order form the ring, and the answer equals
    // that of the outer ring 0, 1, 2, 3 above.
    EXPECT_EQ(f.list(), (std::vector<int>{2, 3, 0, 0, 1, 2}));
    Faces g;
    EXPECT_EQ(zg_poly_triangulate(&g.faces, &g.num, nullptr, nullptr, nullptr, 0, kSquare, 0, TRI_EAR_CUT), 1);
}

TEST(TriFrontEndTest, PolygonTriangulate)
{
    // The points come from zu_calloc, since the finished polygon is handed to zg_polygon_free at
    // the end of each round.
    auto contour = [](std::vector<std::array<double, 3>> pts) {
        zg_polygon_contour c{};
        c.num_points = pts.size();
        c.point = (point_t *)zu_calloc(pts.size(), sizeof(point_t), "point");
        for (size_t i = 0; i < pts.size(); i++)
            for (int k = 0; k < 3; k++) c.point[i][k] = pts[i][k];
        return c;
    };
    struct Case {
        const char *name;
        int type;
        bool with_hole;
        int faces;
    };
    const Case cases[] = {
        {"ear cut, square", TRI_EAR_CUT, false, 2},
        {"ear cut, square with hole", TRI_EAR_CUT, true, 8},
        {"constrained Delaunay, square", TRI_CONSTRAINED_DELAUNAY, false, 2},
        {"constrained Delaunay, square with hole", TRI_CONSTRAINED_DELAUNAY, true, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zg_polygon poly{};
        poly.num_contours = c.with_hole ? 2 : 1;
        // The flags stay zero even for the inner contour, yet 8 faces are expected with it, the
        // count for a square with its middle left open.
        poly.hole = (int *)zu_calloc(poly.num_contours, sizeof(int), "hole");
        poly.contour = (zg_polygon_contour *)zu_calloc(poly.num_contours, sizeof(zg_polygon_contour), "contour");
        // The contours lie at z = 5, so the points have to survive the way into two dimensions and
        // back.
        poly.contour[0] = contour({{0, 0, 5}, {4, 0, 5}, {4, 4, 5}, {0, 4, 5}});
        if (c.with_hole) poly.contour[1] = contour({{1, 1, 5}, {3, 1, 5}, {3, 3, 5}, {1, 3, 5}});
        int *faces = nullptr, nf = 0, nout = 0;
        point_t *out = nullptr;
        ASSERT_EQ(zg_polygon_triangulate(&faces, &nf, &out, &nout, &poly, c.type), 0);
        EXPECT_EQ(nf, c.faces);
        size_t count = c.with_hole ? 8 : 4;
        std::set<int> used(faces, faces + 3 * nf);
        EXPECT_EQ(used.size(), count);
        // Indices below the count, together with the count of distinct ones above, tie the faces
        // to the points of the contours.
        EXPECT_LT(*used.rbegin(), int(count));
        ASSERT_NE(out, nullptr);
        for (size_t i = 0; i < count; i++) {
            EXPECT_NEAR(out[i][2], 5.0, 1e-12);
            // Output points follow the contours in order, so out[5] is compared with point 1 of
            // the second contour.
            const point_t &src = i < 4 ? poly.contour[0].point[i] : poly.contour[1].point[i - 4];
            EXPECT_NEAR(out[i][0], src[0], 1e-12);
            EXPECT_NEAR(out[i][1], src[1], 1e-12);
        }
        // The caller owns both arrays and frees them apart from the polygon.
        zu_free(faces, "faces");
        zu_free(out, "points");
        zg_polygon_free(&poly);
    }

    int *faces = nullptr, nf = 0, nout = 0;
    point_t *out = nullptr;
    zg_polygon empty{};
    // A polygon without contours and a null polygon both answer -1, whereas the flat front end
    // above answers 1 for zero points.
    EXPECT_EQ(zg_polygon_triangulate(&faces, &nf, &out, &nout, &empty, TRI_EAR_CUT), -1);
    EXPECT_EQ(zg_polygon_triangulate(&faces, &nf, &out, &nout, nullptr, TRI_EAR_CUT), -1);
}

TEST(TriFrontEndTest, PointInPolygon)
{
    struct Case {
        const char *name;
        double x, y;
        size_t n;
        int want;
    };
    const Case cases[] = {
        {"centre", 0.5, 0.5, 4, 1},
        {"right of the square", 1.5, 0.5, 4, 0},
        {"below", 0.5, -0.5, 4, 0},
        {"no vertices", 0.5, 0.5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point2d_t t = {c.x, c.y};
        EXPECT_EQ(zg_pnt_in_polygon(c.n, kSquare, &t), c.want);
    }
}

TEST(TriFrontEndTest, TrianglePlot)
{
    // The process id keeps test processes running side by side from writing the same file.
    std::string path = std::string(::testing::TempDir()) + "zg_triplot_" + std::to_string(getpid());
    const int face[3] = {0, 1, 2};
    zg_tri_plot_2d(path.c_str(), face, 1, kSquare, 1, 2, 3);
    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    // The buffer is larger than the 154 bytes expected, so a file that is too long is noticed as
    // well.
    std::string data(200, '\0');
    data.resize(fread(data.data(), 1, data.size(), fp));
    fclose(fp);
    remove(path.c_str());
    // Four leading bytes and six records of 25: 4 + 6 * 25 = 154. A record is one command byte and
    // 24 bytes of coordinates.
    ASSERT_EQ(data.size(), 154u);
    const char cmds[] = "OQOQOQ";
    for (int i = 0; i < 6; i++) EXPECT_EQ(data[4 + 25 * i], cmds[i]);
    EXPECT_EQ(data.substr(4 + 1, 24), data.substr(4 + 50 + 1, 24));  // both moves go to A
    // The directory does not exist, so the file cannot be opened. The call only has to return
    // without crashing.
    zg_tri_plot_2d("/nonexistent-dir/x/plot.pl", face, 1, kSquare, 1, 2, 3);
}

}  // namespace
