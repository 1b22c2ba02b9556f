#pragma once
// The B-rep boolean face by face: intersection curves pruned and linked into chains, faces split
// along them, the pieces located against the other operand and classified, and the entry point.
#include <nurbsolid/boolean_records.h>
#include <nurbsolid/intersect.h>

/// Drops duplicates and dangling ends between pairs of the face's open intersection curves.
/// Takes the curves over; the working list holds null where a curve was dropped.
NS_EXPORT ON_SimpleArray<ON_Curve *> prune_ssi_curves(const ON_SimpleArray<SSICurve> &curves);

/// Links the curves end to start into chains, bridging gaps of up to 1e-4 with line segments and
/// closing a chain whose ends come that close. With the face's surface, ends up to 1e-3 apart in
/// (u, v) whose points lie within 1e-4 of each other in space meet as well (near a cone's apex a
/// rounding in space is many in u). The chains' pieces own the curves.
NS_EXPORT ON_ClassArray<LinkedCurve> chain_ssi_curves(const ON_SimpleArray<ON_Curve *> &curves,
                                                      const ON_Surface *surface = nullptr);

/// The closed loops an open chain cuts from the outer loop: one per stretch of the chain inside
/// the loop, then the rest of the outer loop. Empty when the chain closes no loop; a copy of the
/// outer loop when it crosses fewer than twice. The caller owns the loops' curves.
NS_EXPORT ON_ClassArray<ON_SimpleArray<ON_Curve *>> loops_from_open_chain(const ON_SimpleArray<ON_Curve *> &outer,
                                                                          const LinkedCurve &chain);

/// Where a face piece lies against the other operand.
enum FaceLocation { FACE_OUTSIDE = 0, FACE_INSIDE = 1, FACE_ON_SURFACE = 2, FACE_ON_UNRESOLVED = 3 };

/// A point of the piece's (u, v) inside its outer loop and outside its holes, off every loop.
/// Throws InvalidGeometry for an invalid outer loop and AlgorithmError when none is found.
NS_EXPORT ON_2dPoint find_interior_point(const TrimmedFace &piece);

/// Whether the point lies on a face of the B-rep: inside or on its outer loop, not in a hole.
NS_EXPORT bool is_point_on_brep_surface(const ON_3dPoint &pt, const ON_Brep &brep,
                                        const ON_SimpleArray<Subsurface *> &trees);

/// Whether the point lies inside the closed B-rep, by the parity of a ray's crossings.
NS_EXPORT bool is_point_inside_brep(const ON_3dPoint &pt, const ON_Brep &brep,
                                    const ON_SimpleArray<Subsurface *> &trees);

/// Locates the piece against the B-rep; for FACE_ON_SURFACE, *dot is the product of the two
/// faces' outward normals at the probe point. Throws InvalidGeometry and AlgorithmError.
NS_EXPORT FaceLocation face_brep_location(const TrimmedFace &piece, const ON_Brep &brep,
                                          const ON_SimpleArray<Subsurface *> &trees, double *dot = nullptr);

/// Sets m_keep and m_flip of every undecided piece by its location against the other operand
/// and the operation; a piece that cannot be located is logged and dropped.
NS_EXPORT void classify_face_pieces(ON_ClassArray<ON_SimpleArray<TrimmedFace *>> &trimmed_faces, const ON_Brep &a,
                                    const ON_Brep &b, const ON_SimpleArray<Subsurface *> &trees_a,
                                    const ON_SimpleArray<Subsurface *> &trees_b, int op);

/// The largest length in space that a unit of the surface's parameter in the direction spans,
/// over a grid of its domain.
double parameter_speed(const ON_Surface &s, int dir);

/// The pieces of the face's first piece cut along its chains: each chain's loops intersect (and
/// a closed chain also reduces) every current piece. Always at least one piece, all undecided;
/// the caller owns them. Throws InvalidGeometry from the loop tests.
NS_EXPORT ON_SimpleArray<TrimmedFace *> split_face_piece(const TrimmedFace &piece,
                                                         const ON_ClassArray<LinkedCurve> &chains);

/// Everything one boolean evaluation builds, released when it goes: the per-face intersection
/// curves, the first pieces, the per-face piece lists and the surface trees of both operands.
struct NS_EXPORT BooleanWork {
    BooleanWork() = default;
    BooleanWork(const BooleanWork &) = delete;
    BooleanWork &operator=(const BooleanWork &) = delete;
    ~BooleanWork();
    void release_trees();

    ON_ClassArray<ON_SimpleArray<SSICurve>> curves;
    ON_SimpleArray<TrimmedFace *> original_faces;
    ON_ClassArray<ON_SimpleArray<TrimmedFace *>> trimmed_faces;
    ON_SimpleArray<Subsurface *> trees_a, trees_b;
};

/// One new piece per face of the B-rep that has a loop: duplicates of its loops' 2D curves, the
/// first loop as the outer loop. The caller owns the pieces.
NS_EXPORT ON_SimpleArray<TrimmedFace *> make_face_pieces(const ON_Brep &brep);

/// Fills work.trimmed_faces with every face's pieces of A then B, classified. Throws
/// GeometryGenerationError and lets InvalidBooleanOperation through.
NS_EXPORT void evaluate_face_pieces(BooleanWork &work, const ON_Brep &a, const ON_Brep &b, int op);

/// Called with the name of each boolean stage as it finishes ("intersect", "split", "classify",
/// "write"); lets tests make a stage fail. Null removes the hook.
using boolean_stage_hook = void (*)(const char *stage);
NS_EXPORT void set_boolean_stage_hook(boolean_stage_hook hook);

extern "C" {
/// Appends A op B (0 union, 1 intersection, 2 A minus B) of two closed B-reps to the output as a
/// closed solid; 0 on success (also for an empty result), -1 on failure with the reason logged
/// and the output as it was.
NS_EXPORT int ON_Boolean(ON_Brep *out, const ON_Brep *a, const ON_Brep *b, int op);
}
