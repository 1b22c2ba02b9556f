// The torus as a B-rep: one face on the surface swept by its tube circle round its axis.

#include <brepkit/arc_curve.h>
#include <brepkit/brep.h>
#include <brepkit/plane.h>
#include <brepkit/rev_surface.h>
#include <brepkit/shapes.h>
#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tor.h>
#include <zn/vmath.h>

#include "tor_private.h"

namespace {

// A radius this small cannot scale a parameter domain.
constexpr double kTinyRadius = 1.490116119385e-8;

double domain_length(double radius) {
    return fabs(radius) <= kTinyRadius ? ON_2PI : ON_2PI * fabs(radius);
}

}  // namespace

extern "C" void rt_tor_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!b) return;
    const rt_tor_internal *tip = tor::record_of(ip);
    const ON_3dPoint origin(tip->v);
    const ON_3dVector normal(tip->h[X], tip->h[Y], tip->h[Z]);
    const ON_Plane plane(origin, normal);
    const ON_Torus torus(plane, tip->r_a, tip->r_h);

    // The tube circle at angle 0, swept a full turn about the axis.
    ON_RevSurface *rev = ON_RevSurface::New();
    const ON_Line axis(plane.origin, plane.origin + plane.zaxis);
    if (!rev->Create(new ON_ArcCurve(torus.MinorCircleRadians(0.0)), axis,
                     ON_Interval(0.0, ON_2PI))) {
        delete rev;
        return;
    }
    rev->m_t = ON_Interval(0.0, ON_2PI);
    point_t lo, hi;
    rt_tor_bbox(ip, &lo, &hi, tol);
    rev->m_bbox = ON_BoundingBox(ON_3dPoint(lo), ON_3dPoint(hi));
    rev->SetDomain(0, 0.0, domain_length(tip->r_a));
    rev->SetDomain(1, 0.0, domain_length(tip->r_h));

    ON_Brep *made = ON_BrepRevSurface(rev, false, false);
    if (!made) {
        delete rev;  // still ours when no B-rep was made
        return;
    }
    if (*b) {
        **b = *made;
        delete made;
    } else {
        *b = made;
    }
}
