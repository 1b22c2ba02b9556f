/*
 * Stores a circular arc beside a separate parameter interval, so the parameter range need not
 * equal the arc's angles. Closure, radius and swept angle are answered by the arc alone, while
 * Domain reports the interval. Both members are public, so code that assigns one directly must
 * keep the other in step.
 */
#pragma once
// A circular arc or circle as a curve.
#include <brepkit/conic.h>
#include <brepkit/curve.h>

/// The arc m_arc over the domain m_t (default the arc's angle interval); the angle is linear in
/// the parameter.
class BK_EXPORT ON_ArcCurve : public ON_Curve {
public:
    static const ON_ClassId m_ON_ArcCurve_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_ArcCurve *Cast(ON_Object *p);
    static const ON_ArcCurve *Cast(const ON_Object *p);

    ON_ArcCurve() = default;
    explicit ON_ArcCurve(const ON_Arc &arc);
    ON_ArcCurve(const ON_Arc &arc, double t0, double t1);
    explicit ON_ArcCurve(const ON_Circle &circle);
    ON_ArcCurve(const ON_Circle &circle, double t0, double t1);

    // The copy constructor carries over the arc, domain and dimension; the caller owns the new
    // curve.
    ON_Curve *DuplicateCurve() const override { return new ON_ArcCurve(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return m_dim; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    /// Similarities only (the arc must stay circular).
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override { return m_t; }
    bool SetDomain(double t0, double t1) override;
    // One span covers the whole domain, even for a full circle.
    int SpanCount() const override { return 1; }
    bool GetSpanVector(double *knots) const override;
    int Degree() const override { return 2; }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0, int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    // Closure depends on the arc being a full circle, not on the length of m_t.
    bool IsClosed() const override { return m_arc.IsCircle(); }
    bool IsCircle() const { return m_arc.IsCircle(); }
    double Radius() const { return m_arc.Radius(); }
    double AngleRadians() const { return m_arc.AngleRadians(); }
    bool Reverse() override;
    bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const override;
    bool Trim(const ON_Interval &domain) override;
    int HasNurbForm() const override { return 2; }
    int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;

    ON_Arc m_arc;
    // With an arc from 0 to pi/2 and a domain of [0, 1], t = 0.5 falls at angle pi/4.
    ON_Interval m_t{0.0, 2.0 * ON_PI};
    int m_dim = 3;
};
