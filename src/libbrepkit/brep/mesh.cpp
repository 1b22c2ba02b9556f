// Meshes: faces over float vertices, quad splitting, vertex welding, compaction and the edge
// tests behind closed, manifold, oriented and solid meshes; point objects.
#include <brepkit/mesh.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

// Stores a mesh as faces that index a shared vertex array, a triangle being a face whose last two
// indices are equal. Editing calls grow the arrays and leave index checks to the faces' IsValid,
// which the normal and compaction code consults before reading vertices. Welding and compaction
// both build an old-to-new index map, rebuild the per-vertex arrays in step and then renumber the
// faces. The topology tests share one table of edge uses, so they depend on vertex indices and not
// on positions: coincident but unwelded vertices count as a gap. Points and instance references
// follow as small geometry objects.
bool ON_3fVector::Unitize() {
    const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    x = static_cast<float>(x / len);
    y = static_cast<float>(y / len);
    z = static_cast<float>(z / len);
    return true;
}

// Indices must lie in 0 to n - 1 and the corners must differ. The fourth index may equal the
// third, which marks a triangle, but not the first or second.
bool ON_MeshFace::IsValid(int n) const {
    for (int i : vi)
        if (i < 0 || i >= n) return false;
    if (vi[0] == vi[1] || vi[1] == vi[2] || vi[0] == vi[2]) return false;
    return IsTriangle() || (vi[3] != vi[0] && vi[3] != vi[1]);
}

