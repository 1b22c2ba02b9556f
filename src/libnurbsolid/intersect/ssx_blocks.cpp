// Overlap tests, curve event typing and overlap boundary pieces of the surface/surface
// intersection.
#include <nurbsolid/ssx.h>
#include <zu/log.h>

#include "intersect/intersect_common.h"

#include <algorithm>
#include <memory>

using namespace ns_intersect;

// Decides whether two surfaces coincide at a point, types an intersection curve as tangent or
// transverse, and turns stretches of isocurves into overlap boundary segments. A segment owns its
// space curve and both parameter curves and deletes them here, so add_overlap_segment gives each
// segment duplicates of its own. That function reads the surface's span values to place a second
// segment on the far side of a closed seam.
OverlapSegment::~OverlapSegment() {
    delete m_curve3d;
    delete m_curveA;
    delete m_curveB;
}

// Returns 1 when the point of surface1 at (u, v) lies within tol of surface2 and the normals there
// are parallel; failed evaluations and parameters outside the domain give 0.
int is_point_in_overlap(const ON_Surface *surface1, const ON_Surface *surface2, Subsurface *tree2, double u, double v,
                        double tol) {
    if (!surface1 || !surface2) return 0;
    if (!surface1->Domain(0).Includes(u) || !surface1->Domain(1).Includes(v)) return 0;
    ON_3dPoint p;
    ON_3dVector n1, n2;
    if (!surface1->EvNormal(u, v, p, n1)) return 0;
    ON_ClassArray<ON_PX_EVENT> px;
    if (!ON_Intersect(p, *surface2, px, tol, nullptr, nullptr, tree2)) return 0;
    if (!surface2->EvNormal(px[0].m_paramB.x, px[0].m_paramB.y, n2)) return 0;
    // IsParallelTo gives -1 for opposite normals, so surfaces facing each other count as
    // overlapping too.
    return n1.IsParallelTo(n2, kParallelAngle) != 0 ? 1 : 0;
}

// The event takes the curves even when one is null. A nonzero result means only that a curve
// refused to be reversed.
int set_curve_event(ON_SSX_EVENT &event, ON_Curve *curve3d, ON_Curve *curveA, ON_Curve *curveB,
                    const ON_Surface *surfA, const ON_Surface *surfB) {
    event.m_curve3d = curve3d;
    event.m_curveA = curveA;
    event.m_curveB = curveB;
    // A common domain lets one t address both parameter curves below.
    for (ON_Curve *c : {curve3d, curveA, curveB})
        if (c) c->SetDomain(0.0, 1.0);
    event.m_type = ON_SSX_EVENT::ssx_transverse;
    if (!curve3d || !curveA || !curveB || !surfA || !surfB) return 0;

    // Four spans give samples at 0, 0.25, 0.5, 0.75 and 1; a single one without parallel normals
    // leaves the event transverse.
    const int n = std::min(curveA->SpanCount(), curveB->SpanCount());
    for (int i = 0; i <= n; ++i) {
        // A curve of no spans is sampled at its start alone.
        const double t = n > 0 ? static_cast<double>(i) / n : 0.0;
        const ON_3dPoint a = curveA->PointAt(t), b = curveB->PointAt(t);
        ON_3dVector na, nb;
        if (!surfA->EvNormal(a.x, a.y, na) || !surfB->EvNormal(b.x, b.y, nb)) return 0;
        if (!na.IsParallelTo(nb, kParallelAngle)) return 0;
    }

    event.m_type = ON_SSX_EVENT::ssx_tangent;
    const ON_3dPoint a = curveA->PointAtStart(), b = curveB->PointAtStart();
    ON_3dVector na, nb;
    surfA->EvNormal(a.x, a.y, na);
    surfB->EvNormal(b.x, b.y, nb);
    if (curve3d->TangentAt(0.0) * ON_CrossProduct(nb, na) < 0.0) {
        if (!curve3d->Reverse() || !curveA->Reverse() || !curveB->Reverse()) return 1;
    }
    return 0;
}

void surface_span_vector(const ON_Surface *surf, int dir, std::vector<double> &values) {
    values.clear();
    const int n = surf->SpanCount(dir);
    if (n < 0) return;
    // n spans are bounded by n + 1 values; on failure the caller gets an empty vector.
    std::vector<double> spans(static_cast<size_t>(n) + 1);
    if (!surf->GetSpanVector(dir, spans.data())) return;
    values = spans;
}

void add_overlap_segment(std::vector<OverlapSegment *> &segments, const IsocurveOverlap &stretch,
                         const ON_Curve *curve_on_other) {
    auto seg = std::make_unique<OverlapSegment>();
    try {
        // When the interval is rejected, nothing has been appended yet.
        seg->m_curve3d = sub_curve(stretch.isocurve, stretch.t0, stretch.t1);
    } catch (const InvalidInterval &e) {
        zu_log("%s", e.what());
        return;
    }
    ON_Curve *other = curve_on_other ? curve_on_other->Duplicate() : nullptr;
    ON_Curve *own = new ON_LineCurve(stretch.start, stretch.end);
    (stretch.from_a ? seg->m_curveA : seg->m_curveB) = own;
    (stretch.from_a ? seg->m_curveB : seg->m_curveA) = other;
    // The fixed coordinate is the one the isocurve does not run along: iso_dir 0 varies u, so
    // m_dir is 1.
    seg->m_dir = 1 - stretch.iso_dir;
    seg->m_iso = stretch.iso;

    std::unique_ptr<OverlapSegment> copy;
    if (stretch.knot_index == 0 && stretch.surface && stretch.surface->IsClosed(seg->m_dir)) {
        std::vector<double> spans;
        surface_span_vector(stretch.surface, seg->m_dir, spans);
        if (!spans.empty()) {
            // The same stretch seen from the far side of the closed seam.
            const double last = spans.back();
            copy = std::make_unique<OverlapSegment>();
            copy->m_curve3d = seg->m_curve3d->Duplicate();
            // With iso_dir 0, t from 0.2 to 0.7 and last = 1, the far side runs from (0.2, 1) to
            // (0.7, 1).
            const ON_2dPoint s = stretch.iso_dir == 0 ? ON_2dPoint(stretch.t0, last) : ON_2dPoint(last, stretch.t0);
            const ON_2dPoint e = stretch.iso_dir == 0 ? ON_2dPoint(stretch.t1, last) : ON_2dPoint(last, stretch.t1);
            ON_Curve *far_side = new ON_LineCurve(s, e);
            ON_Curve *other_copy = other ? other->Duplicate() : nullptr;
            (stretch.from_a ? copy->m_curveA : copy->m_curveB) = far_side;
            (stretch.from_a ? copy->m_curveB : copy->m_curveA) = other_copy;
            copy->m_dir = seg->m_dir;
            copy->m_iso = last;
        }
    }
    // Ownership passes to the list's holder.
    segments.push_back(seg.release());
    if (copy) segments.push_back(copy.release());
}
