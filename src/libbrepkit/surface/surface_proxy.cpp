// Surface proxies: a reference to another surface, optionally transposed; changes go to an owned
// copy of the referred surface.
#include <brepkit/nurbs_surface.h>
#include <brepkit/surface_proxy.h>
#include <brepkit/text_log.h>

#include "surface/surface_math.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// Stands in for another surface by forwarding queries to m_surface, exchanging the roles of u and
// v while m_bTransposed is set. The surface is borrowed at first and must then outlive the proxy.
// The first successful change goes through change_owned, which duplicates the surface, changes the
// duplicate and points both m_owned and m_surface at it. From then on queries and changes use that
// copy, and the proxy deletes it.
const ON_ClassId ON_SurfaceProxy::m_ON_SurfaceProxy_class_id{"ON_SurfaceProxy", &ON_Surface::m_ON_Surface_class_id};
const ON_ClassId *ON_SurfaceProxy::ClassId() const { return &m_ON_SurfaceProxy_class_id; }
ON_SurfaceProxy *ON_SurfaceProxy::Cast(ON_Object *p) { return dynamic_cast<ON_SurfaceProxy *>(p); }
const ON_SurfaceProxy *ON_SurfaceProxy::Cast(const ON_Object *p) { return dynamic_cast<const ON_SurfaceProxy *>(p); }

ON_SurfaceProxy::ON_SurfaceProxy(const ON_Surface *surface) : m_surface(surface) {}
// The assignment deletes m_owned before setting it, so that pointer must already be null when the
// body runs.
ON_SurfaceProxy::ON_SurfaceProxy(const ON_SurfaceProxy &o) : ON_Surface(o) { *this = o; }
// Only the owned copy is deleted; a borrowed m_surface stays with its owner.
ON_SurfaceProxy::~ON_SurfaceProxy() { delete m_owned; }

ON_SurfaceProxy &ON_SurfaceProxy::operator=(const ON_SurfaceProxy &o) {
    if (this == &o) return *this;
    delete m_owned;
    // An owned copy is duplicated, since two proxies holding the same one would both delete it. A
    // borrowed surface is shared by both proxies instead.
    m_owned = o.m_owned ? o.m_owned->DuplicateSurface() : nullptr;
    m_surface = o.m_owned ? m_owned : o.m_surface;
    m_bTransposed = o.m_bTransposed;
    return *this;
}

// Starts afresh: an owned copy with its changes is dropped and the transposition is cleared.
// Passing the proxy itself gives an empty proxy, because forwarding to itself would never end.
void ON_SurfaceProxy::SetProxySurface(const ON_Surface *surface) {
    delete m_owned;
    m_owned = nullptr;
    m_surface = surface == this ? nullptr : surface;
    m_bTransposed = false;
}

// Flips only the flag, so no copy is made and a second call restores the first state.
bool ON_SurfaceProxy::Transpose() {
    m_bTransposed = !m_bTransposed;
    return true;
}

ON_Surface *ON_SurfaceProxy::DuplicateSurface() const { return new ON_SurfaceProxy(*this); }

bool ON_SurfaceProxy::IsValid(ON_TextLog *log) const {
    if (m_surface) return m_surface->IsValid(log);
    if (log) log->Print("ON_SurfaceProxy is not valid: no surface\n");
    return false;
}

void ON_SurfaceProxy::Dump(ON_TextLog &log) const {
    log.Print("ON_SurfaceProxy transposed %d\n", m_bTransposed ? 1 : 0);
    log.PushIndent();
    if (m_surface) m_surface->Dump(log);
    log.PopIndent();
}

// Transposing moves no points, so the box needs no adjustment.
bool ON_SurfaceProxy::GetBBox(double *boxmin, double *boxmax, bool grow) const {
    return m_surface && m_surface->GetBBox(boxmin, boxmax, grow);
}

namespace {

// Makes the proxy's surface its own copy before a change.
template <class F>
bool change_owned(const ON_Surface *&surface, ON_Surface *&owned, F &&change) {
    if (!surface) return false;
    // The copy stays null when one is already owned, which is how the code below tells the first
    // change from later ones.
    std::unique_ptr<ON_Surface> copy(owned ? nullptr : surface->DuplicateSurface());
    ON_Surface *target = owned ? owned : copy.get();
    // Ownership changes hands only after success. If the first change fails, the duplicate is
    // discarded and the proxy still refers to the borrowed surface; a later change works directly
    // on the owned copy.
    if (!target || !change(*target)) return false;
    if (copy) {
        owned = copy.release();
        surface = owned;
    }
    return true;
}

} // namespace

bool ON_SurfaceProxy::Transform(const ON_Xform &xform) {
    return change_owned(m_surface, m_owned, [&](ON_Surface &s) { return s.Transform(xform); });
}

ON_Interval ON_SurfaceProxy::Domain(int dir) const {
    return m_surface && (dir == 0 || dir == 1) ? m_surface->Domain(RealDir(dir)) : ON_Interval();
}

