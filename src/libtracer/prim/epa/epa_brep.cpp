// B-reps of the elliptical paraboloid and hyperboloid: the elliptical plate and the body as a
// rational surface, each a face of its own.

#include <brepkit/brep.h>
#include <brepkit/conic.h>
#include <brepkit/line.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane.h>
#include <brepkit/rev_surface.h>
#include <brepkit/xform.h>
#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include "../plane_face_private.h"
#include "epa_private.h"

namespace {

ON_3dVector vec(const fastf_t *v) { return ON_3dVector(v[X], v[Y], v[Z]); }

// The plate: the ellipse of radii r_1 (along A) and r_2 in the plane through V.
void add_plate(ON_Brep **b, const fastf_t *V, const fastf_t *H, const fastf_t *A, double r_1,
               double r_2) {
    vect_t y;
    VCROSS(y, A, H);
    VUNITIZE(y);
    const ON_Plane plane(ON_3dPoint(V[X], V[Y], V[Z]), vec(A), vec(y));
    auto *ellipse = ON_NurbsCurve::New();
    ON_Ellipse(plane, r_1, r_2).GetNurbForm(*ellipse);
    ellipse->SetDomain(0.0, 1.0);
    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(ellipse);
    plane_face::plane_face(b, plane, boundary);
}

// Adds a face on `surface` (taken over) bounded by its natural boundary.
void add_body(ON_Brep *brep, ON_NurbsSurface *surface, bool flip) {
    const int si = brep->AddSurface(surface);
    ON_BrepFace &face = brep->NewFace(si);
    const int fi = face.m_face_index;
    brep->NewOuterLoop(fi);
    if (flip) brep->FlipFace(brep->m_F[fi]);
}

}  // namespace

extern "C" {

void rt_epa_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *x = static_cast<const rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(x);
    if (!*b) *b = new ON_Brep();
    add_plate(b, x->V, x->H, x->A, x->r_1, x->r_2);

    // The body in a local frame (x along A, y along A x H, z along H, the apex at z = h), swept
    // round through +y, +x, -y, -x by quarter arcs of weight 1/sqrt(2).
    const double h = MAGNITUDE(x->H), w = M_SQRT1_2;
    const double r1 = x->r_1, r2 = x->r_2;
    auto *s = ON_NurbsSurface::New(3, true, 3, 3, 9, 3);
    const double k0[10] = {0, 0, 1.571, 1.571, 3.142, 3.142, 4.713, 4.713, 6.284, 6.284};
    for (int i = 0; i < 10; i++) s->SetKnot(0, i, k0[i]);
    const double k1[4] = {0, 0, 2 * r1, 2 * r1};
    for (int i = 0; i < 4; i++) s->SetKnot(1, i, k1[i]);
    // Directions of the even control points (+y, +x, -y, -x, +y) and signs of the odd ones.
    const double ex[5] = {0, 1, 0, -1, 0}, ey[5] = {1, 0, -1, 0, 1};
    const double ox[4] = {1, 1, -1, -1}, oy[4] = {1, -1, -1, 1};
    const double row_r[3] = {0.0, 0.5, 1.0};  // fraction of the radii in rows 0, 1, 2
    const double row_z[3] = {h, h, 0.0};
    for (int i = 0; i < 9; i++) {
        for (int j = 0; j < 3; j++) {
            const double f = row_r[j];
            if (i % 2 == 0) {
                s->SetCV(i, j, ON_4dPoint(ex[i / 2] * f * r1, ey[i / 2] * f * r2, row_z[j], 1.0));
            } else {
                s->SetCV(i, j, ON_4dPoint(ox[i / 2] * f * r1 * w, oy[i / 2] * f * r2 * w,
                                          row_z[j] * w, w));
            }
        }
    }
    vect_t au, hu, bu;
    VMOVE(au, x->A);
    VUNITIZE(au);
    VMOVE(hu, x->H);
    VUNITIZE(hu);
    VCROSS(bu, au, hu);
    double m[16] = {x->A[X], bu[X], hu[X], x->V[X], x->A[Y], bu[Y], hu[Y], x->V[Y],
                    x->A[Z], bu[Z], hu[Z], x->V[Z], 0,       0,     0,     1};
    s->Transform(ON_Xform(m));
    add_body(*b, s, false);
}

void rt_ehy_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *x = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(x);
    const double h = MAGNITUDE(x->H);
    if (!(fabs(VDOT(x->A, x->H)) < 0.001)) {
        zu_log("rt_ehy_brep: Au and H are not perpendicular!\n");
        return;
    }
    if (!(fabs(sqrt(VDOT(x->A, x->A)) - 1.0) < 1.0e-8)) {
        zu_log("rt_ehy_brep: Au not a unit vector!\n");
        return;
    }
    if (!(h >= 1.0e-8 && x->c >= 1.0e-8 && x->r_1 >= 1.0e-8 && x->r_2 >= 1.0e-8)) {
        zu_log("rt_ehy_brep: not all dimensions positive!\n");
        return;
    }
    if (x->r_1 < x->r_2) {
        zu_log("rt_ehy_brep: semi-minor axis cannot be longer than semi-major axis!\n");
        return;
    }
    if (!*b) *b = new ON_Brep();
    add_plate(b, x->V, x->H, x->A, x->r_1, x->r_2);

    // The profile: the rim tangents meet the axis at height F; the middle weight K brings the
    // conic through the apex. Its first half runs from (-r_1, 0, 0) to the apex.
    const double c = x->c, r1 = x->r_1;
    const double F = c + h - c * c / (c + h);
    const double K = h / (F - h);
    auto *profile = ON_NurbsCurve::New(3, true, 3, 3);
    const double knots[4] = {0.0, 0.0, 1.0, 1.0};
    for (int i = 0; i < 4; i++) profile->SetKnot(i, knots[i]);
    profile->SetCV(0, ON_4dPoint(-r1, 0.0, 0.0, 1.0));
    profile->SetCV(1, ON_4dPoint(0.0, 0.0, F * K, K));
    profile->SetCV(2, ON_4dPoint(r1, 0.0, 0.0, 1.0));
    profile->Trim(ON_Interval(0.0, 0.5));

    ON_RevSurface rev;
    if (!rev.Create(profile, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, h)),
                    ON_Interval(0.0, 2.0 * M_PI))) {
        delete profile;
        return;
    }
    auto *s = ON_NurbsSurface::New();
    rev.GetNurbForm(*s);

    // Into the model: x along A, y scaled by r_2 / r_1 along A x H, z along H, moved to V.
    vect_t au, hu, bu;
    VMOVE(au, x->A);
    VUNITIZE(au);
    VMOVE(hu, x->H);
    VUNITIZE(hu);
    VCROSS(bu, x->A, x->H);
    VUNITIZE(bu);
    const double sy = x->r_2 / r1;
    for (int i = 0; i < s->CVCount(0); i++) {
        for (int j = 0; j < s->CVCount(1); j++) {
            ON_4dPoint p;
            s->GetCV(i, j, p);
            ON_4dPoint q;
            q.x = p.x * au[X] + p.y * sy * bu[X] + p.z * hu[X] + p.w * x->V[X];
            q.y = p.x * au[Y] + p.y * sy * bu[Y] + p.z * hu[Y] + p.w * x->V[Y];
            q.z = p.x * au[Z] + p.y * sy * bu[Z] + p.z * hu[Z] + p.w * x->V[Z];
            q.w = p.w;
            s->SetCV(i, j, q);
        }
    }
    add_body(*b, s, true);
}

}  // extern "C"
