#pragma once
// Hand-made face meshes for the repair tests: points, normals and triangles built one by one, and
// a flat grid in the xy plane whose outline lies on B-rep edges.
#include <nurbsolid/cdt_mesh.h>

#include <memory>
#include <set>
#include <vector>

namespace cdt_test {

/// A face mesh that owns the points and normals it is given.
struct MeshBuilder {
    FaceMesh m;

    int64_t pt(double x, double y, double z = 0.0) {
        m.read_points.push_back(std::make_unique<ON_3dPoint>(x, y, z));
        return m.add_point(m.read_points.back().get());
    }
    void normal(int64_t p, const ON_3dVector &n) {
        m.read_points.push_back(std::make_unique<ON_3dPoint>(n.x, n.y, n.z));
        m.normal_map[p] = m.add_normal(m.read_points.back().get());
    }
    void tri(int64_t a, int64_t b, int64_t c) { m.tri_add(MeshTriangle(a, b, c)); }
    void bedge(int64_t a, int64_t b) {
        m.brep_edges.insert(uedge(a, b));
        m.brep_edge_points.insert(a);
        m.brep_edge_points.insert(b);
    }
    /// The live triangles as a set.
    std::set<MeshTriangle> live() const {
        std::set<MeshTriangle> out;
        m.triangles_tree.walk([this, &out](const int64_t &id, const TriangleTree::Rect &) {
            out.insert(m.triangles_vect[id]);
            return true;
        });
        return out;
    }
    /// The live triangle with these three corners, or one with index -1.
    MeshTriangle find(int64_t a, int64_t b, int64_t c) const {
        for (const MeshTriangle &t : live()) {
            if (t == MeshTriangle(a, b, c)) return t;
        }
        return MeshTriangle(a, b, c, -1);
    }
};

/// An nx by ny grid of unit squares in z = 0, two counter-clockwise triangles a square, the
/// normal +z at every point (when with_normals) and the outline on B-rep edges. Point (i, j) has
/// index j * (nx + 1) + i.
inline void build_grid(MeshBuilder &b, int nx, int ny, bool with_normals = true) {
    for (int j = 0; j <= ny; j++) {
        for (int i = 0; i <= nx; i++) {
            const int64_t p = b.pt(i, j);
            if (with_normals) b.normal(p, ON_3dVector(0.0, 0.0, 1.0));
        }
    }
    auto at = [nx](int i, int j) { return static_cast<int64_t>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            b.tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            b.tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    for (int i = 0; i < nx; i++) {
        b.bedge(at(i, 0), at(i + 1, 0));
        b.bedge(at(i, ny), at(i + 1, ny));
    }
    for (int j = 0; j < ny; j++) {
        b.bedge(at(0, j), at(0, j + 1));
        b.bedge(at(nx, j), at(nx, j + 1));
    }
}

/// The unit square 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1) as the triangles (0,1,2) and (0,2,3), with
/// the normal (0, 0, nz) at every corner unless nz is 0.
inline void build_square(MeshBuilder &b, double nz) {
    b.pt(0, 0);
    b.pt(1, 0);
    b.pt(1, 1);
    b.pt(0, 1);
    if (nz != 0.0) {
        for (int64_t p = 0; p < 4; p++) b.normal(p, ON_3dVector(0, 0, nz));
    }
    b.tri(0, 1, 2);
    b.tri(0, 2, 3);
}

}  // namespace cdt_test
