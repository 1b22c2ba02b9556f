#pragma once
// The abstract parametric surface.
#include <brepkit/curve.h>
#include <brepkit/plane.h>

class ON_NurbsSurface;
class ON_Sphere;
class ON_Cylinder;
class ON_Cone;
class ON_Torus;

/// A parametric surface over a rectangle of two increasing domains.
///
/// Codes: direction 0 is u and 1 is v; point (i, j) has i along u. Evaluation quadrants (sides):
/// 0 the default (each direction's span above, the last span at the domain's end), 1 u and v from
/// above, 2 u from below and v from above, 3 both from below, 4 u from above and v from below.
/// Singular sides: 0 south (v at its start), 1 east (u at its end), 2 north (v at its end), 3 west
/// (u at its start). Const calls write no shared state, so one surface may be evaluated on many
/// threads at once; a hint (two ints, one per direction), when given, is the caller's.
class BK_EXPORT ON_Surface : public ON_Geometry {
public:
    static const ON_ClassId m_ON_Surface_class_id;
    const ON_ClassId *ClassId() const override;
    ON::object_type ObjectType() const override;

    static ON_Surface *Cast(ON_Object *p);
    static const ON_Surface *Cast(const ON_Object *p);

    /// Kinds of isoparametric curves in parameter space: x_iso and y_iso inside the domain (x
    /// or y constant), the others on a side of it.
    enum ISO { not_iso = 0, x_iso = 1, y_iso = 2, W_iso = 3, S_iso = 4, E_iso = 5, N_iso = 6, iso_count = 7 };

    /// A copy of the same dynamic type owned by the caller.
    virtual ON_Surface *DuplicateSurface() const = 0;
    ON_Surface *Duplicate() const { return DuplicateSurface(); }
    ON_Object *DuplicateObject() const override { return DuplicateSurface(); }
    int Dimension() const override { return 3; }
    /// A surface's B-rep is one face bounded by the surface's natural boundary.
    bool HasBrepForm() const override { return true; }
    ON_Brep *BrepForm(ON_Brep *brep = nullptr) const override;

    virtual ON_Interval Domain(int dir) const = 0;
    bool GetDomain(int dir, double *t0, double *t1) const;
    /// Changes the parametrization in the direction to [t0, t1]; false when t0 >= t1.
    virtual bool SetDomain(int dir, double t0, double t1) = 0;
    bool SetDomain(int dir, const ON_Interval &domain) { return SetDomain(dir, domain[0], domain[1]); }
    virtual int SpanCount(int dir) const = 0;
    /// Writes SpanCount(dir) + 1 increasing span boundaries.
    virtual bool GetSpanVector(int dir, double *span_vector) const = 0;
    virtual int Degree(int dir) const = 0;

