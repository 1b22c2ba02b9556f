/*
 * Presents a list of points as a degree-1 curve, so polylines can be used wherever an ON_Curve is
 * expected. Points and parameters sit in two parallel arrays, and an edit that adds, drops or
 * reorders entries in one has to be matched in the other.
 */
#pragma once
// A polyline as a curve.
#include <brepkit/curve.h>
#include <brepkit/line.h>

/// The polyline m_pline with parameter m_t[i] at point i (default i).
class BK_EXPORT ON_PolylineCurve : public ON_Curve {
public:
    static const ON_ClassId m_ON_PolylineCurve_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_PolylineCurve *Cast(ON_Object *p);
    static const ON_PolylineCurve *Cast(const ON_Object *p);

    ON_PolylineCurve() = default;
    explicit ON_PolylineCurve(const ON_3dPointArray &points);
    explicit ON_PolylineCurve(const ON_2dPointArray &points);

    // The members declared here are held by value, so the implicit copy constructor yields an
    // independent curve, which the caller must delete.
    ON_Curve *DuplicateCurve() const override { return new ON_PolylineCurve(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return m_dim; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    // Four points make three segments, hence three spans.
    int SpanCount() const override { return m_pline.SegmentCount(); }
    bool GetSpanVector(double *knots) const override;
    int Degree() const override { return 1; }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0, int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool IsClosed() const override;
    bool Reverse() override;
    bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const override;
    bool Trim(const ON_Interval &domain) override;
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;

    int PointCount() const { return m_pline.PointCount(); }

    ON_Polyline m_pline;
    // Spacing may be uneven: with 0, 1, 3 the parameter 2 falls halfway along the second segment.
    ON_SimpleArray<double> m_t;
    // Returned as is by Dimension(); a default-constructed curve reports 3 before it has points.
    int m_dim = 3;
};
