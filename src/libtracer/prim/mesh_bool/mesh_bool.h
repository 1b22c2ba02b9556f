#pragma once
// Closed triangle-mesh solids and their union, for the BoT mesh tools. A solid is made from an
// indexed mesh (single or double precision) or as a sphere, can be moved, and takes operands
// with `+=`; the operands are only recorded, and the union is evaluated when the status, the
// volume or the mesh is first read. The union is evaluated as a balanced tree: operands whose
// boxes do not meet are put side by side, all others are united with the NMG boolean within
// the library's default distance tolerance (so coplanar faces of touching operands weld instead
// of leaving slivers). A union that fails throws std::runtime_error with a text.
//
// A solid's status is NoError only for a closed, consistently oriented 2-manifold whose
// triangles are not degenerate and do not intersect each other.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>

#include <array>
#include <memory>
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

// An indexed triangle mesh with single-precision vertex properties: the first three of each
// vertex's numProp properties are its position.
struct RT_EXPORT MeshGL {
    uint32_t numProp = 3;
    std::vector<float> vertProperties;
    std::vector<uint32_t> triVerts;  // three vertex indices per triangle, counter-clockwise
    float tolerance = 0;             // positions closer than this count as one

    size_t NumVert() const { return numProp ? vertProperties.size() / numProp : 0; }
    size_t NumTri() const { return triVerts.size() / 3; }
    // Joins the vertices of open edges whose positions agree within the tolerance (exactly
    // when it is 0) by renaming them in triVerts; true when a triangle changed.
    bool Merge();
};

// The same with double-precision properties and 64-bit indices.
struct RT_EXPORT MeshGL64 {
    uint64_t numProp = 3;
    std::vector<double> vertProperties;
    std::vector<uint64_t> triVerts;
    double tolerance = 0;

    size_t NumVert() const { return numProp ? vertProperties.size() / numProp : 0; }
    size_t NumTri() const { return triVerts.size() / 3; }
    bool Merge();
};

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

    Error Status() const;
    // Enclosed volume (0 for a solid whose status is an error).
    double Volume() const;
    MeshGL GetMeshGL() const;
    MeshGL64 GetMeshGL64() const;

  private:
    const Solid &evaluated() const;

    mutable std::vector<std::shared_ptr<const Solid>> parts_;  // operands not yet united
};

}  // namespace zarvik::mesh_bool
