// Ellipsoid: storage, description, measures, editing aids, preparation and ray queries.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "ell_fixture.h"
#include "shot_fixture.h"

namespace {

// A tolerance of 0 is allowed and demands equal values.
void expect_vec(const fastf_t *got, double x, double y, double z, double tol) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// The ellipsoid of semi-axes 1, 2, 3 along x, y, z at the origin.
Ell axes123() {
    return Ell({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3});
}

// A solid prepared through the ELL row.
class PreparedEll {
  public:
    // The solid keeps the address of rig.rti, so rig is declared first: members are built in order
    // of declaration and destroyed in reverse. The solid starts out as ID_ELL whatever id the
    // record carries. The record is moved in, which leaves the argument empty.
    explicit PreparedEll(Ell &&e, const char *name = "ell.s")
        : obj(std::move(e)), solid(ID_ELL, name, &rig.rti) {}
    int prep() { return solid.prep(&obj.ip); }
    ShotRig rig;
    Ell obj;
    HandSolid solid;
};

// An external buffer released with the test.
struct Ext {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ~Ext() { zu_free_external(&ext); }
};

// An ellipsoid turned about an oblique axis and moved off the origin.
Ell oblique() {
    mat_t rot;
    const point_t origin = {0, 0, 0};
    vect_t axis = {1, 2, 3};
    VUNITIZE(axis);
    // A rotation keeps the axes perpendicular and their lengths at 2, 1.5 and 0.5. MAT4X3VEC
    // applies only the rotation part, so the axes stay pure directions and the centre is given
    // separately below.
    zn_mat_arb_rot(rot, origin, axis, 0.7);
    vect_t a, b, c;
    const vect_t a0 = {2, 0, 0}, b0 = {0, 1.5, 0}, c0 = {0, 0, 0.5};
    MAT4X3VEC(a, rot, a0);
    MAT4X3VEC(b, rot, b0);
    MAT4X3VEC(c, rot, c0);
    return Ell({1, -2, 3}, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]});
}

// The implicit function of the ellipsoid: 0 on its surface.
double implicit(const rt_ell_internal *e, const point_t p) {
    vect_t d;
    VSUB2(d, p, e->V);
    // Coordinates are counted in semi-axes, so the result is -1 at the centre, negative inside and
    // positive outside. For a B of length 2, a point 4 along it has y = 8 / 4 = 2 and gives 3.
    const double x = VDOT(d, e->A) / MAGSQ(e->A);
    const double y = VDOT(d, e->B) / MAGSQ(e->B);
    const double z = VDOT(d, e->C) / MAGSQ(e->C);
    return x * x + y * y + z * z - 1.0;
}

}  // namespace

// Preparation -------------------------------------------------------------------------------

TEST(EllPrep, SetsCentreRadiiAndBox) {
    PreparedEll e(axes123());
    ASSERT_EQ(e.prep(), 0);
    EXPECT_EQ(e.solid.st.st_id, ID_ELL);
    // Both radii are the longest semi-axis. With the axes along x, y and z, the box is the centre
    // plus and minus 1, 2 and 3, which the loop writes as i + 1.
    EXPECT_DOUBLE_EQ(e.solid.st.st_aradius, 3.0);
    EXPECT_DOUBLE_EQ(e.solid.st.st_bradius, 3.0);
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(e.solid.st.st_center[i], 0.0);
        EXPECT_DOUBLE_EQ(e.solid.st.st_min[i], -(i + 1.0));
        EXPECT_DOUBLE_EQ(e.solid.st.st_max[i], i + 1.0);
    }
}

TEST(EllPrep, EqualAxesAreTakenOverByTheSphere) {
    PreparedEll e(Ell({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}));
    ASSERT_EQ(e.prep(), 0);
    // Preparation rewrites both the id and the method table of the solid. Later calls have to go
    // through st_meth, since the ellipsoid's own functions no longer match the prepared data. The
    // ray starts 10 away from a sphere of radius 2, hence 8 and 12.
    EXPECT_EQ(e.solid.st.st_id, ID_SPH);
    EXPECT_EQ(e.solid.st.st_meth, &OBJ[ID_SPH]);
    const point_t start = {-10, 0, 0};
    const vect_t dir = {1, 0, 0};
    auto segs = e.rig.shoot(&e.solid.st, start, dir);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 8.0, 1e-12);
    EXPECT_NEAR(segs[0].out, 12.0, 1e-12);
}

