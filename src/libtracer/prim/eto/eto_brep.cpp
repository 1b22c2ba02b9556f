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
    VCROSS(x, tip->c, tip->n);
    if (MAGNITUDE(x) < VUNITIZE_TOL) VSET(x, tip->n[Z], 0.0, -tip->n[X]);
    if (MAGNITUDE(x) < VUNITIZE_TOL) VSET(x, 0.0, -tip->n[Z], tip->n[Y]);
    vect_t rhat, cx;
    VCROSS(rhat, tip->n, x);
    VUNITIZE(rhat);
    VCROSS(cx, tip->c, x);

    point_t centre;
    VJOIN1(centre, tip->v, tip->r, rhat);
    const ON_Plane plane(ON_3dPoint(centre), ON_3dVector(tip->c[X], tip->c[Y], tip->c[Z]),
                         ON_3dVector(cx[X], cx[Y], cx[Z]));
    const ON_Ellipse ellipse(plane, MAGNITUDE(tip->c), tip->r_d);
    ON_NurbsCurve *section = new ON_NurbsCurve;
    if (!ellipse.GetNurbForm(*section)) {
        delete section;
        return;
    }
    point_t top;
    VADD2(top, tip->v, tip->n);
    ON_RevSurface *rev = ON_RevSurface::New();
    if (!rev->Create(section, ON_Line(ON_3dPoint(tip->v), ON_3dPoint(top)))) {
        delete rev;
        return;
    }
    ON_BrepFace *face = (*b)->NewFace(*rev);
    if (face) (*b)->FlipFace(*face);
    delete rev;
}
