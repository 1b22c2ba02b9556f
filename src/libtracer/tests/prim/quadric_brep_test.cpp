// B-reps of the ellipsoid, the truncated general cone, the hyperboloid and the particle.

#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <gtest/gtest.h>
#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/vmath.h>
#include <string.h>
#include <zu/list.h>
#include <zu/avs.h>
#include <tracer/raytrace.h>
#include <tracer/prim/brep.h>

#include <functional>
#include <memory>
#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "ell_fixture.h"
#include "hyp_fixture.h"
#include "part_fixture.h"
#include "tgc_fixture.h"

namespace {

using Inside = std::function<bool(const ON_3dPoint &)>;

// The B-rep that the row of the record makes, with what it logged.
struct Converted {
    std::unique_ptr<ON_Brep> brep;
    std::string log;
};

Converted convert(rt_db_internal *ip) {
    const zn_tol tol = ZN_TOL_INIT_STD;
    Converted out;
    ON_Brep *b = ON_Brep::New();
    {
        LogCapture log;
        ip->idb_functab->ft_brep(&b, ip, &tol);
        out.log = log.text();
    }
    out.brep.reset(b);
    return out;
}

// The point and the outward-facing normal (the face's reversal applied) in the middle of the
// face's parameter domain.
void face_middle(const ON_BrepFace &face, ON_3dPoint *p, ON_3dVector *n) {
    const ON_Surface *s = face.SurfaceOf();
    const double u = s->Domain(0).ParameterAt(0.5), v = s->Domain(1).ParameterAt(0.5);
    *p = s->PointAt(u, v);
    *n = s->NormalAt(u, v);
    if (face.m_bRev) *n = -*n;
}

// Every face's normal leads out of the solid: a step along it leaves, a step against it enters.
void expect_faces_outward(const ON_Brep &brep, const Inside &inside, double step) {
    for (int fi = 0; fi < brep.m_F.Count(); fi++) {
        SCOPED_TRACE(testing::Message() << "face " << fi);
        ON_3dPoint p;
        ON_3dVector n;
        face_middle(brep.m_F[fi], &p, &n);
        EXPECT_FALSE(inside(p + n * step));
        EXPECT_TRUE(inside(p - n * step));
    }
}

TEST(EllBrep, OneFaceOnTheEllipsoidFacingOut) {
    struct Case {
        const char *name;
        Ell e;
    };
    Case cases[] = {
        {"general ellipsoid", Ell({1, 2, 3}, {2, 0, 0}, {0, 0.6, 0.8}, {0, -2.4, 1.8})},
        {"axes of the other hand", Ell({0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 0, 3})},
        {"sphere through the sphere's row", Ell({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, ID_SPH)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = convert(&c.e.ip);
        EXPECT_EQ(out.log, "");
        ASSERT_EQ(out.brep->m_F.Count(), 1);
        ASSERT_EQ(out.brep->m_S.Count(), 1);
        const rt_ell_internal *e = c.e.rec();
        auto level = [e](const ON_3dPoint &p) {
            vect_t d;
            VSET(d, p.x - e->V[X], p.y - e->V[Y], p.z - e->V[Z]);
            const double x = VDOT(d, e->A) / MAGSQ(e->A), y = VDOT(d, e->B) / MAGSQ(e->B),
                         z = VDOT(d, e->C) / MAGSQ(e->C);
            return x * x + y * y + z * z;
        };
        const ON_Surface *s = out.brep->m_F[0].SurfaceOf();
        EXPECT_EQ(s->Domain(0).Min(), 0.0);
        EXPECT_EQ(s->Domain(1).Max(), 1.0);
        for (double u = 0; u <= 1.0; u += 0.125)
            for (double v = 0; v <= 1.0; v += 0.125)
                EXPECT_NEAR(level(s->PointAt(u, v)), 1.0, 1e-12) << u << ", " << v;
        expect_faces_outward(*out.brep, [&](const ON_3dPoint &p) { return level(p) < 1.0; }, 1e-3);
    }
}

TEST(EllBrep, ZeroLengthAxisIsLoggedAndTheFaceStillMade) {
    Ell e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0});
    const Converted out = convert(&e.ip);
    EXPECT_EQ(out.log, "rt_ell_brep():  ell zero length A(1), B(1), or C(0) vector\n");
    EXPECT_EQ(out.brep->m_F.Count(), 1);
}

// Inside a right circular cone frustum along z from 0 to h with end radii r0 and r1.
Inside frustum_inside(double h, double r0, double r1) {
    return [=](const ON_3dPoint &p) {
        if (p.z < 0 || p.z > h) return false;
        return hypot(p.x, p.y) < r0 + (r1 - r0) * p.z / h;
    };
}

TEST(TgcBrep, CylinderHasTwoCapsAndARuledSideSharingTheirEdges) {
    Tgc t = cylinder(2.0);
    const Converted out = convert(&t.ip);
    const ON_Brep &brep = *out.brep;
    ASSERT_EQ(brep.m_F.Count(), 3);
    EXPECT_TRUE(brep.IsValid());
    // The caps' normals: the base along -H, the top along H.
    ON_3dPoint p;
    ON_3dVector n;
    face_middle(brep.m_F[0], &p, &n);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
    EXPECT_NEAR(n.z, -1.0, 1e-12);
    face_middle(brep.m_F[1], &p, &n);
    EXPECT_NEAR(p.z, 2.0, 1e-12);
    EXPECT_NEAR(n.z, 1.0, 1e-12);
    // Each ellipse edge is used by its cap and by the side.
    int shared = 0;
    for (int ei = 0; ei < brep.m_E.Count(); ei++) {
        const ON_BrepEdge &e = brep.m_E[ei];
        if (e.TrimCount() != 2) continue;
        const int f0 = e.Trim(0)->FaceIndexOf(), f1 = e.Trim(1)->FaceIndexOf();
        if ((f0 == 2) != (f1 == 2)) shared++;
    }
    EXPECT_EQ(shared, 2);
    expect_faces_outward(brep, frustum_inside(2.0, 1.0, 1.0), 1e-3);
}

TEST(TgcBrep, FacesPointOutwardForAxesOfEitherHand) {
    // mk_rcc writes B = A x H, so that (A x B) . H < 0: the faces must still point outward.
    struct Case {
        const char *name;
        Tgc t;
        double height;
    };
    Case cases[] = {
        {"right-handed cylinder", cylinder(2.0), 2.0},
        {"left-handed cylinder", Tgc({0, 0, 0}, {0, 0, 2}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}), 2.0},
        {"left-handed rcc along -z",
         Tgc({0, 0, 2}, {0, 0, -2}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, ID_REC), 2.0},
        {"left-handed frustum", Tgc({0, 0, 0}, {0, 0, 4}, {0, 2, 0}, {2, 0, 0}, {0, 1, 0}, {1, 0, 0}), 4.0},
        {"left-handed cone, point base",
         Tgc({0, 0, 0}, {0, 0, 3}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}), 3.0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const rt_tgc_internal rec = *c.t.rec();
        Converted out = convert(&c.t.ip);
        ON_Brep &brep = *out.brep;
        EXPECT_TRUE(brep.IsValid());
        EXPECT_TRUE(brep.IsSolid());
        EXPECT_EQ(brep.SolidOrientation(), 1);
        // The conversion marks the cone outward; the faces' integral, found again on a copy
        // whose mark two turns clear, agrees.
        ON_Brep integrated(brep);
        integrated.Flip();
        integrated.Flip();
        EXPECT_EQ(integrated.SolidOrientation(), 1);
        vect_t h;
        VMOVE(h, rec.H);
        VUNITIZE(h);
        // Every cap's normal leads away from the solid along the axis: -H at V, H at V + H.
        for (int fi = 0; fi < brep.m_F.Count(); fi++) {
            ON_3dPoint p;
            ON_3dVector n;
            face_middle(brep.m_F[fi], &p, &n);
            const double along = (p.x - rec.V[X]) * h[X] + (p.y - rec.V[Y]) * h[Y] + (p.z - rec.V[Z]) * h[Z];
            const double n_h = n.x * h[X] + n.y * h[Y] + n.z * h[Z];
            if (fabs(along) < 1e-9) EXPECT_NEAR(n_h, -1.0, 1e-9) << "base, face " << fi;
            if (fabs(along - c.height) < 1e-9) EXPECT_NEAR(n_h, 1.0, 1e-9) << "top, face " << fi;
        }

        // A ray along the axis, from below the base: one segment from V to V + H, entering
        // against its normal and leaving along it (the cone's apex is only grazed, so that ray
        // runs beside the axis).
        ShotRig rig;
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_brep_make(&OBJ[ID_BREP], &ip, 0.0);
        auto *brec = static_cast<rt_brep_internal *>(ip.idb_ptr);
        delete brec->brep;
        brec->brep = out.brep.release();
        HandSolid solid(ID_BREP, "tgc.brep", &rig.rti);
        ASSERT_EQ(solid.prep(&ip), 0);
        const bool point_base = MAGNITUDE(rec.A) == 0.0;
        point_t start;
        VJOIN1(start, rec.V, -1.0, h);
        if (point_base) start[X] += 0.25;
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        EXPECT_EQ(solid.st.st_meth->ft_shot(&solid.st, rig.ray(start, h), &rig.ap, &head), 2);
        ASSERT_FALSE(ZU_LIST_IS_EMPTY(&head.l));
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        EXPECT_EQ(sp->l.forw, &head.l) << "one segment";
        const double in_at = point_base ? 1.0 + 0.75 : 1.0;
        EXPECT_NEAR(sp->seg_in.hit_dist, in_at, 1e-6);
        EXPECT_NEAR(sp->seg_out.hit_dist, 1.0 + c.height, 1e-6);
        if (!point_base) EXPECT_NEAR(VDOT(sp->seg_in.hit_normal, h), -1.0, 1e-6);
        EXPECT_LT(VDOT(sp->seg_in.hit_normal, h), 0.0);
        EXPECT_NEAR(VDOT(sp->seg_out.hit_normal, h), 1.0, 1e-6);
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *s = reinterpret_cast<seg *>(head.l.forw);
            zu_list_dequeue(&s->l);
            RT_FREE_SEG(s, &rig.res);
        }
        ip.idb_functab->ft_ifree(&ip);
        zu_avs_free(&ip.idb_attrs);
    }
}