TEST(EllPrep, DegenerateAxesAreRefusedWithTheirMessage) {
    struct Case {
        const char *name;
        std::vector<double> a, b, c;
        std::string message;
    };
    // f is the signed cosine between the axes, and the refusal works on either sign: a C of (0,
    // 0.5, 1) has length 1.118, so f = 0.5 / 1.118 = 0.447214, and a lean the other way gives
    // -0.447214. Each message is compared with the whole captured log, so an additional line would
    // fail too.
    const Case cases[] = {
        {"zero C",
         {1, 0, 0},
         {0, 1, 0},
         {0, 0, 0},
         // The sphere's check speaks first, then the ellipsoid's own.
         "rt_sph_prep():  sph(bad.s) zero length A(1), B(1), or C(0) vector\n"
         "rt_ell_prep():  ell(bad.s) zero length A(1), B(1), or C(0) vector\n"},
        {"A and B",
         {2, 0, 0},
         {0.001, 1, 0},
         {0, 0, 1},
         "rt_ell_prep():  ell(bad.s) A not perpendicular to B, f=0.001000\n"},
        {"B and C",
         {1, 0, 0},
         {0, 1, 0},
         {0, 0.5, 1},
         "rt_ell_prep():  ell(bad.s) B not perpendicular to C, f=0.447214\n"},
        {"A and C",
         {1, 0, 0},
         {0, 1, 0},
         {-0.5, 0, 1},
         "rt_ell_prep():  ell(bad.s) A not perpendicular to C, f=-0.447214\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedEll e(Ell({0, 0, 0}, c.a, c.b, c.c), "bad.s");
        LogCapture log;
        EXPECT_EQ(e.prep(), 1);
        EXPECT_EQ(log.text(), c.message);
        // A refused solid holds no prepared data that would have to be released.
        EXPECT_EQ(e.solid.st.st_specific, nullptr);
    }
}

// Ray intersection --------------------------------------------------------------------------

TEST(EllShot, KnownHitsAndMisses) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        int ret;
        double in, out;
    };
    // Distances count from the ray's start, 10 away from the centre: semi-axis 1 gives 9 and 11,
    // semi-axis 3 gives 7 and 13. A start inside the solid yields a negative entry distance, so
    // the part behind the start is reported too. A tangent ray counts as a hit with entry and exit
    // both at 10, not as a miss.
    const Case cases[] = {
        {"through the centre along x", {-10, 0, 0}, {1, 0, 0}, 2, 9, 11},
        {"beside it", {-10, 2.5, 0}, {1, 0, 0}, 0, 0, 0},
        {"along z", {0, 0, -10}, {0, 0, 1}, 2, 7, 13},
        {"backwards from inside", {0, 0, 0}, {0, -1, 0}, 2, -2, 2},
        {"tangent", {-10, 2, 0}, {1, 0, 0}, 2, 10, 10},
    };
    PreparedEll e(axes123());
    ASSERT_EQ(e.prep(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        auto segs = e.rig.shoot(&e.solid.st, c.pt, c.dir, &ret);
        EXPECT_EQ(ret, c.ret);
        // The return value counts surface hits, so 2 goes with a single segment.
        ASSERT_EQ(segs.size(), c.ret ? 1u : 0u);
        if (!c.ret) continue;
        EXPECT_NEAR(segs[0].in, c.in, 1e-12);
        EXPECT_NEAR(segs[0].out, c.out, 1e-12);
        EXPECT_EQ(segs[0].in_surf, 0);
        EXPECT_EQ(segs[0].out_surf, 0);
    }
}

TEST(EllShot, WithoutASegmentListOnlyTheCountIsGiven) {
    PreparedEll e(axes123());
    ASSERT_EQ(e.prep(), 0);
    const point_t pt = {-10, 0, 0};
    const vect_t dir = {1, 0, 0};
    // re_segget counts the segments taken from the resource. An unchanged count shows that the
    // null list made the shot return before getting one.
    const int64_t before = e.rig.res.re_segget;
    EXPECT_EQ(rt_ell_shot(&e.solid.st, e.rig.ray(pt, dir), &e.rig.ap, nullptr), 2);
    EXPECT_EQ(e.rig.res.re_segget, before);
}

