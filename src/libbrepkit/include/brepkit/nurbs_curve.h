#pragma once
// Non-uniform rational B-spline curves.
#include <brepkit/curve.h>

class ON_BezierCurve;

/// Boehm's insertion of t, times over, into a B-spline of degree p whose control points are
/// rows of row values side by side: knot holds kc knots and cv n rows, each with room for times
/// more, and kc and n grow with each insertion. Each new row is (1 − a)·left + a·right, as in
/// ON_NurbsCurve::InsertKnot, and as the NURBS surface's Split cuts its rows. False when t lies
/// in no span.
BK_EXPORT bool bk_insert_knot_rows(double *knot, int &kc, double *cv, int &n, int row, int p, double t, int times);

/// A NURBS curve of the given dimension, order k and n control points.
///
/// Knots: n + k − 2 values (without the two outermost knots of the textbook vector), domain
/// [m_knot[k−2], m_knot[n−1]], span i over [m_knot[k−2+i], m_knot[k−1+i]]. Rational control
/// points are homogeneous: (w·P, w), each m_cv_stride doubles apart.
class BK_EXPORT ON_NurbsCurve : public ON_Curve {
public:
    static const ON_ClassId m_ON_NurbsCurve_class_id;
    const ON_ClassId *ClassId() const override;

    static ON_NurbsCurve *Cast(ON_Object *p);
    static const ON_NurbsCurve *Cast(const ON_Object *p);
    /// A new empty curve owned by the caller.
    static ON_NurbsCurve *New();
    static ON_NurbsCurve *New(const ON_NurbsCurve &other);
    /// A new curve owned by the caller, with zero control points and knots; null for bad sizes.
    static ON_NurbsCurve *New(int dimension, bool bIsRational, int order, int cv_count);

    ON_NurbsCurve();
    ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count);
    ON_NurbsCurve(const ON_NurbsCurve &other);
    ON_NurbsCurve &operator=(const ON_NurbsCurve &other);
    ~ON_NurbsCurve() override;

    /// Sizes the curve; control points and knots become zero. False (and empty) for dimension
    /// < 1, order < 2 or cv_count < order.
    bool Create(int dimension, bool bIsRational, int order, int cv_count);
    /// Creates and sets a clamped uniform knot vector of spacing 1.
    bool CreateClampedUniformNurbs(int dimension, int order, int point_count, const ON_3dPoint *point);
    void Destroy();

    ON_Curve *DuplicateCurve() const override { return new ON_NurbsCurve(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return m_dim; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *knots) const override;
    int Degree() const override { return m_order - 1; }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0, int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool IsPeriodic() const override;
    bool Reverse() override;
    bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const override;
    bool Trim(const ON_Interval &domain) override;
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;

    bool IsRational() const { return m_is_rat != 0; }
    int Order() const { return m_order; }
    int CVCount() const { return m_cv_count; }
    int KnotCount() const;
    /// Doubles per control point: the dimension, plus one when rational.
    int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
    /// Knot i; the unset value when i is out of range.
    double Knot(int knot_index) const;
    bool SetKnot(int knot_index, double knot_value);
    /// Number of knots equal to knot i (0 when out of range).
    int KnotMultiplicity(int knot_index) const;
    /// The knot array, KnotCount() values.
    const double *Knot() const { return m_knot; }
    /// Control point i as stored; null when i is out of range.
    double *CV(int cv_index);
    const double *CV(int cv_index) const;
    /// The Euclidean control point (divided by its weight).
    bool GetCV(int cv_index, ON_3dPoint &point) const;
    /// The homogeneous control point (w·P, w); w = 1 for a non-rational curve.
    bool GetCV(int cv_index, ON_4dPoint &point) const;
    /// Sets the Euclidean point; a rational curve's point gets weight 1.
    bool SetCV(int cv_index, const ON_3dPoint &point);
    /// Stores the homogeneous point as given (a non-rational curve takes x/w, y/w, z/w).
    bool SetCV(int cv_index, const ON_4dPoint &point);
    /// The weight of control point i (1 for a non-rational curve).
    double Weight(int cv_index) const;
    /// Sets the stored weight alone (the stored coordinates stay); makes the curve rational
    /// when the weight is not 1. False for a zero weight or an index out of range.
    bool SetWeight(int cv_index, double weight);
    /// Adds weights of 1.
    bool MakeRational();
    /// Drops the weights when they are all equal (dividing the points by them).
    bool MakeNonRational();
    /// Knots: k − 1 zeros, then delta, 2·delta, …, and k − 1 copies of the end value.
    bool MakeClampedUniformKnotVector(double delta = 1.0);
    /// True when the knots are clamped at the start (end 0), the end (1) or both (2).
    bool IsClamped(int end = 2) const;
    /// Inserts knot t (inside the domain) until its multiplicity is knot_multiplicity (at most
    /// the degree); the curve's shape and parametrization stay.
    bool InsertKnot(double knot_value, int knot_multiplicity);
    /// The Bézier form of span i (0 <= i <= n − k, the span not empty); false otherwise.
    bool ConvertSpanToBezier(int span_index, ON_BezierCurve &bezier_curve) const;
    /// Raises the degree to desired_degree without changing the shape (interior knots get full
    /// multiplicity where needed).
    bool IncreaseDegree(int desired_degree);
    /// Appends a curve of the same dimension whose start matches this curve's end; the
    /// orders and rationality are unified and the other's domain is shifted to follow.
    bool Append(const ON_NurbsCurve &other);
    /// Sum of the distances between consecutive Euclidean control points.
    double ControlPolygonLength() const;
    bool ReserveCVCapacity(int capacity);
    bool ReserveKnotCapacity(int capacity);
    bool ZeroCVs();

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    int m_cv_count = 0;
    int m_knot_capacity = 0;
    double *m_knot = nullptr;
    int m_cv_stride = 0;
    int m_cv_capacity = 0;
    double *m_cv = nullptr;
};
