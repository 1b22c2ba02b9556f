#pragma once
// Bézier curves of any order over the domain [0, 1].
#include <brepkit/array.h>
#include <brepkit/interval.h>

class ON_NurbsCurve;
class ON_TextLog;
class ON_Xform;

/// A (rational) Bézier curve; rational control points are homogeneous (w·P, w).
class BK_EXPORT ON_BezierCurve {
public:
    ON_BezierCurve();
    ON_BezierCurve(int dimension, bool bIsRational, int order);
    ON_BezierCurve(const ON_2dPointArray &points);
    ON_BezierCurve(const ON_3dPointArray &points);
    ON_BezierCurve(const ON_4dPointArray &points);
    ON_BezierCurve(const ON_BezierCurve &other);
    ON_BezierCurve &operator=(const ON_BezierCurve &other);
    virtual ~ON_BezierCurve();

    bool Create(int dimension, bool bIsRational, int order);
    void Destroy();
    bool IsValid() const;
    /// Writes a description; its first line names the class.
    void Dump(ON_TextLog &text_log) const;
    int Dimension() const { return m_dim; }
    bool IsRational() const { return m_is_rat != 0; }
    int Order() const { return m_order; }
    int Degree() const { return m_order - 1; }
    int CVCount() const { return m_order; }
    int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
    ON_Interval Domain() const { return ON_Interval(0.0, 1.0); }

    double *CV(int cv_index);
    const double *CV(int cv_index) const;
    bool GetCV(int cv_index, ON_3dPoint &point) const;
    bool GetCV(int cv_index, ON_4dPoint &point) const;
    bool SetCV(int cv_index, const ON_3dPoint &point);
    bool SetCV(int cv_index, const ON_4dPoint &point);
    double Weight(int cv_index) const;
    /// Sets the stored weight alone; makes the curve rational when needed.
    bool SetWeight(int cv_index, double weight);
    bool MakeRational();
    bool MakeNonRational();

    /// Point and derivatives at t by de Casteljau's algorithm (no binomial coefficients, so any
    /// order evaluates without overflow).
    bool Evaluate(double t, int der_count, int v_stride, double *v) const;
    bool Ev1Der(double t, ON_3dPoint &point, ON_3dVector &d1) const;
    bool Ev2Der(double t, ON_3dPoint &point, ON_3dVector &d1, ON_3dVector &d2) const;
    ON_3dPoint PointAt(double t) const;
    ON_3dVector DerivativeAt(double t) const;
    ON_3dVector TangentAt(double t) const;
    ON_3dVector CurvatureAt(double t) const;
    ON_3dPoint PointAtStart() const { return PointAt(0.0); }
    ON_3dPoint PointAtEnd() const { return PointAt(1.0); }

    /// Makes the curve of degree count − 1 that passes through the points at the parameters
    /// i/(count − 1); false for fewer than two points or an unsolvable system.
    bool Loft(const ON_3dPointArray &points);
    /// Splits at 0 < t < 1 into the two parts, each over [0, 1].
    bool Split(double t, ON_BezierCurve &left_side, ON_BezierCurve &right_side) const;
    /// Keeps the part over the subinterval of [0, 1], reparametrized to [0, 1].
    bool Trim(const ON_Interval &n);
    bool Reverse();
    /// Raises the degree to desired_degree without changing the curve.
    bool IncreaseDegree(int desired_degree);
    bool Transform(const ON_Xform &xform);
    ON_BoundingBox BoundingBox() const;
    bool GetBoundingBox(ON_BoundingBox &bbox, bool bGrowBox = false) const;
    /// The NURBS form: order m_order, knots k − 1 zeros and k − 1 ones. Returns 1, or 0 on failure.
    int GetNurbForm(ON_NurbsCurve &nurbs_curve) const;

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    int m_cv_stride = 0;
    int m_cv_capacity = 0;
    double *m_cv = nullptr;
};
