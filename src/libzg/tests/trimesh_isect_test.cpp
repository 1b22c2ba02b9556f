// Mesh-mesh intersection probe and 2D mesh plots (run inside a temporary directory).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zg/tri.h>
#include <zn/vmath.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the test body inside a fresh temporary directory, since the plots have fixed names.
class TrimeshPlotDir : public testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        char tmpl[] = "/tmp/zg_trimesh_plot_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
};

long file_size(const char *name) {
    return fs::exists(name) ? (long)fs::file_size(name) : -1;
}

}  // namespace

TEST_F(TrimeshPlotDir, TrimeshIsectReportsIntersectingFaces) {
    const int tri[] = {0, 1, 2};
    const fastf_t base[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};  // in the z = 0 plane
    struct Case {
        const char *name;
        fastf_t other[9];
        long plot_size;  // -1: no file
        int hits;
    };
    const Case cases[] = {
        {"far apart", {10, 10, 10, 11, 10, 10, 10, 11, 10}, -1, 0},
        {"boxes overlap, no contact", {0.1, 0.1, 0.5, 3, 0.1, 0.5, 0.1, 3, -0.01}, 4, 0},
        {"crossing pair", {0, 0, -1, 0, 0, 1, 1, 1, 0}, 4 + 6 * 25, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("m1.plot3");
        fs::remove("m2.plot3");
        int *i1 = (int *)&c, *i2 = nullptr, *w1 = nullptr, *w2 = nullptr;
        int n1 = -1, n2 = -1, nw1 = -1, nw2 = -1;
        EXPECT_EQ(zg_trimesh_isect(&i1, &n1, &i2, &n2, &w1, &nw1, &w2, &nw2, tri, 1, base, 3, tri,
                                   1, c.other, 3),
                  0);
        EXPECT_EQ(file_size("m1.plot3"), c.plot_size);
        EXPECT_EQ(file_size("m2.plot3"), c.plot_size);
        EXPECT_EQ(n1, c.hits);
        EXPECT_EQ(n2, c.hits);
        if (c.hits) {
            ASSERT_NE(i1, nullptr);
            EXPECT_EQ(i1[0], 0);
        } else {
            EXPECT_EQ(i1, nullptr);
        }
        for (int *p : {i1, i2, w1, w2})
            if (p) zu_free(p, "zg_trimesh_isect faces");
    }
    // Bad input touches nothing.
    int *sentinel = (int *)&cases;
    int n = 7;
    const int bad[] = {0, 1, 3};
    zg_trimesh_isect(&sentinel, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, bad, 1,
                     base, 3, tri, 1, base, 3);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(sentinel, (int *)&cases);
}

// The faces reported are those that some pair test finds touching, for meshes with corners on a
// coarse grid (so that faces repeat, share corners and edges or lie flat on each other), against
// a test of every pair of the working faces. The faces have area: the pair test is not reliable
// on faces collapsed to segments (it finds some touching faces whose boxes are apart).
TEST_F(TrimeshPlotDir, TrimeshIsectAgreesWithEveryPairTested) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coord(0, 3), pick(0, 11);
        auto mesh = [&](std::vector<fastf_t> &pts, std::vector<int> &faces) {
            for (int i = 0; i < 12 * 3; i++) pts.push_back(coord(rng) * 0.5);
            while (faces.size() < 40 * 3) {
                const int c[3] = {pick(rng), pick(rng), pick(rng)};
                vect_t e1, e2, n;
                VSUB2(e1, &pts[3 * (size_t)c[1]], &pts[3 * (size_t)c[0]]);
                VSUB2(e2, &pts[3 * (size_t)c[2]], &pts[3 * (size_t)c[0]]);
                VCROSS(n, e1, e2);
                if (MAGSQ(n) > 0) faces.insert(faces.end(), c, c + 3);
            }
            // Copies of earlier faces.
            for (int i = 0; i < 10 * 3; i++) faces.push_back(faces[(size_t)i]);
        };
        std::vector<fastf_t> p1, p2;
        std::vector<int> f1, f2;
        mesh(p1, f1);
        mesh(p2, f2);
        const int n1 = (int)f1.size() / 3, n2 = (int)f2.size() / 3;
        int *i1 = nullptr, *i2 = nullptr, *w1 = nullptr, *w2 = nullptr, c1 = 0, c2 = 0, nw1 = 0, nw2 = 0;
        zg_trimesh_isect(&i1, &c1, &i2, &c2, &w1, &nw1, &w2, &nw2, f1.data(), n1, p1.data(), 12, f2.data(), n2,
                         p2.data(), 12);
        // Every pair of the working faces that the probe reports.
        std::set<int> want1, want2;
        for (int a : std::vector<int>(w1, w1 + nw1))
            for (int b : std::vector<int>(w2, w2 + nw2)) {
                const fastf_t *u = p1.data(), *v = p2.data();
                if (zg_tri_tri_isect(&u[3 * f1[3 * a]], &u[3 * f1[3 * a + 1]], &u[3 * f1[3 * a + 2]],
                                     &v[3 * f2[3 * b]], &v[3 * f2[3 * b + 1]], &v[3 * f2[3 * b + 2]])) {
                    want1.insert(a);
                    want2.insert(b);
                }
            }
        const std::set<int> got1(i1, i1 + c1), got2(i2, i2 + c2);
        EXPECT_EQ(got1, want1);
        EXPECT_EQ(got2, want2);
        EXPECT_TRUE(std::is_sorted(i1, i1 + c1));
        EXPECT_FALSE(want1.empty());
        for (int *p : {i1, i2, w1, w2})
            if (p) zu_free(p, "zg_trimesh_isect faces");
    }
}

