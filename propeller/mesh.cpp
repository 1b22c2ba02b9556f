// Closed triangle meshes for blades and the barrel hub: assembly, the closedness and winding
// checks, outward orientation and the write with per-vertex and per-face normals.
#include "propeller.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <zu/bomb.h>

namespace propeller {

// Rejects NaN and infinity before inserting, so a throw leaves the mesh unchanged and the array
// length stays a multiple of three.
void append_vertex(BotMesh &mesh, const Point3 &p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        throw PropellerError("generated non-finite blade coordinate");
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z});
}

// The indices are not checked here; validate_bot_mesh later rejects any that are out of range or
// repeated within a face.
void append_triangle(BotMesh &mesh, int i0, int i1, int i2)
{
    mesh.triangles.insert(mesh.triangles.end(), {i0, i1, i2});
}

namespace {

struct Vec {
    double x, y, z;
};
Vec vertex(const BotMesh &m, int i) { return {m.vertices[3 * i], m.vertices[3 * i + 1], m.vertices[3 * i + 2]}; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The result is not normalised: its length is twice the triangle's area and its direction follows
// the right-hand rule over the index order. The indices must already be in range, because the
// vertex reads are unchecked.
Vec triangle_cross(const BotMesh &m, std::size_t t)
{
    const int *f = &m.triangles[3 * t];
    Vec p0 = vertex(m, f[0]);
    return cross(sub(vertex(m, f[1]), p0), sub(vertex(m, f[2]), p0));
}

// A vector too short to divide by becomes +z, so callers get a finite unit normal even for a zero
// sum.
Vec unit_or_z(Vec v)
{
    double len = std::sqrt(dot(v, v));
    if (len <= 1e-77)
        return {0, 0, 1};
    return {v.x / len, v.y / len, v.z / len};
}

[[noreturn]] void mesh_fail(const char *what)
{
    throw PropellerError(std::string("internal BoT mesh assembly produced ") + what);
}

}  // namespace

// Throws at the first violated rule and never alters the mesh. It proves that neighbouring faces
// agree in winding, not that they face outward; that is left to orient_bot_mesh.
void validate_bot_mesh(const BotMesh &m)
{
    if (m.vertices.empty() || m.triangles.empty() || m.vertices.size() % 3 || m.triangles.size() % 3)
        mesh_fail("malformed arrays");
    for (double c : m.vertices)
        if (!std::isfinite(c))
            mesh_fail("non-finite coordinates");
    const long nv = static_cast<long>(m.vertex_count());
    // Directed edges of every undirected key: (from, to) pairs.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> edges;
    for (std::size_t t = 0; t < m.triangle_count(); ++t) {
        const int *f = &m.triangles[3 * t];
        // The range check has to come before triangle_cross, which uses these indices to read the
        // vertex array.
        for (int k = 0; k < 3; ++k)
            if (f[k] < 0 || f[k] >= nv)
                mesh_fail("an invalid face index");
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2])
            mesh_fail("a degenerate face index");
        Vec n = triangle_cross(m, t);
        // The squared cross product is compared, so a face fails when its cross product is 1e-9 or
        // shorter, an area of at most 5e-10 in model units squared.
        if (dot(n, n) <= 1e-18)
            mesh_fail("a degenerate triangle");
        for (int k = 0; k < 3; ++k) {
            int a = f[k], b = f[(k + 1) % 3];
            // The sorted pair is the key, so an edge walked 2 to 5 by one face and 5 to 2 by
            // another lands in one entry, while the stored pair keeps each direction.
            edges[{std::min(a, b), std::max(a, b)}].push_back({a, b});
        }
    }
    for (const auto &[key, directed] : edges) {
        // One use means a hole and three or more mean a branching surface; a closed surface has
        // exactly two.
        if (directed.size() != 2)
            mesh_fail("a non-manifold or boundary edge");
        // Consistently wound neighbours walk their shared edge in opposite directions, so two
        // equal pairs mean that one face is flipped.
        if (directed[0] == directed[1])
            mesh_fail("inconsistent triangle winding");
    }
}

