// The sphere: ellipsoids with equal perpendicular axes taken over at preparation, and its ray
// queries.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"

namespace {

// A solid prepared through the ellipsoid's row from centre V and axes A, B, C.
class PreparedEllipsoid {
  public:
    using V = std::vector<double>;
    // The members are declared as rig, ip, solid, so the rig is already constructed when solid
    // takes &rig.rti, and it outlives the solid at destruction.
    PreparedEllipsoid(const V &v, const V &a, const V &b, const V &c, const char *name = "s.s")
        : solid(ID_ELL, name, &rig.rti) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ELL;
        ip.idb_functab = &OBJ[ID_ELL];
        // ip owns this record once idb_ptr is set, and the destructor's rt_db_free_internal
        // releases it, so a test must not free it itself.
        auto *e = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "test"));
        e->magic = RT_ELL_INTERNAL_MAGIC;
        VSET(e->V, v[0], v[1], v[2]);
        VSET(e->A, a[0], a[1], a[2]);
        VSET(e->B, b[0], b[1], b[2]);
        VSET(e->C, c[0], c[1], c[2]);
        ip.idb_ptr = e;
    }
    ~PreparedEllipsoid() {
        // A refused preparation leaves st_specific null and skips the free. After a successful one
        // the pointer is cleared, so nothing that later looks at the solid finds released memory.
        if (solid.st.st_specific) rt_obj_free(&solid.st);
        solid.st.st_specific = nullptr;
        rt_db_free_internal(&ip);
    }
    // The solid starts out as ID_ELL. A takeover by the sphere therefore shows as a changed st_id
    // and st_meth after this call.
    int prep() { return solid.prep(&ip); }
    ShotRig rig;
    rt_db_internal ip;
    HandSolid solid;
};

// Shoots one ray and hands back its segment's in hit after the row's normal.
struct OneHit {
    hit in, out;
    // Stays false on a miss, and then in and out carry no result. Check it before reading either
    // hit.
    bool ok = false;
};

// Calls go through st_meth, so the ray reaches the sphere's or the ellipsoid's functions depending
// on what preparation chose. A return value other than 2 counts as a miss.
OneHit shoot(PreparedEllipsoid &e, const point_t pt, const vect_t dir) {
    OneHit r;
    seg head;
    ZU_LIST_INIT(&head.l);
    xray *rp = e.rig.ray(pt, dir);
    if (e.solid.st.st_meth->ft_shot(&e.solid.st, rp, &e.rig.ap, &head) != 2) return r;
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    r.in = sp->seg_in;
    r.out = sp->seg_out;
    // The normals are computed on the copies in r, with the same ray that was shot. The copies
    // stay valid after the segment is given back below.
    e.solid.st.st_meth->ft_norm(&r.in, &e.solid.st, rp);
    e.solid.st.st_meth->ft_norm(&r.out, &e.solid.st, rp);
    // The head is a local variable, so the segment must be unlinked from it before it returns to
    // the rig's resource.
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &e.rig.res);
    r.ok = true;
    return r;
}

}  // namespace

TEST(SphPrep, EqualAxesWithinTheToleranceMakeASphere) {
    struct Case {
        const char *name;
        double c;
        int id;
    };
    // Squared lengths 1 and 1.0000002 differ by less than dist_sq; 1.002001 does not.
    const Case cases[] = {{"1.0000001", 1.0000001, ID_SPH}, {"1.001", 1.001, ID_ELL}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedEllipsoid e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, c.c});
        // Capturing starts before preparation, because unequal lengths must be turned down
        // silently. Skewed axes, in contrast, produce a message.
        LogCapture log;
        ASSERT_EQ(e.prep(), 0);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(e.solid.st.st_id, c.id);
        EXPECT_EQ(e.solid.st.st_meth, &OBJ[c.id]);
    }
    // The axes are permuted, with A along y, B along z and C along x, so the takeover can't depend
    // on A lying along x.
    PreparedEllipsoid s({1, 2, 3}, {0, 2, 0}, {0, 0, 2}, {2, 0, 0});
    ASSERT_EQ(s.prep(), 0);
    EXPECT_EQ(s.solid.st.st_aradius, 2.0);
    EXPECT_EQ(s.solid.st.st_bradius, 2.0);
    // With centre (1, 2, 3) and radius 2, component i has centre i + 1, minimum i - 1 and maximum
    // i + 3. For x that is 1, -1 and 3.
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(s.solid.st.st_center[i], i + 1.0);
        EXPECT_DOUBLE_EQ(s.solid.st.st_min[i], i - 1.0);
        EXPECT_DOUBLE_EQ(s.solid.st.st_max[i], i + 3.0);
    }
}

