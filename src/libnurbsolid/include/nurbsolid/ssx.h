#pragma once
// Building blocks of the surface/surface intersection: the overlap test of a surface point, the
// curve event's type and orientation, knot values of surfaces and the overlap boundary pieces
// found along isocurves.
#include <nurbsolid/intersect.h>

#include <vector>

/// One piece of the boundary of a region where two surfaces coincide, in model space and in both
/// surfaces' parameter spaces; the three curves run the same way and are owned.
class NS_EXPORT OverlapSegment {
public:
    OverlapSegment() = default;
    OverlapSegment(const OverlapSegment &) = delete;
    OverlapSegment &operator=(const OverlapSegment &) = delete;
    ~OverlapSegment();

    /// All three curves are there.
    bool IsComplete() const { return m_curve3d && m_curveA && m_curveB; }

    ON_Curve *m_curve3d = nullptr;
    ON_Curve *m_curveA = nullptr;
    ON_Curve *m_curveB = nullptr;
    /// Parameter direction across the isocurve the piece came from.
    int m_dir = 0;
    /// The constant parameter of that isocurve.
    double m_iso = 0.0;
};

/// A stretch of an isocurve of surface X lying on the other surface.
struct IsocurveOverlap {
    bool from_a = true;
    const ON_Surface *surface = nullptr;
    double iso = 0.0;
    /// 0: points (t, iso); 1: points (iso, t).
    int iso_dir = 0;
    /// Position of iso among the knot values of its sweep.
    int knot_index = 0;
    const ON_Curve *isocurve = nullptr;
    double t0 = 0.0, t1 = 0.0;
    ON_2dPoint start, end;
};

/// 1 when surface1's point at (u, v) lies on surface2 (within tol) with parallel or
/// anti-parallel normals, else 0.
NS_EXPORT int is_point_in_overlap(const ON_Surface *surface1, const ON_Surface *surface2, Subsurface *tree2, double u,
                                  double v, double tol);

/// Stores the three curves (taking ownership) with domains [0, 1], and makes the event
/// ssx_tangent, oriented by the surfaces' normals, when the surfaces' normals stay parallel along
/// it, else ssx_transverse. Returns 1 when a needed reversal failed, else 0.
NS_EXPORT int set_curve_event(ON_SSX_EVENT &event, ON_Curve *curve3d, ON_Curve *curveA, ON_Curve *curveB,
                              const ON_Surface *surfA, const ON_Surface *surfB);

/// The span values of the surface in direction dir (span count + 1, ascending).
NS_EXPORT void surface_span_vector(const ON_Surface *surf, int dir, std::vector<double> &values);

/// Appends the stretch as one segment (and, for a first knot value on a closed direction, its copy
/// at the far end of the seam); nothing when the stretch has no length. curve_on_other is copied.
NS_EXPORT void add_overlap_segment(std::vector<OverlapSegment *> &segments, const IsocurveOverlap &stretch,
                                   const ON_Curve *curve_on_other);

/// A closed overlap loop of a surface/surface intersection: its ssx_overlap event (by position
/// in the output array, which may move its storage), the box of its curve in A's parameter
/// space, its kind and, for an outer loop, the holes inside it.
class NS_EXPORT Overlapevent {
public:
    enum TYPE { undefined = 0, outer = 1, inner = 2 };

    Overlapevent(ON_ClassArray<ON_SSX_EVENT> *events, int index);

    ON_SSX_EVENT &Event() const { return (*m_events)[m_event]; }
    /// The loop curve: the event's curve in A's parameter space.
    const ON_Curve *LoopCurve() const { return Event().m_curveA; }

    /// True when a side of the rectangle meets the loop curve.
    bool IsRectCrossed(const ON_2dPoint &pmin, const ON_2dPoint &pmax) const;
    /// True when the point lies on the loop curve.
    bool IsPointOnBoundary(const ON_2dPoint &p) const;
    /// True when the point lies inside the loop or on it.
    bool IsPointIn(const ON_2dPoint &p) const;

    ON_ClassArray<ON_SSX_EVENT> *m_events = nullptr;
    int m_event = -1;
    ON_BoundingBox m_box;
    TYPE m_type = undefined;
    std::vector<Overlapevent *> m_inside;
};

/// Surface/surface: appends the intersection curves, overlap loops and intersection points of the
/// two surfaces; returns how many events this call appended. Trees passed in are split further
/// and stay the caller's. Surfaces that lie on each other over a region the overlap loops do not
/// bound would take the patch subdivision beyond 131072 patch pairs on one level: the call then
/// appends nothing and returns -1.
NS_EXPORT int ON_Intersect(const ON_Surface *surfA, const ON_Surface *surfB, ON_ClassArray<ON_SSX_EVENT> &x,
                           double isect_tol = 0.0, double overlap_tol = 0.0, double fitting_tol = 0.0,
                           const ON_Interval *surfaceA_udomain = nullptr, const ON_Interval *surfaceA_vdomain = nullptr,
                           const ON_Interval *surfaceB_udomain = nullptr, const ON_Interval *surfaceB_vdomain = nullptr,
                           Subsurface *treeA = nullptr, Subsurface *treeB = nullptr);