TEST(EllShot, HitsOfAnObliqueEllipsoidLieOnItsSurfaceWithOutwardUnitNormals) {
    PreparedEll e(oblique());
    ASSERT_EQ(e.prep(), 0);
    const rt_ell_internal *rec = e.obj.rec();
    int hits = 0;
    for (int i = 0; i < 40; i++) {
        const double t = i * 0.37;
        // The starts circle the centre at a distance of 10 while the targets wander up to 0.8 from
        // it. The rays thus arrive from many sides, hit off centre, and some of them may miss.
        point_t pt = {rec->V[0] + 10 * cos(t), rec->V[1] + 10 * sin(t), rec->V[2] + 3 * sin(2 * t)};
        vect_t dir;
        const point_t target = {rec->V[0] + 0.8 * sin(t), rec->V[1] - 0.5 * cos(3 * t),
                                rec->V[2] + 0.3};
        VSUB2(dir, target, pt);
        VUNITIZE(dir);
        // This segment serves only as the list head; the shot links a segment from the resource
        // behind it.
        seg head;
        ZU_LIST_INIT(&head.l);
        xray *rp = e.rig.ray(pt, dir);
        if (rt_ell_shot(&e.solid.st, rp, &e.rig.ap, &head) == 0) continue;
        hits++;
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        EXPECT_LT(sp->seg_in.hit_dist, sp->seg_out.hit_dist);
        for (hit *hp : {&sp->seg_in, &sp->seg_out}) {
            // The shot stores the distances; hit_point and hit_normal are read only after this
            // call has filled them in.
            rt_ell_norm(hp, &e.solid.st, rp);
            EXPECT_NEAR(implicit(rec, hp->hit_point), 0.0, 1e-9);
            EXPECT_NEAR(MAGNITUDE(hp->hit_normal), 1.0, 1e-12);
            // Outward: moving along the normal leaves the solid.
            point_t outside;
            VJOIN1(outside, hp->hit_point, 1e-3, hp->hit_normal);
            EXPECT_GT(implicit(rec, outside), 0.0);
        }
        // The ray enters against the normal and leaves along it.
        EXPECT_LT(VDOT(sp->seg_in.hit_normal, dir), 0.0);
        EXPECT_GT(VDOT(sp->seg_out.hit_normal, dir), 0.0);
        // The segment has to leave the list before it goes back to the resource, which keeps freed
        // segments for reuse.
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &e.rig.res);
    }
    // Misses are skipped above, so this makes sure that more than half of the 40 rays were really
    // checked.
    EXPECT_GT(hits, 20);
}

TEST(EllShot, VectorShotAgreesWithSingleShots) {
    PreparedEll e(oblique());
    ASSERT_EQ(e.prep(), 0);
    constexpr int kRays = 6;
    xray rays[kRays];
    xray *rp[kRays];
    soltab *stp[kRays];
    seg segs[kRays];
    // Clearing the segments gives the skipped entry a known state: its seg_stp has to be null
    // afterwards and its distance still the 42 set below, which shows that a null solid leaves the
    // segment alone.
    memset(segs, 0, sizeof(segs));
    for (int i = 0; i < kRays; i++) {
        rays[i].magic = RT_RAY_MAGIC;
        // Ray 0 passes through the centre (1, -2, 3), and the following ones move away by 0.3 in y
        // and 0.1 in z each, so the set goes from hits to misses.
        VSET(rays[i].r_pt, -20, -2 + 0.3 * i, 3 + 0.1 * i);
        VSET(rays[i].r_dir, 1, 0, 0);
        rp[i] = &rays[i];
        stp[i] = &e.solid.st;
    }
    stp[4] = nullptr;  // left untouched
    segs[4].seg_in.hit_dist = 42;
    rt_ell_vshot(stp, rp, segs, kRays, &e.rig.ap);
    int hits = 0;
    for (int i = 0; i < kRays; i++) {
        SCOPED_TRACE(i);
        if (i == 4) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            EXPECT_EQ(segs[i].seg_in.hit_dist, 42);
            continue;
        }
        auto single = e.rig.shoot(&e.solid.st, rays[i].r_pt, rays[i].r_dir);
        if (single.empty()) {
            // A miss is marked by a null seg_stp, since the vector form has no return value per
            // ray.
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        hits++;
        EXPECT_EQ(segs[i].seg_stp, &e.solid.st);
        EXPECT_DOUBLE_EQ(segs[i].seg_in.hit_dist, single[0].in);
        EXPECT_DOUBLE_EQ(segs[i].seg_out.hit_dist, single[0].out);
        EXPECT_EQ(segs[i].seg_in.hit_surfno, 0);
    }
    EXPECT_GT(hits, 0);
    // Entry 4 is not counted, so at most 5 rays can hit. Staying below that proves that at least
    // one miss was compared as well.
    EXPECT_LT(hits, kRays - 1);
}

