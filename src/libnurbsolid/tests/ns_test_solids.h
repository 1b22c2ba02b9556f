#pragma once
// Closed test solids with typed trims: axis-aligned boxes, a plate with a round through-hole and
// a capped cylinder. Each is one planar face extruded along +z, so every edge is mated, the
// solid is valid and points outward.
#include <brepkit/brepkit.h>

#include <memory>

namespace ns_test {

/// A plane face at height z over [x0, x1] × [y0, y1] (its (u, v) are plane x and y), with the
/// rectangle as its outer loop when `with_outer_loop`, else with no loop yet.
inline int add_plane_face(ON_Brep &brep, double x0, double x1, double y0, double y1, double z,
                          bool with_outer_loop) {
    ON_Plane plane(ON_3dPoint(0.0, 0.0, z), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    auto *surface = new ON_PlaneSurface(plane);
    surface->SetExtents(0, ON_Interval(x0, x1), true);
    surface->SetExtents(1, ON_Interval(y0, y1), true);
    const int si = brep.AddSurface(surface);
    ON_BrepFace &face = brep.NewFace(si);
    if (with_outer_loop) brep.NewOuterLoop(face.m_face_index);
    return face.m_face_index;
}

/// Adds a circle of radius r about (cx, cy, z) as a loop of the planar face.
inline bool add_circle_loop(ON_Brep &brep, int face_index, ON_BrepLoop::TYPE type, double cx, double cy, double z,
                            double r) {
    ON_SimpleArray<ON_Curve *> boundary;
    auto *circle = new ON_NurbsCurve();
    ON_Circle(ON_3dPoint(cx, cy, z), r).GetNurbForm(*circle);
    boundary.Append(circle);
    const bool ok = brep.NewPlanarFaceLoop(face_index, type, boundary, true);
    delete circle;
    return ok;
}

/// Extrudes face 0 from z0 to z1 into a capped solid with trim types set; null when it fails.
inline std::unique_ptr<ON_Brep> extrude_to_solid(std::unique_ptr<ON_Brep> brep, double z0, double z1) {
    ON_LineCurve path(ON_3dPoint(0.0, 0.0, z0), ON_3dPoint(0.0, 0.0, z1));
    if (!ON_BrepExtrudeFace(*brep, 0, path, true)) return nullptr;
    brep->SetTrimTypeFlags();
    brep->SetTrimIsoFlags();
    return brep;
}

/// The box [x0, x1] × [y0, y1] × [z0, z1]: six planar faces.
inline std::unique_ptr<ON_Brep> make_box(double x0, double x1, double y0, double y1, double z0, double z1) {
    auto brep = std::make_unique<ON_Brep>();
    add_plane_face(*brep, x0, x1, y0, y1, z0, true);
    return extrude_to_solid(std::move(brep), z0, z1);
}

/// The plate [x0, x1] × [y0, y1] × [z0, z1] with a round through-hole of radius r about the
/// vertical axis through (cx, cy): two holed caps, four sides and the hole's cylindrical wall.
inline std::unique_ptr<ON_Brep> make_holed_plate(double x0, double x1, double y0, double y1, double z0, double z1,
                                                 double cx, double cy, double r) {
    auto brep = std::make_unique<ON_Brep>();
    add_plane_face(*brep, x0, x1, y0, y1, z0, true);
    if (!add_circle_loop(*brep, 0, ON_BrepLoop::inner, cx, cy, z0, r)) return nullptr;
    return extrude_to_solid(std::move(brep), z0, z1);
}

/// The cylinder of radius r about the vertical axis through (cx, cy), from z0 to z1, capped by
/// two discs: three faces.
inline std::unique_ptr<ON_Brep> make_capped_cylinder(double cx, double cy, double r, double z0, double z1) {
    auto brep = std::make_unique<ON_Brep>();
    add_plane_face(*brep, cx - r, cx + r, cy - r, cy + r, z0, false);
    if (!add_circle_loop(*brep, 0, ON_BrepLoop::outer, cx, cy, z0, r)) return nullptr;
    return extrude_to_solid(std::move(brep), z0, z1);
}

}  // namespace ns_test
