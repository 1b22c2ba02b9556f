#pragma once
// Rectangles of planes.
#include <brepkit/surface.h>

/// A rectangle of a plane. Each direction's domain maps linearly onto its extents (plane
/// coordinates along the x and y axes); SetDomain changes the domain alone, SetExtents the
/// extents alone unless asked to make the domain equal to them.
class BK_EXPORT ON_PlaneSurface : public ON_Surface {
public:
    static const ON_ClassId m_ON_PlaneSurface_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_PlaneSurface *Cast(ON_Object *p);
    static const ON_PlaneSurface *Cast(const ON_Object *p);

    /// The world xy plane over [0, 1]².
    ON_PlaneSurface();
    /// The plane over [0, 1]².
    explicit ON_PlaneSurface(const ON_Plane &plane);
    bool Create(const ON_Plane &plane);

    ON_Surface *DuplicateSurface() const override { return new ON_PlaneSurface(*this); }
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
    bool IsClosed(int dir) const override { (void)dir; return false; }
    bool IsSingular(int side) const override { (void)side; return false; }
    bool IsPlanar(ON_Plane *plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const override;
    ON_Curve *IsoCurve(int dir, double c) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const override;

    /// Sets the extents of the direction (an increasing interval); with bSyncDomain the domain
    /// becomes the same interval.
    bool SetExtents(int dir, ON_Interval extents, bool bSyncDomain = false);
    ON_Interval Extents(int dir) const;

    ON_Plane m_plane;
    ON_Interval m_domain[2] = {ON_Interval(0.0, 1.0), ON_Interval(0.0, 1.0)};
    ON_Interval m_extents[2] = {ON_Interval(0.0, 1.0), ON_Interval(0.0, 1.0)};
};
