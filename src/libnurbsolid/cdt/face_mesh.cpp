// Face mesh bookkeeping: points, normals, triangles with their tree and adjacency maps, the
// boundary caches and the normal queries.
#include <nurbsolid/cdt_mesh.h>
#include <stdio.h>

#include <algorithm>

namespace {

// Keeps a mesh whose triangles are held in an append-only vector, with a tree and adjacency maps
// that list just the live ones. tri_add and tri_remove change the tree and the maps together and
// mark the boundary caches stale; boundary_edges_update rebuilds those on demand. The normal
// queries read the stored normals, or the state's normals for singular points, and turn them when
// the face is reversed. register_loop_boundary records which edges belong to the B-rep, which is
// what separates boundary edges from problem edges.
constexpr double kZeroTol = 2.3283064365386963e-10;

void sorted_triple(const MeshTriangle &t, int64_t out[3]) {
    out[0] = t.v[0];
    out[1] = t.v[1];
    out[2] = t.v[2];
    // Sorting a copy makes the comparisons blind to corner order and winding: (3,1,2) and (2,1,3)
    // both become (1,2,3). The triangle itself keeps its orientation.
    std::sort(out, out + 3);
}

}  // namespace

bool MeshTriangle::operator<(const MeshTriangle &o) const {
    int64_t a[3], b[3];
    sorted_triple(*this, a);
    sorted_triple(o, b);
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

bool MeshTriangle::operator==(const MeshTriangle &o) const {
    int64_t a[3], b[3];
    sorted_triple(*this, a);
    sorted_triple(o, b);
    return std::equal(a, a + 3, b);
}

FaceMesh::~FaceMesh() {
    // The loop polygons are deleted here, but the pointers in points and normals are not:
    // add_point and add_normal store what they are given without taking ownership.
    for (auto &entry : inner_loops) delete entry.second;
}

int64_t FaceMesh::add_point_2d(double u, double v) {
    points_2d.emplace_back(u, v);
    return static_cast<int64_t>(points_2d.size()) - 1;
}

int64_t FaceMesh::add_point(ON_3dPoint *p) {
    points.push_back(p);
    const int64_t ind = static_cast<int64_t>(points.size()) - 1;
    // The same pointer added twice gets two positions in points, and point_index then names the
    // later one.
    point_index[p] = ind;
    return ind;
}

int64_t FaceMesh::add_normal(ON_3dPoint *n) {
    normals.push_back(n);
    const int64_t ind = static_cast<int64_t>(normals.size()) - 1;
    n2ind[n] = ind;
    return ind;
}

bool FaceMesh::tri_box(const MeshTriangle &t, double min[3], double max[3]) const {
    // All corners are checked before the box is touched, so on false min and max are left unset
    // and must not be used.
    for (int i = 0; i < 3; i++) {
        if (t.v[i] < 0 || t.v[i] >= static_cast<int64_t>(points.size()) || !points[t.v[i]])
            return false;
    }
    ON_BoundingBox box;
    // The second argument tells Set to grow the box; it is false for the first corner, which
    // starts the box afresh.
    for (int i = 0; i < 3; i++) box.Set(*points[t.v[i]], i > 0);
    for (int d = 0; d < 3; d++) {
        min[d] = box.m_min[d];
        max[d] = box.m_max[d];
    }
    return true;
}

// Enters a live triangle in the adjacency maps.
void FaceMesh::index_triangle(const MeshTriangle &t) {
    for (int i = 0; i < 3; i++) {
        const MeshEdge e(t.v[i], t.v[(i + 1) % 3]);
        // t.index must be final by now, since the maps store the index and not the triangle.
        edge_triangle[e] = t.index;
        uedge_triangles[uedge(e.from, e.to)].insert(t.index);
        v2edges[e.from].insert(e);
        vertex_triangles[t.v[i]].insert(t.index);
    }
}

void FaceMesh::tri_add(MeshTriangle t) {
    // A triangle with a repeated corner has no area and would enter an edge from a point to
    // itself.
    if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2]) return;
    double min[3], max[3];
    // A corner that names no point of the mesh has no box: such a triangle cannot be live
    if (!tri_box(t, min, max)) return;
    t.mesh = this;

    std::vector<int64_t> near;
    // Triangles with the same corners have the same box, so searching with the new box is enough
    // to meet a duplicate. The hits are gathered first and compared afterwards.
    triangles_tree.search(min, max, [&near](const int64_t &ind, const TriangleTree::Rect &) {
        near.push_back(ind);
        return true;
    });
    // A duplicate of a live triangle is reported and the live one kept
    for (int64_t c : near) {
        const MeshTriangle &o = triangles_vect[c];
        if (o.mesh == this && o == t) {
            printf("Dup: orig: %lld,%lld,%lld\n", (long long)o.v[0], (long long)o.v[1],
                   (long long)o.v[2]);
            printf("Dup:  new: %lld,%lld,%lld\n", (long long)t.v[0], (long long)t.v[1],
                   (long long)t.v[2]);
            printf("skip dup\n");
            return;
        }
    }

    // The index is the position in triangles_vect, which never shrinks here: after ten additions
    // and four removals the next triangle gets 10. Indices held elsewhere therefore keep naming
    // the same triangle.
    t.index = static_cast<int64_t>(triangles_vect.size());
    triangles_vect.push_back(t);
    triangles_tree.insert(min, max, t.index);
    index_triangle(t);
    boundary_edges_stale = true;
}