// Sums the signed tetrahedra between the origin and each face. The face (1,0,0), (0,1,0), (0,0,1)
// adds 1/6. For a closed, consistently wound mesh the total does not depend on where the origin
// lies, and it is positive when the faces point outward.
double bot_signed_volume(const BotMesh &m)
{
    double v = 0;
    for (std::size_t t = 0; t < m.triangle_count(); ++t) {
        const int *f = &m.triangles[3 * t];
        v += dot(vertex(m, f[0]), cross(vertex(m, f[1]), vertex(m, f[2]))) / 6.0;
    }
    return v;
}

// Flipping all faces together keeps their mutual consistency, so this relies on the winding
// already being uniform.
void orient_bot_mesh(BotMesh &m)
{
    if (bot_signed_volume(m) >= 0)
        return;
    for (std::size_t t = 0; t < m.triangle_count(); ++t)
        std::swap(m.triangles[3 * t + 1], m.triangles[3 * t + 2]);
}

void write_bot_mesh(rt_wdb *wdbp, const std::string &name, const BotMesh &m)
{
    if (db_lookup(wdbp->wdb_dbip, name.c_str(), 0))
        zu_exit(1, "ERROR: object %s already exists in output database\n", name.c_str());
    const std::size_t nv = m.vertex_count(), nt = m.triangle_count();
    // The clamp keeps nt - smooth below from wrapping around in unsigned arithmetic.
    const std::size_t smooth = std::min(m.smooth_count, nt);
    // Each smooth face adds its unit normal to its three corners, so faces count equally whatever
    // their area.
    std::vector<Vec> sums(nv, Vec{0, 0, 0});
    for (std::size_t t = 0; t < smooth; ++t) {
        Vec n = unit_or_z(triangle_cross(m, t));
        for (int k = 0; k < 3; ++k) {
            Vec &s = sums[m.triangles[3 * t + k]];
            s = {s.x + n.x, s.y + n.y, s.z + n.z};
        }
    }
    std::vector<double> normals;
    normals.reserve(3 * (nv + nt - smooth));
    // One normal is stored per vertex, in vertex order, so that vertex indices double as normal
    // indices. Vertices touched by no smooth face have a zero sum and get +z merely to hold their
    // place.
    for (const Vec &s : sums) {
        Vec n = unit_or_z(s);
        normals.insert(normals.end(), {n.x, n.y, n.z});
    }
    std::vector<int> face_normals;
    face_normals.reserve(3 * nt);
    for (std::size_t t = 0; t < nt; ++t) {
        if (t < smooth) {
            face_normals.insert(face_normals.end(), m.triangles.begin() + 3 * t,
                                m.triangles.begin() + 3 * t + 3);
            continue;
        }
        Vec n = unit_or_z(triangle_cross(m, t));
        // Flat faces each append one normal after the nv vertex normals and use it at all three
        // corners. With nv = 100, the first flat face gets index 100.
        int index = static_cast<int>(normals.size() / 3);
        normals.insert(normals.end(), {n.x, n.y, n.z});
        face_normals.insert(face_normals.end(), {index, index, index});
    }
    if (mk_bot_w_normals(wdbp, name.c_str(), 2, 2, 3, nv, nt, m.vertices.data(), m.triangles.data(),
                         nullptr, nullptr, normals.size() / 3, normals.data(), face_normals.data()))
        zu_exit(1, "ERROR: unable to write BoT %s\n", name.c_str());
}

