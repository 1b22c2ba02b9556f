#pragma once
// A surface that stands for another one.
#include <brepkit/surface.h>

/// Refers to a surface it does not own, optionally with its directions swapped. Evaluation and
/// queries go to the referred surface; changes are refused, except Trim and Split, which make
/// the proxy own a trimmed copy.
class BK_EXPORT ON_SurfaceProxy : public ON_Surface {
public:
    static const ON_ClassId m_ON_SurfaceProxy_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_SurfaceProxy *Cast(ON_Object *p);
    static const ON_SurfaceProxy *Cast(const ON_Object *p);

    ON_SurfaceProxy() = default;
    explicit ON_SurfaceProxy(const ON_Surface *surface);
    ON_SurfaceProxy(const ON_SurfaceProxy &other);
    ON_SurfaceProxy &operator=(const ON_SurfaceProxy &other);
    ~ON_SurfaceProxy() override;

    void SetProxySurface(const ON_Surface *surface);
    const ON_Surface *ProxySurface() const { return m_surface; }
    bool ProxySurfaceIsTransposed() const { return m_bTransposed; }
    /// Swaps the directions.
    bool Transpose();

    ON_Surface *DuplicateSurface() const override;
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
    bool IsSingular(int side) const override;
    ON_Curve *IsoCurve(int dir, double c) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const override;

private:
    int RealDir(int dir) const { return m_bTransposed ? 1 - dir : dir; }
    const ON_Surface *m_surface = nullptr;
    ON_Surface *m_owned = nullptr;
    bool m_bTransposed = false;
};
