// Particle as a B-rep: the body between the tangent circles of the two end spheres and the two
// spherical caps beyond them, each a profile revolved about the axis. The faces are not joined.

#include <brepkit/brep.h>
#include <brepkit/conic.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/rev_surface.h>
#include <brepkit/xform.h>
#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <zn/mat.h>
#include <zn/vmath.h>

namespace {

ON_3dPoint point_of(const fastf_t *p) {
    return ON_3dPoint(p[X], p[Y], p[Z]);
}

// Revolves the profile fully about the axis and adds the result as a face with its natural
// boundary. Revolution sweeps the profile right-handed about the axis, which with these profiles
// (running from the V end towards the H end on the side of n) gives the face the outward normal.
void add_revolved(ON_Brep *brep, const ON_Curve &profile, const ON_Line &axis) {
    ON_RevSurface rev;
    if (!rev.Create(profile, axis)) return;
    ON_NurbsSurface nurbs;
    if (!rev.GetNurbForm(nurbs)) return;
    const int si = brep->AddSurface(new ON_NurbsSurface(nurbs));
    ON_BrepFace &face = brep->NewFace(si);
    if (face.m_face_index >= 0) brep->NewOuterLoop(face.m_face_index);
}

// The arc of radius r about the origin in the plane from the origin towards `x_towards` and `n`
// over [a0, a1], moved to `centre` and reversed when asked, as a NURBS curve.
ON_NurbsCurve end_arc(const ON_3dVector &x_towards, const ON_3dVector &n, double r, double a0,
                      double a1, const ON_3dPoint &centre, bool reversed) {
    const ON_3dPoint origin(0.0, 0.0, 0.0);
    const ON_Plane plane(origin, origin + x_towards, origin + n);
    ON_Arc turned(ON_Circle(plane, r), ON_Interval(a0, a1));
    ON_NurbsCurve curve;
    turned.GetNurbForm(curve);
    curve.Transform(ON_Xform::TranslationTransformation(centre - origin));
    if (reversed) curve.Reverse();
    return curve;
}

}  // namespace

extern "C" void rt_part_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    const auto *pip = static_cast<const rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(pip);
    if (!*b) *b = ON_Brep::New();
    ON_Brep *brep = *b;

    const double len = MAGNITUDE(pip->part_H);
    const double rv = pip->part_vrad, rh = pip->part_hrad;
    // A sphere has no axis: theta is no number and no face passes the tests below.
    const double theta = asin((rv - rh) / len);
    vect_t nv;
    zn_vec_ortho(nv, pip->part_H);
    VUNITIZE(nv);
    point_t top;
    VADD2(top, pip->part_V, pip->part_H);
    const ON_3dVector n(nv[X], nv[Y], nv[Z]), h(pip->part_H[X], pip->part_H[Y], pip->part_H[Z]);
    const ON_Line axis(point_of(pip->part_V), point_of(top));

    // The body: the segment between the tangent circles.
    if (fabs(fabs(theta) - M_PI_2) >= SMALL_FASTF) {
        const ON_3dPoint from = point_of(pip->part_V) + n * (rv * cos(theta)) + h * (rv * sin(theta) / len);
        const ON_3dPoint to = point_of(top) + n * (rh * cos(theta)) + h * (rh * sin(theta) / len);
        add_revolved(brep, ON_LineCurve(from, to), axis);
    }
    // The V end: from its pole round to the tangent circle.
    if (fabs(theta + M_PI_2) >= SMALL_FASTF)
        add_revolved(brep, end_arc(-h, n, rv, 0.0, theta + M_PI_2, point_of(pip->part_V), false),
                     axis);
    // The H end: from the tangent circle round to its pole.
    if (fabs(theta - M_PI_2) >= SMALL_FASTF)
        add_revolved(brep, end_arc(h, n, rh, 0.0, M_PI_2 - theta, point_of(top), true), axis);
}
