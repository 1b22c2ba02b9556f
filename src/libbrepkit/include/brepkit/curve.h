#pragma once
// The abstract parametric curve and the owning array of curves.
#include <brepkit/array.h>
#include <brepkit/interval.h>
#include <brepkit/object.h>

class ON_NurbsCurve;
class ON_Plane;

/// A parametric curve over an increasing domain.
///
/// Evaluation sides: side < 0 takes the span below a knot or break, side > 0 the span above, and
/// side 0 the span above except at the domain's end, where the last span is used. Outside the
/// domain the end span extends. A non-finite parameter fails. Const calls write no shared state,
/// so one curve may be evaluated on many threads at once; a hint, when given, is the caller's.
class BK_EXPORT ON_Curve : public ON_Geometry {
public:
    static const ON_ClassId m_ON_Curve_class_id;
    const ON_ClassId *ClassId() const override;
    ON::object_type ObjectType() const override;

    static ON_Curve *Cast(ON_Object *p);
    static const ON_Curve *Cast(const ON_Object *p);

    /// A copy of the same dynamic type owned by the caller.
    virtual ON_Curve *DuplicateCurve() const = 0;
    /// The same as DuplicateCurve.
    ON_Curve *Duplicate() const { return DuplicateCurve(); }
    ON_Object *DuplicateObject() const override { return DuplicateCurve(); }

    virtual ON_Interval Domain() const = 0;
    bool GetDomain(double *t0, double *t1) const;
    /// Changes the parametrization to [t0, t1] without changing the shape; false when t0 >= t1.
    virtual bool SetDomain(double t0, double t1) = 0;
    bool SetDomain(const ON_Interval &domain) { return SetDomain(domain[0], domain[1]); }
    /// Number of smooth spans.
    virtual int SpanCount() const = 0;
    /// Writes SpanCount() + 1 increasing span boundaries.
    virtual bool GetSpanVector(double *knots) const = 0;
    virtual int Degree() const = 0;

    /// Writes the point and der_count derivatives at t: value k starts at v[k·v_stride] and holds
    /// Dimension() coordinates.
    virtual bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                          int *hint = nullptr) const = 0;
    bool EvPoint(double t, ON_3dPoint &point, int side = 0, int *hint = nullptr) const;
    bool Ev1Der(double t, ON_3dPoint &point, ON_3dVector &d1, int side = 0, int *hint = nullptr) const;
    bool Ev2Der(double t, ON_3dPoint &point, ON_3dVector &d1, ON_3dVector &d2, int side = 0,
                int *hint = nullptr) const;
    /// Point and unit tangent; false when the first derivative vanishes (and so do the
    /// second and third).
    bool EvTangent(double t, ON_3dPoint &point, ON_3dVector &tangent, int side = 0, int *hint = nullptr) const;
    /// Point, unit tangent and curvature vector.
    bool EvCurvature(double t, ON_3dPoint &point, ON_3dVector &tangent, ON_3dVector &kappa, int side = 0,
                     int *hint = nullptr) const;
    /// The point at t; the unset point when evaluation fails.
    ON_3dPoint PointAt(double t) const;
    ON_3dPoint PointAtStart() const;
    ON_3dPoint PointAtEnd() const;
    ON_3dVector DerivativeAt(double t) const;
    ON_3dVector TangentAt(double t) const;
    ON_3dVector CurvatureAt(double t) const;

    /// True when every control point lies within tolerance of one line and the curve is not a
    /// single point; when the ends differ the line is the chord and the points follow it in order.
    virtual bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const;
    /// True when every control point lies within tolerance of one plane, which is filled when
    /// given; a line lies in a plane through it whose normal is perpendicular to it.
    bool IsPlanar(ON_Plane *plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;
    /// The vertex count when the curve is a polyline (a polyline curve, or a line curve with its two
    /// ends), else 0; the vertices and their parameters are written where arrays are given.
    int IsPolyline(ON_SimpleArray<ON_3dPoint> *pline_points = nullptr, ON_SimpleArray<double> *pline_t = nullptr) const;
    /// True when the ends meet (within the zero tolerance) and the curve is not a point.
    virtual bool IsClosed() const;
    virtual bool IsPeriodic() const;
    /// Reverses the direction; the domain becomes [-t1, -t0].
    virtual bool Reverse() = 0;
    /// Splits at an interior parameter into the part below and the part above. Null pointers
    /// receive new curves (owned by the caller); given curves must be of this curve's type.
    virtual bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const = 0;
    /// Keeps the part over the interval, which must lie in the domain and be increasing.
    virtual bool Trim(const ON_Interval &domain) = 0;
    /// Moves the start point; false when the curve cannot.
    virtual bool SetStartPoint(ON_3dPoint start_point);
    virtual bool SetEndPoint(ON_3dPoint end_point);

    /// Fills a NURBS form over the domain (or the subdomain). Returns 0 on failure, 1 when the
    /// form has the curve's parametrization, 2 when it has the same shape and domain but another
    /// parametrization.
    virtual int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                            const ON_Interval *subdomain = nullptr) const = 0;
    /// 0: no NURBS form, 1: exact parametrization, 2: same shape.
    virtual int HasNurbForm() const { return 1; }
    /// The NURBS form written into the given curve, or into a new one owned by the caller; null
    /// on failure (a new curve is then deleted).
    ON_NurbsCurve *NurbsCurve(ON_NurbsCurve *nurbs_curve = nullptr, double tolerance = 0.0,
                              const ON_Interval *subdomain = nullptr) const;
};

/// An array of curve pointers that owns its curves: they are deleted with the array.
class BK_EXPORT ON_CurveArray : public ON_SimpleArray<ON_Curve *> {
public:
    ON_CurveArray() = default;
    ON_CurveArray(const ON_CurveArray &) = delete;
    ON_CurveArray &operator=(const ON_CurveArray &) = delete;
    ~ON_CurveArray() override;
    /// Deletes every curve and empties the array.
    void Destroy();
    /// Appends duplicates of the other array's curves (null stays null).
    bool Duplicate(const ON_CurveArray &other);
    bool GetBoundingBox(ON_BoundingBox &bbox, bool bGrowBox = false) const;
};

/// Moves end end0 (0 start, 1 end) of curve0 and end end1 of curve1 to their midpoint; false when
/// either curve cannot move that end (both are then left as they were).
BK_EXPORT bool ON_ForceMatchCurveEnds(ON_Curve &curve0, int end0, ON_Curve &curve1, int end1);

/// Joins curves whose ends lie within join_tol into chains, reversing curves as needed unless
/// bPreserveDirection. With bUseTanAngle two curves join only where their tangents turn by at
/// most kink_tol radians. Each chain of one curve is output as its duplicate, a longer chain as
/// an ON_PolyCurve of duplicates; the caller owns the output curves. key, when given, receives
/// for each input curve the index of its output curve (-1 for a null input). Returns the number
/// of curves appended to out_curves.
BK_EXPORT int ON_JoinCurves(const ON_SimpleArray<const ON_Curve *> &in_curves, ON_SimpleArray<ON_Curve *> &out_curves,
                            double join_tol, double kink_tol, bool bUseTanAngle, bool bPreserveDirection = false,
                            ON_SimpleArray<int> *key = nullptr);
