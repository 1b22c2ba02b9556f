#pragma once
// A chain of curves as one curve.
#include <brepkit/curve.h>

/// Segments joined end to start; segment i covers [m_t[i], m_t[i + 1]] of the poly curve's domain
/// and its own domain is mapped linearly onto that. The poly curve owns its segments.
class BK_EXPORT ON_PolyCurve : public ON_Curve {
public:
    static const ON_ClassId m_ON_PolyCurve_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_PolyCurve *Cast(ON_Object *p);
    static const ON_PolyCurve *Cast(const ON_Object *p);

    ON_PolyCurve() = default;
    ON_PolyCurve(const ON_PolyCurve &other);
    ON_PolyCurve &operator=(const ON_PolyCurve &other);
    ~ON_PolyCurve() override = default;

    ON_Curve *DuplicateCurve() const override { return new ON_PolyCurve(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override;
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *knots) const override;
    int Degree() const override;
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0, int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Reverse() override;
    bool Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const override;
    bool Trim(const ON_Interval &domain) override;
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    int HasNurbForm() const override;
    /// One NURBS curve through all segments: the segments' forms raised to the highest degree,
    /// made rational when any is, each over its part of the domain.
    int GetNurbForm(ON_NurbsCurve &nurbs_curve, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;

    /// Appends a segment and takes ownership of it; its domain length extends the poly curve's.
    bool Append(ON_Curve *curve);
    /// Puts a segment in front and takes ownership of it.
    bool Prepend(ON_Curve *curve);
    /// Removes and deletes segment i.
    bool Remove(int segment_index);
    int Count() const { return m_segment.Count(); }
    /// Segment i, or null when i is out of range.
    ON_Curve *SegmentCurve(int segment_index) const;
    ON_Curve *operator[](int segment_index) const { return SegmentCurve(segment_index); }
    /// The part of the domain that segment i covers (empty when i is out of range).
    ON_Interval SegmentDomain(int segment_index) const;
    /// The segment whose part of the domain holds t (with the side rule); -1 when empty.
    int SegmentIndex(double t, int side = 0) const;

    ON_CurveArray m_segment;
    ON_SimpleArray<double> m_t;
};

/// True when points of the poly-curve (its joints and the quarter points of its segments) lie
/// too far from every line for the control points of its NURBS form to lie within tol of one,
/// so that IsLinear(tol) is false; false says nothing.
BK_EXPORT bool bk_poly_curve_plainly_bent(const ON_PolyCurve &pc, double tol);