// Takes the triangle out of the tree and the maps but leaves its slot in triangles_vect. The
// argument must carry the corners and index it was added with, as both are used to find its
// entries.
void FaceMesh::tri_remove(const MeshTriangle &t) {
    for (int i = 0; i < 3; i++) {
        const MeshEdge e(t.v[i], t.v[(i + 1) % 3]);
        edge_triangle.erase(e);
        uedge_triangles[uedge(e.from, e.to)].erase(t.index);
        v2edges[e.from].erase(e);
        vertex_triangles[t.v[i]].erase(t.index);
    }
    double min[3], max[3];
    // The box is computed again from the points, so their coordinates should not have moved since
    // the triangle was added, or the tree may not find the entry.
    if (tri_box(t, min, max)) triangles_tree.remove(min, max, t.index);
    boundary_edges_stale = true;
}

ON_3dVector FaceMesh::tnorm(const MeshTriangle &t) const {
    const ON_3dPoint &p0 = *points[t.v[0]];
    const ON_3dPoint &p1 = *points[t.v[1]];
    const ON_3dPoint &p2 = *points[t.v[2]];
    // Corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and (0,0,-1) on a
    // reversed face. The corners are not checked, so they must name existing points.
    ON_3dVector n = ON_CrossProduct(p1 - p0, p2 - p0);
    n.Unitize();
    return m_bRev ? -n : n;
}

std::vector<MeshTriangle> vertex_triangles(FaceMesh &m, int64_t p) {
    // Copies are returned, so a caller can remove the triangles while going through the result
    // although tri_remove edits the index set. Asking for an unknown point leaves an empty set in
    // the map.
    std::vector<MeshTriangle> out;
    for (int64_t ind : m.vertex_triangles[p]) out.push_back(m.triangles_vect[ind]);
    return out;
}

void boundary_edges_update(FaceMesh &m) {
    // Code that changes uedge_triangles has to set the flag, or the caches keep describing the
    // earlier triangles.
    if (!m.boundary_edges_stale) return;
    m.boundary_edges_stale = false;
    m.boundary_edges.clear();
    m.problem_edges.clear();
    for (const auto &entry : m.uedge_triangles) {
        // One triangle means an open edge. Two or more mean an interior edge, and zero occurs
        // because tri_remove empties a set without dropping its key.
        if (entry.second.size() != 1) continue;
        if (m.brep_edges.count(entry.first)) {
            m.boundary_edges.insert(entry.first);
        } else {
            m.problem_edges.insert(entry.first);
        }
    }
}

// The stored normal at normal index ni, or null when there is none.
static const ON_3dPoint *stored_normal(const FaceMesh &m, int64_t ni) {
    if (ni < 0 || ni >= static_cast<int64_t>(m.normals.size())) return nullptr;
    return m.normals[ni];
}

ON_3dVector vertex_surface_normal(FaceMesh &m, int64_t p) {
    const ON_3dPoint *n = nullptr;
    // Singular points take their normal from the state, looked up by point pointer; all others go
    // through the normal map. Either way a missing normal gives the zero vector, which callers can
    // test for.
    if (m.singularities.count(p)) {
        if (m.state && m.state->point_normals && p >= 0 &&
            p < static_cast<int64_t>(m.points.size())) {
            auto it = m.state->point_normals->find(m.points[p]);
            if (it != m.state->point_normals->end()) n = it->second;
        }
    } else {
        auto it = m.normal_map.find(p);
        if (it != m.normal_map.end()) n = stored_normal(m, it->second);
    }
    if (!n) return ON_3dVector(0.0, 0.0, 0.0);
    const ON_3dVector v(n->x, n->y, n->z);
    return m.m_bRev ? -v : v;
}

