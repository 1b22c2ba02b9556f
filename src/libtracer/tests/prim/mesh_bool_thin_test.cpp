// The mesh booleans on operands made of axis-aligned boxes, whose exact answers come from the
// cells of the grid of all their coordinates: thin slabs and shells at several scales, thin
// operands, a feature far below the operands' size across a face, a voxel frame with a box in
// one of its channels and a genus-28 voxel lattice less an aligned box and with its moved copy.
// Each result is closed and passes the full check with the volume of the cells the operation
// keeps and every cell centre on the right side, or refuses itself by its status.

#include <tracer/mesh_bool.h>

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;
using zarvik::mesh_bool::OpType;

namespace {

using Box = std::array<double, 6>;  // lo x, y, z, hi x, y, z

bool in_boxes(const std::vector<Box> &boxes, const double p[3]) {
    for (const Box &b : boxes)
        if (p[0] > b[0] && p[0] < b[3] && p[1] > b[1] && p[1] < b[4] && p[2] > b[2] && p[2] < b[5]) return true;
    return false;
}

// The distinct coordinates of the boxes along each axis.
std::array<std::vector<double>, 3> grid_of(const std::vector<Box> &boxes) {
    std::array<std::vector<double>, 3> g;
    for (const Box &b : boxes)
        for (int c = 0; c < 3; c++) g[c].insert(g[c].end(), {b[c], b[c + 3]});
    for (auto &axis : g) {
        std::sort(axis.begin(), axis.end());
        axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
    }
    return g;
}

// The boundary of the union of the boxes (which may touch but not overlap) on the grid of their
// coordinates: every cell face between a filled and an empty cell, two triangles facing out.
MeshGL64 voxel_mesh(const std::vector<Box> &boxes) {
    const auto g = grid_of(boxes);
    const int n[3] = {(int)g[0].size() - 1, (int)g[1].size() - 1, (int)g[2].size() - 1};
    auto filled = [&](int i, int j, int k) {
        if (i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2]) return false;
        const double p[3] = {(g[0][i] + g[0][i + 1]) / 2, (g[1][j] + g[1][j + 1]) / 2, (g[2][k] + g[2][k + 1]) / 2};
        return in_boxes(boxes, p);
    };
    MeshGL64 m;
    std::map<std::array<int, 3>, uint64_t> index;
    auto vertex = [&](std::array<int, 3> q) {
        auto [it, fresh] = index.emplace(q, index.size());
        if (fresh)
            for (int c = 0; c < 3; c++) m.vertProperties.push_back(g[c][q[c]]);
        return it->second;
    };
    for (int i = 0; i <= n[0]; i++)
        for (int j = 0; j <= n[1]; j++)
            for (int k = 0; k <= n[2]; k++)
                for (int axis = 0; axis < 3; axis++) {
                    // The face at the low side of cell (i, j, k) across axis.
                    std::array<int, 3> cell = {i, j, k}, below = cell;
                    below[axis]--;
                    const bool here = filled(i, j, k), there = filled(below[0], below[1], below[2]);
                    if (here == there) continue;
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    if (cell[u] >= n[u] || cell[v] >= n[v] || cell[axis] > n[axis]) continue;
                    std::array<int, 3> q[4] = {cell, cell, cell, cell};
                    q[1][u]++, q[2][u]++, q[2][v]++, q[3][v]++;
                    uint64_t id[4];
                    for (int c = 0; c < 4; c++) id[c] = vertex(q[c]);
                    // (u, v, axis) is right-handed: counter-clockwise in (u, v) faces +axis,
                    // out of the cell below.
                    if (there)
                        m.triVerts.insert(m.triVerts.end(), {id[0], id[1], id[2], id[0], id[2], id[3]});
                    else
                        m.triVerts.insert(m.triVerts.end(), {id[0], id[2], id[1], id[0], id[3], id[2]});
                }
    return m;
}

// The winding number of the closed mesh about p, by the solid angles of its triangles.
double winding(const MeshGL64 &m, const double p[3]) {
    double total = 0;
    for (size_t t = 0; t < m.NumTri(); t++) {
        double a[3][3], len[3];
        for (int k = 0; k < 3; k++) {
            for (int c = 0; c < 3; c++) a[k][c] = m.vertProperties[3 * m.triVerts[3 * t + k] + c] - p[c];
            len[k] = sqrt(a[k][0] * a[k][0] + a[k][1] * a[k][1] + a[k][2] * a[k][2]);
        }
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        auto dot = [&](int x, int y) { return a[x][0] * a[y][0] + a[x][1] * a[y][1] + a[x][2] * a[y][2]; };
        const double den = len[0] * len[1] * len[2] + dot(0, 1) * len[2] + dot(1, 2) * len[0] + dot(2, 0) * len[1];
        total += 2 * atan2(det, den);
    }
    return total / (4 * M_PI);
}

std::vector<Box> moved(std::vector<Box> boxes, double dx, double dy, double dz) {
    for (Box &b : boxes) b = {b[0] + dx, b[1] + dy, b[2] + dz, b[3] + dx, b[4] + dy, b[5] + dz};
    return boxes;
}