TEST(SphPrep, SkewedEqualAxesAreLeftToTheEllipsoidWithAMessage) {
    // Equal lengths, but B leans towards A by a cosine above the distance tolerance.
    const double s = sin(0.001), c = cos(0.001);
    // B is (sin 0.001, cos 0.001, 0), which has unit length, so the length comparison passes. Its
    // dot product with A is sin 0.001, printed as f=0.001000.
    PreparedEllipsoid e({0, 0, 0}, {1, 0, 0}, {s, c, 0}, {0, 0, 1}, "skew.s");
    LogCapture log;
    // Calling the sphere's preparation directly exposes its own answer, 1 for "not a sphere". The
    // solid must come back still marked ID_ELL and without private data, so that it can still be
    // prepared as an ellipsoid.
    EXPECT_EQ(rt_sph_prep(&e.solid.st, &e.ip, &e.rig.rti), 1);
    EXPECT_EQ(log.text(), "rt_sph_prep():  sph(skew.s) A not perpendicular to B, f=0.001000\n");
    EXPECT_EQ(e.solid.st.st_specific, nullptr);
    EXPECT_EQ(e.solid.st.st_id, ID_ELL);
}

TEST(SphShot, SegmentsNormalsAndMisses) {
    PreparedEllipsoid e({1, 1, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});
    ASSERT_EQ(e.prep(), 0);
    ASSERT_EQ(e.solid.st.st_id, ID_SPH);
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        bool hit;
        double in, out;
    };
    // The centre is 10 from x = -9, so the radius of 2 gives 8 and 12. A start inside keeps its
    // negative entry distance, while a sphere wholly behind the start is a miss. At y = 3 the ray
    // passes exactly one radius from the centre, and that tangent also counts as a miss.
    const Case cases[] = {
        {"through the centre", {-9, 1, 1}, {1, 0, 0}, true, 8, 12},
        {"from the centre", {1, 1, 1}, {0, 1, 0}, true, -2, 2},
        {"aimed away", {-9, 1, 1}, {-1, 0, 0}, false, 0, 0},
        {"grazing", {-9, 3, 1}, {1, 0, 0}, false, 0, 0},
        {"beside", {-9, 3.1, 1}, {1, 0, 0}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneHit h = shoot(e, c.pt, c.dir);
        ASSERT_EQ(h.ok, c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(h.in.hit_dist, c.in, 1e-12);
        EXPECT_NEAR(h.out.hit_dist, c.out, 1e-12);
        EXPECT_EQ(h.in.hit_surfno, 0);
        EXPECT_EQ(h.out.hit_surfno, 0);
        // The normal points from the centre through the hit, unit length.
        vect_t rel;
        VSUB2(rel, h.out.hit_point, e.solid.st.st_center);
        // Scaling by 0.5 divides by the radius of 2. For the first ray the exit point (3, 1, 1)
        // gives (2, 0, 0), then (1, 0, 0).
        VSCALE(rel, rel, 0.5);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(h.out.hit_normal[i], rel[i], 1e-12);
    }
}

TEST(SphShot, CurvatureAndTextureCoordinates) {
    PreparedEllipsoid e({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});
    ASSERT_EQ(e.prep(), 0);
    const rt_functab *row = e.solid.st.st_meth;
    const point_t start = {-9, 0, 0};
    const vect_t dir = {1, 0, 0};
    OneHit h = shoot(e, start, dir);
    ASSERT_TRUE(h.ok);
    curvature cv;
    row->ft_curve(&cv, &h.out, &e.solid.st);
    // Both curvatures are -1/radius, here -1/2, negative for a surface that bends away from its
    // outward normal.
    EXPECT_EQ(cv.c1, -0.5);
    EXPECT_EQ(cv.c2, -0.5);
    EXPECT_NEAR(VDOT(cv.pdir, h.out.hit_normal), 0.0, 1e-12);

    struct Case {
        const char *name;
        point_t p;
        double u, v;
    };
    // u = 0 along A; v from 0 at the -C pole to 1 at the +C pole.
    const Case cases[] = {
        {"V + A", {2, 0, 0}, 0, 0.5},
        {"V + B", {0, 2, 0}, 0.25, 0.5},
        {"V - A", {-2, 0, 0}, 0.5, 0.5},
        {"V + C", {0, 0, 2}, 0, 1},
        {"V - C", {0, 0, -2}, 0, 0},
    };
    e.rig.ap.a_rbeam = 0.1;
    e.rig.ap.a_diverge = 0.01;
    // A quarter turn from A to B gives u = 0.25 and half a turn gives 0.5. At the poles the angle
    // around C is undefined, and the expected u there is 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hit at = h.out;
        at.hit_dist = 10;
        VMOVE(at.hit_point, c.p);
        uv_coords uv;
        row->ft_uv(&e.rig.ap, &e.solid.st, &at, &uv);
        EXPECT_NEAR(uv.uv_u, c.u, 1e-12);
        EXPECT_NEAR(uv.uv_v, c.v, 1e-12);
        // The beam radius at distance 10 is 0.1 + 0.01 * 10 = 0.2. Dividing by the circumference 2
        // * pi * 2 gives about 0.0159.
        EXPECT_NEAR(uv.uv_du, (0.1 + 0.01 * 10) / (2 * M_PI) / 2, 1e-15);
    }
}