ON_3dVector tri_surface_normal(FaceMesh &m, const MeshTriangle &t) {
    if (m.normal_map.empty() && m.singularities.empty()) return ON_3dVector(0.0, 0.0, 0.0);

    // Mean of the normals of the corners that are not singular
    ON_3dVector sum(0.0, 0.0, 0.0);
    // regular counts the non-singular corners, count those that supplied a normal. They are kept
    // apart so that a triangle with regular corners but no normals returns zero instead of falling
    // through to the singular case.
    int count = 0, regular = 0;
    for (int i = 0; i < 3; i++) {
        if (m.singularities.count(t.v[i])) continue;
        regular++;
        // A corner without a normal map entry is entered with the first normal; with no normals
        // at all it adds nothing
        const ON_3dPoint *n = stored_normal(m, m.normal_map[t.v[i]]);
        if (!n) continue;
        const ON_3dVector v(n->x, n->y, n->z);
        sum += m.m_bRev ? -v : v;
        count++;
    }
    if (regular > 0) {
        if (!count) return ON_3dVector(0.0, 0.0, 0.0);
        // With (1,0,0) and (0,1,0) the mean is (0.5,0.5,0), which Unitize stretches to about
        // (0.707,0.707,0).
        sum = sum * (1.0 / count);
        sum.Unitize();
        return sum;
    }

    // All three corners singular: the state's normals of the distinct corner points
    for (int i = 0; i < 3; i++) {
        // Different indices can hold the same point pointer; counting that point twice would pull
        // the mean towards its normal.
        bool repeated = false;
        for (int j = 0; j < i; j++) {
            if (t.v[j] >= 0 && t.v[j] < static_cast<int64_t>(m.points.size()) && t.v[i] >= 0 &&
                t.v[i] < static_cast<int64_t>(m.points.size()) &&
                m.points[t.v[j]] == m.points[t.v[i]]) {
                repeated = true;
            }
        }
        if (repeated) continue;
        // Already turned for a reversed face, so it is added without another sign change.
        const ON_3dVector n = vertex_surface_normal(m, t.v[i]);
        if (n.Length() > kZeroTol) {
            sum += n;
            count++;
        }
    }
    if (!count) return ON_3dVector(0.0, 0.0, 0.0);
    sum = sum * (1.0 / count);
    sum.Unitize();
    return sum;
}

std::set<uedge> tri_uedges(const MeshTriangle &t) {
    std::set<uedge> out;
    for (int i = 0; i < 3; i++) {
        // A side whose ends coincide is no edge: (5,5,8) contributes nothing for 5 to 5.
        if (t.v[i] != t.v[(i + 1) % 3]) out.insert(uedge(t.v[i], t.v[(i + 1) % 3]));
    }
    return out;
}

void register_loop_boundary(FaceMesh &m, LoopPolygon &polygon) {
    if (polygon.edges.empty()) return;
    // Polygon point -> face uv point -> 3D point -> its index in the mesh
    auto mesh_index = [&m, &polygon](int64_t pp) -> int64_t {
        // The way back through the pointer matters: when several positions share one 3D point,
        // point_index gives a single index for all of them, so edges meeting there agree on it.
        const int64_t p2d = polygon.poly_to_outer[pp];
        const int64_t p3d = m.p2d3d[p2d];
        ON_3dPoint *p =
            (p3d >= 0 && p3d < static_cast<int64_t>(m.points.size())) ? m.points[p3d] : nullptr;
        return m.point_index[p];
    };
    // The polygon is walked as a ring, so any of its edges will do as the start.
    polyedge *first = *polygon.edges.begin();
    polyedge *pe = first;
    size_t visited = 0;
    do {
        // A next chain that runs into a ring without the first edge would never end. With 4 edges,
        // the fifth visit stops it; the edges recorded until then stay.
        if (++visited > polygon.edges.size()) {
            fprintf(stderr, "infinite loop when reading loop edges\n");
            return;
        }
        const int64_t a = mesh_index(pe->v[0]);
        const int64_t b = mesh_index(pe->v[1]);
        m.brep_edge_points.insert(a);
        m.brep_edge_points.insert(b);
        const uedge ue(a, b);
        m.brep_edges.insert(ue);
        m.bedge_segs[ue] = pe->bedge;
        pe = pe->next;
    } while (pe && pe != first);
}
