#pragma once
// Planes with an orthonormal frame.
#include <brepkit/line.h>

class ON_Xform;

/// The implicit equation x·X + y·Y + z·Z + d = 0 of a plane.
class BK_EXPORT ON_PlaneEquation {
public:
    double x = 0.0, y = 0.0, z = 0.0, d = 0.0;

    /// Signed value of the equation at p (the signed distance when (x, y, z) is a unit vector).
    double ValueAt(const ON_3dPoint &p) const { return x * p.x + y * p.y + z * p.z + d; }
    bool Create(const ON_3dPoint &point, const ON_3dVector &normal);
};

/// A plane: an origin and a right-handed orthonormal frame xaxis, yaxis, zaxis (the normal).
class BK_EXPORT ON_Plane {
public:
    ON_3dPoint origin;
    ON_3dVector xaxis{1.0, 0.0, 0.0};
    ON_3dVector yaxis{0.0, 1.0, 0.0};
    ON_3dVector zaxis{0.0, 0.0, 1.0};
    ON_PlaneEquation plane_equation{0.0, 0.0, 1.0, 0.0};

    /// The world xy plane.
    ON_Plane() = default;
    /// The plane through origin with the given normal; its x axis follows PerpendicularTo.
    ON_Plane(const ON_3dPoint &origin, const ON_3dVector &normal);
    /// x axis along x_dir, y axis in the plane of x_dir and y_dir on y_dir's side.
    ON_Plane(const ON_3dPoint &origin, const ON_3dVector &x_dir, const ON_3dVector &y_dir);
    /// The plane through three points: origin at P, x axis towards Q, R on the y axis' side.
    ON_Plane(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R);

    static const ON_Plane World_xy;
    static const ON_Plane World_yz;
    static const ON_Plane World_zx;

    bool CreateFromNormal(const ON_3dPoint &origin, const ON_3dVector &normal);
    bool CreateFromFrame(const ON_3dPoint &origin, const ON_3dVector &x_dir, const ON_3dVector &y_dir);
    bool CreateFromPoints(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R);
    /// Frame orthonormal and right-handed, equation consistent.
    bool IsValid() const;
    const ON_3dPoint &Origin() const { return origin; }
    const ON_3dVector &Xaxis() const { return xaxis; }
    const ON_3dVector &Yaxis() const { return yaxis; }
    const ON_3dVector &Normal() const { return zaxis; }
    void SetOrigin(const ON_3dPoint &p);
    /// origin + s·xaxis + t·yaxis.
    ON_3dPoint PointAt(double s, double t) const;
    /// origin + s·xaxis + t·yaxis + c·zaxis.
    ON_3dPoint PointAt(double s, double t, double c) const;
    /// The frame coordinates of the projection of p; false for an invalid plane.
    bool ClosestPointTo(const ON_3dPoint &p, double *s, double *t) const;
    ON_3dPoint ClosestPointTo(const ON_3dPoint &p) const;
    /// Signed distance from the plane to p (positive on the normal's side).
    double DistanceTo(const ON_3dPoint &p) const;
    /// Recomputes the equation from origin and zaxis.
    bool UpdateEquation();
    /// Swaps x and y and reverses the normal.
    bool Flip();
    bool Transform(const ON_Xform &xform);
    bool Translate(const ON_3dVector &delta);
};
