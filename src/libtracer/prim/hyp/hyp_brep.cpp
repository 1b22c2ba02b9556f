// Hyperboloid as a B-rep: two planar elliptical caps and the side, a hyperbola arc revolved
// about the axis and carried onto the record's axes. The faces are not joined.

#include <brepkit/brep.h>
#include <brepkit/conic.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/rev_surface.h>
#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <zn/vmath.h>

#include "../brep_private.h"

extern "C" void rt_hyp_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    const auto *hip = static_cast<const rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hip);
    if (!*b) *b = ON_Brep::New();
    ON_Brep *brep = *b;

    // The caps: ellipses of radii |A| and b in planes spanned by A and H x A.
    vect_t ha;
    VCROSS(ha, hip->H, hip->A);
    const ON_3dVector x_dir(hip->A[X], hip->A[Y], hip->A[Z]), y_dir(ha[X], ha[Y], ha[Z]);
    const double mag_a = MAGNITUDE(hip->A);
    for (int end = 0; end < 2; end++) {
        point_t centre;
        VJOIN1(centre, hip->V, end, hip->H);
        const ON_Plane plane(ON_3dPoint(centre[X], centre[Y], centre[Z]), x_dir, y_dir);
        ON_NurbsCurve rim;
        ON_Ellipse(plane, mag_a, hip->b).GetNurbForm(rim);
        rim.SetDomain(0.0, 1.0);
        const int fi = prim::brep_planar_cap(brep, plane, &rim);
        if (fi >= 0 && end == 0) brep->FlipFace(*brep->Face(fi));  // the cap at V faces away
    }

    // The side: a rational quadratic hyperbola arc from the top rim through the neck, in the
    // (x, z) plane about the z axis, its middle weight applied to its point.
    const double mag_h = MAGNITUDE(hip->H);
    const double w = 1.0 / hip->bnr;
    ON_NurbsCurve profile(3, true, 3, 3);
    const int n_knots = profile.KnotCount();  // one Bezier span: 0s then 1s
    for (int k = 0; k < n_knots; k++) profile.SetKnot(k, k < n_knots / 2 ? 0.0 : 1.0);
    profile.SetCV(0, ON_4dPoint(-hip->b, 0.0, 0.5 * mag_h, 1.0));
    profile.SetCV(1, ON_4dPoint(-hip->bnr * hip->bnr * hip->b * w, 0.0, 0.0, w));
    profile.SetCV(2, ON_4dPoint(-hip->b, 0.0, -0.5 * mag_h, 1.0));
    ON_RevSurface rev;
    rev.Create(profile, ON_Line(ON_3dPoint(0, 0, -0.5 * mag_h), ON_3dPoint(0, 0, 0.5 * mag_h)));
    ON_NurbsSurface side;
    rev.GetNurbForm(side);

    // Into place: (x, y, z) goes to V + (x / b) A + y Bd + (z + |H| / 2) Hu, in homogeneous form.
    vect_t hu, bd;
    VMOVE(hu, hip->H);
    VUNITIZE(hu);
    VMOVE(bd, ha);
    VUNITIZE(bd);
    for (int i = 0; i < side.CVCount(0); i++) {
        for (int j = 0; j < side.CVCount(1); j++) {
            ON_4dPoint cv;
            side.GetCV(i, j, cv);
            point_t p;
            VSCALE(p, hip->V, cv.w);
            VJOIN2(p, p, cv.x / hip->b, hip->A, cv.y, bd);
            VJOIN1(p, p, cv.z + 0.5 * mag_h * cv.w, hu);
            side.SetCV(i, j, ON_4dPoint(p[X], p[Y], p[Z], cv.w));
        }
    }
    const int si = brep->AddSurface(new ON_NurbsSurface(side));
    ON_BrepFace &face = brep->NewFace(si);
    const int fi = face.m_face_index;
    if (fi < 0) return;
    brep->NewOuterLoop(fi);
    brep->FlipFace(*brep->Face(fi));
}
