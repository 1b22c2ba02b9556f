#pragma once
// Circles, arcs and ellipses in a plane.
#include <brepkit/plane.h>

class ON_NurbsCurve;

/// A circle: centre at the plane's origin, parameter t the angle from the x axis towards y.
class BK_EXPORT ON_Circle {
public:
    ON_Plane plane;
    double radius = 1.0;

    ON_Circle() = default;
    ON_Circle(const ON_Plane &plane, double radius);
    /// In the plane parallel to world xy.
    ON_Circle(const ON_3dPoint &center, double radius);
    /// Its plane's origin moved to center.
    ON_Circle(const ON_Plane &plane, const ON_3dPoint &center, double radius);
    /// Through three points, starting at P and passing Q before R.
    ON_Circle(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R);
    virtual ~ON_Circle() = default;

    bool Create(const ON_Plane &plane, double radius);
    bool Create(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R);
    bool IsValid() const;
    const ON_3dPoint &Center() const { return plane.origin; }
    const ON_3dVector &Normal() const { return plane.zaxis; }
    const ON_Plane &Plane() const { return plane; }
    double Radius() const { return radius; }
    double Diameter() const { return 2.0 * radius; }
    double Circumference() const;
    ON_3dPoint PointAt(double t) const;
    /// d-th derivative with respect to the angle.
    ON_3dVector DerivativeAt(int d, double t) const;
    ON_3dVector TangentAt(double t) const;
    /// Angle of the point of the circle nearest to p, in [0, 2π); false when p is the centre.
    bool ClosestPointTo(const ON_3dPoint &p, double *t) const;
    ON_3dPoint ClosestPointTo(const ON_3dPoint &p) const;
    ON_BoundingBox BoundingBox() const;
    bool Transform(const ON_Xform &xform);
    bool Translate(const ON_3dVector &delta);
    void Reverse();
    /// The exact rational form: order 3, 9 points, knots 0, 0, π/2, π/2, π, π, 3π/2, 3π/2, 2π, 2π.
    /// Returns 2 (the form is rational) or 0 for an invalid circle.
    int GetNurbForm(ON_NurbsCurve &nurbs_curve) const;
};

/// A circular arc: the circle's points between the angles of m_angle (radians, increasing).
class BK_EXPORT ON_Arc : public ON_Circle {
public:
    ON_Interval m_angle{0.0, 2.0 * ON_PI};

    ON_Arc() = default;
    /// The arc of the circle from angle 0 to angle_radians.
    ON_Arc(const ON_Circle &circle, double angle_radians);
    /// The arc from angle_interval[0] to angle_interval[1]; a decreasing interval gives the arc
    /// that runs from the first angle to the second (the circle's plane is flipped).
    ON_Arc(const ON_Circle &circle, const ON_Interval &angle_interval);
    ON_Arc(const ON_Plane &plane, double radius, double angle_radians);
    ON_Arc(const ON_3dPoint &center, double radius, double angle_radians);
    /// The arc that starts at P, passes Q and ends at R.
    ON_Arc(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R);

    bool Create(const ON_Circle &circle, const ON_Interval &angle_interval);
    bool Create(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R);
    bool IsValid() const;
    bool IsCircle() const;
    double AngleRadians() const { return m_angle.m_t[1] - m_angle.m_t[0]; }
    double AngleDegrees() const;
    ON_Interval Domain() const { return m_angle; }
    const ON_Interval &DomainRadians() const { return m_angle; }
    bool SetAngleRadians(double angle_radians);
    bool SetAngleIntervalRadians(const ON_Interval &angle_interval);
    ON_3dPoint StartPoint() const;
    ON_3dPoint MidPoint() const;
    ON_3dPoint EndPoint() const;
    double Length() const;
    ON_BoundingBox BoundingBox() const;
    /// Reverses the direction: the plane flips and the angles are negated.
    void Reverse();
    /// Rational quadratic pieces of equal angle, each at most 90 degrees; domain m_angle.
    /// Returns 2 or 0 for an invalid arc.
    int GetNurbForm(ON_NurbsCurve &nurbs_curve) const;
};

/// An ellipse: centre at the plane's origin, radius[0] along x, radius[1] along y; parameter the
/// eccentric angle.
class BK_EXPORT ON_Ellipse {
public:
    ON_Plane plane;
    double radius[2] = {1.0, 1.0};

    ON_Ellipse() = default;
    ON_Ellipse(const ON_Plane &plane, double r0, double r1);
    explicit ON_Ellipse(const ON_Circle &circle);

    bool Create(const ON_Plane &plane, double r0, double r1);
    bool IsValid() const;
    bool IsCircle() const;
    const ON_3dPoint &Center() const { return plane.origin; }
    double Radius(int i) const { return radius[i ? 1 : 0]; }
    ON_3dPoint PointAt(double t) const;
    ON_3dVector DerivativeAt(int d, double t) const;
    bool Transform(const ON_Xform &xform);
    /// The exact rational form over [0, 2π] (the circle's form scaled by the radii).
    int GetNurbForm(ON_NurbsCurve &nurbs_curve) const;
};
