#pragma once
// Analytic shape records: sphere, cylinder, cone and torus.
#include <brepkit/conic.h>

class ON_NurbsSurface;

/// A sphere: centre at the plane's origin, poles along its normal.
class BK_EXPORT ON_Sphere {
public:
    ON_Plane plane;
    double radius = 1.0;

    ON_Sphere() = default;
    ON_Sphere(const ON_3dPoint &center, double radius);
    bool Create(const ON_3dPoint &center, double radius);
    bool IsValid() const;
    const ON_3dPoint &Center() const { return plane.origin; }
    double Radius() const { return radius; }
    /// The point at longitude and latitude (radians; latitude 0 on the equator).
    ON_3dPoint PointAt(double longitude, double latitude) const;
    ON_3dVector NormalAt(double longitude, double latitude) const;
    ON_BoundingBox BoundingBox() const;
    /// The exact NURBS form: 9 × 5 points of order 3 × 3, u the longitude from the plane's x axis
    /// over [0, 2π], v the latitude from the south pole over [−π/2, π/2]; each weight is the
    /// product of the two circles' weights. Returns 2 (the angles are not the parameters), or 0.
    int GetNurbForm(ON_NurbsSurface &nurbs_surface) const;
};

/// A cylinder: the base circle swept along its normal between height[0] and height[1]; infinite
/// when both heights are 0.
class BK_EXPORT ON_Cylinder {
public:
    ON_Circle circle;
    double height[2] = {0.0, 0.0};

    ON_Cylinder() = default;
    ON_Cylinder(const ON_Circle &circle, double height);
    bool Create(const ON_Circle &circle, double height);
    bool IsValid() const;
    bool IsFinite() const { return height[0] != height[1]; }
    const ON_3dVector &Axis() const { return circle.plane.zaxis; }
    const ON_3dPoint &Center() const { return circle.plane.origin; }
    double Height() const { return height[1] - height[0]; }
    /// The circle at the given height along the axis.
    ON_Circle CircleAt(double h) const;
    ON_3dPoint PointAt(double angle, double h) const;
};

/// A cone: apex at the plane's origin, base circle of the given radius at the given height along
/// the normal (height may be negative).
class BK_EXPORT ON_Cone {
public:
    ON_Plane plane;
    double height = 1.0;
    double radius = 1.0;

    ON_Cone() = default;
    ON_Cone(const ON_Plane &plane, double height, double radius);
    bool Create(const ON_Plane &plane, double height, double radius);
    bool IsValid() const;
    const ON_3dPoint &ApexPoint() const { return plane.origin; }
    const ON_3dVector &Axis() const { return plane.zaxis; }
    /// The centre of the base circle: the apex moved by the height along the axis.
    ON_3dPoint BasePoint() const;
    /// The half-angle at the apex, in [0, π/2].
    double AngleInRadians() const;
    /// The circle at height h above the apex (radius h·radius/height).
    ON_Circle CircleAt(double h) const;
    ON_3dPoint PointAt(double angle, double h) const;
};

/// A torus: centre at the plane's origin, axis its normal.
class BK_EXPORT ON_Torus {
public:
    ON_Plane plane;
    double major_radius = 1.0;
    double minor_radius = 0.5;

    ON_Torus() = default;
    ON_Torus(const ON_Plane &plane, double major_radius, double minor_radius);
    bool Create(const ON_Plane &plane, double major_radius, double minor_radius);
    bool IsValid() const;
    const ON_3dPoint &Center() const { return plane.origin; }
    /// The circle through the tube's centres.
    ON_Circle MajorCircleRadians(double minor_angle_radians) const;
    /// The tube's cross-section circle at the major angle: centre on the major circle, plane
    /// spanned by the outward radial direction and the axis.
    ON_Circle MinorCircleRadians(double major_angle_radians) const;
    ON_3dPoint PointAt(double major_angle_radians, double minor_angle_radians) const;
};
