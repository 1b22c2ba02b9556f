// B-reps of the parabolic and hyperbolic cylinders and of the elliptical paraboloid and
// hyperboloid, made from the default solids of each row.

#include <brepkit/brep.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/surface.h>
#include <gtest/gtest.h>
#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>

#include <memory>
#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "plate_quadric_fixture.h"

namespace {

// The B-rep that the row's slot makes of `ip`, and what the slot logged.
std::unique_ptr<ON_Brep> brep_of(rt_db_internal *ip, std::string *log = nullptr) {
    ON_Brep *b = new ON_Brep();
    LogCapture capture;
    ip->idb_functab->ft_brep(&b, ip, nullptr);
    if (log) *log = capture.text();
    return std::unique_ptr<ON_Brep>(b);
}

// The first quadratic NURBS edge curve of the B-rep, or null.
const ON_NurbsCurve *conic_edge(const ON_Brep &b) {
    for (int i = 0; i < b.m_C3.Count(); i++) {
        const ON_NurbsCurve *c = ON_NurbsCurve::Cast(b.m_C3[i]);
        if (c && c->CVCount() == 3) return c;
    }
    return nullptr;
}

void expect_point(const ON_3dPoint &p, double x, double y, double z, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

}  // namespace

TEST(CylBrep, ExtrudedEndFaceMakesAClosedSolid) {
    struct Case {
        int id;
        double middle_weight;
    };
    // b = c = 1: the hyperbola's middle weight is 1 + b/c.
    const Case cases[] = {{ID_RPC, 1.0}, {ID_RHC, 2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id == ID_RPC ? "rpc" : "rhc");
        MadeObject<void> a(c.id);
        std::unique_ptr<ON_Brep> b = brep_of(&a.ip);
        EXPECT_EQ(b->m_F.Count(), 4);
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(b->SolidOrientation(), 1);

        // The conic runs from (1, 0, 0) through the apex (0, 1, 0) to (-1, 0, 0) (or back).
        const ON_NurbsCurve *conic = conic_edge(*b);
        ASSERT_NE(conic, nullptr);
        const ON_3dPoint s = conic->PointAtStart(), e = conic->PointAtEnd();
        EXPECT_NEAR(fabs(s.x), 1.0, 1e-12);
        EXPECT_NEAR(s.x + e.x, 0.0, 1e-12);
        EXPECT_NEAR(s.y, 0.0, 1e-12);
        const ON_3dPoint mid = conic->PointAt(conic->Domain().Mid());
        expect_point(mid, 0, 1, mid.z);
        EXPECT_NEAR(conic->Weight(1), c.middle_weight, 1e-12);
        if (c.id == ID_RPC) {
            ON_3dPoint cv;
            conic->GetCV(1, cv);
            expect_point(cv, 0, 2, cv.z);
        }
    }
}

TEST(CylBrep, DegenerateShapesAddNothing) {
    for (int id : {ID_RPC, ID_RHC}) {
        MadeObject<void> a(id);
        // r = 0: both record types start with magic, V, H, B, r.
        static_cast<rt_rpc_internal *>(a.ip.idb_ptr)->r = 0.0;
        std::unique_ptr<ON_Brep> b = brep_of(&a.ip);
        EXPECT_EQ(b->m_F.Count(), 0);
    }
}

TEST(PlateQuadricBrep, PlateAndBodyLieOnTheSolid) {
    for (int id : {ID_EPA, ID_EHY}) {
        SCOPED_TRACE(id == ID_EPA ? "epa" : "ehy");
        MadeObject<void> a(id);
        std::unique_ptr<ON_Brep> b = brep_of(&a.ip);
        ASSERT_EQ(b->m_F.Count(), 2);
        EXPECT_EQ(b->m_F[1].m_bRev, id == ID_EHY);
        // Samples of the body: on the surface, between the plate and the apex.
        const ON_Surface *body = b->m_F[1].SurfaceOf();
        ASSERT_NE(body, nullptr);
        for (int i = 0; i <= 8; i++) {
            for (int j = 0; j <= 4; j++) {
                const double u = body->Domain(0).ParameterAt(i / 8.0);
                const double v = body->Domain(1).ParameterAt(j / 4.0);
                const ON_3dPoint p = body->PointAt(u, v);
                const double rr = p.x * p.x + p.y * p.y;
                // Height below the apex line of the profile: z from 0 (plate) to 1 (apex).
                const double want = id == ID_EPA ? 1.0 - p.z : ((2.0 - p.z) * (2.0 - p.z) - 1.0) / 3.0;
                EXPECT_NEAR(rr, want, 1e-9) << i << ", " << j;
                EXPECT_GE(p.z, -1e-12);
                EXPECT_LE(p.z, 1.0 + 1e-12);
            }
        }
        // The plate: a planar face on z = 0 bounded by the unit circle.
        const ON_Surface *plate = b->m_F[0].SurfaceOf();
        ASSERT_NE(plate, nullptr);
        const ON_3dPoint c = plate->PointAt(plate->Domain(0).Mid(), plate->Domain(1).Mid());
        EXPECT_NEAR(c.z, 0.0, 1e-12);
    }
}

TEST(PlateQuadricBrep, HyperboloidRefusals) {
    struct Case {
        const char *name;
        double r_1, r_2, c;
        const char *log;
    };
    const Case cases[] = {
        {"r_2 longer", 1, 2, 1, "rt_ehy_brep: semi-minor axis cannot be longer than semi-major axis!\n"},
        {"c zero", 1, 1, 0, "rt_ehy_brep: not all dimensions positive!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MadeObject<rt_ehy_internal> a(ID_EHY);
        a.rec()->r_1 = c.r_1;
        a.rec()->r_2 = c.r_2;
        a.rec()->c = c.c;
        std::string log;
        std::unique_ptr<ON_Brep> b = brep_of(&a.ip, &log);
        EXPECT_EQ(b->m_F.Count(), 0);
        EXPECT_EQ(log, c.log);
    }
}