double volume_of(const std::vector<Box> &boxes) {
    double v = 0;
    for (const Box &b : boxes) v += (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]);
    return v;
}

// The cells of a voxel block of n^3 unit cells (scaled by s) for which keep(i, j, k) holds, as
// boxes.
template <class Keep>
std::vector<Box> voxels(int n, double s, Keep keep) {
    std::vector<Box> out;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                if (keep(i, j, k)) out.push_back({s * i, s * j, s * k, s * (i + 1), s * (j + 1), s * (k + 1)});
    return out;
}

struct Case {
    const char *name;
    std::vector<Box> a, b;
    OpType op;
    // A feature far below the operands' precision: the result may instead refuse itself with
    // SelfIntersection.
    bool may_refuse = false;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (double s : {1e-3, 1.0, 1e6}) {
        const Box cube = {0, 0, 0, s, s, s};
        const double d = 1e-9 * s;
        out.push_back({"cube less its copy moved by 1e-9 of its size", {cube}, {{d, 0, 0, s + d, s, s}}, OpType::Subtract});
        out.push_back({"cube less its copy moved by 2e-9 of its size", {cube}, {{2 * d, 0, 0, s + 2 * d, s, s}}, OpType::Subtract});
    }
    const double big = 2e6, d = 1e-6;
    out.push_back({"2e6 box less its copy moved by 1e-6 on every axis", {{0, 0, 0, big, big, big}}, {{d, d, d, big + d, big + d, big + d}}, OpType::Subtract});
    out.push_back({"2e6 box and its copy moved by 1e-6, intersected", {{0, 0, 0, big, big, big}}, {{d, d, d, big + d, big + d, big + d}}, OpType::Intersect});
    // Thin operands.
    out.push_back({"1 x 1 x 1e-9 box united with a cube across it", {{0, 0, 0, 1, 1, 1e-9}}, {{0.25, 0.25, -0.5, 0.75, 0.75, 0.5}}, OpType::Add});
    out.push_back({"1e6 x 1e6 x 1e-3 box less a box across it", {{0, 0, 0, 1e6, 1e6, 1e-3}}, {{2e5, 2e5, -1, 4e5, 4e5, 1}}, OpType::Subtract});
    // A feature far below the operands' size across a face.
    for (double s : {1.0, 1000.0}) {
        const double e = 1e-12, c = s / 2;
        const Box tiny = {c - e / 2, c - e / 2, s - e / 2, c + e / 2, c + e / 2, s + e / 2};
        // At 1000 the cube is nine units in the last place across.
        out.push_back({"1e-12 cube across a cube's face, united", {{0, 0, 0, s, s, s}}, {tiny}, OpType::Add, s > 1});
        out.push_back({"1e-12 cube across a cube's face, subtracted", {{0, 0, 0, s, s, s}}, {tiny}, OpType::Subtract, s > 1});
    }
    {
        const Box box = {0, 0, 0, 1e6, 1e6, 1e6}, small = {5e5 - 1e-6, 5e5 - 1e-6, 1e6 - 1e-6, 5e5 + 1e-6, 5e5 + 1e-6, 1e6 + 1e-6};
        out.push_back({"1e6 box united with a 2e-6 box across its face", {box}, {small}, OpType::Add});
        out.push_back({"1e6 box less a 2e-6 box across its face", {box}, {small}, OpType::Subtract});
    }
    // The frame of the edges of a 3 x 3 x 3 block, less a box in the channel through one face.
    {
        auto frame = voxels(3, 1.0, [](int i, int j, int k) { return (i != 1) + (j != 1) + (k != 1) >= 2; });
        out.push_back({"voxel frame less a box through its corner", frame, {{-1, -1, -1, 0.5, 0.5, 4}}, OpType::Subtract});
    }
    // A lattice of bars along the even rows of a 5 x 5 x 5 block (genus 28).
    {
        auto lattice = voxels(5, 1.0, [](int i, int j, int k) { return (i % 2 == 0) + (j % 2 == 0) + (k % 2 == 0) >= 2; });
        out.push_back({"genus-28 lattice united with its copy moved by one voxel", lattice, moved(lattice, 1, 0, 0), OpType::Add});
        out.push_back({"genus-28 lattice and its copy moved by one voxel, intersected", lattice, moved(lattice, 1, 1, 0), OpType::Intersect});
    }
    return out;
}

// Boxes flush with voxel solids where they also touch them along edges only: the frame of the
// edges of a 3 x 3 x 3 block and the box that fills the channel through its middle, and the
// genus-28 lattice less a box whose faces lie on its bars' faces.
std::vector<Case> flush_cases() {
    auto frame = voxels(3, 1.0, [](int i, int j, int k) { return (i != 1) + (j != 1) + (k != 1) >= 2; });
    auto lattice = voxels(5, 1.0, [](int i, int j, int k) { return (i % 2 == 0) + (j % 2 == 0) + (k % 2 == 0) >= 2; });
    return {{"voxel frame less the box in its channel", frame, {{1, 1, -1, 2, 2, 4}}, OpType::Subtract},
            {"voxel frame and the box in its channel, united", frame, {{1, 1, -1, 2, 2, 4}}, OpType::Add},
            {"genus-28 lattice less an aligned box", lattice, {{1, 1, 1, 4, 4, 6}}, OpType::Subtract}};
}

