#pragma once
// Axis-aligned bounding boxes.
#include <brepkit/point.h>

class ON_Xform;
class ON_Line;

/// An axis-aligned box; default-constructed boxes are empty (m_min above m_max).
class BK_EXPORT ON_BoundingBox {
public:
    ON_3dPoint m_min{1.0, 0.0, 0.0};
    ON_3dPoint m_max{-1.0, 0.0, 0.0};

    ON_BoundingBox() = default;
    ON_BoundingBox(const ON_3dPoint &min_pt, const ON_3dPoint &max_pt) : m_min(min_pt), m_max(max_pt) {}

    static const ON_BoundingBox EmptyBoundingBox;

    /// m_min <= m_max in every coordinate and all coordinates valid.
    bool IsValid() const;
    bool IsEmpty() const { return !IsValid(); }
    void Destroy();
    void Set(const ON_3dPoint &p, bool bGrowBox);
    bool Set(const ON_3dPoint &min_pt, const ON_3dPoint &max_pt);
    ON_3dPoint Min() const { return m_min; }
    ON_3dPoint Max() const { return m_max; }
    ON_3dPoint Center() const;
    ON_3dVector Diagonal() const;
    /// The corner that takes the minimum (index 0) or maximum (1) in x, y and z.
    ON_3dPoint Corner(int x_index, int y_index, int z_index) const;
    /// The eight corners: x varying slowest, z fastest (min before max).
    bool GetCorners(ON_3dPoint corners[8]) const;
    /// True when the point lies in the box (on its faces too unless strict).
    bool IsPointIn(const ON_3dPoint &p, int strict = false) const;
    /// True when the other box lies in this one (strictly inside when proper).
    bool Includes(const ON_BoundingBox &other, bool bProperSubSet = false) const;
    /// Grows to hold the other box (an empty box takes it whole).
    bool Union(const ON_BoundingBox &other);
    /// Shrinks to the common part; false and empty when the boxes are disjoint.
    bool Intersection(const ON_BoundingBox &other);
    /// Sets this box to the common part of a and b.
    bool Intersection(const ON_BoundingBox &a, const ON_BoundingBox &b);
    /// Distance from the point to the box (0 inside).
    double MinimumDistanceTo(const ON_3dPoint &p) const;
    /// Distance between the boxes (0 when they meet).
    double MinimumDistanceTo(const ON_BoundingBox &other) const;
    /// The point of the box nearest to p.
    ON_3dPoint ClosestPoint(const ON_3dPoint &p) const;
    /// Transforms the eight corners and boxes them.
    bool Transform(const ON_Xform &xform);
};
