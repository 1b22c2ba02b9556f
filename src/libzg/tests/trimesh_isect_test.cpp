// Mesh-mesh intersection probe and 2D mesh plots (run inside a temporary directory).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <filesystem>
#include <fstream>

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
