#pragma once
// Closed surfaces of the pullback tests: the unit cylinder about z (u the angle over [0, 2pi],
// v the height over [0, 1]), a torus closed both ways and a cone with its apex on the south side.
#include <brepkit/brepkit.h>

namespace ns_test {

inline ON_RevSurface make_cylinder() {
    ON_RevSurface rev;
    rev.Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)), ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    return rev;
}

inline ON_RevSurface make_torus() {
    ON_NurbsCurve profile;
    ON_Circle(ON_Plane(ON_3dPoint(2, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), 0.5).GetNurbForm(profile);
    ON_RevSurface rev;
    rev.Create(profile, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    return rev;
}

inline ON_RevSurface make_cone() {
    ON_RevSurface rev;
    rev.Create(ON_LineCurve(ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 0)), ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    return rev;
}

}  // namespace ns_test