TEST(TgcBrep, PointEndGetsNoCapAndASingularTrim) {
    struct Case {
        const char *name;
        Tgc t;
        Inside inside;
    };
    Case cases[] = {
        {"point top", Tgc({0, 0, 0}, {0, 0, 3}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}),
         frustum_inside(3, 2, 0)},
        {"point base", Tgc({0, 0, 0}, {0, 0, 3}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
         frustum_inside(3, 0, 1)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = convert(&c.t.ip);
        const ON_Brep &brep = *out.brep;
        ASSERT_EQ(brep.m_F.Count(), 2);
        EXPECT_TRUE(brep.IsValid());
        int singular = 0, two_trim_edges = 0;
        for (int ti = 0; ti < brep.m_T.Count(); ti++)
            if (brep.m_T[ti].m_type == ON_BrepTrim::singular) singular++;
        for (int ei = 0; ei < brep.m_E.Count(); ei++)
            if (brep.m_E[ei].TrimCount() == 2) two_trim_edges++;
        EXPECT_EQ(singular, 1);
        EXPECT_EQ(two_trim_edges, 2);  // the rim, shared with the cap, and the seam
        expect_faces_outward(brep, c.inside, 1e-3);
    }
}

// Inside the waisted hyperboloid of the examples (caps at z = 0 and 2, neck 0.5 at z = 1).
bool in_waisted(const ON_3dPoint &p) {
    const double z = p.z - 1.0;
    return p.z > 0 && p.z < 2 && (p.x * p.x + p.y * p.y) / 0.25 - 3.0 * z * z < 1.0;
}

TEST(HypBrep, CapsAndSideOfRevolutionFacingOut) {
    Hyp h = waisted();
    const Converted out = convert(&h.ip);
    const ON_Brep &brep = *out.brep;
    ASSERT_EQ(brep.m_F.Count(), 3);
    // The side lies on the hyperboloid, its middle on the neck.
    const ON_Surface *side = brep.m_F[2].SurfaceOf();
    for (double u = 0; u <= 1.0; u += 0.125) {
        for (double v = 0; v <= 1.0; v += 0.125) {
            const ON_3dPoint p = side->PointAt(side->Domain(0).ParameterAt(u),
                                               side->Domain(1).ParameterAt(v));
            const double z = p.z - 1.0;
            EXPECT_NEAR((p.x * p.x + p.y * p.y) / 0.25 - 3.0 * z * z, 1.0, 1e-9) << u << ", " << v;
        }
    }
    ON_3dPoint p;
    ON_3dVector n;
    face_middle(brep.m_F[2], &p, &n);
    EXPECT_NEAR(hypot(p.x, p.y), 0.5, 1e-12);
    expect_faces_outward(brep, in_waisted, 1e-3);

    // A record that the tessellator refuses still converts.
    Hyp slanted({0, 0, 0}, {0, 0, 2}, {1, 0, 0.1}, 1, 0.5);
    EXPECT_EQ(convert(&slanted.ip).brep->m_F.Count(), 3);
}

TEST(PartBrep, BodyAndCapsFacingOutAndNothingForASphere) {
    struct Case {
        const char *name;
        Vec h;
        double rv, rh;
        int faces;
    };
    const Case cases[] = {
        {"lozenge", {0, 0, 10}, 1, 1, 3},
        {"cone", {0, 0, 4}, 2, 1, 3},
        {"sphere", {0, 0, 1e-5}, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part part({0, 0, 0}, c.h, c.rv, c.rh);
        const Converted out = convert(&part.ip);
        ASSERT_EQ(out.brep->m_F.Count(), c.faces);
        if (c.faces == 0) continue;
        // Inside the hull of the two spheres.
        const double len = c.h[2], rv = c.rv, rh = c.rh;
        auto inside = [=](const ON_3dPoint &p) {
            const double e = (rv - rh) / len, g = sqrt(1 - e * e);
            const double r = hypot(p.x, p.y);
            if (hypot(r, p.z) < rv || hypot(r, p.z - len) < rh) return true;
            // Between the tangent circles: below the cone line through them.
            const double z0 = rv * e, z1 = len + rh * e;
            if (p.z < z0 || p.z > z1) return false;
            const double at = rv * g + (rh * g - rv * g) * (p.z - z0) / (z1 - z0);
            return r < at;
        };
        expect_faces_outward(*out.brep, inside, 1e-3);
    }
}

}  // namespace
