#pragma once
// B-reps of the fast tessellation tests: a planar rectangle and capped or closed solids of
// revolution.
#include <brepkit/brepkit.h>

#include <memory>

namespace fast_test {

/// One planar face over [0, w] x [0, h] of the xy plane, with its natural outer loop.
inline std::unique_ptr<ON_Brep> make_rect(double w, double h) {
    auto brep = std::make_unique<ON_Brep>();
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    plane.SetExtents(0, ON_Interval(0.0, w), true);
    plane.SetExtents(1, ON_Interval(0.0, h), true);
    brep->NewFace(plane);
    return brep;
}

inline std::unique_ptr<ON_Brep> revolve(ON_Curve *profile, bool caps) {
    auto *rev = new ON_RevSurface();
    rev->m_curve = profile;
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    rev->m_angle = ON_Interval(0.0, 2.0 * ON_PI);
    rev->m_t = rev->m_angle;
    return std::unique_ptr<ON_Brep>(ON_BrepRevSurface(rev, caps, caps));
}

/// A capped cylinder of radius r about the z axis from z = 0 to z = h.
inline std::unique_ptr<ON_Brep> make_cylinder(double r, double h) {
    return revolve(new ON_LineCurve(ON_3dPoint(r, 0, 0), ON_3dPoint(r, 0, h)), true);
}

/// A sphere of radius r about the origin: a half circle from the south pole to the north pole.
inline std::unique_ptr<ON_Brep> make_sphere(double r) {
    return revolve(new ON_ArcCurve(ON_Arc(ON_3dPoint(0, 0, -r), ON_3dPoint(r, 0, 0), ON_3dPoint(0, 0, r))), false);
}

/// A torus about the z axis: tube radius b about a circle of radius a.
inline std::unique_ptr<ON_Brep> make_torus(double a, double b) {
    const ON_Circle minor(ON_Plane(ON_3dPoint(a, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), b);
    return revolve(new ON_ArcCurve(ON_Arc(minor, ON_2PI)), false);
}

}  // namespace fast_test