// Found by fuzzing: thousands of faces on one point, or copies of one face, made every pair of
// faces a test. Each distinct pair of triangles is tested once.
TEST_F(TrimeshPlotDir, TrimeshIsectOfManyCopiesOfOneFace) {
    const fastf_t base[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    const fastf_t crossing[] = {0, 0, -1, 0, 0, 1, 1, 1, 0};
    const fastf_t point[] = {7, 7, 7, 0, 0, 0, 0, 0, 0};
    const int kFaces = 100000;
    const std::vector<int> copies(3 * (size_t)kFaces, 0), one_point(3 * (size_t)kFaces, 0);
    std::vector<int> same(3 * (size_t)kFaces);
    for (size_t i = 0; i < same.size(); i++) same[i] = (int)(i % 3);
    int *i1 = nullptr, *i2 = nullptr, c1 = 0, c2 = 0;
    zg_trimesh_isect(&i1, &c1, &i2, &c2, nullptr, nullptr, nullptr, nullptr, same.data(), kFaces, base, 3,
                     same.data(), kFaces, crossing, 3);
    EXPECT_EQ(c1, kFaces);
    EXPECT_EQ(c2, kFaces);
    for (int *p : {i1, i2})
        if (p) zu_free(p, "zg_trimesh_isect faces");
    // Faces collapsed to one point, which no test finds touching.
    i1 = i2 = nullptr;
    zg_trimesh_isect(&i1, &c1, &i2, &c2, nullptr, nullptr, nullptr, nullptr, one_point.data(), kFaces, point, 3,
                     copies.data(), kFaces, point, 3);
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, 0);
    EXPECT_EQ(i1, nullptr);
}

TEST_F(TrimeshPlotDir, TrimeshPlot2dSectionSizes) {
    // Two faces over four points, plus an unused fifth point in the second case.
    const int faces[] = {0, 1, 2, 0, 2, 3};
    const point2d_t pts[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 3}};
    const long rect = 4 + 5 * 25;
    const long per_face = 6 * 25 + 5 * 25 + 2 * 25;
    EXPECT_EQ(zg_trimesh_2d_plot3("a.plot3", faces, 2, pts, 4), 0);
    EXPECT_EQ(file_size("a.plot3"), rect + 3 * 4 + 2 * per_face);
    EXPECT_EQ(zg_trimesh_2d_plot3("b.plot3", faces, 2, pts, 5), 0);
    EXPECT_EQ(file_size("b.plot3"), rect + 4 + 8 * 25 + 3 * 4 + 2 * per_face);

    // The file starts with a red colour record and the orientation ticks point to +z (CCW).
    std::ifstream in("a.plot3", std::ios::binary);
    unsigned char head[4];
    in.read((char *)head, 4);
    EXPECT_EQ(head[0], 'C');
    EXPECT_EQ(head[1], 255);
    EXPECT_EQ(head[2], 0);
    EXPECT_EQ(head[3], 0);

    // No overwrite, and bad input.
    EXPECT_EQ(zg_trimesh_2d_plot3("a.plot3", faces, 2, pts, 4), 1);
    EXPECT_EQ(file_size("a.plot3"), rect + 3 * 4 + 2 * per_face);
    EXPECT_EQ(zg_trimesh_2d_plot3("c.plot3", faces, 0, pts, 4), 1);
    EXPECT_EQ(zg_trimesh_2d_plot3("c.plot3", faces, 2, pts, 3), 1);
    EXPECT_FALSE(fs::exists("c.plot3"));
}