bool keeps(OpType op, bool in_a, bool in_b) {
    return op == OpType::Add ? in_a || in_b : op == OpType::Subtract ? in_a && !in_b : in_a && in_b;
}

void expect_cells(const Case &c) {
    const Manifold a(voxel_mesh(c.a)), b(voxel_mesh(c.b));
    ASSERT_EQ(a.Status(), Error::NoError);
    ASSERT_EQ(b.Status(), Error::NoError);
    ASSERT_EQ(a.FullCheck(), Error::NoError);
    const Manifold r = a.Boolean(b, c.op);
    if (c.may_refuse && r.Status() == Error::SelfIntersection) return;
    ASSERT_EQ(r.Status(), Error::NoError);
    EXPECT_EQ(r.FullCheck(), Error::NoError);
    // The exact answer from the cells of both operands' coordinates.
    std::vector<Box> all = c.a;
    all.insert(all.end(), c.b.begin(), c.b.end());
    const auto g = grid_of(all);
    double want = 0, extent = 0;
    for (const auto &axis : g) extent = std::max({extent, fabs(axis.front()), fabs(axis.back())});
    const MeshGL64 mesh = r.GetMeshGL64();
    int wrong = 0;
    for (size_t i = 0; i + 1 < g[0].size(); i++)
        for (size_t j = 0; j + 1 < g[1].size(); j++)
            for (size_t k = 0; k + 1 < g[2].size(); k++) {
                const double p[3] = {(g[0][i] + g[0][i + 1]) / 2, (g[1][j] + g[1][j + 1]) / 2, (g[2][k] + g[2][k + 1]) / 2};
                const bool in = keeps(c.op, in_boxes(c.a, p), in_boxes(c.b, p));
                if (in) want += (g[0][i + 1] - g[0][i]) * (g[1][j + 1] - g[1][j]) * (g[2][k + 1] - g[2][k]);
                // The winding number in doubles places a centre only some way from the faces:
                // a cell a few units in the last place across has its volume checked alone.
                const double side = std::min({g[0][i + 1] - g[0][i], g[1][j + 1] - g[1][j], g[2][k + 1] - g[2][k]});
                if (side > 1e-14 * extent && (winding(mesh, p) > 0.5) != in) wrong++;
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(r.Volume(), want, 1e-9 * (volume_of(c.a) + volume_of(c.b)));
    EXPECT_GT(want, 0);
}

TEST(MeshBoolThin, BoxOperandsGiveTheCellsTheOperationKeeps) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        expect_cells(c);
    }
}

TEST(MeshBoolThin, BoxesFlushWithVoxelsAlongEdges) {
    for (const Case &c : flush_cases()) {
        SCOPED_TRACE(c.name);
        expect_cells(c);
    }
}

// Thin boxes are solids; the status of one does not depend on its thickness.
TEST(MeshBoolThin, ThinBoxesAreValidOperands) {
    for (double t : {1e-9, 1e-6, 1.0}) {
        SCOPED_TRACE(t);
        const Manifold slab(voxel_mesh({{0, 0, 0, 1, 1, t}}));
        EXPECT_EQ(slab.Status(), Error::NoError);
        EXPECT_EQ(slab.FullCheck(), Error::NoError);
        EXPECT_NEAR(slab.Volume(), t, 1e-12 * t);
    }
    const Manifold wide(voxel_mesh({{0, 0, 0, 1e6, 1e6, 1e-3}}));
    EXPECT_EQ(wide.Status(), Error::NoError);
    EXPECT_NEAR(wide.Volume(), 1e9, 1e-3);
}

}  // namespace

namespace {

// A tetrahedron with corners near the largest and the smallest doubles, whose edges' products
// overflow, with a small one beside it: the second operand's perturbation is still a direction,
// and each boolean ends with a result whose status is true of it.
TEST(MeshBoolThin, FaceNormalsThatOverflow) {
    MeshGL64 small, huge;
    small.vertProperties = {0.0, 0.25, 0.0, 24.25, 8.0, 0.0, 10.5, 0.25, -16.0, 10.75, -3.75, -3.75};
    huge.vertProperties = {3.18299368714e-313, 1.390649941609175e-309, 0.0, 0.0, -5.486124068793689e+303,
                           3.7857669957336787e-270, -2.5075173291692908e+284, 1.9e-322, 0.0, 0.0, 0.0, 0.0};
    small.triVerts = huge.triVerts = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    const Manifold a(small), b(huge);
    for (OpType op : {OpType::Add, OpType::Subtract, OpType::Intersect})
        for (int turn = 0; turn < 2; turn++) {
            SCOPED_TRACE(3 * turn + (int)op);
            const Manifold r = turn ? b.Boolean(a, op) : a.Boolean(b, op);
            if (r.Status() == Error::NoError) EXPECT_EQ(r.FullCheck(), Error::NoError);
        }
}

}  // namespace
