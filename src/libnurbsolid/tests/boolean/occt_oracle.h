#pragma once
// OCCT's booleans as an oracle for the boolean tests: the operands the tests build as B-reps are
// built again as OCCT solids (from faces, sewn: Debian's 7.6 headers lack what the primitive
// makers include), fused, cut or intersected by OCCT, and measured: the volume, and whether the
// result is valid and every shell of its solids is closed. Only the test program links OCCT; this
// header names none of its types. Without OCCT at configure time `occt_available()` is false and
// the makers return empty solids.
#include <memory>
#include <string>

namespace ns_test {

/// An OCCT solid, or nothing when it could not be built.
class OcctSolid {
public:
    struct Shape;
    OcctSolid() = default;
    explicit OcctSolid(std::shared_ptr<const Shape> shape) : shape_(std::move(shape)) {}
    bool empty() const { return !shape_; }
    const Shape *shape() const { return shape_.get(); }

private:
    std::shared_ptr<const Shape> shape_;
};

/// True when the test program was built with OCCT.
bool occt_available();

/// The box [x0, x1] × [y0, y1] × [z0, z1] (the arguments of ns_test::make_box).
OcctSolid occt_box(double x0, double x1, double y0, double y1, double z0, double z1);
/// The upright capped cylinder of radius r about (cx, cy) from z0 to z1 (those of
/// ns_test::make_capped_cylinder).
OcctSolid occt_cylinder(double cx, double cy, double r, double z0, double z1);
/// The sphere of radius r about the origin.
OcctSolid occt_sphere(double r);
/// The part z <= 0 of that sphere, capped by a disc on z = 0.
OcctSolid occt_lower_hemisphere(double r);
/// The ring torus about the z axis through the origin: tube radius minor around a circle of
/// radius major on z = 0 (those of ns_test::make_torus).
OcctSolid occt_torus(double major, double minor);
/// The cone with its base disc of radius r on z = 0 and its apex at (0, 0, h) (those of
/// ns_test::make_cone).
OcctSolid occt_cone(double r, double h);
/// The solid moved by the rigid motion whose rows are m[0..3], m[4..7], m[8..11] (a rotation in
/// the first three columns, the translation in the fourth), as ON_Xform's first three rows.
OcctSolid occt_moved(const OcctSolid &a, const double m[12]);

/// What OCCT made of a boolean, or of one solid measured alone.
struct OcctResult {
    bool done = false;    // OCCT ran without reporting an error
    bool valid = false;   // its checker finds the shape valid
    int solids = 0;       // solids in the result
    bool closed = false;  // valid, and every shell of every solid is closed (no solid: false)
    double volume = 0.0;  // by OCCT's own measure (GProp)
    // By the integral our own results are measured with (enclosed_volume in brep_measure.h),
    // along the trims of OCCT's faces on its exact surfaces: the same method on both sides.
    double trims_volume = 0.0;
    // The widest gap between an edge's curve in space and the point of a face's surface at the
    // edge's curve in the face's (u, v): how far OCCT's own faces miss each other along its
    // intersection curves, which its volumes inherit.
    double edge_gap = 0.0;
    // The longest side of the box about the result's faces (0 for no result).
    double extent = 0.0;
    std::string message;  // OCCT's errors, or why nothing ran

    /// "done, valid, N solids, closed, volume V" for failure messages.
    std::string text() const;
};

/// OCCT's boolean of a and b; op is BOOLEAN_UNION, BOOLEAN_INTERSECT or BOOLEAN_DIFF (a - b).
/// With `shape`, the result is kept there too, for the next boolean of a chain.
OcctResult occt_boolean(const OcctSolid &a, const OcctSolid &b, int op, OcctSolid *shape = nullptr);
/// OCCT's boolean of a and b alone, unmeasured (for timing); empty where OCCT fails.
OcctSolid occt_boolean_shape(const OcctSolid &a, const OcctSolid &b, int op);
/// The same measures of one solid.
OcctResult occt_measure(const OcctSolid &a);

}  // namespace ns_test
