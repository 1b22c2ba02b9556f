#pragma once
// Writing the kept pieces of a boolean into the output B-rep: one loop of 2D curves at a time,
// the repair of loops that run against their type, and the sewing of what one boolean appended.
#include <brepkit/brepkit.h>
#include <nurbsolid/export.h>

/// Adds a loop of the given type (outer or inner) to the face from the 2D curves, with trims,
/// edges on the curves pushed up onto the face's surface and shared vertices; the B-rep takes
/// the curves over. A curve running back along a seam side reuses that side's edge.
NS_EXPORT void add_piece_loop(ON_Brep *brep, ON_BrepFace &face, const ON_SimpleArray<ON_Curve *> &curves,
                              ON_BrepLoop::TYPE loop_type);

/// Reverses every outer loop that runs clockwise and every inner loop that runs
/// counter-clockwise: trims onto reversed copies of their curves, edges replaced by reversed
/// copies, trim order reversed.
NS_EXPORT void orient_result_loops(ON_Brep *brep);

/// Whether two trims lie in one face at one place: their middles in (u, v) within a hundredth of
/// the surface's domain each way. A seam's two trims lie a whole side of the domain apart.
NS_EXPORT bool trims_in_place(const ON_Brep &brep, const ON_BrepTrim &s, const ON_BrepTrim &t);

/// Joins the faces from first_face on within the boolean's 1e-4: near vertices merge, edges are
/// split at the vertices lying on them, edges shorter than 1e-4 go with their trims, and edges
/// on the same two vertices whose curves agree become one edge shared by both trims. Compacts
/// the B-rep afterwards.
NS_EXPORT void sew_result_faces(ON_Brep *brep, int first_face);