TEST(EllShot, CurvatureOfASphereAndASpheroid) {
    struct Case {
        const char *name;
        // A function rather than an Ell, because the ellipsoid cannot be copied out of the const
        // table.
        Ell (*make)();
        double c1, c2;
    };
    // Both curvatures -1/r on a sphere; on the equator of a spheroid of radii 2, 2, 1 (hit on
    // the x axis) -1/2 around the equator and -2 across it (a/b^2... polar radius 1: a/c^2 = 2).
    const Case cases[] = {
        {"sphere",
         [] {
             return Ell({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});
         },
         -0.5, -0.5},
        {"oblate",
         [] {
             return Ell({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1});
         },
         -0.5, -2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedEll e(c.make());
        ASSERT_EQ(e.prep(), 0);
        seg head;
        ZU_LIST_INIT(&head.l);
        const point_t start = {-10, 0, 0};
        const vect_t dir = {1, 0, 0};
        xray *rp = e.rig.ray(start, dir);
        // Through the solid's row: the sphere is taken over by its own slots.
        const rt_functab *row = e.solid.st.st_meth;
        ASSERT_EQ(row->ft_shot(&e.solid.st, rp, &e.rig.ap, &head), 2);
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        // The normal is computed before the curvature, and the last check below needs it as well.
        row->ft_norm(&sp->seg_in, &e.solid.st, rp);
        curvature cv;
        row->ft_curve(&cv, &sp->seg_in, &e.solid.st);
        EXPECT_NEAR(cv.c1, c.c1, 1e-12);
        EXPECT_NEAR(cv.c2, c.c2, 1e-12);
        // The principal direction has to be a unit vector in the tangent plane, thus perpendicular
        // to the normal.
        EXPECT_NEAR(MAGNITUDE(cv.pdir), 1.0, 1e-12);
        EXPECT_NEAR(VDOT(cv.pdir, sp->seg_in.hit_normal), 0.0, 1e-12);
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &e.rig.res);
    }
}

TEST(EllShot, TextureCoordinatesAndFootprint) {
    PreparedEll e(axes123());
    ASSERT_EQ(e.prep(), 0);
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        double u, v;
    };
    // u is the angle around the C axis as a part of a full turn, measured from A: the hit at -x is
    // half a turn away, the one at +y a quarter. v runs from 0 at the -C pole, with 0.5 on the
    // equator.
    const Case cases[] = {
        {"-x side", {-10, 0, 0}, {1, 0, 0}, 0.5, 0.5},
        {"+y side", {0, 10, 0}, {0, -1, 0}, 0.25, 0.5},
        {"bottom pole", {0, 0, -10}, {0, 0, 1}, 0.0, 0.0},
    };
    e.rig.ap.a_rbeam = 0.5;
    e.rig.ap.a_diverge = 0.01;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hit h;
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        seg head;
        ZU_LIST_INIT(&head.l);
        xray *rp = e.rig.ray(c.pt, c.dir);
        ASSERT_EQ(rt_ell_shot(&e.solid.st, rp, &e.rig.ap, &head), 2);
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        rt_ell_norm(&sp->seg_in, &e.solid.st, rp);
        uv_coords uv;
        rt_ell_uv(&e.rig.ap, &e.solid.st, &sp->seg_in, &uv);
        EXPECT_NEAR(uv.uv_u, c.u, 1e-12);
        EXPECT_NEAR(uv.uv_v, c.v, 1e-12);
        // The beam radius at the hit, over 2 pi and the longest semi-axis 3. For the first case
        // the distance is 9, so the beam is 0.5 + 0.09 = 0.59 wide in radius and the footprint is
        // 0.0313, the same in u and v.
        const double foot = (0.5 + 0.01 * sp->seg_in.hit_dist) / (2 * M_PI) / 3.0;
        EXPECT_NEAR(uv.uv_du, foot, 1e-15);
        EXPECT_NEAR(uv.uv_dv, foot, 1e-15);
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &e.rig.res);
    }
}

// Storage ------------------------------------------------------------------------------------

TEST(EllStorage, V5RoundTripKeepsEveryDoubleAndScalesOnExport) {
    Ell e = oblique();
    Ext ext;
    ASSERT_EQ(rt_ell_export5(&ext.ext, &e.ip, 1.0, nullptr), 0);
    // Twelve doubles of 8 bytes each: V, A, B and C with three coordinates apiece.
    ASSERT_EQ(ext.ext.ext_nbytes, 96u);
    double first;
    zu_cv_ntohd(&first, ext.ext.ext_buf, 1);  // V.x, big-endian first
    EXPECT_EQ(first, e.rec()->V[0]);

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_ell_import5(&back, &ext.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_ELL);
    EXPECT_EQ(back.idb_functab, &OBJ[ID_ELL]);
    auto *r = static_cast<rt_ell_internal *>(back.idb_ptr);
    // Compares all twelve values bit by bit from V onward. This relies on V, A, B and C lying next
    // to each other in the record.
    EXPECT_EQ(memcmp(&r->V, &e.rec()->V, sizeof(double) * 12), 0);
    rt_db_free_internal(&back);

    Ext scaled;
    ASSERT_EQ(rt_ell_export5(&scaled.ext, &e.ip, 10.0, nullptr), 0);
    double vals[12];
    zu_cv_ntohd(vals, scaled.ext.ext_buf, 12);
    // The last of the twelve values is C.z, so the scale has to reach the axes as well as the
    // centre.
    EXPECT_DOUBLE_EQ(vals[11], 10.0 * e.rec()->C[2]);
}

