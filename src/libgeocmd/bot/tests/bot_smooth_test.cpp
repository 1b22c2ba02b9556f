// The smooth subcommand (Jacobi-Laplace smoothing).

#include <cmath>
#include <map>

#include "bot_edit.h"
#include "bot_edit_fixture.h"

namespace {

using bot_test::BotEditTest;

// A flat n x n grid with its centre vertex raised: an open mesh with a boundary.
bot_test::Mesh bump(int n) {
    // Holds (n + 1) * (n + 1) vertices, row by row, so vertex (i, j) has index j * (n + 1) + i. An
    // even n is needed for n / 2 to be the true centre.
    bot_test::Mesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m.v.insert(m.v.end(), {1.0 * i, 1.0 * j, (i == n / 2 && j == n / 2) ? 2.0 : 0.0});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The corners of one cell: a and b on the lower row, c and d above them. For n = 6, i
            // = j = 3 they are 24, 25, 31 and 32. The cell is cut along a-d into two triangles
            // that are both counter-clockwise seen from +z.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            m.f.insert(m.f.end(), {a, b, d, a, d, c});
        }
    return m;
}

// An octahedron with its vertices pushed off the sphere: a closed mesh that smoothing moves.
bot_test::Mesh lumpy() {
    // Vertices 0 to 5 lie on +x, -x, +y, -y, +z and -z, at distances 2, 1, 1.5, 1, 1 and 3.
    return {{2, 0, 0, -1, 0, 0, 0, 1.5, 0, 0, -1, 0, 0, 0, 1, 0, 0, -3},
            {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5}};
}

std::vector<double> as_float(const std::vector<fastf_t> &v) {
    // Rounds to float and widens back, so that smoothed meshes, whose coordinates have been
    // through single precision, can be compared exactly. A value such as 1.5 passes unchanged; 0.1
    // would not.
    std::vector<double> r;
    for (fastf_t x : v) r.push_back(static_cast<double>(static_cast<float>(x)));
    return r;
}

// The vertex normals as the smoother computes them (area-weighted face normals).
std::vector<double> normals(const bot_test::Mesh &m) {
    std::vector<double> n(m.v.size(), 0.0);
    for (size_t f = 0; f < m.nf(); ++f) {
        const double *p0 = &m.v[3 * m.f[3 * f]], *p1 = &m.v[3 * m.f[3 * f + 1]],
                     *p2 = &m.v[3 * m.f[3 * f + 2]];
        const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        // c is left unnormalized: its length is twice the triangle's area, so adding it to the
        // three corners weights larger faces more.
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) n[3 * m.f[3 * f + k] + d] += c[d];
    }
    for (size_t i = 0; i < m.nv(); ++i) {
        const double l = std::sqrt(n[3 * i] * n[3 * i] + n[3 * i + 1] * n[3 * i + 1] +
                                   n[3 * i + 2] * n[3 * i + 2]);
        // A vertex without faces, or whose face normals cancel, keeps its near-zero sum instead of
        // being divided by almost nothing.
        if (l > 1e-12)
            for (int d = 0; d < 3; ++d) n[3 * i + d] /= l;
    }
    return n;
}

TEST_F(BotEditTest, SmoothHoldsBoundaryVerticesAndMovesInnerOnes) {
    const bot_test::Mesh m = bump(6);
    put("g", m);
    EXPECT_EQ(run({"bot", "smooth", "-d", "2", "g"}), 0) << out();
    // Without an output name the result goes to the input's name plus "-out_smooth.bot".
    const auto s = get("g-out_smooth.bot");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mode, RT_BOT_SOLID);
    // The input was stored as counter-clockwise; the result keeps the mode but not the orientation
    // flag. The face list is unchanged, since smoothing only moves vertices.
    EXPECT_EQ(s->orientation, RT_BOT_UNORIENTED);
    EXPECT_EQ(s->m.f, m.f);
    for (size_t i = 0; i < m.nv(); ++i) {
        // The grid position is read back from the input coordinates, which are whole numbers from
        // 0 to 6, so the casts lose nothing.
        const int x = static_cast<int>(m.v[3 * i]), y = static_cast<int>(m.v[3 * i + 1]);
        const bool edge = x == 0 || y == 0 || x == 6 || y == 6;
        const bool same = s->m.v[3 * i] == m.v[3 * i] && s->m.v[3 * i + 1] == m.v[3 * i + 1] &&
                          s->m.v[3 * i + 2] == m.v[3 * i + 2];
        if (edge)
            EXPECT_TRUE(same) << i;
    }
    // The raised centre comes down.
    const size_t c = 3 * (3 * 7 + 3);
    // The centre is row 3, column 3 of a grid 7 vertices wide: vertex 24, whose z is element 74
    // and started at 2.
    EXPECT_LT(s->m.v[c + 2], 2.0);
    // The default name is taken by the first run, and the command does not overwrite it.
    EXPECT_EQ(run({"bot", "smooth", "g"}), 1);
    EXPECT_EQ(out(), "g-out_smooth.bot already exists.");
}

TEST_F(BotEditTest, SmoothFailuresAndTheUnchangedContinuity) {
    const bot_test::Mesh m = lumpy();
    put("m", m);
    // Zero iterations count as a failure, and no object is left behind.
    EXPECT_EQ(run({"bot", "smooth", "-I", "0", "m"}), 1);
    EXPECT_EQ(out(), "WARNING: BoT smoothing failed.\n");
    EXPECT_FALSE(exists("m-out_smooth.bot"));
    // With this continuity the command succeeds and writes its object, but the positions are those
    // of the input.
    EXPECT_EQ(run({"bot", "smooth", "-c", "2", "m", "still"}), 0) << out();
    EXPECT_EQ(get("still")->m.v, as_float(m.v));
    EXPECT_EQ(run({"bot", "smooth", "-h"}), 2);
    EXPECT_NE(out().find("    2 (smooth in both tangential and normal direction)\n"),
              std::string::npos);
}

