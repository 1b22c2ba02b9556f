// Ball-pivoting reconstruction: argument checks, radius handling and known meshes.
#include <gtest/gtest.h>
#include <zg/ball_pivot.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Cloud {
    std::vector<std::array<fastf_t, 3>> pts;
    std::vector<std::array<fastf_t, 3>> nrm;
    void add(fastf_t x, fastf_t y, fastf_t z, fastf_t nx, fastf_t ny, fastf_t nz) {
        pts.push_back({x, y, z});
        nrm.push_back({nx, ny, nz});
    }
    const point_t *p() const { return (const point_t *)pts.data(); }
    const vect_t *n() const { return (const vect_t *)nrm.data(); }
    int size() const { return (int)pts.size(); }
};

struct Result {
    int rc = 99;
    int *faces = nullptr;
    int num_faces = -7;
    point_t *points = nullptr;
    int num_points = -7;
    ~Result() {
        if (faces) zu_free(faces, "ball pivot test faces");
        if (points) zu_free(points, "ball pivot test points");
    }
};

void run(Result &r, const Cloud &c, const std::vector<fastf_t> &radii) {
    r.rc = zg_3d_ballpivot(&r.faces, &r.num_faces, &r.points, &r.num_points, c.p(), c.n(), c.size(),
                           radii.empty() ? nullptr : radii.data(), (int)radii.size());
}

// Normal of face k of the result, not unitised.
std::array<fastf_t, 3> face_normal(const Result &r, int k) {
    const fastf_t *a = r.points[r.faces[3 * k]], *b = r.points[r.faces[3 * k + 1]],
                  *c = r.points[r.faces[3 * k + 2]];
    fastf_t u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    fastf_t v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Summed area of the result's faces, each expected to face up (+z).
fastf_t upward_area(const Result &r) {
    fastf_t area = 0;
    for (int k = 0; k < r.num_faces; k++) {
        auto n = face_normal(r, k);
        EXPECT_GT(n[2], 0.0);
        area += 0.5 * n[2];
    }
    return area;
}

Cloud square(fastf_t nz) {
    Cloud c;
    c.add(0, 0, 0, 0, 0, nz);
    c.add(1, 0, 0, 0, 0, nz);
    c.add(1, 1, 0, 0, 0, nz);
    c.add(0, 1, 0, 0, 0, nz);
    return c;
}

// An n x n grid of spacing 1 in the plane z = 0, normals up; the inner points are moved a little
// so that no four points of a cell lie on one circle, and the border stays a square of side n - 1.
Cloud grid(int n) {
    Cloud c;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            bool inner = i > 0 && j > 0 && i < n - 1 && j < n - 1;
            fastf_t k = j * n + i;
            fastf_t dx = inner ? 0.05 * std::sin(12.9898 * k) : 0.0;
            fastf_t dy = inner ? 0.05 * std::cos(78.233 * k) : 0.0;
            c.add(i + dx, j + dy, 0, 0, 0, 1);
        }
    return c;
}

// Points on a unit sphere from a latitude-longitude net, normals outward.
Cloud sphere(int rings, int segments) {
    Cloud c;
    c.add(0, 0, 1, 0, 0, 1);
    c.add(0, 0, -1, 0, 0, -1);
    for (int i = 1; i < rings; i++) {
        fastf_t th = M_PI * i / rings;
        for (int j = 0; j < segments; j++) {
            // Shift every other ring to keep the triangles well shaped
            fastf_t ph = 2 * M_PI * (j + 0.5 * (i % 2)) / segments;
            fastf_t x = std::sin(th) * std::cos(ph), y = std::sin(th) * std::sin(ph),
                    z = std::cos(th);
            c.add(x, y, z, x, y, z);
        }
    }
    return c;
}

// Every undirected edge used by at most two faces, and every face index in range.
void expect_manifold(const Result &r) {
    std::map<std::pair<int, int>, int> uses;
    for (int k = 0; k < r.num_faces; k++)
        for (int e = 0; e < 3; e++) {
            int a = r.faces[3 * k + e], b = r.faces[3 * k + (e + 1) % 3];
            ASSERT_GE(a, 0);
            ASSERT_LT(a, r.num_points);
            uses[{std::min(a, b), std::max(a, b)}]++;
        }
    for (const auto &u : uses) EXPECT_LE(u.second, 2);
}

TEST(BallPivotTest, SquareGivesTwoTrianglesFacingTheNormals) {
    struct Case {
        const char *name;
        fastf_t nz;
    };
    for (const Case c : {Case{"normals up", 1.0}, Case{"normals down", -1.0}}) {
        SCOPED_TRACE(c.name);
        Result r;
        run(r, square(c.nz), {1.0});
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.num_faces, 2);
        ASSERT_EQ(r.num_points, 4);
        fastf_t area = 0;
        for (int k = 0; k < 2; k++) {
            auto n = face_normal(r, k);
            EXPECT_GT(n[2] * c.nz, 0.0);
            area += 0.5 * std::fabs(n[2]);
        }
        EXPECT_DOUBLE_EQ(area, 1.0);
        // The compacted points are the input points in input order
        Cloud in = square(c.nz);
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(r.points[i][k], in.pts[i][k]);
    }
}

