#pragma once
// The evaluated form of a solid and the steps of its evaluation.

#include <stdint.h>

#include <memory>
#include <vector>

#include <tracer/mesh_bool.h>

namespace zarvik::mesh_bool {

// A triangle mesh whose vertices are all used by a triangle, and its status as known when it was
// made.
struct RT_EXPORT Solid {
    std::vector<double> pos;  // x, y, z per vertex
    std::vector<uint32_t> tri;  // three vertex indices per triangle
    Error status = Error::NoError;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // box of the vertices

    size_t num_tri() const { return tri.size() / 3; }
    bool empty() const { return tri.empty(); }
    void compute_box();
};

// How much of a solid's status finish_solid finds: all of it (for a mesh from outside), or what a
// boolean's result can get wrong by its own construction (closed, oriented, a 2-manifold, no
// flat triangle) without the test of all triangles for crossings.
enum class Check { Full, Built };

// Drops the vertices no triangle uses, then fills the box and the status of the rest. A solid
// already in error keeps its status.
void finish_solid(Solid &s, Check check = Check::Full);

// Drops the vertices no triangle uses and fills the box; the triangles keep their order.
void compact_solid(Solid &s);

// The boolean of two solids and its status: as for Check::Built, and no crossing of the
// triangles that the boolean made (boolean_unchecked, then result_status).
RT_EXPORT Solid boolean_solids(const Solid &a, const Solid &b, OpType op);

// The boolean of two solids, compacted, with the status of its operands' errors only, and the
// triangles it made that are not faces of an operand as they were.
RT_EXPORT Solid boolean_unchecked(const Solid &a, const Solid &b, OpType op, std::vector<uint32_t> *made);

// The status of a boolean's result made by boolean_unchecked: its topology and flat triangles,
// and the crossings of the triangles it made with any other. A result already in error stays so.
RT_EXPORT void result_status(Solid &s, const std::vector<uint32_t> &made);

// Removes the pairs of triangles that run over the same three corners in opposite directions,
// then flips edges to remove triangles whose corners lie on one line, or within rounding of one
// (as a triangulation of faces with corners along their edges leaves them), where the
// neighbouring triangle allows it. The box must be set.
RT_EXPORT void flip_degenerate(Solid &s);

// Whether the three points lie on one line (exactly).
bool corners_collinear(const double *a, const double *b, const double *c);

// Removes the pairs of triangles over the same three corners facing opposite ways.
void drop_opposite_pairs(Solid &s);

// Whether one of the listed triangles of s meets another triangle of s beyond the corners they
// share, as the full check's test of crossings finds it. The box must be set.
bool crossings_near(const Solid &s, const std::vector<uint32_t> &suspect);

// The status of a boolean's result whose triangles other than the listed ones are faces of its
// operands as they were: closed, oriented and a 2-manifold, and the listed triangles neither flat
// nor crossing any other. The box must be set.
Error made_status(const Solid &s, const std::vector<uint32_t> &made);

// The topological and geometric status of a solid whose indices are all in range, as much of it
// as the check asks for.
Error check_solid(const Solid &s, Check check = Check::Full);

}  // namespace zarvik::mesh_bool
