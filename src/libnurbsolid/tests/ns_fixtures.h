#pragma once
// Small B-reps of the tree tests: the unit square on the xy plane, alone and with a round hole.
#include <brepkit/brepkit.h>

#include <memory>

namespace ns_test {

/// A plane face over [0, 1]^2 with its natural outer loop (south, east, north, west).
inline std::unique_ptr<ON_Brep> make_square() {
    auto brep = std::make_unique<ON_Brep>();
    ON_PlaneSurface plane;
    brep->NewFace(plane);
    return brep;
}

/// A 9-point rational circle of radius r about c, running counter-clockwise.
inline ON_NurbsCurve *make_circle(const ON_3dPoint &c, double r) {
    auto *nc = new ON_NurbsCurve();
    ON_Circle(c, r).GetNurbForm(*nc);
    return nc;
}

/// The square with a clockwise inner loop: a circle of radius 0.25 about (0.5, 0.5).
inline std::unique_ptr<ON_Brep> make_holed_square() {
    auto brep = make_square();
    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(make_circle(ON_3dPoint(0.5, 0.5, 0.0), 0.25));
    brep->NewPlanarFaceLoop(0, ON_BrepLoop::inner, boundary, true);
    delete boundary[0];
    return brep;
}

/// The unit cube: the square extruded by 1 along z with both caps; every edge is mated.
inline std::unique_ptr<ON_Brep> make_cube() {
    auto brep = make_square();
    ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_BrepExtrudeFace(*brep, 0, path, true);
    return brep;
}

}  // namespace ns_test
