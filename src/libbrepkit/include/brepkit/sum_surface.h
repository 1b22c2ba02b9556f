#pragma once
// Sums of two curves.
#include <brepkit/surface.h>

/// S(u, v) = A(u) + B(v) + m_basepoint, with m_basepoint = −B(start of B) after Create, so that
/// the surface starts along A. The surface owns both curves.
class BK_EXPORT ON_SumSurface : public ON_Surface {
public:
    static const ON_ClassId m_ON_SumSurface_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_SumSurface *Cast(ON_Object *p);
    static const ON_SumSurface *Cast(const ON_Object *p);
    /// A new empty surface owned by the caller.
    static ON_SumSurface *New();
    static ON_SumSurface *New(const ON_SumSurface &other);

    ON_SumSurface() = default;
    ON_SumSurface(const ON_SumSurface &other);
    ON_SumSurface &operator=(const ON_SumSurface &other);
    ~ON_SumSurface() override;
    void Destroy();

    /// Copies of the curves (3D); false for curves without a domain.
    bool Create(const ON_Curve &curveA, const ON_Curve &curveB);
    /// Takes ownership of the curves (also on failure).
    bool Create(ON_Curve *curveA, ON_Curve *curveB);

    ON_Surface *DuplicateSurface() const override { return new ON_SumSurface(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *span_vector) const override;
    int Degree(int dir) const override;
    bool Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant = 0,
                  int *hint = nullptr) const override;
    bool IsClosed(int dir) const override;
    bool IsSingular(int side) const override { (void)side; return false; }
    ON_Curve *IsoCurve(int dir, double c) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const override;

    ON_Curve *m_curve[2] = {nullptr, nullptr};
    ON_3dVector m_basepoint;
    ON_BoundingBox m_bbox;
};
