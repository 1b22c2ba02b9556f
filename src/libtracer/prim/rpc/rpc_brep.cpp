// B-reps of the right parabolic and hyperbolic cylinders: a planar end face bounded by the conic
// and its chord, extruded along H with caps.

#include <brepkit/brep.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/plane.h>
#include <brepkit/plane_surface.h>
#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <zn/vmath.h>

#include "cyl_private.h"
#include "../plane_face_private.h"

namespace {

ON_3dPoint pt(const fastf_t *p) { return ON_3dPoint(p[X], p[Y], p[Z]); }

// The conic from p1 through the apex to p3 as a quadratic NURBS curve over [0, 1].
ON_NurbsCurve *end_conic(const cyl::Shape &s, const point_t p1, const point_t p3) {
    point_t mid;
    double weight = 1.0;
    if (s.hyper) {
        // The rim tangents meet at depth s below the chord; the middle weight 1 + b/c brings the
        // curve through the apex. The control point is homogeneous: weight times the point.
        const double b = MAGNITUDE(s.B);
        const double depth = s.c + b - s.c * s.c / (s.c + b);
        vect_t bu;
        VMOVE(bu, s.B);
        VUNITIZE(bu);
        VJOIN1(mid, s.V, depth, bu);
        weight = (b / depth) / (1.0 - b / depth);
    } else {
        // The parabola's rim tangents meet at twice the apex distance.
        VJOIN1(mid, s.V, 2.0, s.B);
    }
    ON_NurbsCurve *curve = ON_NurbsCurve::New(3, s.hyper, 3, 3);
    const double knots[4] = {0.0, 0.0, 1.0, 1.0};
    for (int i = 0; i < 4; i++) curve->SetKnot(i, knots[i]);
    curve->SetCV(0, pt(p1));
    curve->SetCV(2, pt(p3));
    if (s.hyper)
        curve->SetCV(1, ON_4dPoint(weight * mid[X], weight * mid[Y], weight * mid[Z], weight));
    else
        curve->SetCV(1, pt(mid));
    return curve;
}

}  // namespace

namespace cyl {

void brep(ON_Brep **b, const Shape &s) {
    vect_t U;
    VCROSS(U, s.H, s.B);
    VUNITIZE(U);
    vect_t x_dir;
    VSCALE(x_dir, U, s.r);
    const ON_Plane plane(pt(s.V), ON_3dVector(x_dir[X], x_dir[Y], x_dir[Z]),
                         ON_3dVector(s.B[X], s.B[Y], s.B[Z]));
    point_t p1, p3;
    VJOIN1(p1, s.V, -s.r, U);
    VJOIN1(p3, s.V, s.r, U);

    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(end_conic(s, p1, p3));
    boundary.Append(new ON_LineCurve(pt(p3), pt(p1)));
    point_t top;
    VADD2(top, s.V, s.H);
    plane_face::extruded_plane_face(b, plane, boundary, ON_LineCurve(pt(s.V), pt(top)));
}

}  // namespace cyl

extern "C" void rt_rpc_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    cyl::brep(b, cyl::rpc_shape(ip));
}