TEST(BallPivotTest, BadArgumentsLeaveOutputsUntouched) {
    Cloud c = square(1.0);
    point_t *pts_out = nullptr;
    int *faces_out = nullptr;
    int nf = -7, np = -7;
    EXPECT_EQ(zg_3d_ballpivot(&faces_out, &nf, &pts_out, &np, c.p(), c.n(), 2, nullptr, 0), -1);
    EXPECT_EQ(zg_3d_ballpivot(&faces_out, &nf, &pts_out, &np, c.p(), nullptr, 4, nullptr, 0), -1);
    EXPECT_EQ(zg_3d_ballpivot(&faces_out, &nf, &pts_out, &np, nullptr, c.n(), 4, nullptr, 0), -1);
    EXPECT_EQ(zg_3d_ballpivot(nullptr, &nf, &pts_out, &np, c.p(), c.n(), 4, nullptr, 0), -1);
    EXPECT_EQ(zg_3d_ballpivot(&faces_out, &nf, nullptr, &np, c.p(), c.n(), 4, nullptr, 0), -1);
    EXPECT_EQ(nf, -7);
    EXPECT_EQ(np, -7);
    EXPECT_EQ(faces_out, nullptr);
    EXPECT_EQ(pts_out, nullptr);
}

TEST(BallPivotTest, NoFaceGivesEmptyOutputs) {
    struct Case {
        const char *name;
        Cloud cloud;
        std::vector<fastf_t> radii;
    };
    Cloud dup;  // every point has a twin: mean spacing 0
    for (int i = 0; i < 3; i++)
        for (int t = 0; t < 2; t++) dup.add(i, i * i, 0, 0, 0, 1);
    Cloud line;  // collinear points have no ball
    for (int i = 0; i < 5; i++) line.add(i, 0, 0, 0, 0, 1);
    const Case cases[] = {
        {"duplicated points", dup, {}},
        {"collinear points", line, {}},
        {"radius below the circumradius", square(1.0), {0.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        r.faces = (int *)&r;  // must be overwritten with null
        r.points = (point_t *)&r;
        run(r, c.cloud, c.radii);
        EXPECT_EQ(r.rc, -2);
        EXPECT_EQ(r.faces, nullptr);
        EXPECT_EQ(r.points, nullptr);
        EXPECT_EQ(r.num_faces, 0);
        EXPECT_EQ(r.num_points, 0);
    }
}

TEST(BallPivotTest, RadiusListHandling) {
    // A 5 x 5 grid of spacing 1: a ball of radius 0.8 reaches each cell, 0.5 none.
    Cloud g = grid(5);
    struct Case {
        const char *name;
        std::vector<fastf_t> radii;
        int rc;
    };
    const Case cases[] = {
        {"non-positive radii fall back to automatic ones", {0.0, -1.0}, 0},
        {"null radii use automatic ones", {}, 0},
        {"unsorted duplicates", {2.0, 0.8, 2.0}, 0},
        {"too small a radius", {0.5, 0.5}, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        run(r, g, c.radii);
        ASSERT_EQ(r.rc, c.rc);
        if (c.rc != 0) continue;
        // The whole grid is covered: 32 triangles of area 0.5, all facing up
        EXPECT_EQ(r.num_faces, 32);
        EXPECT_EQ(r.num_points, 25);
        expect_manifold(r);
        EXPECT_NEAR(upward_area(r), 16.0, 1e-12);
    }
}

TEST(BallPivotTest, LargerRadiusClosesHoleLeftBySmallerOne) {
    // Without the centre point a ball of 0.8 cuts the corners of the hole but leaves a diamond of
    // four diagonals open; 1.5 closes it.
    Cloud g = grid(5);
    g.pts.erase(g.pts.begin() + 12);
    g.nrm.erase(g.nrm.begin() + 12);
    struct Case {
        const char *name;
        std::vector<fastf_t> radii;
        int num_faces;
    };
    const Case cases[] = {
        {"small radius only", {0.8}, 28},
        {"small then large radius", {0.8, 1.5}, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        run(r, g, c.radii);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.num_faces, c.num_faces);
        expect_manifold(r);
        fastf_t area = upward_area(r);
        if (c.num_faces == 30) {
            EXPECT_NEAR(area, 16.0, 1e-12);
        }
    }
}

TEST(BallPivotTest, UnusedPointsAreDroppedFromTheResult) {
    // A far-away point takes no part; the rest keep their input order.
    Cloud c = square(1.0);
    c.pts.insert(c.pts.begin() + 1, {100, 100, 100});
    c.nrm.insert(c.nrm.begin() + 1, {0, 0, 1});
    Result r;
    run(r, c, {1.0});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.num_faces, 2);
    ASSERT_EQ(r.num_points, 4);
    EXPECT_EQ(r.points[1][0], 1.0);
    EXPECT_EQ(r.points[1][1], 0.0);
}

TEST(BallPivotTest, SphereGivesClosedOutwardMesh) {
    Cloud c = sphere(12, 24);
    Result r;
    run(r, c, {});
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.num_points, c.size());
    expect_manifold(r);
    // Euler: a closed triangulated sphere has 2V - 4 faces
    EXPECT_EQ(r.num_faces, 2 * c.size() - 4);
    EXPECT_EQ(
        zg_trimesh_manifold_closed(r.num_points, r.num_faces, (const fastf_t *)r.points, r.faces),
        1);
    for (int k = 0; k < r.num_faces; k++) {
        auto n = face_normal(r, k);
        const fastf_t *a = r.points[r.faces[3 * k]];
        EXPECT_GT(n[0] * a[0] + n[1] * a[1] + n[2] * a[2], 0.0) << "face " << k;
    }
    // The inscribed polyhedron's volume is a little below that of the sphere
    fastf_t vol = zg_trimesh_volume(r.faces, (size_t)r.num_faces, r.points, (size_t)r.num_points);
    EXPECT_GT(vol, 0.9 * 4.0 / 3.0 * M_PI);
    EXPECT_LT(vol, 4.0 / 3.0 * M_PI);
}

}  // namespace
