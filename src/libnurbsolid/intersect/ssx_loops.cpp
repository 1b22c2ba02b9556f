// Overlap loops of the surface/surface intersection: crossing, boundary and inside tests.
#include <nurbsolid/ssx.h>

#include "intersect/intersect_common.h"

using namespace ns_intersect;

// Tests points and rectangles in parameter space against one overlap loop. The constructor keeps
// the event array with an index into it and takes the loop's bounding box once, so later changes
// to the curve do not refresh the box that IsPointIn uses for its early exit.
Overlapevent::Overlapevent(ON_ClassArray<ON_SSX_EVENT> *events, int index) : m_events(events), m_event(index) {
    if (LoopCurve()) m_box = LoopCurve()->BoundingBox();
}

bool Overlapevent::IsRectCrossed(const ON_2dPoint &pmin, const ON_2dPoint &pmax) const {
    const ON_Curve *loop = LoopCurve();
    if (!loop) return false;
    const ON_2dPoint corners[5] = {{pmin.x, pmin.y}, {pmax.x, pmin.y}, {pmax.x, pmax.y}, {pmin.x, pmax.y},
                                   {pmin.x, pmin.y}};
    for (int i = 0; i < 4; ++i) {
        ON_LineCurve side(corners[i], corners[i + 1]);
        ON_SimpleArray<ON_X_EVENT> x;
        if (ON_Intersect(&side, loop, x) > 0) return true;
    }
    return false;
}

bool Overlapevent::IsPointOnBoundary(const ON_2dPoint &p) const {
    const ON_Curve *loop = LoopCurve();
    if (!loop) return false;
    ON_ClassArray<ON_PX_EVENT> px;
    return ON_Intersect(ON_3dPoint(p.x, p.y, 0.0), *loop, px);
}

bool Overlapevent::IsPointIn(const ON_2dPoint &p) const {
    const ON_Curve *loop = LoopCurve();
    if (!loop || !m_box.IsPointIn(ON_3dPoint(p.x, p.y, 0.0))) return false;
    if (IsPointOnBoundary(p)) return true;
    // A step of one full box diagonal from a point in the box reaches its far side, so crossing
    // parity decides.
    const ON_3dVector diag = m_box.Diagonal();
    ON_LineCurve ray(p, ON_2dPoint(p.x + diag.x, p.y + diag.y));
    ON_SimpleArray<ON_X_EVENT> x;
    ON_Intersect(&ray, loop, x);
    int count = x.Count();
    const ON_3dVector dir = ray.m_line.Direction();
    // A touch does not change sides, so it counts twice: one crossing plus one touch gives 3,
    // still odd.
    for (int i = 0; i < x.Count(); ++i)
        if (loop->TangentAt(x[i].m_b[0]).IsParallelTo(dir, kParallelAngle)) ++count;
    return count % 2 == 1;
}
