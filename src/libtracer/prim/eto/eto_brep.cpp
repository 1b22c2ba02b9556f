// The elliptical torus as a B-rep face: its section ellipse revolved about the axis.

#include <brepkit/brep.h>
#include <brepkit/conic.h>
#include <brepkit/line.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/plane.h>
#include <brepkit/rev_surface.h>
#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/eto.h>
#include <zn/vmath.h>

#include "eto_private.h"

extern "C" void rt_eto_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!b || !*b) return;
    const rt_eto_internal *tip = eto::record_of(ip);

    // The normal of the meridian plane of C; a C along the axis takes another plane through it.
    vect_t x;
    VCROSS(x, tip->C, tip->N);
    if (MAGNITUDE(x) < VUNITIZE_TOL) VSET(x, tip->N[Z], 0.0, -tip->N[X]);
    if (MAGNITUDE(x) < VUNITIZE_TOL) VSET(x, 0.0, -tip->N[Z], tip->N[Y]);
    vect_t rhat, cx;
    VCROSS(rhat, tip->N, x);
    VUNITIZE(rhat);
    VCROSS(cx, tip->C, x);

    point_t centre;
    VJOIN1(centre, tip->V, tip->r, rhat);
    const ON_Plane plane(ON_3dPoint(centre), ON_3dVector(tip->C[X], tip->C[Y], tip->C[Z]),
                         ON_3dVector(cx[X], cx[Y], cx[Z]));
    const ON_Ellipse ellipse(plane, MAGNITUDE(tip->C), tip->r_d);
    ON_NurbsCurve *section = new ON_NurbsCurve;
    if (!ellipse.GetNurbForm(*section)) {
        delete section;
        return;
    }
    point_t top;
    VADD2(top, tip->V, tip->N);
    ON_RevSurface *rev = ON_RevSurface::New();
    if (!rev->Create(section, ON_Line(ON_3dPoint(tip->V), ON_3dPoint(top)))) {
        delete rev;
        return;
    }
    ON_BrepFace *face = (*b)->NewFace(*rev);
    if (face) (*b)->FlipFace(*face);
    delete rev;
}