const ON_ClassId ON_Mesh::m_ON_Mesh_class_id{"ON_Mesh", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_Mesh::ClassId() const { return &m_ON_Mesh_class_id; }
ON_Mesh *ON_Mesh::Cast(ON_Object *p) { return dynamic_cast<ON_Mesh *>(p); }
const ON_Mesh *ON_Mesh::Cast(const ON_Object *p) { return dynamic_cast<const ON_Mesh *>(p); }

namespace {

// Going to double first keeps the differences and products that follow from being rounded to
// float.
ON_3dPoint widen(const ON_3fPoint &p) { return ON_3dPoint(p.x, p.y, p.z); }

// The corners of a face: 3 for a triangle, 4 for a quad.
int corners(const ON_MeshFace &f) { return f.IsTriangle() ? 3 : 4; }

// The face's indices must already be known to be in range, as they are used here unchecked.
// Reading the fourth corner is fine for a triangle, since it repeats the third.
ON_3fVector face_normal(const ON_Mesh &m, const ON_MeshFace &f) {
    // A quad's normal is the cross product of its diagonals, a triangle's that of two sides.
    const ON_3dPoint a = widen(m.m_V[f.vi[0]]), b = widen(m.m_V[f.vi[1]]), c = widen(m.m_V[f.vi[2]]),
                     d = widen(m.m_V[f.vi[3]]);
    // For the unit square (0,0), (1,0), (1,1), (0,1) the diagonals are (1,1) and (-1,1), whose
    // cross product is 2 along +z, the side from which the corners run counter-clockwise.
    const ON_3dVector u = f.IsTriangle() ? b - a : c - a;
    const ON_3dVector v = f.IsTriangle() ? c - a : d - b;
    ON_3dVector n = ON_CrossProduct(u, v);
    n.Unitize();
    return ON_3fVector(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
}

}  // namespace

bool ON_Mesh::IsValid(ON_TextLog *log) const {
    if (m_F.Count() == 0 || m_V.Count() == 0) {
        if (log) log->Print("ON_Mesh has no faces or no vertices\n");
        return false;
    }
    for (int i = 0; i < m_F.Count(); ++i)
        if (!m_F[i].IsValid(m_V.Count())) {
            if (log) log->Print("ON_Mesh face %d is not valid\n", i);
            return false;
        }
    for (const ON_3fPoint &p : m_V)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            if (log) log->Print("ON_Mesh has a vertex that is not finite\n");
            return false;
        }
    return true;
}

void ON_Mesh::Dump(ON_TextLog &log) const {
    log.Print("ON_Mesh: %d vertices, %d faces (%d triangles, %d quads)\n", VertexCount(), FaceCount(), TriangleCount(),
              QuadCount());
}

bool ON_Mesh::GetBBox(double *lo, double *hi, bool grow) const {
    // With no vertices there is nothing to add: a box being grown stays correct as it is, while a
    // fresh one cannot be made, and lo and hi are left unwritten.
    if (m_V.Count() == 0) return grow;
    int i = 0;
    // The first vertex seeds a fresh box, so whatever lo and hi held before is not read.
    if (!grow) {
        lo[0] = hi[0] = m_V[0].x;
        lo[1] = hi[1] = m_V[0].y;
        lo[2] = hi[2] = m_V[0].z;
        i = 1;
    }
    for (; i < m_V.Count(); ++i) {
        const double p[3] = {m_V[i].x, m_V[i].y, m_V[i].z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    return true;
}

bool ON_Mesh::Transform(const ON_Xform &xform) {
    for (ON_3fPoint &p : m_V) p = ON_3fPoint(xform * widen(p));
    // Face normals are worked out again from the moved vertices, which also suits scaling and
    // mirroring. Vertex normals have no such source here, so they are dropped rather than left
    // stale.
    if (m_FN.Count() > 0) ComputeFaceNormals();
    m_N.Empty();
    return true;
}

int ON_Mesh::TriangleCount() const {
    return static_cast<int>(std::count_if(m_F.begin(), m_F.end(), [](const ON_MeshFace &f) { return f.IsTriangle(); }));
}
int ON_Mesh::QuadCount() const { return FaceCount() - TriangleCount(); }

bool ON_Mesh::SetVertex(int i, const ON_3dPoint &p) {
    if (i < 0) return false;
    // An index past the end lengthens the array to reach it: with 2 vertices, i = 5 makes 6, and
    // the caller has to fill 2 to 4.
    if (i >= m_V.Count()) m_V.SetCount(i + 1);
    m_V[i] = ON_3fPoint(p);
    return true;
}

// The corner indices are stored unchecked, so faces may be set before their vertices exist.
bool ON_Mesh::SetQuad(int i, int a, int b, int c, int d) {
    if (i < 0) return false;
    if (i >= m_F.Count()) m_F.SetCount(i + 1);
    m_F[i].vi[0] = a;
    m_F[i].vi[1] = b;
    m_F[i].vi[2] = c;
    m_F[i].vi[3] = d;
    return true;
}

bool ON_Mesh::SetTriangle(int i, int a, int b, int c) { return SetQuad(i, a, b, c, c); }

// All or nothing: one invalid face empties the whole array, so a partial set of normals is not
// left behind.
bool ON_Mesh::ComputeFaceNormals() {
    m_FN.SetCount(m_F.Count());
    for (int i = 0; i < m_F.Count(); ++i) {
        if (!m_F[i].IsValid(m_V.Count())) {
            m_FN.Empty();
            return false;
        }
        m_FN[i] = face_normal(*this, m_F[i]);
    }
    return true;
}

bool ON_Mesh::UnitizeFaceNormals() {
    bool ok = true;
    // Unitize stands before the && so that it still runs on the remaining normals after one has
    // failed.
    for (ON_3fVector &n : m_FN) ok = n.Unitize() && ok;
    return ok;
}

bool ON_Mesh::ConvertQuadsToTriangles() {
    // The count is taken before the loop because second halves are appended behind it; they are
    // triangles and need no visit.
    const int n = m_F.Count();
    const bool had_normals = HasFaceNormals();
    for (int i = 0; i < n; ++i) {
        // A copy is needed, since the face is overwritten below while its old corners are still
        // being read.
        ON_MeshFace f = m_F[i];
        if (!f.IsQuad()) continue;
        // A valid quad is cut along its shorter diagonal, with a tie going to corners 0 and 2. An
        // invalid one takes that same cut without its vertices being read.
        bool split02 = true;
        if (f.IsValid(m_V.Count())) {
            const double d02 = widen(m_V[f.vi[0]]).DistanceTo(widen(m_V[f.vi[2]]));
            const double d13 = widen(m_V[f.vi[1]]).DistanceTo(widen(m_V[f.vi[3]]));
            split02 = d02 <= d13;
        }
        ON_MeshFace second;
        // Both cuts keep the winding: corners 0, 1, 2, 3 become (0,1,2) and (0,2,3), or else
        // (0,1,3) and (1,2,3). The first half stays at index i.
        if (split02) {
            m_F[i].vi[3] = f.vi[2];
            second.vi[0] = f.vi[0];
            second.vi[1] = f.vi[2];
            second.vi[2] = second.vi[3] = f.vi[3];
        } else {
            m_F[i].vi[2] = m_F[i].vi[3] = f.vi[3];
            second.vi[0] = f.vi[1];
            second.vi[1] = f.vi[2];
            second.vi[2] = second.vi[3] = f.vi[3];
        }
        m_F.Append(second);
    }
    // There are now more faces than normals, so the old array no longer matches.
    if (had_normals) ComputeFaceNormals();
    return true;
}

// Welds vertices whose coordinates are exactly equal, with no tolerance. Normals and texture
// coordinates take part in the comparison when present and not ignored; where ignored, the merged
// vertex keeps those of its first occurrence. Returns false when there was nothing to merge.
bool ON_Mesh::CombineIdenticalVertices(bool bIgnoreVertexNormals, bool bIgnoreTextureCoordinates) {
    const bool use_n = !bIgnoreVertexNormals && HasVertexNormals();
    const bool use_t = !bIgnoreTextureCoordinates && HasTextureCoordinates();
    using Key = std::tuple<float, float, float, float, float, float, double, double>;
    std::map<Key, int> first;
    std::vector<int> map(static_cast<size_t>(m_V.Count()));
    std::vector<int> keep;
    for (int i = 0; i < m_V.Count(); ++i) {
        const ON_3fPoint &p = m_V[i];
        Key k{p.x, p.y, p.z, use_n ? m_N[i].x : 0.0f, use_n ? m_N[i].y : 0.0f, use_n ? m_N[i].z : 0.0f,
              use_t ? m_T[i].x : 0.0, use_t ? m_T[i].y : 0.0};
        // Negative zero is the same place as zero.
        for (float *c : {&std::get<0>(k), &std::get<1>(k), &std::get<2>(k)})
            if (*c == 0.0f) *c = 0.0f;
        // The stored number is the vertex's new index, its place in keep. Vertices A, B, A, C give
        // map 0, 1, 0, 2 and keep 0, 1, 3.
        const auto [it, fresh] = first.emplace(k, static_cast<int>(keep.size()));
        if (fresh) keep.push_back(i);
        map[static_cast<size_t>(i)] = it->second;
    }
    if (static_cast<int>(keep.size()) == m_V.Count()) return false;
    auto pick = [&](auto &arr) {
        if (arr.Count() != m_V.Count()) return;
        std::remove_reference_t<decltype(arr)> out;
        for (int i : keep) out.Append(arr[i]);
        arr = out;
    };
    // m_V has to go last, because pick compares each array's length with the vertex count, which
    // shrinks once m_V is replaced.
    pick(m_N);
    pick(m_T);
    pick(m_V);
    // Out-of-range indices stay as they were. Merging can change a face: a quad whose last two
    // corners meet becomes a triangle, while one whose first two meet becomes invalid, and Compact
    // would drop it.
    for (ON_MeshFace &f : m_F)
        for (int &v : f.vi)
            if (v >= 0 && v < static_cast<int>(map.size())) v = map[static_cast<size_t>(v)];
    return true;
}

// Removes invalid faces first and then the vertices that no remaining face uses, so vertices held
// by bad faces alone go too.
bool ON_Mesh::Compact() {
    const int vcount = m_V.Count();
    // Decided before the faces are filtered, so that each kept normal stays paired with its face.
    // Normals that did not match are dropped.
    const bool fn = m_FN.Count() == m_F.Count();
    ON_SimpleArray<ON_MeshFace> faces;
    ON_SimpleArray<ON_3fVector> normals;
    for (int i = 0; i < m_F.Count(); ++i) {
        if (!m_F[i].IsValid(vcount)) continue;
        faces.Append(m_F[i]);
        if (fn) normals.Append(m_FN[i]);
    }
    m_F = faces;
    m_FN = normals;
    std::vector<int> map(static_cast<size_t>(vcount), -1);
    int next = 0;
    // The first pass marks used vertices with 0 and the next replaces the marks by new indices in
    // the old order. If 0, 2 and 4 of five are used, the map becomes 0, -1, 1, -1, 2.
    for (const ON_MeshFace &f : m_F)
        for (int v : f.vi)
            if (map[static_cast<size_t>(v)] < 0) map[static_cast<size_t>(v)] = 0;
    for (int &m : map)
        if (m == 0) m = next++;
    auto pick = [&](auto &arr) {
        // Unlike in welding, an array that does not match the vertices is emptied, since its
        // length could match by chance after the removal.
        if (arr.Count() != vcount) {
            arr.Empty();
            return;
        }
        std::remove_reference_t<decltype(arr)> out;
        for (int i = 0; i < vcount; ++i)
            if (map[static_cast<size_t>(i)] >= 0) out.Append(arr[i]);
        arr = out;
    };
    pick(m_N);
    pick(m_T);
    pick(m_V);
    for (ON_MeshFace &f : m_F)
        for (int &v : f.vi) v = map[static_cast<size_t>(v)];
    return true;
}

// Lists each undirected edge once, with the number of faces' sides on it and the sum of their
// directions: +1 when a side runs from the lower index to the higher, -1 the other way.
void ON_Mesh::EdgeUses(std::vector<std::pair<std::pair<int, int>, EdgeUse>> &uses) const {
    std::vector<std::pair<std::pair<int, int>, int>> raw;
    raw.reserve(static_cast<size_t>(m_F.Count()) * 4);
    for (const ON_MeshFace &f : m_F) {
        const int n = corners(f);
        for (int k = 0; k < n; ++k) {
            const int a = f.vi[k], b = f.vi[(k + 1) % n];
            // A side with equal ends is not an edge.
            if (a == b) continue;
            raw.push_back({{std::min(a, b), std::max(a, b)}, a < b ? 1 : -1});
        }
    }
    // Sorting brings all uses of an edge together, so comparing with the last entry is enough to
    // group them.
    std::sort(raw.begin(), raw.end());
    uses.clear();
    for (const auto &[edge, dir] : raw) {
        if (uses.empty() || uses.back().first != edge) uses.push_back({edge, EdgeUse{}});
        ++uses.back().second.count;
        uses.back().second.direction += dir;
    }
}

// Edges used once are allowed, so an open sheet passes; a third face on an edge fails it. A mesh
// without edges is not manifold.
bool ON_Mesh::IsManifold() const {
    std::vector<std::pair<std::pair<int, int>, EdgeUse>> uses;
    EdgeUses(uses);
    return !uses.empty() && std::all_of(uses.begin(), uses.end(), [](const auto &u) { return u.second.count <= 2; });
}

bool ON_Mesh::IsClosed() const {
    std::vector<std::pair<std::pair<int, int>, EdgeUse>> uses;
    EdgeUses(uses);
    return !uses.empty() && std::all_of(uses.begin(), uses.end(), [](const auto &u) { return u.second.count == 2; });
}

bool ON_Mesh::IsOriented() const {
    std::vector<std::pair<std::pair<int, int>, EdgeUse>> uses;
    EdgeUses(uses);
    return !uses.empty() && std::all_of(uses.begin(), uses.end(), [](const auto &u) {
        // Two faces wound alike cross their common edge in opposite directions: (0,1,2) and
        // (1,0,3) add +1 and -1 on edge 0-1. Border edges have no neighbour to disagree with, and
        // edges with three or more uses fail.
        return u.second.count == 1 || (u.second.count == 2 && u.second.direction == 0);
    });
}

bool ON_Mesh::IsSolid() const { return IsClosed() && IsManifold() && IsOriented(); }

// Gives 1 when the faces wind counter-clockwise seen from outside, -1 when they wind the other
// way, and 0 for a mesh that is not solid or has no net volume. The sum does not depend on where
// the origin lies, because the surface is closed.
int ON_Mesh::SolidOrientation() const {
    if (!IsSolid()) return 0;
    // Six times the signed volume: the sum over the faces' fan triangles of p0 . (p1 x p2).
    double v = 0.0;
    for (const ON_MeshFace &f : m_F) {
        if (!f.IsValid(m_V.Count())) return 0;
        const ON_3dPoint p0 = widen(m_V[f.vi[0]]);
        for (int k = 1; k + 1 < corners(f); ++k) {
            const ON_3dVector a(p0), b(widen(m_V[f.vi[k]])), c(widen(m_V[f.vi[k + 1]]));
            // For the tetrahedron of the origin and the three unit axis points, the faces at the
            // origin add 0 and the far one adds 1 or -1, six times the volume 1/6.
            v += ON_DotProduct(a, ON_CrossProduct(b, c));
        }
    }
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

// ---- points ----

const ON_ClassId ON_Point::m_ON_Point_class_id{"ON_Point", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_Point::ClassId() const { return &m_ON_Point_class_id; }
ON_Point *ON_Point::Cast(ON_Object *p) { return dynamic_cast<ON_Point *>(p); }
const ON_Point *ON_Point::Cast(const ON_Object *p) { return dynamic_cast<const ON_Point *>(p); }
bool ON_Point::IsValid(ON_TextLog *) const {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z) && !point.IsUnset();
}
void ON_Point::Dump(ON_TextLog &log) const { log.Print("ON_Point: (%g, %g, %g)\n", point.x, point.y, point.z); }
bool ON_Point::GetBBox(double *lo, double *hi, bool grow) const {
    const double p[3] = {point.x, point.y, point.z};
    for (int k = 0; k < 3; ++k) {
        // A point's own box has no extent: both corners are the point.
        lo[k] = grow ? std::min(lo[k], p[k]) : p[k];
        hi[k] = grow ? std::max(hi[k], p[k]) : p[k];
    }
    return true;
}
bool ON_Point::Transform(const ON_Xform &xform) {
    point = xform * point;
    return true;
}

// ---- instance references ----

const ON_ClassId ON_InstanceRef::m_ON_InstanceRef_class_id{"ON_InstanceRef", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_InstanceRef::ClassId() const { return &m_ON_InstanceRef_class_id; }
ON_InstanceRef *ON_InstanceRef::Cast(ON_Object *p) { return dynamic_cast<ON_InstanceRef *>(p); }
const ON_InstanceRef *ON_InstanceRef::Cast(const ON_Object *p) { return dynamic_cast<const ON_InstanceRef *>(p); }
// Starts as the identity, so an untouched reference places its definition where it was drawn.
ON_InstanceRef::ON_InstanceRef() : m_xform(1.0) {}
bool ON_InstanceRef::IsValid(ON_TextLog *log) const {
    if (m_instance_definition_uuid == ON_nil_uuid) {
        if (log) log->Print("ON_InstanceRef names no instance definition\n");
        return false;
    }
    return true;
}
bool ON_InstanceRef::Transform(const ON_Xform &xform) {
    // The new transform multiplies on the left, so it acts after those already gathered.
    m_xform = xform * m_xform;
    return true;
}