TEST_F(BotEditTest, SmoothDirectionsAndTheErrorBound) {
    const bot_test::Mesh m = lumpy();
    const std::vector<double> n = normals(m);
    put("m", m);
    auto moves = [&](const char *name) {
        std::vector<double> d(m.v.size());
        const auto s = get(name);
        for (size_t i = 0; i < m.v.size(); ++i) d[i] = s->m.v[i] - m.v[i];
        return d;
    };
    // The signed length of vertex i's move along its input normal; what is left over is the
    // tangential part.
    auto along = [&](const std::vector<double> &d, size_t i) {
        return d[3 * i] * n[3 * i] + d[3 * i + 1] * n[3 * i + 1] + d[3 * i + 2] * n[3 * i + 2];
    };
    // One iteration each, so that the normals are those of the input.
    ASSERT_EQ(run({"bot", "smooth", "-I", "1", "-d", "1", "m", "normal"}), 0);
    // -d 1 restricts the move to the normal and -d 0 to the tangent plane. The later runs add a
    // bound of 0.1 with -E, and -e beside it must not loosen that bound.
    ASSERT_EQ(run({"bot", "smooth", "-I", "1", "-d", "0", "m", "tangent"}), 0);
    ASSERT_EQ(run({"bot", "smooth", "-I", "1", "-d", "1", "-E", "0.1", "m", "bounded"}), 0);
    ASSERT_EQ(run({"bot", "smooth", "-I", "1", "-d", "1", "-E", "0.1", "-e", "0.5", "m", "both"}),
              0);
    const auto dn = moves("normal"), dt = moves("tangent"), db = moves("bounded"),
               dboth = moves("both");
    double largest = 0;
    for (size_t i = 0; i < m.nv(); ++i) {
        const double a = along(dn, i);
        largest = std::max(largest, std::fabs(a));
        // A purely normal move equals its own projection times the normal. The tolerance of 1e-5
        // covers single-precision rounding.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(dn[3 * i + k], a * n[3 * i + k], 1e-5) << i;
        EXPECT_NEAR(along(dt, i), 0.0, 1e-5) << i;
        EXPECT_LE(std::fabs(along(db, i)), 0.1 + 1e-5) << i;
        EXPECT_LE(std::fabs(along(dboth, i)), 0.1 + 1e-5) << i;
    }
    // Shows that the unbounded run exceeds 0.1 somewhere; otherwise the two bound checks above
    // would pass without a bound being applied.
    EXPECT_GT(largest, 0.1);
}

TEST_F(BotEditTest, SmoothWusonKeepsItsBoundaryVertices) {
    bot_test::Mesh m;
    if (!bot_test::read_stl(std::string(ASSIMP_MODELS_DIR) + "/STL/Wuson.stl", m))
        GTEST_SKIP() << "assimp-testmodels' Wuson.stl is not installed";
    // This is the count after read_stl() has merged bit-equal corners; without merging, no two
    // triangles would share an edge and the search below would be meaningless.
    ASSERT_EQ(m.nv(), 2117u);
    // Vertices on edges that only one face uses.
    std::map<std::pair<int, int>, int> uses;
    for (size_t f = 0; f < m.nf(); ++f)
        for (int k = 0; k < 3; ++k) {
            int a = m.f[3 * f + k], b = m.f[3 * f + (k + 1) % 3];
            // Orders the pair so that neighbours, which run along a shared edge in opposite
            // directions, count under one key: 5-2 and 2-5 both become {2, 5}.
            if (a > b) std::swap(a, b);
            uses[{a, b}]++;
        }
    std::set<int> lone;
    size_t lone_edges = 0;
    for (const auto &[e, n] : uses)
        if (n == 1) {
            ++lone_edges;
            lone.insert(e.first);
            lone.insert(e.second);
        }
    // Simple closed loops would have as many vertices as edges. 412 edges on 408 vertices mean
    // that some vertices join more than two of them.
    EXPECT_EQ(lone_edges, 412u);
    EXPECT_EQ(lone.size(), 408u);
    put("w", m, RT_BOT_UNORIENTED, RT_BOT_SURFACE);
    ASSERT_EQ(run({"bot", "smooth", "w"}), 0) << out();
    const auto s = get("w-out_smooth.bot");
    ASSERT_TRUE(s);
    // Held vertices are compared after the same rounding to float, since the text form of the file
    // may carry more digits.
    const std::vector<double> f = as_float(m.v);
    size_t moved = 0;
    for (size_t i = 0; i < m.nv(); ++i) {
        const bool same = s->m.v[3 * i] == f[3 * i] && s->m.v[3 * i + 1] == f[3 * i + 1] &&
                          s->m.v[3 * i + 2] == f[3 * i + 2];
        if (lone.count(static_cast<int>(i)))
            EXPECT_TRUE(same) << i;
        else
            moved += same ? 0 : 1;
    }
    // Each vertex off the boundary must have changed in at least one coordinate: 2117 - 408 =
    // 1709.
    EXPECT_EQ(moved, m.nv() - 408);
}

}  // namespace
