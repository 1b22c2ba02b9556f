#pragma once
// Line segments and polylines.
#include <brepkit/array.h>
#include <brepkit/interval.h>

class ON_Xform;

/// The segment from `from` to `to`, parameter 0 at from and 1 at to.
class BK_EXPORT ON_Line {
public:
    ON_3dPoint from;
    ON_3dPoint to;

    ON_Line() = default;
    ON_Line(const ON_3dPoint &from_pt, const ON_3dPoint &to_pt) : from(from_pt), to(to_pt) {}
    ON_Line(const ON_2dPoint &from_pt, const ON_2dPoint &to_pt) : from(from_pt), to(to_pt) {}

    ON_3dPoint &operator[](int i) { return i ? to : from; }
    const ON_3dPoint &operator[](int i) const { return i ? to : from; }

    bool Create(const ON_3dPoint &from_pt, const ON_3dPoint &to_pt);
    /// Ends valid and apart.
    bool IsValid() const;
    double Length() const;
    ON_3dVector Direction() const { return to - from; }
    /// Unit direction (zero for a degenerate line).
    ON_3dVector Tangent() const;
    ON_3dPoint PointAt(double t) const;
    /// Parameter of the point of the infinite line nearest to p; false for a degenerate line.
    bool ClosestPointTo(const ON_3dPoint &p, double *t) const;
    /// The point of the infinite line nearest to p.
    ON_3dPoint ClosestPointTo(const ON_3dPoint &p) const;
    /// Distance from p to the infinite line.
    double DistanceTo(const ON_3dPoint &p) const;
    /// Distance from p to the segment.
    double MinimumDistanceTo(const ON_3dPoint &p) const;
    /// Distance between the two segments.
    double MinimumDistanceTo(const ON_Line &other) const;
    ON_BoundingBox BoundingBox() const;
    bool GetBoundingBox(ON_BoundingBox &bbox, bool bGrowBox = false) const;
    bool Transform(const ON_Xform &xform);
    void Reverse();
};

/// A chain of points; segment i runs from point i to point i + 1.
class BK_EXPORT ON_Polyline : public ON_3dPointArray {
public:
    ON_Polyline() = default;
    ON_Polyline(const ON_3dPointArray &points) : ON_3dPointArray(points) {}

    /// At least two points and some segment of non-zero length.
    bool IsValid(double tolerance = 0.0) const;
    int PointCount() const { return Count(); }
    int SegmentCount() const { return Count() > 0 ? Count() - 1 : 0; }
    /// At least four points and the last equal to the first within tolerance.
    bool IsClosed(double tolerance = 0.0) const;
    double Length() const;
    /// The point at parameter t (segment i over [i, i + 1]), ends extended.
    ON_3dPoint PointAt(double t) const;
    ON_Line Segment(int segment_index) const;
};
