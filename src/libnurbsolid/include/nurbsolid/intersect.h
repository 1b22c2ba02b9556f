#pragma once
// Subdivision trees of curves and surfaces, piece extraction, and the intersections of points,
// curves and surfaces built on them.
#include <brepkit/brepkit.h>
#include <nurbsolid/export.h>

#include <cstddef>
#include <stdexcept>

/// Thrown by sub_curve for an interval outside the curve's domain or a degenerate piece.
class NS_EXPORT InvalidInterval : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A node of a curve subdivision tree: a piece of the curve with its box. Children are made
/// lazily by Split; the node owns its piece and its children.
class NS_EXPORT Subcurve {
public:
    Subcurve() = default;
    Subcurve(const Subcurve &) = delete;
    Subcurve &operator=(const Subcurve &) = delete;
    ~Subcurve();

    /// Cuts the piece in two (at the middle vertex of a polyline, else at the middle of the
    /// interval). 0 when the node has children afterwards, -1 when the piece cannot be split.
    int Split();

    ON_BoundingBox m_bbox;
    ON_Curve *m_crv = nullptr;
    ON_Interval m_dom;
    Subcurve *m_kids[2] = {nullptr, nullptr};
    bool m_linear = false;
};

/// A node of a surface subdivision tree: a piece of the surface with its (widened) box. Split
/// makes four children (lower u lower v, lower u upper v, upper u lower v, upper u upper v).
class NS_EXPORT Subsurface {
public:
    Subsurface() = default;
    /// Takes ownership of the surface.
    explicit Subsurface(ON_Surface *surf);
    Subsurface(const Subsurface &) = delete;
    Subsurface &operator=(const Subsurface &) = delete;
    ~Subsurface();

    /// Cuts the piece into quarters at the middle of both intervals. 0 when the node has
    /// children afterwards, -1 on failure.
    int Split();

    /// Nodes carry a word in front that tells whether they hold their memory alone or share
    /// the block of a split's four children, which the parent frees.
    static void *operator new(std::size_t size);
    static void *operator new(std::size_t, void *where) noexcept { return where; }
    static void operator delete(void *node) noexcept;

    ON_BoundingBox m_bbox;
    ON_Surface *m_srf = nullptr;
    ON_Interval m_udom;
    ON_Interval m_vdom;
    Subsurface *m_kids[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_planar = false;
};

/// The box with every axis thinner than the zero tolerance widened by 0.001 on both sides.
NS_EXPORT ON_BoundingBox widen_flat_bbox(const ON_BoundingBox &bbox);
/// True when points of the poly-curve lie too far from any one line for it to be straight
/// within the zero tolerance; false says nothing.
NS_EXPORT bool clearly_not_straight(const ON_PolyCurve &pc);
/// A new root over the domain (the whole curve when null); throws std::bad_alloc when the piece
/// cannot be made.
NS_EXPORT Subcurve *make_subcurve_root(const ON_Curve &curve, const ON_Interval *domain);
/// A new root over the u and v domains (the whole surface where null); throws std::bad_alloc
/// when the piece cannot be made.
NS_EXPORT Subsurface *make_subsurface_root(const ON_Surface &surf, const ON_Interval *u_domain,
                                           const ON_Interval *v_domain);
/// The piece of the curve between t0 and t1 (either order), owned by the caller. Throws
/// InvalidInterval.
NS_EXPORT ON_Curve *sub_curve(const ON_Curve *in, double t0, double t1);
/// The same piece, or null where sub_curve throws: for callers that skip such pieces.
NS_EXPORT ON_Curve *sub_curve_or_null(const ON_Curve *in, double t0, double t1);
/// The piece of the surface between t0 and t1 in direction dir (0 u, 1 v), owned by the
/// caller; null when the interval misses the domain.
NS_EXPORT ON_Surface *sub_surface(const ON_Surface *in, int dir, double t0, double t1);

/// Where a point meets a point, a curve or a surface.
class NS_EXPORT ON_PX_EVENT {
public:
    // Of int, so that an event holding any other value can still be dumped.
    enum TYPE : int { no_px_event = 0, ppx_point = 1, pcx_point = 2, psx_point = 3 };