TEST(EllStorage, V4RoundTripGivesSinglePrecision) {
    Ell e = oblique();
    Ext ext;
    ASSERT_EQ(rt_ell_export4(&ext.ext, &e.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext.ext_buf[1], 19);
    // The ellipsoid stores no values in these bytes, and they have to be zero rather than
    // leftovers of the buffer.
    for (size_t i = 68; i < 128; i++) EXPECT_EQ(ext.ext.ext_buf[i], 0) << i;

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_ell_import4(&back, &ext.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_ELL);
    auto *r = static_cast<rt_ell_internal *>(back.idb_ptr);
    const fastf_t *got = r->V, *want = e.rec()->V;
    // The old format stores floats, so the expected value is the original rounded to float and
    // widened again. That rounding is the only loss, and the comparison can be exact.
    for (int i = 0; i < 12; i++) EXPECT_EQ(got[i], (double)(float)want[i]) << i;
    rt_db_free_internal(&back);
}

TEST(EllStorage, ImportAppliesTheMatrix) {
    Ell e = axes123();
    e.rec()->V[0] = 1;
    Ext ext;
    ASSERT_EQ(rt_ell_export5(&ext.ext, &e.ip, 1.0, nullptr), 0);
    mat_t m;
    MAT_IDN(m);
    // The last matrix element divides the result, so 0.5 doubles it. V.x becomes (1 + 5) / 0.5 =
    // 12, while the axes are directions that scale but do not move: 1, 2 and 3 become 2, 4 and 6.
    m[15] = 0.5;  // uniform scale by 2
    m[3] = 5;     // then a move along x (before the divide)
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_ell_import5(&back, &ext.ext, m, nullptr), 0);
    auto *r = static_cast<rt_ell_internal *>(back.idb_ptr);
    EXPECT_DOUBLE_EQ(r->V[0], 12.0);
    EXPECT_DOUBLE_EQ(r->A[0], 2.0);
    EXPECT_DOUBLE_EQ(r->B[1], 4.0);
    EXPECT_DOUBLE_EQ(r->C[2], 6.0);
    rt_db_free_internal(&back);
}