// Stacks the section outlines as rings, joins neighbouring rings with two triangles per quad and
// closes the ends with fans. The sections must not be empty and need equal outline lengths, since
// point i of one ring is joined to point i of the next.
BotMesh assemble_blade_mesh(const std::vector<BladeSection> &sections, const Point3 &apex)
{
    BotMesh mesh;
    const std::size_t m = sections.front().outline.size();
    const int S = static_cast<int>(sections.size());
    for (const BladeSection &sec : sections) {
        if (sec.outline.size() != m)
            throw PropellerError("internal blade outline topology mismatch");
        for (const Point3 &p : sec.outline)
            append_vertex(mesh, p);
    }
    const int mi = static_cast<int>(m);
    for (int k = 0; k + 1 < S; ++k) {
        // Ring k starts at vertex k * mi, so with four points per outline ring 1 covers indices 4
        // to 7.
        int a = k * mi, b = (k + 1) * mi;
        for (int i = 0; i < mi; ++i) {
            int j = (i + 1) % mi;
            append_triangle(mesh, a + i, b + i, b + j);
            append_triangle(mesh, a + i, b + j, a + j);
        }
    }
    // Taken before the fans are added, so only the side faces are smooth and both end fans are
    // flat shaded.
    mesh.smooth_count = mesh.triangle_count();
    // The root centre must be appended first: the fans address it as S * mi and the apex as S * mi
    // + 1.
    append_vertex(mesh, blade_root_centre(sections));
    for (int i = 0; i < mi; ++i)
        append_triangle(mesh, S * mi, i, (i + 1) % mi);
    append_vertex(mesh, apex);
    // The tip fan walks the last ring backwards, opposite to the side faces, as the shared edges
    // require.
    const int L = (S - 1) * mi;
    for (int j = 0; j < mi; ++j)
        append_triangle(mesh, L + (j + 1) % mi, L + j, S * mi + 1);
    return mesh;
}

// Needs options completed by validate_options, because the end diameters default to 0. As wound
// here all faces point inward, so the signed volume is negative until orient_bot_mesh reverses
// them.
BotMesh assemble_hub_barrel_mesh(const PropellerOptions &o)
{
    constexpr double kPi = 3.14159265358979323846;
    BotMesh mesh;
    const double L = o.hub_length_ratio * o.diameter;
    const double rmin = std::min(o.hub_forward_diameter, o.hub_aft_diameter) / 2.0;
    const double k = o.hub_barrel_swell_ratio;
    const int ns = o.hub_longitudinal_slices, na = o.hub_angular_segments;
    for (int i = 0; i < ns; ++i) {
        double z = -L / 2 + L * i / (ns - 1);
        // Rounding could carry the end rings slightly past 1 in magnitude; the clamp holds them at
        // the end radius.
        double zeta = std::clamp(z / (L / 2), -1.0, 1.0);
        // A parabola that gives rmin at both ends and rmin * k in the middle. With rmin = 100 and
        // k = 1.08 the radius is 100 at the ends and 108 at z = 0.
        double rho = rmin * k * (1 - zeta * zeta * (1 - 1 / k));
        for (int j = 0; j < na; ++j) {
            double a = 2 * kPi * j / na;
            append_vertex(mesh, {o.x_offset + rho * std::cos(a), o.y_offset + rho * std::sin(a),
                                 o.z_offset + z});
        }
    }
    for (int i = 0; i + 1 < ns; ++i) {
        int a = i * na, b = (i + 1) * na;
        for (int j = 0; j < na; ++j) {
            int jn = (j + 1) % na;
            append_triangle(mesh, a + j, b + j, b + jn);
            append_triangle(mesh, a + j, b + jn, a + jn);
        }
    }
    append_vertex(mesh, {o.x_offset, o.y_offset, o.z_offset - L / 2});
    for (int j = 0; j < na; ++j)
        append_triangle(mesh, ns * na, j, (j + 1) % na);
    append_vertex(mesh, {o.x_offset, o.y_offset, o.z_offset + L / 2});
    for (int j = 0; j < na; ++j)
        append_triangle(mesh, (ns - 1) * na + j, ns * na + 1, (ns - 1) * na + (j + 1) % na);
    // No face is smooth, so write_bot_mesh gives every one its own flat normal.
    mesh.smooth_count = 0;
    return mesh;
}

}  // namespace propeller
