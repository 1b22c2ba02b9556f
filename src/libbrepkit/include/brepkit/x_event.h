#pragma once
// Curve/curve and curve/surface intersection events.
#include <brepkit/point.h>

class ON_TextLog;

/// One intersection event between curve A and curve (or surface) B: a point or an overlap.
class BK_EXPORT ON_X_EVENT {
public:
    enum TYPE : unsigned int {
        no_x_event = 0,
        ccx_point = 1,    ///< curve/curve point
        ccx_overlap = 2,  ///< curve/curve overlap
        csx_point = 3,    ///< curve/surface point
        csx_overlap = 4   ///< curve/surface overlap
    };
    /// Direction of a curve relative to the other object at an event end.
    enum DIRECTION : unsigned int { no_direction = 0, at_end = 1, from_above = 2, from_below = 3, from_on = 4 };

    ON_X_EVENT();

    TYPE m_type = no_x_event;
    /// Points on A at the event's start and end (equal for a point event).
    ON_3dPoint m_A[2];
    /// Points on B at the event's start and end.
    ON_3dPoint m_B[2];
    /// Parameters on A.
    double m_a[2];
    /// Parameters on B: a curve uses m_b[0], m_b[1]; a surface (u, v) at start and end; callers
    /// may keep further values in m_b[2], m_b[3].
    double m_b[4];
    DIRECTION m_dirA[2] = {no_direction, no_direction};
    DIRECTION m_dirB[2] = {no_direction, no_direction};
    /// Free for the caller's use.
    void *m_user_data = nullptr;

    bool IsPointEvent() const { return m_type == ccx_point || m_type == csx_point; }
    bool IsOverlapEvent() const { return m_type == ccx_overlap || m_type == csx_overlap; }
    bool IsCCXEvent() const { return m_type == ccx_point || m_type == ccx_overlap; }
    bool IsCSXEvent() const { return m_type == csx_point || m_type == csx_overlap; }
    /// Writes the type, points and parameters.
    void Dump(ON_TextLog &text_log) const;
};
