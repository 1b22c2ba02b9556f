/*
 * Presents a straight segment through the general curve interface by pairing the geometry in
 * m_line with a separate parameter interval, m_t. The domain and dimension queries read the public
 * fields directly, so a write to a field shows at once, without any check. Span count, degree and
 * closedness are constants, whatever the fields hold.
 */
#pragma once
// A line segment as a curve.
#include <brepkit/curve.h>
#include <brepkit/line.h>

/// The segment m_line over the domain m_t (default [0, 1]); m_dim is 2 for a segment of the
/// parameter plane.
class BK_EXPORT ON_LineCurve : public ON_Curve {
public:
    static const ON_ClassId m_ON_LineCurve_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_LineCurve *Cast(ON_Object *p);
    static const ON_LineCurve *Cast(const ON_Object *p);

    ON_LineCurve() = default;
    ON_LineCurve(const ON_2dPoint &from, const ON_2dPoint &to);
    ON_LineCurve(const ON_3dPoint &from, const ON_3dPoint &to);
    explicit ON_LineCurve(const ON_Line &line);
    ON_LineCurve(const ON_Line &line, double t0, double t1);

    // The copy is allocated with new and the caller must delete it; its segment, domain and
    // dimension are its own.
    ON_Curve *DuplicateCurve() const override { return new ON_LineCurve(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return m_dim; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override { return m_t; }
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override { return 1; }
    bool GetSpanVector(double *knots) const override;
    int Degree() const override { return 1; }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0, int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    // Stays false even when both ends of m_line coincide.
    bool IsClosed() const override { return false; }
    bool Reverse() override;
    bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const override;
    bool Trim(const ON_Interval &domain) override;
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;

    ON_Line m_line;
    // Independent of the line's own 0 to 1 parameter: with m_t = [2, 6], t = 3 lies a quarter of
    // the way along m_line.
    ON_Interval m_t{0.0, 1.0};
    int m_dim = 3;
};