TEST(SphShot, VectorShotAgreesWithSingleShots) {
    PreparedEllipsoid e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    ASSERT_EQ(e.prep(), 0);
    // The rays run at y = -1.2, -0.7, -0.2, 0.3 and 0.8 with z = 0.1. The first passes outside the
    // unit sphere and the other four hit, so both branches below are exercised.
    constexpr int kRays = 5;
    xray rays[kRays];
    xray *rp[kRays];
    soltab *stp[kRays];
    seg segs[kRays];
    memset(segs, 0, sizeof(segs));
    for (int i = 0; i < kRays; i++) {
        rays[i].magic = RT_RAY_MAGIC;
        VSET(rays[i].r_pt, -5, -1.2 + 0.5 * i, 0.1);
        VSET(rays[i].r_dir, 1, 0, 0);
        rp[i] = &rays[i];
        stp[i] = &e.solid.st;
    }
    e.solid.st.st_meth->ft_vshot(stp, rp, segs, kRays, &e.rig.ap);
    for (int i = 0; i < kRays; i++) {
        SCOPED_TRACE(i);
        OneHit h = shoot(e, rays[i].r_pt, rays[i].r_dir);
        if (!h.ok) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        EXPECT_EQ(segs[i].seg_stp, &e.solid.st);
        // The comparison is exact, so the vector form has to reach the same rounded distances as
        // the single shot.
        EXPECT_EQ(segs[i].seg_in.hit_dist, h.in.hit_dist);
        EXPECT_EQ(segs[i].seg_out.hit_dist, h.out.hit_dist);
    }
}

TEST(SphTable, OwnRayTracingSlotsAndTheEllipsoidsStorage) {
    const rt_functab &sph = OBJ[ID_SPH];
    const rt_functab &ell = OBJ[ID_ELL];
    EXPECT_EQ(sph.ft_prep, &rt_sph_prep);
    EXPECT_EQ(sph.ft_shot, &rt_sph_shot);
    EXPECT_EQ(sph.ft_vshot, &rt_sph_vshot);
    EXPECT_EQ(sph.ft_params, &rt_sph_params);
    // Sharing these two slots means a sphere is stored and bounded as an ellipsoid record, without
    // a format of its own.
    EXPECT_EQ(sph.ft_import5, ell.ft_import5);
    EXPECT_EQ(sph.ft_bbox, ell.ft_bbox);
    EXPECT_EQ(rt_sph_params(nullptr, nullptr), 0);
}

TEST(SphShotDeathTest, TextureCoordinatesNeedTheApplication) {
    PreparedEllipsoid e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    ASSERT_EQ(e.prep(), 0);
    hit h{};
    uv_coords uv;
    // EXPECT_EXIT runs the call in a child process, so the exit with code 12 doesn't end the test
    // program.
    EXPECT_EXIT(rt_sph_uv(nullptr, &e.solid.st, &h, &uv), testing::ExitedWithCode(12),
                "struct application");
}