    /// Writes the point and its partial derivatives up to total order der_count: value k starts
    /// at v[k·v_stride] and holds three coordinates, in the order S, Su, Sv, Suu, Suv, Svv, Suuu, …
    virtual bool Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant = 0,
                          int *hint = nullptr) const = 0;
    bool EvPoint(double u, double v, ON_3dPoint &point, int quadrant = 0, int *hint = nullptr) const;
    bool Ev1Der(double u, double v, ON_3dPoint &point, ON_3dVector &du, ON_3dVector &dv, int quadrant = 0,
                int *hint = nullptr) const;
    bool Ev2Der(double u, double v, ON_3dPoint &point, ON_3dVector &du, ON_3dVector &dv, ON_3dVector &duu,
                ON_3dVector &duv, ON_3dVector &dvv, int quadrant = 0, int *hint = nullptr) const;
    /// Point and unit normal unit(Su × Sv). Where that product vanishes (a pole or apex) the
    /// normal is the limit taken from the mixed derivative; false when that vanishes too.
    bool EvNormal(double u, double v, ON_3dPoint &point, ON_3dVector &normal, int quadrant = 0,
                  int *hint = nullptr) const;
    bool EvNormal(double u, double v, ON_3dPoint &point, ON_3dVector &du, ON_3dVector &dv, ON_3dVector &normal,
                  int quadrant = 0, int *hint = nullptr) const;
    bool EvNormal(double u, double v, ON_3dVector &normal, int quadrant = 0, int *hint = nullptr) const;
    /// The point at (u, v); the unset point when evaluation fails.
    ON_3dPoint PointAt(double u, double v) const;
    /// The unit normal at (u, v); the unset vector when evaluation fails.
    ON_3dVector NormalAt(double u, double v) const;
    /// The frame at (u, v): origin the point, x and y the unit u and v directions, z the unit
    /// normal (y made perpendicular to x within the tangent plane).
    bool FrameAt(double u, double v, ON_Plane &frame) const;

    /// True when the two ends of the domain in the direction map to the same points.
    virtual bool IsClosed(int dir) const;
    virtual bool IsPeriodic(int dir) const;
    /// Seam code of (s, t): 1 when the surface is closed in u and s is an end of the u domain,
    /// 2 the same for t in v, 3 both, 0 neither.
    int IsAtSeam(double s, double t) const;
    /// True when the side (0 south, 1 east, 2 north, 3 west) maps to one point.
    virtual bool IsSingular(int side) const;
    /// True when the surface lies within tolerance of a plane, which is filled when given.
    virtual bool IsPlanar(ON_Plane *plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;
    /// Recognisers: fit the analytic shape and accept it when the surface lies within tolerance
    /// of it; the shape is filled when given.
    bool IsSphere(ON_Sphere *sphere = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;
    bool IsCylinder(ON_Cylinder *cylinder = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;
    bool IsCone(ON_Cone *cone = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;
    bool IsTorus(ON_Torus *torus = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;

    /// The kind of isoparametric line the 2D curve (over the subdomain when given) runs along:
    /// a side kind when it lies on that side of the domain within the zero tolerance, x_iso or
    /// y_iso inside, not_iso otherwise.
    ISO IsIsoparametric(const ON_Curve &curve, const ON_Interval *curve_domain = nullptr) const;
    /// The same for a box in parameter space (its x and y).
    ISO IsIsoparametric(const ON_BoundingBox &bbox) const;
    /// The curve in the direction at the constant other parameter: IsoCurve(0, c) has u varying
    /// at v = c, IsoCurve(1, c) v varying at u = c. Owned by the caller; null on failure.
    virtual ON_Curve *IsoCurve(int dir, double c) const;

    /// Keeps the part over the interval in the direction (inside the domain, increasing).
    virtual bool Trim(int dir, const ON_Interval &domain) = 0;
    /// Splits at an interior parameter c of the direction into the part below (west or south)
    /// and above (east or north). Null pointers receive new surfaces owned by the caller; given
    /// surfaces must be of this surface's type.
    virtual bool Split(int dir, double c, ON_Surface *&west_or_south_side, ON_Surface *&east_or_north_side) const;

    /// Width: the longest of the u-isocurves at the start, middle and end of v; height the same
    /// across. False when both are 0.
    virtual bool GetSurfaceSize(double *width, double *height) const;

    /// Fills a NURBS form. Returns 0 on failure, 1 when it has the surface's parametrization,
    /// 2 when it has the same shape and domains but another parametrization.
    virtual int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const = 0;
    virtual int HasNurbForm() const { return 1; }
    /// The NURBS form written into the given surface, or into a new one owned by the caller;
    /// null on failure (a new surface is then deleted).
    ON_NurbsSurface *NurbsSurface(ON_NurbsSurface *nurbs_surface = nullptr, double tolerance = 0.0) const;

    /// The box of the NURBS form's control points unless a class knows better.
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
};

/// Turns a 3D vector in the tangent plane into a parameter step: dx receives (du, dv) with
/// du·Su + dv·Sv the vector's projection onto the tangent plane. ds holds Su and Sv; for an
/// offset by distance (along the unit normal) dss must hold Suu, Suv and Svv. False where the
/// tangent plane is degenerate.
BK_EXPORT bool ON_Pullback3dVector(const ON_3dVector &vector, double distance, const ON_3dVector *ds,
                                   const ON_3dVector *dss, double *dx);

/// An array of surface pointers that owns its surfaces: they are deleted with the array.
class BK_EXPORT ON_SurfaceArray : public ON_SimpleArray<ON_Surface *> {
public:
    ON_SurfaceArray() = default;
    ON_SurfaceArray(const ON_SurfaceArray &) = delete;
    ON_SurfaceArray &operator=(const ON_SurfaceArray &) = delete;
    ~ON_SurfaceArray() override;
    void Destroy();
};
