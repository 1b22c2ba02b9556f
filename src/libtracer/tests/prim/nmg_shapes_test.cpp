// NMG models recognised as ARBs and truncated cones.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>

#include <string>

#include "nmg_fixture.h"

namespace {

// Feeds small NMG solids to nmg_to_arb and nmg_to_tgc and checks which are taken for an ARB or a
// truncated cone. A result of 1 means the model was recognised and the record filled in, 0 that it
// was refused. Records are zeroed before use, so a magic still at 0 after a refusal shows that the
// converter left it alone.
const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

// The squared distance is held against 1e-18, so points less than 1e-9 apart count as one.
bool same_point(const fastf_t *a, const fastf_t *b) {
    return DIST_PNT_PNT_SQ(a, b) < 1e-18;
}

TEST(NmgToArb, CubeIsAnArb8OfTwoOppositeFaces) {
    NmgObject obj;
    obj.build(kCubeV, cube_faces());
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    ASSERT_EQ(nmg_to_arb(obj.m(), &arb), 1);
    EXPECT_EQ(arb.magic, RT_ARB_INTERNAL_MAGIC);
    // pt0 to pt3 lie in one face plane, pt4 to pt7 in the opposite one, each pair joined by an
    // edge of the cube.
    for (int i = 0; i < 4; i++) {
        vect_t d;
        VSUB2(d, arb.pt[i + 4], arb.pt[i]);
        // A wrong pairing shows up here: a face diagonal of the unit cube would measure sqrt(2)
        // and a space diagonal sqrt(3).
        EXPECT_NEAR(MAGNITUDE(d), 1.0, 1e-12) << i;
        for (int j = i + 1; j < 4; j++) EXPECT_FALSE(same_point(arb.pt[i], arb.pt[j]));
    }
    vect_t a, b, n;
    VSUB2(a, arb.pt[1], arb.pt[0]);
    VSUB2(b, arb.pt[2], arb.pt[0]);
    VCROSS(n, a, b);
    vect_t up;
    VSUB2(up, arb.pt[4], arb.pt[0]);
    // With a an edge and b the diagonal, n has length 1, for example (1,0,0) x (1,1,0) = (0,0,1).
    // The absolute value lets the first face wind either way.
    EXPECT_NEAR(fabs(VDOT(n, up)), 1.0, 1e-12);
    double vol = 0;
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_type = ID_ARB8;
    ip.idb_functab = &OBJ[ID_ARB8];
    // The wrapper only borrows the arb on the stack, so nothing is released afterwards.
    ip.idb_ptr = &arb;
    OBJ[ID_ARB8].ft_volume(&vol, &ip);
    EXPECT_NEAR(vol, 1.0, 1e-9);
}

TEST(NmgToArb, TetrahedronIsAnArb4) {
    NmgObject obj;
    obj.build("{0 0 0} {1 0 0} {0 1 0} {0 0 1}", {"{0 2 1}", "{0 1 3}", "{1 2 3}", "{0 3 2}"});
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    ASSERT_EQ(nmg_to_arb(obj.m(), &arb), 1);
    // A tetrahedron fills the eight slots by repetition: the base triangle is pt0, pt1, pt2 with
    // pt2 again in pt3, and the apex stands in pt4 to pt7.
    EXPECT_TRUE(same_point(arb.pt[2], arb.pt[3]));
    for (int i = 5; i < 8; i++) EXPECT_TRUE(same_point(arb.pt[4], arb.pt[i]));
    EXPECT_FALSE(same_point(arb.pt[0], arb.pt[1]));
    EXPECT_FALSE(same_point(arb.pt[1], arb.pt[2]));
}

TEST(NmgToArb, NonConvexAndOtherShapesAreRefused) {
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    {
        SCOPED_TRACE("dented tetrahedron: reflex edges");
        NmgObject obj;
        // Vertex 3 at height 0.5 pushes the floor up beneath the apex at height 1. Five vertices
        // would fit an ARB, so the count is no ground for refusal.
        obj.build("{0 0 0} {1 0 0} {0 1 0} {0.2 0.2 0.5} {0.2 0.2 1}",
                  {"{0 1 4}", "{1 2 4}", "{2 0 4}", "{1 0 3}", "{2 1 3}", "{0 2 3}"});
        EXPECT_EQ(nmg_to_arb(obj.m(), &arb), 0);
    }
    {
        SCOPED_TRACE("pentagonal prism: ten vertices");
        NmgObject obj;
        std::vector<std::array<double, 2>> five;
        for (int i = 0; i < 5; i++) five.push_back({cos(i * 2 * M_PI / 5), sin(i * 2 * M_PI / 5)});
        prism(obj, five);
        EXPECT_EQ(nmg_to_arb(obj.m(), &arb), 0);
    }
    // Both refusals shared this record, so one check covers them.
    EXPECT_EQ(arb.magic, 0u);
}

// A 16-sided prism of radius 2 and height 3 with its polygon stretched along x by `stretch`.
void sixteen_sided(NmgObject &obj, double stretch) {
    std::vector<std::array<double, 2>> ring;
    for (int i = 0; i < 16; i++)
        ring.push_back({2.0 * stretch * cos(i * M_PI / 8), 2.0 * sin(i * M_PI / 8)});
    prism(obj, ring);
}

TEST(NmgToTgc, SixteenSidedPrismIsACylinder) {
    NmgObject obj;
    sixteen_sided(obj, 1.0);
    rt_tgc_internal tgc;
    memset(&tgc, 0, sizeof(tgc));
    ASSERT_EQ(nmg_to_tgc(obj.m(), &tgc, &kTol), 1);
    EXPECT_EQ(tgc.magic, RT_TGC_INTERNAL_MAGIC);
    EXPECT_NEAR(MAGNITUDE(tgc.H), 1.0, 1e-9);
    // The prism's corners are written with six decimals.
    EXPECT_NEAR(MAGNITUDE(tgc.A), 2.0, 1e-5);
    EXPECT_NEAR(MAGNITUDE(tgc.C), 2.0, 1e-5);
    EXPECT_NEAR(MAGNITUDE(tgc.B), 2.0, 1e-5);
    EXPECT_NEAR(VDOT(tgc.A, tgc.B), 0.0, 1e-9);
    EXPECT_NEAR(VDOT(tgc.A, tgc.H), 0.0, 1e-9);
    EXPECT_NEAR(VDOT(tgc.B, tgc.H), 0.0, 1e-9);
}

TEST(NmgToTgc, CircularityIsJudgedWithinATenthOfAPercent) {
    rt_tgc_internal tgc;
    memset(&tgc, 0, sizeof(tgc));
    NmgObject slightly;
    // The widest corner lies at x = 2.001 against 2 in y, a ratio off by 0.0005 and so within
    // 0.001. With 1.002 it is 2.004 against 2, which is outside.
    sixteen_sided(slightly, 1.0005);
    EXPECT_EQ(nmg_to_tgc(slightly.m(), &tgc, &kTol), 1);
    // The accepted call filled the record; without clearing it the magic check below would mean
    // nothing.
    memset(&tgc, 0, sizeof(tgc));
    NmgObject visibly;
    sixteen_sided(visibly, 1.002);
    EXPECT_EQ(nmg_to_tgc(visibly.m(), &tgc, &kTol), 0);
    EXPECT_EQ(tgc.magic, 0u);
    NmgObject cube;
    // The corners of a square are equally far from its centre, so equal radii alone must not make
    // a cylinder.
    cube.build(kCubeV, cube_faces());
    EXPECT_EQ(nmg_to_tgc(cube.m(), &tgc, &kTol), 0);
}

}  // namespace