TEST(EllStorage, DefectiveInputIsRefusedAndLeavesTheInternalAlone) {
    std::vector<uint8_t> bytes(128, 0);
    struct Case {
        const char *name;
        int (*import)(rt_db_internal *, const zu_external *, const mat_t, const db_i *);
        size_t len;
        uint8_t first;
        const char *message;
    };
    // The v5 import takes exactly 96 bytes, so one less and one more are both refused. A null
    // message means that the log is not compared for that case.
    const Case cases[] = {
        {"v5 short", rt_ell_import5, 95, 0, nullptr},
        {"v5 long", rt_ell_import5, 97, 0, nullptr},
        {"v4 not a solid", rt_ell_import4, 128, 'A', "rt_ell_import4: defective record\n"},
        {"v4 empty", rt_ell_import4, 0, 'S', "rt_ell_import4: defective record\n"},
        {"v4 cut short", rt_ell_import4, 40, 'S', nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bytes[0] = c.first;
        // The buffer belongs to the vector, so this external must not be freed; len alone tells
        // the import how much of it to believe.
        zu_external ext = {ZU_EXTERNAL_MAGIC, c.len, bytes.data()};
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        LogCapture log;
        EXPECT_EQ(c.import(&ip, &ext, nullptr, nullptr), -1);
        // The pointer and type still have their initial values, so a caller has nothing to release
        // after a refusal.
        EXPECT_EQ(ip.idb_ptr, nullptr);
        EXPECT_EQ(ip.idb_type, -1);
        if (c.message) {
            EXPECT_EQ(log.text(), c.message);
        }
    }
}

TEST(EllStorage, ExportRefusesOtherTypesAndTakesSpheres) {
    Ell sph({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, ID_SPH);
    Ext ok4, ok5;
    EXPECT_EQ(rt_ell_export4(&ok4.ext, &sph.ip, 1.0, nullptr), 0);
    EXPECT_EQ(rt_ell_export5(&ok5.ext, &sph.ip, 1.0, nullptr), 0);
    // Reading back through the sphere row still yields an ellipsoid.
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(OBJ[ID_SPH].ft_import5(&back, &ok5.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_ELL);
    rt_db_free_internal(&back);

    Ell other = axes123();
    // Only the type tag changes; the record behind it is still an ellipsoid. The export decides by
    // the tag and refuses before it allocates a buffer. The tag is put back at the end, before the
    // destructor frees the record.
    other.ip.idb_type = ID_TOR;
    Ext no4, no5;
    EXPECT_EQ(rt_ell_export4(&no4.ext, &other.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_ell_export5(&no5.ext, &other.ip, 1.0, nullptr), -1);
    EXPECT_EQ(no4.ext.ext_buf, nullptr);
    EXPECT_EQ(no5.ext.ext_buf, nullptr);
    other.ip.idb_type = ID_ELL;
}

TEST(EllStorage, WrongRecordMagicIsFatal) {
    Ell e = axes123();
    e.rec()->magic = 0x1234;
    Ext ext;
    // EXPECT_EXIT runs the export in a child process, so the fatal exit does not end this test. It
    // checks the exit code and looks for the record's name in the error output.
    EXPECT_EXIT(rt_ell_export5(&ext.ext, &e.ip, 1.0, nullptr), testing::ExitedWithCode(12),
                "rt_ell_internal");
    // The parent still holds the altered record, and its magic is restored before the destructor
    // releases it.
    e.rec()->magic = RT_ELL_INTERNAL_MAGIC;
}

// Description and attributes -------------------------------------------------------------------

TEST(EllDescribe, LinesInLocalUnits) {
    Ell e({1, 2, 3}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30});
    zu_vls str = ZU_VLS_EMPTY;
    // The last argument converts to local units: with 0.1 the centre 1, 2, 3 prints as 0.1, 0.2,
    // 0.3 and an axis of 10 as 1.
    ASSERT_EQ(rt_ell_describe(&str, &e.ip, 0, 0.1), 0);
    EXPECT_STREQ(zu_vls_cstr(&str),
                 "ellipsoid (ELL)\n"
                 "\tV (0.1, 0.2, 0.3)\n"
                 "\tA (1, 0, 0) mag=1\n"
                 "\tB (0, 2, 0) mag=2\n"
                 "\tC (0, 0, 3) mag=3\n");
    // The text is cleared first, so that the search below sees only the verbose description.
    zu_vls_trunc(&str, 0);
    ASSERT_EQ(rt_ell_describe(&str, &e.ip, 1, 1.0), 0);
    const std::string text = zu_vls_cstr(&str);
    EXPECT_NE(text.find("\tA direction cosines=(0, 90, 90)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tC direction cosines=(90, 90, 0)\n"), std::string::npos) << text;
    // Angles of the axis directions, whatever the axis lengths.
    EXPECT_NE(text.find("\tB direction cosines=(90, 0, 90)\n"), std::string::npos) << text;
    zu_vls_free(&str);
}

TEST(EllDescribe, GenericGetAndParamsThroughTheRow) {
    Ell e({1, 2, 3}, {4, 0, 0}, {0, 5, 0}, {0, 0, 6});
    zu_vls str = ZU_VLS_EMPTY;
    EXPECT_EQ(OBJ[ID_ELL].ft_get(&str, &e.ip, "A"), 0);
    EXPECT_STREQ(zu_vls_cstr(&str), "4 0 0");
    zu_vls_trunc(&str, 0);
    // An unknown attribute returns 1 and leaves its explanation in the same string that would hold
    // the value.
    EXPECT_EQ(OBJ[ID_ELL].ft_get(&str, &e.ip, "D"), 1);
    EXPECT_STREQ(zu_vls_cstr(&str), "Objects of type ell do not have a D attribute.");
    zu_vls_free(&str);
    EXPECT_EQ(rt_ell_params(nullptr, &e.ip), -1);
    EXPECT_EQ(rt_ell_is_sph(&e.ip), 0);
    // The axes are swapped and form a left-handed set, yet equal lengths at right angles are
    // enough for a sphere.
    Ell s({0, 0, 0}, {0, 3, 0}, {3, 0, 0}, {0, 0, 3});
    EXPECT_EQ(rt_ell_is_sph(&s.ip), 1);
    // The same record tagged as a sphere gives 0: the question is only answered with 1 for one
    // tagged as an ellipsoid.
    s.ip.idb_type = ID_SPH;
    EXPECT_EQ(rt_ell_is_sph(&s.ip), 0);
}

// Measures and editing aids ----------------------------------------------------------------

TEST(EllMeasure, BoxVolumeCentroid) {
    Ell e = axes123();
    point_t lo, hi;
    ASSERT_EQ(rt_ell_bbox(&e.ip, &lo, &hi, nullptr), 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(lo[i], -(i + 1.0));
        EXPECT_DOUBLE_EQ(hi[i], i + 1.0);
    }
    fastf_t vol = 0;
    rt_ell_volume(&vol, &e.ip);
    // 4/3 pi * 1 * 2 * 3 = 8 pi.
    EXPECT_NEAR(vol, 8 * M_PI, 1e-12);

    // The box of a turned ellipsoid holds it tightly: half-extent sqrt(A_i^2 + B_i^2 + C_i^2).
    Ell o = oblique();
    ASSERT_EQ(rt_ell_bbox(&o.ip, &lo, &hi, nullptr), 0);
    const rt_ell_internal *r = o.rec();
    for (int i = 0; i < 3; i++) {
        const double half = sqrt(r->A[i] * r->A[i] + r->B[i] * r->B[i] + r->C[i] * r->C[i]);
        EXPECT_NEAR(hi[i] - r->V[i], half, 1e-12);
        EXPECT_NEAR(r->V[i] - lo[i], half, 1e-12);
    }
    point_t cent;
    rt_ell_centroid(&cent, &o.ip);
    expect_vec(cent, r->V[0], r->V[1], r->V[2], 0.0);
}

TEST(EllMeasure, SurfaceAreaAgainstKnownValues) {
    // The eccentricities for the closed forms, sqrt(1 - short^2 / long^2): 0.866 for radii 2 and
    // 1, and 0.943 for radii 3 and 1.
    const double e_ob = sqrt(1.0 - 1.0 / 4.0);
    const double e_pro = sqrt(1.0 - 1.0 / 9.0);
    struct Case {
        const char *name;
        double a, b, c;
        double area;
        double tol;
    };
    // The oblate form is 2 pi a^2 + pi c^2 / e * ln((1 + e) / (1 - e)), here 25.13 + 9.55 = 34.69;
    // the prolate case gives 6.28 + 24.61 = 30.89. Reordered axes have to give the same area,
    // wherever the equal pair stands.
    const Case cases[] = {
        {"sphere", 2, 2, 2, 16 * M_PI, 1e-12},
        {"oblate", 2, 2, 1, 2 * M_PI * 4 + M_PI / e_ob * log((1 + e_ob) / (1 - e_ob)), 1e-12},
        {"oblate, equal pair last", 1, 2, 2,
         2 * M_PI * 4 + M_PI / e_ob * log((1 + e_ob) / (1 - e_ob)), 1e-12},
        {"prolate", 1, 3, 1, 2 * M_PI + 2 * M_PI * 3 * asin(e_pro) / e_pro, 1e-12},
        // Three different axes: 48.8821463 from a fine surface quadrature.
        {"triaxial 1 2 3", 1, 2, 3, 48.8821463, 1e-6},
        {"triaxial 3 1 2", 3, 1, 2, 48.8821463, 1e-6},
        // Next to a spheroid the general value meets the closed form.
        {"almost oblate", 2, 2 + 1e-9, 1, 2 * M_PI * 4 + M_PI / e_ob * log((1 + e_ob) / (1 - e_ob)),
         1e-7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The axes point along y, z and x and the centre is off the origin, so an area that
        // depended on direction or position would show.
        Ell e({5, 5, 5}, {0, c.a, 0}, {0, 0, c.b}, {c.c, 0, 0});
        fastf_t area = 0;
        rt_ell_surf_area(&area, &e.ip);
        EXPECT_NEAR(area, c.area, c.tol);
    }
}

TEST(EllEdit, LabelsAndKeyPoints) {
    Ell e({1, 2, 3}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3});
    rt_point_labels labels[4];
    // Four labels are needed, so with room for three the function returns 0 instead of a partial
    // set.
    EXPECT_EQ(rt_ell_labels(labels, 3, nullptr, &e.ip, nullptr), 0);
    mat_t m;
    MAT_IDN(m);
    m[3] = 10;  // move along x
    ASSERT_EQ(rt_ell_labels(labels, 4, m, &e.ip, nullptr), 4);
    struct Want {
        const char *str;
        point_t pt;
    };
    // Each axis label sits at the tip, V plus the axis, after the move: A is at 1 + 1 + 10 = 12 in
    // x.
    const Want want[4] = {
        {"V", {11, 2, 3}}, {"A", {12, 2, 3}}, {"B", {11, 4, 3}}, {"C", {11, 2, 6}}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(want[i].str);
        EXPECT_STREQ(labels[i].str, want[i].str);
        EXPECT_TRUE(VNEAR_EQUAL(labels[i].pt, want[i].pt, 1e-12));
    }

    point_t p = {-1, -1, -1};
    // Without a name the key point is V; the next call shows that a null matrix leaves the point
    // unmoved.
    EXPECT_STREQ(rt_ell_keypoint(&p, nullptr, m, &e.ip, nullptr), "V");
    EXPECT_TRUE(VNEAR_EQUAL(p, want[0].pt, 1e-12));
    EXPECT_STREQ(rt_ell_keypoint(&p, "C", nullptr, &e.ip, nullptr), "C");
    expect_vec(p, 1, 2, 6, 1e-12);
    // A marker value shows that an unknown name leaves the caller's point as it was.
    VSETALL(p, -7);
    EXPECT_EQ(rt_ell_keypoint(&p, "D", m, &e.ip, nullptr), nullptr);
    EXPECT_EQ(p[0], -7);
    EXPECT_EQ(rt_ell_keypoint(nullptr, "V", m, &e.ip, nullptr), nullptr);
}

TEST(EllEdit, PerturbLengthensEachAxis) {
    Ell e({1, 2, 3}, {2, 0, 0}, {0, 0, -4}, {0, 3, 0}, ID_SPH);
    // A marker that must not be dereferenced. A perturbation of 0 reports success without setting
    // the output, so the marker is still there afterwards.
    rt_db_internal *out = reinterpret_cast<rt_db_internal *>(0x8);
    EXPECT_EQ(rt_ell_perturb(&out, &e.ip, 0, 0.0), 0);
    EXPECT_EQ(out, reinterpret_cast<rt_db_internal *>(0x8));
    EXPECT_EQ(rt_ell_perturb(nullptr, &e.ip, 0, 1.0), 1);
    EXPECT_EQ(rt_ell_perturb(&out, nullptr, 0, 1.0), 1);

    out = nullptr;
    ASSERT_EQ(rt_ell_perturb(&out, &e.ip, 0, 0.5), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->idb_type, ID_SPH);
    EXPECT_EQ(out->idb_functab, &OBJ[ID_SPH]);
    auto *r = static_cast<rt_ell_internal *>(out->idb_ptr);
    expect_vec(r->V, 1, 2, 3, 0.0);
    // The 0.5 is added to the length along each axis's own direction, not multiplied in: 2 becomes
    // 2.5 and -4 becomes -4.5, while the centre stays.
    expect_vec(r->A, 2.5, 0, 0, 1e-15);
    expect_vec(r->B, 0, 0, -4.5, 1e-15);
    expect_vec(r->C, 0, 3.5, 0, 1e-15);
    rt_db_free_internal(out);
    // rt_db_free_internal releases the record, but the rt_db_internal around it was allocated by
    // the call too and needs its own release.
    zu_free(out, "rt_db_internal");
}

// The table rows ---------------------------------------------------------------------------

TEST(EllTable, SphereRowSharesTheEllipsoidStorageAndMeasures) {
    const rt_functab &ell = OBJ[ID_ELL];
    const rt_functab &sph = OBJ[ID_SPH];
    EXPECT_EQ(ell.ft_use_rpp, 1);
    EXPECT_EQ(sph.ft_use_rpp, 0);
    // Equal function pointers mean one implementation for both rows, so a change to the
    // ellipsoid's storage or measures also changes spheres.
    EXPECT_EQ(sph.ft_import5, ell.ft_import5);
    EXPECT_EQ(sph.ft_export4, ell.ft_export4);
    EXPECT_EQ(sph.ft_describe, ell.ft_describe);
    EXPECT_EQ(sph.ft_parsetab, ell.ft_parsetab);
    EXPECT_EQ(sph.ft_internal_size, sizeof(rt_ell_internal));
    EXPECT_EQ(sph.ft_internal_magic, RT_ELL_INTERNAL_MAGIC);
    EXPECT_EQ(sph.ft_bbox, ell.ft_bbox);
    EXPECT_EQ(sph.ft_perturb, ell.ft_perturb);
    // Its own ray-tracing slots are not the ellipsoid's.
    EXPECT_NE(sph.ft_prep, ell.ft_prep);
    EXPECT_NE(sph.ft_shot, ell.ft_shot);
    EXPECT_EQ(ell.ft_make, nullptr);
}

TEST(EllTable, XformThroughTheRowMovesTheSolid) {
    Ell e = axes123();
    mat_t m;
    MAT_IDN(m);
    // Elements 3, 7 and 11 hold the translation, so this moves V by 4 in y. The axes are
    // directions and stay as they are.
    m[7] = 4;  // move along y
    // Without a database the generic transform cannot tell the format: use the matrix slot.
    ASSERT_EQ(OBJ[ID_ELL].ft_mat(&e.ip, m, &e.ip), 0);
    expect_vec(e.rec()->V, 0, 4, 0, 0.0);
    expect_vec(e.rec()->B, 0, 2, 0, 0.0);
    // A null output is not an error here: the call returns 0.
    EXPECT_EQ(OBJ[ID_ELL].ft_mat(nullptr, m, &e.ip), 0);
}
