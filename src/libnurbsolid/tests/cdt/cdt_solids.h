#pragma once
// Solids of the tessellation tests, built the way the primitives' B-rep conversions build them:
// the unit cube of a polyhedral model (every face a flat bilinear patch, straight edges and
// trims over [0, 1]), the capped cylinder of a truncated cone (planar caps trimmed by their
// circles, a ruled side with a seam) and the unit sphere as one face on its NURBS form with
// singular trims at the poles. The phase runner walks a state through the first-call set-up,
// the refinement, and the sampling and triangulation of every face.
#include <brepkit/brepkit.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "../../cdt/cdt_phases.h"
#include "cdt/cdt_fixtures.h"
#include "cdt/fast_fixtures.h"

namespace cdt_test {

/// The cube [0, 1]^3 as a polyhedral model converts to a B-rep: eight vertices, twelve edges on
/// line curves over [0, 1] shared by the faces, and six faces on degree-1 patches whose corners
/// run counter-clockwise about the outward normal, each with one outer loop of four mated trims.
inline std::unique_ptr<ON_Brep> make_nmg_cube() {
    auto brep = std::make_unique<ON_Brep>();
    for (const auto &c : kCubeCorners) brep->NewVertex(ON_3dPoint(c[0], c[1], c[2]), 1e-77);
    // Corners of each face, counter-clockwise seen from outside
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    std::map<std::pair<int, int>, int> edges;
    const ON_2dPoint uv[4] = {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1), ON_2dPoint(0, 1)};
    for (const auto &corners : faces) {
        ON_NurbsSurface *surf = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
        const int cv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; k++)
            surf->SetCV(cv[k][0], cv[k][1], brep->m_V[corners[k]].Point());
        for (int dir = 0; dir < 2; dir++) {
            surf->SetKnot(dir, 0, 0.0);
            surf->SetKnot(dir, 1, 1.0);
        }
        const int fi = brep->NewFace(brep->AddSurface(surf)).m_face_index;
        ON_BrepLoop &loop = brep->NewLoop(ON_BrepLoop::outer, *brep->Face(fi));
        for (int k = 0; k < 4; k++) {
            const int va = corners[k], vb = corners[(k + 1) % 4];
            const std::pair<int, int> key(std::min(va, vb), std::max(va, vb));
            auto it = edges.find(key);
            if (it == edges.end()) {
                auto *line = new ON_LineCurve(brep->m_V[key.first].Point(), brep->m_V[key.second].Point());
                line->SetDomain(0.0, 1.0);
                const int c3 = brep->AddEdgeCurve(line);
                ON_BrepEdge &edge = brep->NewEdge(brep->m_V[key.first], brep->m_V[key.second], c3);
                edge.m_tolerance = 0.0;
                it = edges.emplace(key, edge.m_edge_index).first;
            }
            auto *trim_curve = new ON_LineCurve(uv[k], uv[(k + 1) % 4]);
            trim_curve->SetDomain(0.0, 1.0);
            const int c2 = brep->AddTrimCurve(trim_curve);
            ON_BrepTrim &trim = brep->NewTrim(*brep->Edge(it->second), va != key.first, loop, c2);
            trim.m_type = ON_BrepTrim::mated;
            trim.m_tolerance[0] = trim.m_tolerance[1] = 0.0;
        }
    }
    brep->SetTrimIsoFlags();
    return brep;
}

/// A planar face in the plane bounded by the closed curve: its plane surface shrunk to the
/// loop's box. The face index, or -1.
inline int add_planar_cap(ON_Brep &brep, const ON_Plane &plane, ON_Curve *curve) {
    auto *surface = new ON_PlaneSurface(plane);
    for (int dir = 0; dir < 2; dir++) {
        surface->SetDomain(dir, -100.0, 100.0);
        surface->SetExtents(dir, ON_Interval(-100.0, 100.0));
    }
    ON_BrepFace &face = brep.NewFace(brep.AddSurface(surface));
    const int fi = face.m_face_index;
    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(curve);
    if (!brep.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, true)) return -1;
    const ON_BoundingBox box = brep.m_L[brep.m_L.Count() - 1].m_pbox;
    const ON_Interval ranges[2] = {ON_Interval(box.m_min.x, box.m_max.x), ON_Interval(box.m_min.y, box.m_max.y)};
    for (int dir = 0; dir < 2; dir++) {
        surface->SetDomain(dir, ranges[dir].Min(), ranges[dir].Max());
        surface->SetExtents(dir, ranges[dir]);
    }
    brep.SetTrimIsoFlags(*brep.Face(fi));
    return fi;
}

