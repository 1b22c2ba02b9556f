#pragma once
// Test helpers for the plate-and-apex quadrics (elliptical paraboloid and hyperboloid): an
// object made through its row's make slot, a prepared solid, and the body's implicit function
// in world coordinates, written independently of the library's canonical matrices.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>

#include "shot_fixture.h"

// An object of row `id` made by the row's make slot; Rec is its internal record.
template <class Rec>
class MadeObject {
  public:
    explicit MadeObject(int id) {
        RT_DB_INTERNAL_INIT(&ip);
        OBJ[id].ft_make(&OBJ[id], &ip, 0.0);
    }
    ~MadeObject() { rt_db_free_internal(&ip); }
    MadeObject(const MadeObject &) = delete;
    MadeObject &operator=(const MadeObject &) = delete;
    Rec *rec() const { return static_cast<Rec *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// A made object, possibly reshaped by the test, prepared by hand through its row.
template <class Rec>
class PreparedQuadric {
  public:
    explicit PreparedQuadric(int id) : obj(id), solid(id, "q", &rig.rti) {}
    int prep() { return solid.prep(&obj.ip); }
    soltab *st() { return &solid.st; }
    // Shoots (pt, dir) and fills the first segment's hits (normals through the norm slot).
    int shoot_hits(const point_t pt, const vect_t dir, hit *in, hit *out) {
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        xray *rp = rig.ray(pt, dir);
        const int r = solid.st.st_meth->ft_shot(&solid.st, rp, &rig.ap, &head);
        int n = 0;
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            if (n++ == 0) {
                *in = sp->seg_in;
                *out = sp->seg_out;
                solid.st.st_meth->ft_norm(in, &solid.st, rp);
                solid.st.st_meth->ft_norm(out, &solid.st, rp);
            }
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &rig.res);
        }
        EXPECT_LE(n, 1);
        return r;
    }
    ShotRig rig;
    MadeObject<Rec> obj;
    HandSolid solid;
};

// The frame of a stored shape: unit H, A, B = A x unit H, the height and the radii.
struct PlateFrame {
    template <class Rec>
    explicit PlateFrame(const Rec *r) {
        VMOVE(v, r->V);
        h = MAGNITUDE(r->H);
        VSCALE(hu, r->H, 1.0 / h);
        VMOVE(au, r->A);
        VCROSS(bu, au, hu);
        r1 = r->r_1;
        r2 = r->r_2;
    }
    // Plate-frame coordinates of p: along A, along B, height above the plate.
    void local(const point_t p, double *a, double *b, double *t) const {
        vect_t rel;
        VSUB2(rel, p, v);
        *a = VDOT(rel, au);
        *b = VDOT(rel, bu);
        *t = VDOT(rel, hu);
    }
    point_t v;
    vect_t hu, au, bu;
    double h, r1, r2;
};

// o = s1 a + s2 b + s3 c.
inline void comb3(vect_t o, double s1, const vect_t a, double s2, const vect_t b, double s3,
                  const vect_t c) {
    for (int i = 0; i < 3; i++) o[i] = s1 * a[i] + s2 * b[i] + s3 * c[i];
}

// The paraboloid body (a/r1)^2 + (b/r2)^2 + t/h - 1 = 0, negative inside, and its gradient.
inline double paraboloid_f(const PlateFrame &f, const point_t p, vect_t grad) {
    double a, b, t;
    f.local(p, &a, &b, &t);
    comb3(grad, 2.0 * a / (f.r1 * f.r1), f.au, 2.0 * b / (f.r2 * f.r2), f.bu, 1.0 / f.h, f.hu);
    return (a / f.r1) * (a / f.r1) + (b / f.r2) * (b / f.r2) + t / f.h - 1.0;
}

// The hyperboloid body (2c' + 1)(rho^2 - 1) - z^2 - 2(c' + 1) z = 0 with z = -t/h, negative
// inside, and its gradient.
inline double hyperboloid_f(const PlateFrame &f, double c, const point_t p, vect_t grad) {
    double a, b, t;
    f.local(p, &a, &b, &t);
    const double cp = c / f.h, w = 2.0 * cp + 1.0, z = -t / f.h;
    const double rho2 = (a / f.r1) * (a / f.r1) + (b / f.r2) * (b / f.r2);
    // d/dt of -z^2 - 2(c' + 1) z with dz/dt = -1/h.
    const double dt = (2.0 * z + 2.0 * (cp + 1.0)) / f.h;
    comb3(grad, 2.0 * w * a / (f.r1 * f.r1), f.au, 2.0 * w * b / (f.r2 * f.r2), f.bu, dt, f.hu);
    return w * (rho2 - 1.0) - z * z - 2.0 * (cp + 1.0) * z;
}

// Expects two unit vectors to agree component by component.
inline void expect_unit_near(const vect_t got, const vect_t want, double eps) {
    EXPECT_NEAR(MAGNITUDE(got), 1.0, 1e-12);
    EXPECT_NEAR(got[X], want[X], eps);
    EXPECT_NEAR(got[Y], want[Y], eps);
    EXPECT_NEAR(got[Z], want[Z], eps);
}
