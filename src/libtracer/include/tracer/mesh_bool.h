#pragma once
// Closed triangle-mesh solids and their booleans. A solid is made from an indexed mesh (single or
// double precision) or as a sphere, can be moved, added to, subtracted from and intersected with
// another (`Boolean`), cut by a plane (`TrimByPlane`), measured and written out.
//
// Every decision of `Boolean` is an exact orientation test under one consistent symbolic
// perturbation, so that coplanar, collinear and coincident configurations are all decided, and
// decided the same way wherever they are asked; only the places of the new vertices are rounded.
// Coincident faces are decided as if the second operand were grown by an infinitesimal (shrunk
// for an intersection), and the flat triangles that leaves where the operands coincide are
// welded away. A boolean of operands whose status is an error is not attempted: its result has
// the first such operand's error.
//
// `+=` records union operands; their union is evaluated by the same booleans as a balanced tree
// over their order when the solid is first read. No boolean throws.
//
// A solid's status is known when it is made. For a mesh it is NoError only for a closed,
// consistently oriented 2-manifold whose triangles are not degenerate and do not intersect each
// other, however thin it is. A boolean's result has the same status, found from what the boolean
// knows: closed, oriented, a 2-manifold and without flat triangles over the whole result, and
// without crossings of the triangles the boolean made (those of the faces it cut and those its
// clean-up changed) with any other, as the faces it kept whole cross nothing. Where the rounding
// of the new points to doubles makes triangles cross (a feature not many units in the last place
// of the operands' coordinates across), the status is SelfIntersection. Every piece the exact
// decisions leave is kept, however thin, except one within that rounding of no thickness (the two
// sides of one surface that the perturbation parted), which encloses nothing and goes.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zarvik::mesh_bool {

// Status of a solid.
enum class Error {
    NoError,
    NonFiniteVertex,            // a coordinate is not a finite number
    NotManifold,                // open, misoriented or pinched, or a corner named twice
    VertexOutOfBounds,          // a triangle names a vertex that does not exist
    PropertiesWrongLength,      // the property array is not a whole number of vertices
    MissingPositionProperties,  // fewer than three properties per vertex
    DegenerateTriangle,         // a triangle of no area
    SelfIntersection,           // two triangles cross or overlap
};

// An indexed triangle mesh: the first three of each vertex's numProp properties are its
// position.
template <typename Precision, typename I = uint32_t>
struct RT_EXPORT MeshGLP {
    I numProp = 3;
    std::vector<Precision> vertProperties;
    std::vector<I> triVerts;  // three vertex indices per triangle, counter-clockwise
    Precision tolerance = 0;  // positions closer than this count as one

    size_t NumVert() const { return numProp ? vertProperties.size() / numProp : 0; }
    size_t NumTri() const { return triVerts.size() / 3; }
    // Joins the vertices of open edges whose positions agree within the tolerance (exactly
    // when it is 0) by renaming them in triVerts; true when a triangle changed.
    bool Merge();
};

// Single-precision properties and 32-bit indices.
using MeshGL = MeshGLP<float, uint32_t>;
// Double-precision properties and 64-bit indices.
using MeshGL64 = MeshGLP<double, uint64_t>;

// The operations of Boolean.
enum class OpType { Add, Subtract, Intersect };

struct Solid;

// A solid, or the pending union of several.
class RT_EXPORT Manifold {
  public:
    // The empty solid.
    Manifold();
    // A solid of the mesh's triangles and the vertices they use; check Status().
    explicit Manifold(const MeshGL &mesh);
    explicit Manifold(const MeshGL64 &mesh);
    ~Manifold();
    Manifold(const Manifold &);
    Manifold &operator=(const Manifold &);

    // A sphere about the origin whose great circles have circular_segments segments (rounded up
    // to a multiple of 4, at least 4): an octahedron with each edge cut into circular_segments / 4
    // and every vertex pushed onto the radius. Empty for a radius that is not positive.
    static Manifold Sphere(double radius, int circular_segments);

    // The solid moved by v (evaluating a pending union first).
    Manifold Translate(const std::array<double, 3> &v) const;

    // Records a union operand.
    Manifold &operator+=(const Manifold &other);

    // This solid added to, less, or intersected with other.
    Manifold Boolean(const Manifold &other, OpType op) const;

    // The part of the solid on the side of the plane {x : normal . x = originOffset} that the
    // normal points to. The normal need not be unit length; a zero one leaves nothing.
    Manifold TrimByPlane(const std::array<double, 3> &normal, double originOffset) const;

    // The status found when the solid was made; reading it costs nothing. A union whose result
    // is not a valid solid has been taken again step by step, each step that failed tried with its
    // operands the other way round.
    Error Status() const;
    // The full check of the solid, crossings of its triangles included: a debug check that costs
    // more than the boolean that made the solid. The status is not changed.
    Error FullCheck() const;
    // Enclosed volume and surface area (0 for a solid whose status is an error).
    double Volume() const;
    double SurfaceArea() const;
    // The mesh; the solid keeps no normals, so normalIdx is not used.
    MeshGL GetMeshGL(int normalIdx = -1) const;
    MeshGL64 GetMeshGL64(int normalIdx = -1) const;
    // Writes the mesh as Wavefront OBJ ("v x y z" lines, then "f a b c" lines counted from 1);
    // false when the file cannot be written.
    bool WriteOBJ(const std::string &filename) const;

  private:
    const Solid &evaluated() const;

    mutable std::vector<std::shared_ptr<const Solid>> parts_;  // operands not yet united
};

}  // namespace zarvik::mesh_bool
