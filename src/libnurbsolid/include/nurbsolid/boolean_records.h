#pragma once
// Records of the B-rep boolean: the operation code, the pieces faces are cut into, the pieces of
// surface/surface intersection curves and the chains they are linked into, the crossings of a
// chain with a loop, and the exceptions of the boolean code.
#include <brepkit/brep.h>
#include <brepkit/poly_curve.h>
#include <nurbsolid/export.h>

#include <stdexcept>

/// The boolean operation: A union B, A intersection B, A minus B.
enum op_type { BOOLEAN_UNION = 0, BOOLEAN_INTERSECT = 1, BOOLEAN_DIFF = 2 };

/// What becomes of a face piece in the output.
enum { KEEP_UNDECIDED = -1, KEEP_NO = 0, KEEP_YES = 1 };

/// How an open chain meets the loop at a crossing.
enum { CROSS_NONE = 0, CROSS_ENTER = 1, CROSS_LEAVE = 2, CROSS_TOUCH = 3 };

/// An unusable piece or loop.
class NS_EXPORT InvalidGeometry : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// An operation code outside union, intersection and difference.
class NS_EXPORT InvalidBooleanOperation : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Face pieces that cannot be produced.
class NS_EXPORT GeometryGenerationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An internal failure of a location algorithm.
class NS_EXPORT AlgorithmError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A piece of a face of A or B, bounded by loops of curves in the face surface's (u, v) plane.
/// The piece owns every curve of its loops and deletes them when destroyed, unless it is kept:
/// a kept piece's curves belong to the output B-rep.
class NS_EXPORT TrimmedFace {
public:
    TrimmedFace() = default;
    TrimmedFace(const TrimmedFace &) = delete;
    TrimmedFace &operator=(const TrimmedFace &) = delete;
    ~TrimmedFace();

    /// A new undecided, unflipped piece of the same face with a duplicate of every curve (null
    /// entries stay null); owned by the caller.
    TrimmedFace *duplicate_piece() const;

    /// The outer loop: each curve ends where the next starts, the last where the first starts.
    ON_SimpleArray<ON_Curve *> m_boundary;
    /// The inner loops, each closed like the outer loop.
    ON_ClassArray<ON_SimpleArray<ON_Curve *>> m_holes;
    /// The face of A or B the piece was cut from; not owned.
    const ON_BrepFace *m_src_face = nullptr;
    int m_keep = KEEP_UNDECIDED;
    /// The piece's orientation must be the reverse of its source face's.
    bool m_flip = false;
};

/// One piece of a surface/surface intersection curve in a face's (u, v) plane. A plain value:
/// the curve belongs to whichever chain or list holds it.
struct NS_EXPORT SSICurve {
    ON_Curve *m_uv_curve = nullptr;
};

/// A chain of intersection curve pieces, each ending where the next begins. The chain owns its
/// cached joined curve, not the pieces' curves.
class NS_EXPORT LinkedCurve {
public:
    LinkedCurve() = default;
    /// The copy gets its own duplicate of the joined curve, so that two chains never delete
    /// one curve twice (arrays of chains copy them as they grow).
    LinkedCurve(const LinkedCurve &other);
    LinkedCurve &operator=(const LinkedCurve &other);
    ~LinkedCurve();

    /// The start of the first piece; ON_3dPoint::UnsetPoint for an empty chain.
    ON_3dPoint chain_start() const;
    /// The end of the last piece; ON_3dPoint::UnsetPoint for an empty chain.
    ON_3dPoint chain_end() const;
    /// Not empty, and its ends lie within 2^-32.
    bool chain_is_closed() const;
    /// Reverses every piece and their order; false (order unchanged) when a piece cannot be
    /// reversed.
    bool reverse_chain();
    /// The chain as one poly-curve, built on the first request and cached; null for an empty
    /// chain or one with a gap of 2^-32 or more (logged).
    const ON_Curve *joined_curve() const;
    /// Clears the pieces and deletes the joined curve.
    void Empty();

    mutable ON_Curve *m_joined = nullptr;
    ON_SimpleArray<SSICurve> m_pieces;
};

/// A crossing of an open chain with the outer loop of the face being split.
struct NS_EXPORT IntersectPoint {
    /// The crossing as reported on the loop curve.
    ON_3dPoint m_point;
    /// Parameter of the crossing on the loop curve.
    double m_seg_t = 0.0;
    /// Index of that curve in the outer loop.
    int m_loop_seg = 0;
    /// Rank of the crossing along the chain.
    int m_chain_pos = 0;
    /// Parameter of the crossing on the chain's joined curve.
    double m_chain_t = 0.0;
    int m_cross = CROSS_NONE;
    /// Index, among the outer-loop segments cut at the crossings, of the last one ending here.
    int m_split_li = 0;
};

/// Appends the curve to the poly-curve, which takes it over; a poly-curve is flattened into
/// duplicates of its segments and deleted, so no poly-curve built this way nests another. A
/// curve the poly-curve refuses (null, empty domain, other dimension) is deleted.
NS_EXPORT void append_to_polycurve(ON_Curve *curve, ON_PolyCurve *polycurve);

/// The curve's NURBS form in 2 or 3 dimensions (coordinates past the second dropped, or a zero
/// third one added), owned by the caller; null when it has no NURBS form.
NS_EXPORT ON_Curve *curve_with_dimension(const ON_Curve &curve, int dim);
