#pragma once
// Planar B-rep faces bounded by a chain of curves, shared by the primitives' B-rep conversions.

#include <brepkit/array.h>
#include <brepkit/brep.h>
#include <brepkit/curve.h>
#include <brepkit/plane.h>

namespace plane_face {

// A face on `plane` whose outer loop is the closed chain `boundary` (the curves are deleted);
// its surface is cut to the loop. When `path` is given the face is extruded along it with caps.
// Everything goes into a B-rep of its own first and joins *b (made when null) only when it was
// built whole, so a refused shape adds nothing.
void extruded_plane_face(ON_Brep **b, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &boundary,
                         const ON_Curve &path);

// The same without the extrusion.
void plane_face(ON_Brep **b, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &boundary);

}  // namespace plane_face