    TYPE m_type = no_px_event;
    ON_3dPoint m_pointA{0.0, 0.0, 0.0};
    ON_3dPoint m_pointB{0.0, 0.0, 0.0};
    /// The curve parameter in x (y 0), or the surface's (u, v); (0, 0) for two points.
    ON_2dPoint m_paramB{0.0, 0.0};
    /// Mid point of A and B: the reported intersection point.
    ON_3dPoint m_mid{0.0, 0.0, 0.0};
    /// Half the distance between A and B.
    double m_radius = 0.0;

    /// Orders events by their mid points (x, then y, then z, ascending); a null event sorts last.
    static int Compare(const ON_PX_EVENT *a, const ON_PX_EVENT *b);
    bool IsValid(ON_TextLog *text_log, double intersection_tolerance, const ON_3dPoint *pointA,
                 const ON_3dPoint *pointB, const ON_Curve *curveB, const ON_Interval *curveB_domain,
                 const ON_Surface *surfaceB, const ON_Interval *surfaceB_udomain,
                 const ON_Interval *surfaceB_vdomain) const;
    void Dump(ON_TextLog &text_log) const;
};

/// Point/point: appends a ppx_point when A and B lie within the tolerance (2^-32 when <= 0).
NS_EXPORT bool ON_Intersect(const ON_3dPoint &pointA, const ON_3dPoint &pointB, ON_ClassArray<ON_PX_EVENT> &x,
                            double tolerance = 0.0);
/// Point/curve: appends a pcx_point at the curve point nearest A when within the tolerance
/// (0.001 when <= 0). A tree passed in is split further and stays the caller's.
NS_EXPORT bool ON_Intersect(const ON_3dPoint &pointA, const ON_Curve &curveB, ON_ClassArray<ON_PX_EVENT> &x,
                            double tolerance = 0.0, const ON_Interval *curveB_domain = nullptr,
                            Subcurve *treeB = nullptr);
/// Point/surface: appends a psx_point at the surface point nearest A when within the tolerance.
NS_EXPORT bool ON_Intersect(const ON_3dPoint &pointA, const ON_Surface &surfaceB, ON_ClassArray<ON_PX_EVENT> &x,
                            double tolerance = 0.0, const ON_Interval *surfaceB_udomain = nullptr,
                            const ON_Interval *surfaceB_vdomain = nullptr, Subsurface *treeB = nullptr);

/// Curve/curve: appends ccx_point and ccx_overlap events; returns how many this call appended.
NS_EXPORT int ON_Intersect(const ON_Curve *curveA, const ON_Curve *curveB, ON_SimpleArray<ON_X_EVENT> &x,
                           double intersection_tolerance = 0.0, double overlap_tolerance = 0.0,
                           const ON_Interval *curveA_domain = nullptr, const ON_Interval *curveB_domain = nullptr,
                           Subcurve *treeA = nullptr, Subcurve *treeB = nullptr);

/// Curve/surface: appends csx_point and csx_overlap events; returns how many this call appended.
/// With a curve array, one entry per appended event follows in order: the overlap's curve in the
/// surface's (u, v) plane, or null for a point.
NS_EXPORT int ON_Intersect(const ON_Curve *curveA, const ON_Surface *surfaceB, ON_SimpleArray<ON_X_EVENT> &x,
                           double intersection_tolerance = 0.0, double overlap_tolerance = 0.0,
                           const ON_Interval *curveA_domain = nullptr, const ON_Interval *surfaceB_udomain = nullptr,
                           const ON_Interval *surfaceB_vdomain = nullptr, ON_CurveArray *overlap2d = nullptr,
                           Subcurve *treeA = nullptr, Subsurface *treeB = nullptr);

/// The polyline reduced: without redundant vertices, as a line when straight, as an elliptic arc
/// when its (x, y) lie within tolerance of an ellipse; else the polyline itself. Takes ownership;
/// a replaced polyline is deleted.
NS_EXPORT ON_Curve *fit_polyline_curve(ON_PolylineCurve *polyline, double tolerance);

/// tolerance × |(u length, v length)| / diagonal of the geometry's box (the tolerance itself for a
/// box too small to tell); missing domains are the surface's.
NS_EXPORT double surface_param_tolerance(const ON_Geometry &geometry, const ON_Surface &surf,
                                         const ON_Interval *u_domain, const ON_Interval *v_domain,
                                         double tolerance);
