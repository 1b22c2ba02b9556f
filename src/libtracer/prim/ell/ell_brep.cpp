// Ellipsoid as a B-rep: one face on the rational NURBS sphere carried onto the ellipsoid's axes.

#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/shapes.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <zn/vmath.h>
#include <zu/log.h>

extern "C" void rt_ell_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    const auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    ZN_CK_TOL(tol);
    if (!*b) *b = ON_Brep::New();

    const double magsq[3] = {MAGSQ(eip->A), MAGSQ(eip->B), MAGSQ(eip->C)};
    if (magsq[0] < tol->dist_sq || magsq[1] < tol->dist_sq || magsq[2] < tol->dist_sq)
        zu_log("rt_ell_brep():  ell zero length A(%g), B(%g), or C(%g) vector\n", magsq[0], magsq[1],
               magsq[2]);

    // The unit sphere's control points (x, y, z, w) become (x A + y B + z C + w V, w).
    ON_NurbsSurface sphere;
    ON_Sphere(ON_3dPoint(0.0, 0.0, 0.0), 1.0).GetNurbForm(sphere);
    for (int i = 0; i < sphere.CVCount(0); i++) {
        for (int j = 0; j < sphere.CVCount(1); j++) {
            ON_4dPoint cv;
            sphere.GetCV(i, j, cv);
            point_t p;
            VSCALE(p, eip->V, cv.w);
            VJOIN2(p, p, cv.x, eip->A, cv.y, eip->B);
            VJOIN1(p, p, cv.z, eip->C);
            sphere.SetCV(i, j, ON_4dPoint(p[X], p[Y], p[Z], cv.w));
        }
    }
    sphere.SetDomain(0, 0.0, 1.0);
    sphere.SetDomain(1, 0.0, 1.0);

    ON_Brep *brep = *b;
    const int si = brep->AddSurface(new ON_NurbsSurface(sphere));
    ON_BrepFace &face = brep->NewFace(si);
    const int fi = face.m_face_index;
    if (fi < 0) return;
    brep->NewOuterLoop(fi);
    // Axes of the other hand turn the sphere inside out: the face is turned back.
    vect_t ab;
    VCROSS(ab, eip->A, eip->B);
    if (VDOT(ab, eip->C) < 0.0) brep->FlipFace(*brep->Face(fi));
}
