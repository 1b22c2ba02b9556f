#pragma once
// Cutting one planar polygon of a mesh file into triangles, shared by the readers of formats
// whose faces may have any number of corners.

#include <vector>

// Whether the polygon through pts (three coordinates per corner) turns the same way at every
// corner in the plane of its Newell normal; false for a polygon without area.
bool gcv_face_is_convex(const std::vector<double> &pts);

// Appends to triangles the corner positions, three per triangle, of the ear clipping of the
// polygon through pts in the plane of its Newell normal, each triangle turning as the polygon
// does. Appends nothing when the polygon has no area or cannot be cut.
void gcv_face_ear_cut(const std::vector<double> &pts, std::vector<int> &triangles);

// The polygon's n - 2 triangles: a fan from its first corner where it is convex (and
// convex_hint allows it) or where it has more than 65,536 corners, the ear clipping otherwise.
void gcv_face_cut(const std::vector<double> &pts, bool convex_hint, std::vector<int> &triangles);
