#pragma once
// Results of surface/surface intersections.
#include <brepkit/curve.h>

class ON_TextLog;

/// One surface/surface intersection event. Curve events (transverse, tangent, overlap) hold
/// three curves: in A's parameter space, in B's, and in model space; point events hold three
/// points ((u, v, 0) on A, on B, and the model-space point). The event owns its curves: a copy
/// duplicates them and a move hands them over (the moved-from event holds none).
class BK_EXPORT ON_SSX_EVENT {
public:
    enum TYPE {
        no_ssx_event = 0,
        ssx_transverse = 1,
        ssx_tangent = 2,
        ssx_overlap = 3,
        ssx_transverse_point = 4,
        ssx_tangent_point = 5,
    };

    ON_SSX_EVENT() = default;
    ON_SSX_EVENT(const ON_SSX_EVENT &other);
    ON_SSX_EVENT(ON_SSX_EVENT &&other) noexcept;
    ON_SSX_EVENT &operator=(const ON_SSX_EVENT &other);
    ON_SSX_EVENT &operator=(ON_SSX_EVENT &&other) noexcept;
    ~ON_SSX_EVENT();

    /// True for the three curve types.
    bool IsCurveEvent() const;
    bool IsPointEvent() const;
    bool IsTangentEvent() const;
    bool IsOverlapEvent() const;
    /// Writes a description; its first line names the class.
    void Dump(ON_TextLog &text_log) const;

    TYPE m_type = no_ssx_event;
    ON_Curve *m_curveA = nullptr;
    ON_Curve *m_curveB = nullptr;
    ON_Curve *m_curve3d = nullptr;
    ON_3dPoint m_pointA = ON_3dPoint::UnsetPoint;
    ON_3dPoint m_pointB = ON_3dPoint::UnsetPoint;
    ON_3dPoint m_point3d = ON_3dPoint::UnsetPoint;

private:
    void DeleteCurves();
};