/// The cylinder of a truncated cone with V = 0, H = (0, 0, 2), A = C = (1, 0, 0) and
/// B = D = (0, 1, 0): the base cap (turned to face away), the top cap and the ruled side between
/// their circle edges, with a straight seam.
inline std::unique_ptr<ON_Brep> make_tgc_cylinder() {
    auto brep = std::make_unique<ON_Brep>();
    int circle_edges[2] = {-1, -1};
    for (int end = 0; end < 2; end++) {
        const ON_Plane plane(ON_3dPoint(0, 0, 2.0 * end), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
        ON_NurbsCurve circle;
        ON_Ellipse(plane, 1.0, 1.0).GetNurbForm(circle);
        circle.SetDomain(0.0, 1.0);
        const int fi = add_planar_cap(*brep, plane, &circle);
        if (fi < 0) return nullptr;
        if (end == 0) brep->FlipFace(*brep->Face(fi));
        circle_edges[end] = brep->m_E.Count() - 1;
    }
    if (!brep->NewRuledFace(*brep->Edge(circle_edges[0]), false, *brep->Edge(circle_edges[1]), false))
        return nullptr;
    brep->Compact();
    return brep;
}

/// The unit sphere as one face on the sphere's NURBS form over [0, 1] x [0, 1], closed at a
/// seam and singular at the poles.
inline std::unique_ptr<ON_Brep> make_unit_sphere() {
    auto brep = std::make_unique<ON_Brep>();
    ON_NurbsSurface sphere;
    ON_Sphere(ON_3dPoint(0.0, 0.0, 0.0), 1.0).GetNurbForm(sphere);
    sphere.SetDomain(0, 0.0, 1.0);
    sphere.SetDomain(1, 0.0, 1.0);
    const int fi = brep->NewFace(brep->AddSurface(new ON_NurbsSurface(sphere))).m_face_index;
    if (!brep->NewOuterLoop(fi)) return nullptr;
    return brep;
}

/// A B-rep with the name a test's trace shows.
struct NamedBrep {
    const char *name;
    std::unique_ptr<ON_Brep> brep;
};

/// The spheres of the pole tests: the NURBS unit sphere and a sphere of size 10 revolved from a
/// half circle.
inline std::vector<NamedBrep> test_spheres() {
    std::vector<NamedBrep> out;
    out.push_back({"NURBS unit sphere", make_unit_sphere()});
    out.push_back({"revolved sphere of size 10", fast_test::make_sphere(5.0)});
    return out;
}

/// A state over a working copy of the B-rep after the first-call set-up.
inline StatePtr setup_state(const ON_Brep &brep) {
    StatePtr s = state_with_copy(brep);
    EXPECT_TRUE(cdt_boundary_setup(s.get()));
    return s;
}

/// Samples and triangulates one face as the driver does; the step's result.
inline bool mesh_face(ON_Brep_CDT_Context *s, int f) {
    sinfo_tol_calc(s, f);
    FaceMesh &fmesh = cdt_face_mesh(s, f);
    fmesh.state = s;
    fmesh.name = s->object_name;
    fmesh.face_id = f;
    fmesh.m_bRev = s->work_brep->m_F[f].m_bRev;
    return face_mesh_cdt(s, fmesh);
}

/// Set-up, refinement, then every face sampled and triangulated; the number of faces meshed.
inline int run_phases(ON_Brep_CDT_Context *s) {
    if (!cdt_boundary_setup(s)) return -1;
    cdt_boundary_refine(s);
    int meshed = 0;
    for (int f = 0; f < s->work_brep->m_F.Count(); f++) meshed += mesh_face(s, f) ? 1 : 0;
    return meshed;
}

/// Number of live triangles of a face mesh.
inline size_t live_count(const FaceMesh &m) {
    size_t n = 0;
    m.triangles_tree.walk([&n](const int64_t &, const TriangleTree::Rect &) {
        n++;
        return true;
    });
    return n;
}

}  // namespace cdt_test
