#pragma once
// A curve that stands for a piece of another one.
#include <brepkit/curve.h>

/// Refers to a curve it does not own, over a sub-interval of that curve's domain, optionally
/// reversed, and with a domain of its own. Evaluation goes to the referred curve; Trim narrows the
/// piece and SetDomain changes this curve's own parametrization only.
class BK_EXPORT ON_CurveProxy : public ON_Curve {
public:
    static const ON_ClassId m_ON_CurveProxy_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_CurveProxy *Cast(ON_Object *p);
    static const ON_CurveProxy *Cast(const ON_Object *p);

    ON_CurveProxy() = default;
    explicit ON_CurveProxy(const ON_Curve *curve);
    ON_CurveProxy(const ON_Curve *curve, ON_Interval real_curve_subdomain);
    ON_CurveProxy(const ON_CurveProxy &) = default;
    ON_CurveProxy &operator=(const ON_CurveProxy &) = default;
    ~ON_CurveProxy() override;

    /// Refers to the whole curve (the domains become the curve's).
    void SetProxyCurve(const ON_Curve *curve);
    /// Refers to the piece of the curve over the sub-interval (this domain becomes the piece's).
    void SetProxyCurve(const ON_Curve *curve, ON_Interval real_curve_subdomain);
    const ON_Curve *ProxyCurve() const { return m_real_curve; }
    /// Changes the piece of the referred curve; false unless it is an increasing part of its domain.
    bool SetProxyCurveDomain(ON_Interval proxy_curve_subdomain);
    ON_Interval ProxyCurveDomain() const { return m_real_curve_domain; }
    bool ProxyCurveIsReversed() const { return m_bReversed; }
    /// The referred curve's parameter for a parameter of this curve, and back.
    double RealCurveParameter(double t) const;
    double ThisCurveParameter(double real_curve_parameter) const;

    /// A curve of its own with this curve's shape, direction and domain.
    ON_Curve *DuplicateCurve() const override;
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override;
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    /// A proxy cannot move its curve: false.
    bool Transform(const ON_Xform &xform) override;

    ON_Interval Domain() const override { return m_this_domain; }
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *knots) const override;
    int Degree() const override;
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0, int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool IsClosed() const override;
    /// Reverses the direction: the domain becomes [-t1, -t0].
    bool Reverse() override;
    /// Halves are curves of their own (the proxy type cannot own curves).
    bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const override;
    bool Trim(const ON_Interval &domain) override;
    int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;

protected:
    const ON_Curve *m_real_curve = nullptr;
    bool m_bReversed = false;
    ON_Interval m_real_curve_domain;
    ON_Interval m_this_domain;
};
