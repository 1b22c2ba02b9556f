#pragma once
// Surfaces of revolution.
#include <brepkit/line.h>
#include <brepkit/surface.h>

/// A profile curve revolved about an axis through an angle interval.
///
/// Direction 0 is the angle (parameter interval m_t mapped linearly onto m_angle, measured
/// right-handed about the axis from the profile's own position) and direction 1 the profile's
/// parameter; m_bTransposed swaps them. Any increasing angle interval of at most 2π is allowed.
/// The surface owns its profile curve.
class BK_EXPORT ON_RevSurface : public ON_Surface {
public:
    static const ON_ClassId m_ON_RevSurface_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_RevSurface *Cast(ON_Object *p);
    static const ON_RevSurface *Cast(const ON_Object *p);
    /// A new empty surface owned by the caller.
    static ON_RevSurface *New();
    static ON_RevSurface *New(const ON_RevSurface &other);

    ON_RevSurface() = default;
    ON_RevSurface(const ON_RevSurface &other);
    ON_RevSurface &operator=(const ON_RevSurface &other);
    ~ON_RevSurface() override;
    void Destroy();

    /// Takes ownership of the curve (a copy is made from a reference) and sets the axis and the
    /// angle interval (the parameter interval becomes the same); false, and nothing kept, for a
    /// null curve, a degenerate axis or an angle interval not increasing or longer than 2π.
    bool Create(ON_Curve *curve, const ON_Line &axis, const ON_Interval &angle = ON_Interval(0.0, ON_2PI));
    bool Create(const ON_Curve &curve, const ON_Line &axis, const ON_Interval &angle = ON_Interval(0.0, ON_2PI));
    /// Sets the angle interval in radians (and the parameter interval to the same); false when
    /// it is not increasing or longer than 2π.
    bool SetAngleRadians(double start_angle_radians, double end_angle_radians);

    ON_Surface *DuplicateSurface() const override { return new ON_RevSurface(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *span_vector) const override;
    int Degree(int dir) const override;
    bool Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant = 0,
                  int *hint = nullptr) const override;
    bool IsClosed(int dir) const override;
    bool IsPeriodic(int dir) const override;
    bool IsSingular(int side) const override;
    ON_Curve *IsoCurve(int dir, double c) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    /// Exact: the profile's NURBS form swept by rational quadratic arcs of at most 90°; the angle
    /// direction is parametrized differently, so the result is 2.
    int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const override;
    int HasNurbForm() const override { return m_curve ? 2 : 0; }

    ON_Curve *m_curve = nullptr;
    ON_Line m_axis;
    ON_Interval m_angle{0.0, ON_2PI};
    ON_Interval m_t{0.0, ON_2PI};
    bool m_bTransposed = false;
    ON_BoundingBox m_bbox;
};
