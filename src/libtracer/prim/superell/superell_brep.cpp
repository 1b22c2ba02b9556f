// Superellipsoid as a B-rep. Exponents up to 2 reweight the rational NURBS form of the axis
// ellipsoid: the weights of the odd control rows and columns follow the exponents, bulging the
// surface towards the box (below 1) or pulling it in towards the octahedron (at 2). Larger
// exponents are built as eight octant patches of a quadratic rational surface.

#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/shapes.h>
#include <math.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/superell.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include <memory>

#include "superell_private.h"

namespace {

// The weight that bends a quadratic rational arc through the point of exponent p:
// g(1) = sqrt(2)/2 (the circle), g(2) = 0, growing without bound as p falls to 0.
double weight_of(double p) {
    const double q = pow(0.7071067811865476, p);
    const double g = (q - 0.5) / (1.0 - q);
    return g < 0.0 ? (q - 0.5) / q : g;
}

// The NURBS form of the axis ellipsoid, through the ellipsoid's own conversion.
bool ellipsoid_surface(ON_NurbsSurface &out, const rt_superell_internal *sip, const zn_tol *tol) {
    rt_ell_internal ell;
    ell.magic = RT_ELL_INTERNAL_MAGIC;
    VMOVE(ell.V, sip->V);
    VMOVE(ell.A, sip->A);
    VMOVE(ell.B, sip->B);
    VMOVE(ell.C, sip->C);
    rt_db_internal tmp;
    RT_DB_INTERNAL_INIT(&tmp);
    tmp.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    tmp.idb_type = ID_ELL;
    tmp.idb_functab = &OBJ[ID_ELL];
    tmp.idb_ptr = &ell;
    ON_Brep *eb = nullptr;
    rt_ell_brep(&eb, &tmp, tol);
    std::unique_ptr<ON_Brep> owner(eb);
    if (!eb || eb->m_S.Count() < 1 || !eb->m_S[0]) return false;
    return eb->m_S[0]->GetNurbForm(out) != 0;
}

void add_face(ON_Brep *brep, ON_NurbsSurface *s) {
    const int si = brep->AddSurface(s);
    ON_BrepFace &face = brep->NewFace(si);
    if (face.m_face_index >= 0) brep->NewOuterLoop(face.m_face_index);
}

// Sets control point (i, j) to the Euclidean point p with weight w.
void set_cv(ON_NurbsSurface &s, int i, int j, double x, double y, double z, double w) {
    s.SetCV(i, j, ON_4dPoint(x * w, y * w, z * w, w));
}

// The octant patch of the unit solid below the xy plane in the first quadrant.
void octant_patch(ON_NurbsSurface &s, double ge, double gn) {
    s.Create(3, true, 3, 3, 3, 3);
    for (int dir = 0; dir < 2; dir++) {
        s.SetKnot(dir, 0, 0.0);
        s.SetKnot(dir, 1, 0.0);
        s.SetKnot(dir, 2, 1.0);
        s.SetKnot(dir, 3, 1.0);
    }
    const double age = fabs(ge), agn = fabs(gn);
    set_cv(s, 0, 0, 0, 0, -1, 1);
    set_cv(s, 1, 0, 0, 0, -1, age);
    set_cv(s, 2, 0, 0, 0, -1, 1);
    set_cv(s, 0, 2, 1, 0, 0, 1);
    set_cv(s, 2, 2, 0, 1, 0, 1);
    if (ge > 0.0)
        set_cv(s, 1, 2, 1, 1, 0, ge);
    else
        set_cv(s, 1, 2, 0, 0, 0, age);
    if (gn >= 0.0) {
        set_cv(s, 0, 1, 1, 0, -1, gn);
        set_cv(s, 2, 1, 0, 1, -1, gn);
        set_cv(s, 1, 1, 0, 0, -1, fabs(ge * gn));
    } else {
        set_cv(s, 0, 1, 0, 0, 0, agn);
        set_cv(s, 2, 1, 0, 0, 0, agn);
        set_cv(s, 1, 1, 0, 0, 0, ge > 0.0 ? agn * ge : agn);
    }
    s.SetDomain(0, 0.0, 1.0);
    s.SetDomain(1, 0.0, 1.0);
}

}  // namespace

extern "C" void rt_superell_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    const rt_superell_internal *sip = superell::record_of(ip);
    ZN_CK_TOL(tol);
    const double ge = weight_of(sip->e), gn = weight_of(sip->n);
    // An exponent of 0 (or one that is no number) has no finite weight: nothing is built.
    if (!isfinite(ge) || !isfinite(gn)) {
        zu_log("rt_superell_brep: exponent gives no finite weight\n");
        return;
    }
    if (!*b) *b = ON_Brep::New();
    ON_Brep *brep = *b;

    if (sip->e <= 2.0 && sip->n <= 2.0) {
        auto *s = new ON_NurbsSurface;
        if (!ellipsoid_surface(*s, sip, tol)) {
            delete s;
            return;
        }
        for (int i = 0; i < s->CVCount(0); i++) {
            for (int j = 0; j < s->CVCount(1); j++) {
                double w = 0.0;
                if (i <= 8 && j <= 4) {
                    const double m = (i % 2 == 0) ? 1.0 : ge;
                    w = (j % 2 == 0) ? m : gn * m;
                } else {
                    zu_log("Should not reach here!\n");
                }
                ON_3dPoint p;
                s->GetCV(i, j, p);
                set_cv(*s, i, j, p.x, p.y, p.z, w);
            }
        }
        s->SetDomain(0, 0.0, 1.0);
        s->SetDomain(1, 0.0, 1.0);
        add_face(brep, s);
        return;
    }

    ON_NurbsSurface patches[8];
    octant_patch(patches[0], ge, gn);
    const ON_3dVector down(0.0, 0.0, -1.0), yaxis(0.0, 1.0, 0.0);
    const ON_3dPoint origin(0.0, 0.0, 0.0);
    for (int k = 1; k <= 3; k++) {
        patches[k] = patches[0];
        patches[k].Rotate(k * M_PI / 2.0, down, origin);
    }
    patches[4] = patches[0];
    patches[4].Rotate(M_PI, yaxis, origin);
    for (int k = 1; k <= 3; k++) {
        patches[4 + k] = patches[4];
        patches[4 + k].Rotate(k * M_PI / 2.0, down, origin);
    }

    // M = invR diag(|A|, |B|, |C|): the unit solid's axes carried onto A, B, C.
    vect_t unit[3];
    const fastf_t *axes[3] = {sip->A, sip->B, sip->C};
    double len[3];
    for (int k = 0; k < 3; k++) {
        VMOVE(unit[k], axes[k]);
        VUNITIZE(unit[k]);
        len[k] = MAGNITUDE(axes[k]);
    }
    for (ON_NurbsSurface &s : patches) {
        for (int i = 0; i < s.CVCount(0); i++) {
            for (int j = 0; j < s.CVCount(1); j++) {
                ON_4dPoint cv;
                s.GetCV(i, j, cv);
                point_t p;
                VSCALE(p, sip->V, cv.w);
                for (int k = 0; k < 3; k++)
                    p[k] += cv.x * len[0] * unit[0][k] + cv.y * len[1] * unit[1][k] +
                            cv.z * len[2] * unit[2][k];
                s.SetCV(i, j, ON_4dPoint(p[X], p[Y], p[Z], cv.w));
            }
        }
        add_face(brep, new ON_NurbsSurface(s));
    }
}
