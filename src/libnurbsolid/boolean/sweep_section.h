#pragma once
// The exact curve where a plane crosses a surface swept along a straight line, for the boolean's
// face pairs.
#include <nurbsolid/ssx.h>

/// A surface swept by a profile along a straight line, S = profile(t) + s·a with s from 0 to 1
/// over the direction `along` of its (u, v) (domain `line`), t the other.
struct LineSweep {
    int along = -1;
    ON_NurbsCurve profile;  // the isocurve at the start of the sweep, of the surface's weights
    ON_3dVector a;
    ON_Interval line;
};

/// The surface as its NURBS form shows a sweep along a line: one direction of degree 1 with two
/// rows of control points, the second the first moved by one vector, of the same weights (to
/// rounding: 1e-14 of a weight, 1e-12 of the larger of the vector and the point). False for other
/// forms (more rows, weights that change along the line, rows not translates of each other).
bool line_sweep_form(const ON_NurbsSurface &s, LineSweep &sw);

/// The curve where the plane crosses `sweep`, a NURBS surface swept by a profile along a straight
/// line (a cylinder, an extruded curve: one direction of degree 1 with two rows of control points,
/// the second the first moved by one vector, of the same weights), the plane leaning to the line:
/// every line of the sweep meets the plane once, so the crossing is the profile carried along the
/// line onto the plane. In space and on the plane (through `to_uv`, the plane's affine map into
/// its face's (u, v)) it is a NURBS of the profile's degree and knots; on the sweep it is (t, v(t))
/// with v rational of the profile's weights, one Bézier span of one degree more per span of the
/// profile. The fitted crossing strays from both surfaces by up to the tolerance and takes dozens
/// of spans for an ellipse. Where the crossing passes an end of the sweep it is cut there, into
/// the stretches that lie on the sweep, each an event.
///
/// False, and nothing found, for other surfaces, a plane square to the line (the sweep's
/// isocurve, taken with its rims elsewhere) or leaning to it by less than 1e-3, and a crossing
/// that comes within ten times the tolerance of an end of the sweep without crossing it there
/// (touching a rim) or leaves a stretch that short: those are left to the surface intersection.
/// True with no event where the crossing lies beyond the sweep's ends. `sweep_is_a` tells which
/// of the event's face-space curves is the sweep's (curve A) and which the plane's.
bool sweep_plane_curve(const ON_Surface &sweep, const ON_Plane &plane, const ON_Xform &to_uv, bool sweep_is_a,
                       ON_ClassArray<ON_SSX_EVENT> &events);
