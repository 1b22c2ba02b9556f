#pragma once
// The exact ellipses where two cylinders of one radius whose axes cross meet, for the boolean's
// face pairs.
#include <nurbsolid/ssx.h>

/// The two ellipses where two cylinders of one radius whose axes cross meet (a side-drilled hole
/// of the bore's size): the sections of both cylinders by the two planes through the crossing
/// point that halve the angles between the axes. The ellipses cross each other at the two points
/// where the cylinders touch, at which the surface intersection, tracing curves from points
/// where the surfaces cross at an angle, finds no direction to go on in. Each event carries the
/// whole ellipse, exact: a rational quadratic in space and a rational cubic in each surface's
/// (u, v), run from its seam round to it again. False, and nothing found, for other surfaces,
/// for radii or axes that differ from these by more than a rounding, and where an ellipse leaves
/// either surface's extent along its axis (its arcs end on a rim, left to the surface
/// intersection).
bool crossing_cylinder_ellipses(const ON_Surface &sa, const ON_Surface &sb, ON_ClassArray<ON_SSX_EVENT> &events);