bool ON_SurfaceProxy::SetDomain(int dir, double t0, double t1) {
    // Checked before change_owned, so a bad direction does not cost a duplicate.
    if (dir != 0 && dir != 1) return false;
    return change_owned(m_surface, m_owned, [&](ON_Surface &s) { return s.SetDomain(RealDir(dir), t0, t1); });
}

int ON_SurfaceProxy::SpanCount(int dir) const {
    return m_surface && (dir == 0 || dir == 1) ? m_surface->SpanCount(RealDir(dir)) : 0;
}

bool ON_SurfaceProxy::GetSpanVector(int dir, double *s) const {
    return m_surface && (dir == 0 || dir == 1) && m_surface->GetSpanVector(RealDir(dir), s);
}

int ON_SurfaceProxy::Degree(int dir) const {
    return m_surface && (dir == 0 || dir == 1) ? m_surface->Degree(RealDir(dir)) : 0;
}

bool ON_SurfaceProxy::Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant,
                               int *hint) const {
    if (!m_surface) return false;
    if (!m_bTransposed) return m_surface->Evaluate(u, v, der_count, v_stride, value, quadrant, hint);
    // Three coordinates are written per derivative, so a smaller stride would make them overlap.
    if (!value || der_count < 0 || v_stride < 3) return false;
    const int count = bk_surface_der_count(der_count);
    std::vector<double> real(static_cast<size_t>(3 * count));
    // The caller's first hint belongs to the proxy's u, which is the surface's v, so the pair is
    // swapped on the way in and back on the way out. The caller's hints and values change only
    // after the evaluation succeeds.
    int swapped_hint[2] = {hint ? hint[1] : -1, hint ? hint[0] : -1};
    if (!m_surface->Evaluate(v, u, der_count, 3, real.data(), bk_transpose_quadrant(quadrant),
                             hint ? swapped_hint : nullptr))
        return false;
    if (hint) {
        hint[0] = swapped_hint[1];
        hint[1] = swapped_hint[0];
    }
    // The derivative (i, j) of the proxy is (j, i) of the surface. With der_count = 1, Su at index
    // 1 is read from index 2 and Sv at index 2 from index 1, while S stays at 0. The separate
    // buffer keeps the reordering from overwriting values still to be read.
    for (int n = 0; n <= der_count; ++n)
        for (int i = n; i >= 0; --i) {
            const int j = n - i;
            std::memcpy(value + bk_surface_der_index(i, j) * v_stride,
                        real.data() + 3 * bk_surface_der_index(j, i), sizeof(double) * 3);
        }
    return true;
}

bool ON_SurfaceProxy::IsClosed(int dir) const {
    return m_surface && (dir == 0 || dir == 1) && m_surface->IsClosed(RealDir(dir));
}

// Side 0 of a transposed proxy is side 3 of the surface, and side 1 is side 2. The range check
// also guards the table index.
bool ON_SurfaceProxy::IsSingular(int side) const {
    if (!m_surface || side < 0 || side > 3) return false;
    // Transposing swaps south with west and east with north.
    static const int swapped[4] = {3, 2, 1, 0};
    return m_surface->IsSingular(m_bTransposed ? swapped[side] : side);
}

ON_Curve *ON_SurfaceProxy::IsoCurve(int dir, double c) const {
    return m_surface && (dir == 0 || dir == 1) ? m_surface->IsoCurve(RealDir(dir), c) : nullptr;
}

bool ON_SurfaceProxy::Trim(int dir, const ON_Interval &domain) {
    if (dir != 0 && dir != 1) return false;
    // The trim cuts the owned copy, so the borrowed surface keeps its full extent for its other
    // users.
    return change_owned(m_surface, m_owned, [&](ON_Surface &s) { return s.Trim(RealDir(dir), domain); });
}

// The surface's own return code is passed on, since exchanging the directions does not alter the
// shape.
int ON_SurfaceProxy::GetNurbForm(ON_NurbsSurface &srf, double tolerance) const {
    if (!m_surface) return 0;
    const int rc = m_surface->GetNurbForm(srf, tolerance);
    if (!rc || !m_bTransposed) return rc;
    ON_NurbsSurface t;
    // Orders and point counts trade places: orders 4 and 3 with 10 by 5 points become orders 3 and
    // 4 with 5 by 10 points.
    if (!t.Create(srf.m_dim, srf.IsRational(), srf.m_order[1], srf.m_order[0], srf.m_cv_count[1], srf.m_cv_count[0]))
        return 0;
    for (int dir = 0; dir < 2; ++dir)
        std::memcpy(t.m_knot[dir], srf.m_knot[1 - dir], sizeof(double) * static_cast<size_t>(t.KnotCount(dir)));
    // Points are copied one at a time because neighbours along one direction are not neighbours
    // after the exchange. CVSize includes the weight of a rational surface.
    for (int i = 0; i < t.m_cv_count[0]; ++i)
        for (int j = 0; j < t.m_cv_count[1]; ++j)
            std::memcpy(t.CV(i, j), srf.CV(j, i), sizeof(double) * static_cast<size_t>(srf.CVSize()));
    // The result is built in t and assigned last, as srf is the source of the knots and points
    // until here.
    srf = t;
    return rc;
}
