// Hyperboloid of one sheet: storage, description, measures, editing aids, preparation and ray
// queries.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "hyp_fixture.h"
#include "shot_fixture.h"

namespace {

// Holds what a shot needs. The order of the members matters: solid is built with the address of
// rig.rti, so rig has to be declared before it, and on destruction solid goes first. Construction
// does not prepare the solid; a test calls prep() and checks for 0 before it shoots.
class PreparedHyp {
  public:
    // Moving leaves the source without a record, so the hyperboloid is freed once, by obj.
    explicit PreparedHyp(Hyp &&h) : obj(std::move(h)), solid(ID_HYP, "hyp.s", &rig.rti) {}
    int prep() { return solid.prep(&obj.ip); }
    ShotRig rig;
    Hyp obj;
    HandSolid solid;
};

// Owns the buffer an export fills in and frees it at the end of the scope. Do not copy one: both
// copies would free the same buffer.
struct Ext {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ~Ext() { zu_free_external(&ext); }
};

// A tol of 0.0 asks for exact equality, which the tests use where the arithmetic involves no
// rounding.
void expect_vec(const fastf_t *got, double x, double y, double z, double tol) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// Shoots one ray and returns the first hit of the segment list (or null), normal filled.
struct OneShot {
    // Keeps the segments after the shot so that a test can pass their hits on to rt_hyp_norm and
    // rt_hyp_curve. The list head must be initialised before the shot, which adds to it. The
    // PreparedHyp is held by reference and has to outlive this object, since the destructor gives
    // the segments back to its resource.
    explicit OneShot(PreparedHyp &p, const point_t pt, const vect_t dir) : p_(p) {
        ZU_LIST_INIT(&head.l);
        rp = p.rig.ray(pt, dir);
        ret = rt_hyp_shot(&p.solid.st, rp, &p.rig.ap, &head);
    }
    ~OneShot() {
        // Unlink before freeing, because the loop reads the next segment from the head each time
        // round.
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &p_.rig.res);
        }
    }
    // The cast from list link to segment relies on l being at the start of seg. After a miss the
    // result is null, so the tests assert a return of 2 before using it.
    seg *first() {
        return ZU_LIST_IS_EMPTY(&head.l) ? nullptr : reinterpret_cast<seg *>(head.l.forw);
    }
    PreparedHyp &p_;
    // Only the link of this one is used, as the head of the list; it is not a segment of the
    // solid.
    seg head;
    xray *rp;
    int ret;
};

}  // namespace

// Preparation -------------------------------------------------------------------------------

TEST(HypPrep, FillsIdCentreRadiiAndBox) {
    PreparedHyp p(waisted());
    // Both fields are cleared so that the checks below show that preparation itself sets them.
    p.solid.st.st_id = 0;
    p.solid.st.st_meth = nullptr;
    ASSERT_EQ(rt_hyp_prep(&p.solid.st, &p.obj.ip, &p.rig.rti), 0);
    EXPECT_EQ(p.solid.st.st_id, ID_HYP);
    EXPECT_EQ(p.solid.st.st_meth, &OBJ[ID_HYP]);
    expect_vec(p.solid.st.st_center, 0, 0, 1, 0.0);
    // The farthest points from the centre (0, 0, 1) are on the cap rims, such as (1, 0, 2): sqrt(1
    // + 1).
    EXPECT_NEAR(p.solid.st.st_aradius, sqrt(2.0), 1e-15);
    EXPECT_NEAR(p.solid.st.st_bradius, sqrt(2.0), 1e-15);
    expect_vec(p.solid.st.st_min, -1, -1, 0, 1e-15);
    expect_vec(p.solid.st.st_max, 1, 1, 2, 1e-15);
}

// Ray intersection --------------------------------------------------------------------------

TEST(HypShot, KnownSegments) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        int ret;
        std::vector<ShotSeg> segs;
    };
    // On the side x^2 - 0.75 z^2 = 0.25, so x = 0.9 gives z of about 0.864. A ray from z = -5
    // reaches the neck plane at distance 6, so it leaves at about 5.136, re-enters at 6.864 and
    // ends at the top cap at 7.
    const double zs = sqrt((0.81 - 0.25) / 0.75);  // where x = 0.9 leaves the side, local z
    // The last two numbers of a segment are the surfaces of entry and exit: 1 is the side, 2 the
    // cap at V + H and 3 the cap at V. The return value counts hits, two for each segment.
    const Case cases[] = {
        {"up the axis through both caps", {0, 0, -5}, {0, 0, 1}, 2, {{5, 7, 3, 2}}},
        {"down the axis", {0, 0, 7}, {0, 0, -1}, 2, {{5, 7, 2, 3}}},
        {"across the neck", {-5, 0, 1}, {1, 0, 0}, 2, {{4.5, 5.5, 1, 1}}},
        {"in the plane of a cap: side only", {-5, 0, 2}, {1, 0, 0}, 2, {{4, 6, 1, 1}}},
        {"outside the neck, up both nappe ends",
         {0.9, 0, -5},
         {0, 0, 1},
         4,
         {{5, 5 + 1 - zs, 3, 1}, {5 + 1 + zs, 7, 1, 2}}},
        {"past the rim", {0, 3, -5}, {0, 0, 1}, 0, {}},
        {"parallel, beyond the caps", {-5, 0, 2.5}, {1, 0, 0}, 0, {}},
    };
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        LogCapture log;
        auto segs = p.rig.shoot(&p.solid.st, c.pt, c.dir, &ret);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(ret, c.ret);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(segs.size(), c.segs.size());
        for (size_t i = 0; i < segs.size(); i++) {
            EXPECT_NEAR(segs[i].in, c.segs[i].in, 1e-12) << i;
            EXPECT_NEAR(segs[i].out, c.segs[i].out, 1e-12) << i;
            EXPECT_EQ(segs[i].in_surf, c.segs[i].in_surf) << i;
            EXPECT_EQ(segs[i].out_surf, c.segs[i].out_surf) << i;
        }
    }
}

TEST(HypShot, SlantedRayThroughBothCapsPastTheNeck) {
    // From the bottom cap at x = 0.9 to the top cap at x = 0.7: the line stays outside the neck
    // radius 0.5 near z = 1, so it leaves and re-enters through the side.
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    const point_t start = {0.95, 0, -1};
    // The line has x = 0.867 at z = 0 and 0.7 at z = 2, both within the cap radius 1, and x =
    // 0.783 at z = 1, outside the neck.
    point_t target = {0.7, 0, 2};
    vect_t dir;
    VSUB2(dir, target, start);
    VUNITIZE(dir);
    int ret = -1;
    auto segs = p.rig.shoot(&p.solid.st, start, dir, &ret);
    EXPECT_EQ(ret, 4);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].in_surf, 3);
    EXPECT_EQ(segs[0].out_surf, 1);
    EXPECT_EQ(segs[1].in_surf, 1);
    EXPECT_EQ(segs[1].out_surf, 2);
    EXPECT_LT(segs[0].in, segs[0].out);
    EXPECT_LT(segs[0].out, segs[1].in);
    EXPECT_LT(segs[1].in, segs[1].out);
}

TEST(HypShot, TangentRayMissesAndAsymptoteParallelRayCrossesTheSideOnce) {
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    // Tangent to the neck ellipse along y at x = 0.5, z = 1: a double root, no side hit.
    const point_t tangent = {0.5, -5, 1};
    const vect_t along_y = {0, 1, 0};
    int ret = -1;
    EXPECT_TRUE(p.rig.shoot(&p.solid.st, tangent, along_y, &ret).empty());
    EXPECT_EQ(ret, 0);

    // Parallel to an asymptote (x = c z) and off the axis by 0.3: the side's equation is linear,
    // 0.36 + 2.4 c z = 1, and the ray enters through the bottom cap.
    const double c = sqrt(0.75);
    // The direction given is not of unit length, while the expected values are true distances, so
    // parameters along dir are multiplied by its length. The bottom cap is 4 steps away, 4 * 1.323
    // = 5.29.
    const double len = sqrt(1 + c * c);
    const point_t start = {0.3 - 5 * c, 0, -4};  // local z = -5
    const vect_t dir = {c, 0, 1};
    auto segs = p.rig.shoot(&p.solid.st, start, dir, &ret);
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].in_surf, 3);
    EXPECT_EQ(segs[0].out_surf, 1);
    EXPECT_NEAR(segs[0].in, 4 * len, 1e-12);
    // Solving for local z gives 0.64 / (2.4 c), about 0.308. The start is at local z = -5, so the
    // exit is 5.308 steps away.
    EXPECT_NEAR(segs[0].out, (5 + 0.64 / (2.4 * c)) * len, 1e-12);
}

TEST(HypShot, NormalsOutwardAndUnit) {
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    {
        const point_t pt = {-5, 0, 1};
        const vect_t dir = {1, 0, 0};
        OneShot s(p, pt, dir);
        ASSERT_EQ(s.ret, 2);
        seg *sp = s.first();
        // Points and normals are read only after rt_hyp_norm has run on the hit, and it needs the
        // same ray that made the shot.
        rt_hyp_norm(&sp->seg_in, &p.solid.st, s.rp);
        rt_hyp_norm(&sp->seg_out, &p.solid.st, s.rp);
        expect_vec(sp->seg_in.hit_point, -0.5, 0, 1, 1e-12);
        expect_vec(sp->seg_in.hit_normal, -1, 0, 0, 1e-12);
        expect_vec(sp->seg_out.hit_normal, 1, 0, 0, 1e-12);
    }
    {
        // 0.3^2 + 0.2^2 = 0.13 is below the neck's 0.25, so this ray stays clear of the side and
        // meets just the two caps, whose normals are exactly along the axis.
        const point_t pt = {0.3, 0.2, -5};
        const vect_t dir = {0, 0, 1};
        OneShot s(p, pt, dir);
        ASSERT_EQ(s.ret, 2);
        seg *sp = s.first();
        rt_hyp_norm(&sp->seg_in, &p.solid.st, s.rp);
        rt_hyp_norm(&sp->seg_out, &p.solid.st, s.rp);
        expect_vec(sp->seg_in.hit_normal, 0, 0, -1, 0.0);
        expect_vec(sp->seg_out.hit_normal, 0, 0, 1, 0.0);
    }
    // Off the neck on the side, the normal tilts away from the axis direction of the bulge.
    for (double z : {0.3, 1.7}) {
        SCOPED_TRACE(z);
        const point_t pt = {-5, 0.1, z};
        const vect_t dir = {1, 0, 0};
        OneShot s(p, pt, dir);
        ASSERT_EQ(s.ret, 2);
        seg *sp = s.first();
        rt_hyp_norm(&sp->seg_in, &p.solid.st, s.rp);
        EXPECT_NEAR(MAGNITUDE(sp->seg_in.hit_normal), 1.0, 1e-12);
        EXPECT_LT(sp->seg_in.hit_normal[X], 0.0);
        // The side flares away from the neck: below it the side faces up, above it down.
        EXPECT_EQ(sp->seg_in.hit_normal[Z] > 0.0, z < 1.0);
    }
    hit bad;
    memset(&bad, 0, sizeof(bad));
    bad.hit_surfno = 7;
    // No unit normal looks like this, so finding it unchanged shows that an unknown surface number
    // is logged and the hit left alone.
    VSET(bad.hit_normal, 9, 9, 9);
    xray ray = {RT_RAY_MAGIC, 0, {0, 0, 0}, {1, 0, 0}, 0, 0};
    LogCapture log;
    rt_hyp_norm(&bad, &p.solid.st, &ray);
    EXPECT_EQ(log.text(), "rt_hyp_norm: surfno=7 bad\n");
    expect_vec(bad.hit_normal, 9, 9, 9, 0.0);
}

TEST(HypShot, CurvatureAtTheNeckAndOnTheCaps) {
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    const point_t pt = {-5, 0, 1};
    const vect_t dir = {1, 0, 0};
    OneShot s(p, pt, dir);
    ASSERT_EQ(s.ret, 2);
    seg *sp = s.first();
    // The curvature is asked for after the normal has been filled in; the cap hit further down has
    // its normal set by hand for the same call.
    rt_hyp_norm(&sp->seg_in, &p.solid.st, s.rp);
    curvature cv;
    rt_hyp_curve(&cv, &sp->seg_in, &p.solid.st);
    // Around the neck circle of radius 0.5: -2; along the meridian: c^2 / r1 = 1.5, the smaller,
    // so the principal direction is the one along the axis.
    EXPECT_NEAR(cv.c1, 1.5, 1e-12);
    EXPECT_NEAR(cv.c2, -2.0, 1e-12);
    // Either sense along the axis is a valid principal direction, hence the absolute value.
    EXPECT_NEAR(fabs(cv.pdir[Z]), 1.0, 1e-12);

    hit cap;
    memset(&cap, 0, sizeof(cap));
    cap.hit_surfno = 2;
    VSET(cap.hit_normal, 0, 0, 1);
    rt_hyp_curve(&cv, &cap, &p.solid.st);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);
    // A flat cap curves equally in all directions, so the test asks only that pdir lies in the
    // plane of the cap.
    EXPECT_NEAR(VDOT(cv.pdir, cap.hit_normal), 0.0, 1e-15);
}

TEST(HypShot, TextureCoordinates) {
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    struct Case {
        const char *name;
        int surfno;
        vect_t local;
        double u, v;
    };
    // The points are relative to the centre, so z = -1 is the bottom. u follows the angle: 0.25 at
    // +x, 0.5 at +y, 0.75 at -x, and 0.5 on the axis. On the side v is (z + 1) / 2; on the bottom
    // cap it runs from 0 at the centre to 1 at the rim, while the top cap has 1 at its centre.
    const Case cases[] = {
        {"side at the neck", 1, {-0.5, 0, 0}, 0.75, 0.5},
        {"side at the bottom", 1, {0, 1, -1}, 0.5, 0.0},
        {"bottom cap centre", 3, {0, 0, -1}, 0.5, 0.0},
        {"bottom cap rim", 3, {1, 0, -1}, 0.25, 1.0},
        {"top cap centre", 2, {0, 0, 1}, 0.5, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hit h;
        memset(&h, 0, sizeof(h));
        h.hit_surfno = c.surfno;
        VMOVE(h.hit_vpriv, c.local);
        // Starting from -1 shows that the call writes all four fields, including the two that end
        // up 0.
        uv_coords uv = {-1, -1, -1, -1};
        rt_hyp_uv(&p.rig.ap, &p.solid.st, &h, &uv);
        EXPECT_NEAR(uv.uv_u, c.u, 1e-12);
        EXPECT_NEAR(uv.uv_v, c.v, 1e-12);
        EXPECT_EQ(uv.uv_du, 0.0);
        EXPECT_EQ(uv.uv_dv, 0.0);
    }
}

// Storage ------------------------------------------------------------------------------------

TEST(HypStorage, V5RoundTripAndLayout) {
    Hyp h({1, 2, 3}, {0, 0, 4}, {2, 0, 0}, 1.5, 0.4);
    Ext ext;
    ASSERT_EQ(rt_hyp_export5(&ext.ext, &h.ip, 10.0, nullptr), 0);
    // Twelve doubles: V, H and A, then b, the ratio and a closing 0. The factor 10 applies to the
    // lengths, so b = 1.5 is stored as 15, but the ratio stays 0.4.
    ASSERT_EQ(ext.ext.ext_nbytes, 96u);
    double vals[12];
    zu_cv_ntohd(vals, ext.ext.ext_buf, 12);
    const double want[12] = {10, 20, 30, 0, 0, 40, 20, 0, 0, 15, 0.4, 0};
    for (int i = 0; i < 12; i++) EXPECT_DOUBLE_EQ(vals[i], want[i]) << i;

    Ext same;
    ASSERT_EQ(rt_hyp_export5(&same.ext, &h.ip, 1.0, nullptr), 0);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_hyp_import5(&back, &same.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_HYP);
    EXPECT_EQ(back.idb_functab, &OBJ[ID_HYP]);
    auto *r = static_cast<rt_hyp_internal *>(back.idb_ptr);
    // Compares bit for bit, which works because the factor was 1. It relies on V, H, A, b and bnr
    // lying one after another in the record without gaps: 9 + 1 + 1 doubles.
    EXPECT_EQ(memcmp(&r->V, &h.rec()->V, sizeof(double) * 11), 0);
    rt_db_free_internal(&back);
}

TEST(HypStorage, ImportScalesByTheMatrixButKeepsTheRatio) {
    Hyp h({1, 2, 3}, {0, 0, 4}, {2, 0, 0}, 1.5, 0.4);
    Ext ext;
    ASSERT_EQ(rt_hyp_export5(&ext.ext, &h.ip, 1.0, nullptr), 0);
    mat_t m;
    MAT_IDN(m);
    // The last element divides the result, so 0.5 doubles the lengths: b goes from 1.5 to 3. The
    // neck ratio is a quotient of two lengths and does not change.
    m[15] = 0.5;
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_hyp_import5(&back, &ext.ext, m, nullptr), 0);
    auto *r = static_cast<rt_hyp_internal *>(back.idb_ptr);
    expect_vec(r->V, 2, 4, 6, 0.0);
    expect_vec(r->H, 0, 0, 8, 0.0);
    expect_vec(r->A, 4, 0, 0, 0.0);
    EXPECT_EQ(r->b, 3.0);
    EXPECT_EQ(r->bnr, 0.4);
    rt_db_free_internal(&back);
}

TEST(HypStorage, WrongSizesAndTypesAreRefused) {
    // The 100 bytes exceed the 96 of a valid record, so the lengths tried are wrong while the
    // buffer is large enough. 88 is the record without its closing double; 95 and 97 miss by one
    // byte.
    std::vector<uint8_t> bytes(100, 0);
    for (size_t len : {0, 88, 95, 97}) {
        SCOPED_TRACE(len);
        zu_external ext = {ZU_EXTERNAL_MAGIC, len, bytes.data()};
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        LogCapture log;
        EXPECT_EQ(rt_hyp_import5(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(ip.idb_ptr, nullptr);
        EXPECT_EQ(ip.idb_type, -1);
    }
    Hyp h = waisted();
    // The record is still a hyperboloid; only the type is changed, to show that export goes by it.
    // It is put back below, before the destructor frees the object.
    h.ip.idb_type = ID_ELL;
    Ext ext;
    EXPECT_EQ(rt_hyp_export5(&ext.ext, &h.ip, 1.0, nullptr), -1);
    EXPECT_EQ(ext.ext.ext_buf, nullptr);
    h.ip.idb_type = ID_HYP;
    EXPECT_EQ(OBJ[ID_HYP].ft_import4, nullptr);
    EXPECT_EQ(OBJ[ID_HYP].ft_export4, nullptr);
}

TEST(HypStorage, MatrixSlot) {
    Hyp h({1, 0, 0}, {0, 0, 2}, {1, 0, 0}, 0.5, 0.5);
    mat_t m;
    MAT_IDN(m);
    m[15] = 0.0;  // a degenerate scale: b becomes infinite
    // The output has to hold a record already, and its values are overwritten by the result.
    Hyp out = waisted();
    ASSERT_EQ(rt_hyp_mat(&out.ip, m, &h.ip), 0);
    EXPECT_TRUE(isinf(out.rec()->b));
    EXPECT_EQ(out.rec()->bnr, 0.5);
    // A null matrix or a null output is accepted and still returns 0.
    EXPECT_EQ(rt_hyp_mat(&out.ip, nullptr, &h.ip), 0);
    EXPECT_EQ(rt_hyp_mat(nullptr, m, &h.ip), 0);
}

// Description, measures and editing aids ----------------------------------------------------

TEST(HypDescribe, TerseAndVerbose) {
    // The factor 0.1 turns the lengths into those of the expected text, such as b = 15 into 1.5.
    // The ratio is printed as stored.
    Hyp h({10, 20, 30}, {0, 0, 40}, {20, 0, 0}, 15, 0.4);
    zu_vls str = ZU_VLS_EMPTY;
    ASSERT_EQ(rt_hyp_describe(&str, &h.ip, 0, 0.1), 0);
    EXPECT_STREQ(zu_vls_cstr(&str), "truncated general hyp (HYP)\n");
    // Emptied so that the second comparison sees the verbose text alone.
    zu_vls_trunc(&str, 0);
    ASSERT_EQ(rt_hyp_describe(&str, &h.ip, 1, 0.1), 0);
    EXPECT_STREQ(zu_vls_cstr(&str),
                 "truncated general hyp (HYP)\n"
                 "\tV (1, 2, 3)\n"
                 "\tH (0, 0, 4) mag=4\n"
                 "\tA (2, 0, 0)\n"
                 "\tMag B=1.5\n"
                 "\tNeck to Base Ratio=0.4\n");
    zu_vls_free(&str);
    EXPECT_EQ(rt_hyp_params(nullptr, &h.ip), 0);
}

TEST(HypMeasure, BoxVolumeCentroid) {
    Hyp h = waisted();
    point_t lo, hi;
    ASSERT_EQ(rt_hyp_bbox(&h.ip, &lo, &hi, nullptr), 0);
    expect_vec(lo, -1, -1, 0, 1e-15);
    expect_vec(hi, 1, 1, 2, 1e-15);
    // Sections pi r1 r2 (1 + 3 z^2) over z in [-1, 1]: pi.
    fastf_t vol = 0;
    rt_hyp_volume(&vol, &h.ip);
    EXPECT_NEAR(vol, M_PI, 1e-12);
    // Elliptical sections scale the volume with b.
    Hyp flat({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 0.5, 0.5);
    // Halving b halves one radius of all sections, and with it the volume.
    rt_hyp_volume(&vol, &flat.ip);
    EXPECT_NEAR(vol, M_PI / 2, 1e-12);
    // Lateral area pi * integral of sqrt(1 + 5.25 z^2) over [-1, 1] plus two unit caps:
    // 16.2854; the estimate from 50 000 lines is within a few per cent and repeatable.
    fastf_t area = 0, again = 0;
    rt_hyp_surf_area(&area, &h.ip);
    rt_hyp_surf_area(&again, &h.ip);
    EXPECT_NEAR(area, 16.2854108, 0.03 * 16.2854108);
    // Exact equality: two estimates of the same solid must use the same lines.
    EXPECT_EQ(area, again);
    point_t cent;
    rt_hyp_centroid(&cent, &h.ip);
    expect_vec(cent, 0, 0, 1, 0.0);
}

TEST(HypEdit, LabelsAndKeyPoints) {
    Hyp h({1, 2, 3}, {0, 0, 4}, {2, 0, 0}, 1.5, 0.4);
    rt_point_labels labels[4];
    // With room for three labels nothing is reported, not a shortened set; four is the least that
    // works.
    EXPECT_EQ(rt_hyp_labels(labels, 3, nullptr, &h.ip, nullptr), 0);
    ASSERT_EQ(rt_hyp_labels(labels, 4, nullptr, &h.ip, nullptr), 4);
    EXPECT_STREQ(labels[0].str, "V");
    expect_vec(labels[0].pt, 1, 2, 3, 0.0);
    EXPECT_STREQ(labels[1].str, "H");
    expect_vec(labels[1].pt, 1, 2, 7, 0.0);
    EXPECT_STREQ(labels[2].str, "A");
    expect_vec(labels[2].pt, 3, 2, 3, 0.0);
    EXPECT_STREQ(labels[3].str, "B");
    expect_vec(labels[3].pt, 1, 2 - 1.5, 3, 1e-15);  // along A x H = -y

    mat_t m;
    MAT_IDN(m);
    // A shift by 1 along z, so V's 3 becomes 4. A null key means V, whereas a name such as "H" or
    // a null output point gives null.
    m[11] = 1;
    point_t p;
    EXPECT_STREQ(rt_hyp_keypoint(&p, nullptr, m, &h.ip, nullptr), "V");
    expect_vec(p, 1, 2, 4, 0.0);
    EXPECT_EQ(rt_hyp_keypoint(&p, "H", m, &h.ip, nullptr), nullptr);
    EXPECT_EQ(rt_hyp_keypoint(nullptr, "V", m, &h.ip, nullptr), nullptr);
}

TEST(HypEdit, PerturbMovesCapsOutward) {
    Hyp h = waisted();
    // A marker address that is only compared, not followed: a factor of 0 must leave out exactly
    // as it was.
    rt_db_internal *out = reinterpret_cast<rt_db_internal *>(0x8);
    EXPECT_EQ(rt_hyp_perturb(&out, &h.ip, 0, 0.0), 0);
    EXPECT_EQ(out, reinterpret_cast<rt_db_internal *>(0x8));
    EXPECT_EQ(rt_hyp_perturb(nullptr, &h.ip, 0, 1.0), 1);

    struct Case {
        const char *name;
        int planar_only;
        double a, b;
    };
    // With a factor of 1 both caps move out by 1, so V drops to z = -1 and H grows from 2 to 4.
    // The side grows only in the full case, where A and b go from 1 to 2; the neck ratio stays 0.5
    // in both.
    const Case cases[] = {{"all", 0, 2, 2}, {"planar only", 1, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        out = nullptr;
        ASSERT_EQ(rt_hyp_perturb(&out, &h.ip, c.planar_only, 1.0), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->idb_type, ID_HYP);
        auto *r = static_cast<rt_hyp_internal *>(out->idb_ptr);
        expect_vec(r->V, 0, 0, -1, 0.0);
        expect_vec(r->H, 0, 0, 4, 0.0);
        expect_vec(r->A, c.a, 0, 0, 0.0);
        EXPECT_EQ(r->b, c.b);
        EXPECT_EQ(r->bnr, 0.5);
        // This frees the record held in the copy; the holder was allocated separately and must go
        // second.
        rt_db_free_internal(out);
        zu_free(out, "rt_db_internal");
    }
}

TEST(HypTable, RowSlots) {
    const rt_functab &row = OBJ[ID_HYP];
    EXPECT_EQ(row.ft_use_rpp, 1);
    EXPECT_EQ(row.ft_shot, rt_hyp_shot);
    EXPECT_EQ(row.ft_parsetab, rt_hyp_parse);
    EXPECT_EQ(row.ft_internal_size, sizeof(rt_hyp_internal));
    EXPECT_EQ(row.ft_internal_magic, RT_HYP_INTERNAL_MAGIC);
    // The empty slots are part of what is checked: the row offers no maker and no vector shot.
    EXPECT_EQ(row.ft_make, nullptr);
    EXPECT_EQ(row.ft_vshot, nullptr);

    Hyp h({1, 2, 3}, {0, 0, 4}, {2, 0, 0}, 1.5, 0.4);
    zu_vls str = ZU_VLS_EMPTY;
    // Looks up one value by its name and appends it as text, hence the conversion back to a
    // number.
    EXPECT_EQ(row.ft_get(&str, &h.ip, "bnr"), 0);
    EXPECT_DOUBLE_EQ(atof(zu_vls_cstr(&str)), 0.4);
    zu_vls_free(&str);
}

TEST(HypStorage, WrongRecordMagicIsFatal) {
    Hyp h = waisted();
    h.rec()->magic = 0x1234;
    point_t c;
    // The call runs in a child process, so its exit with code 12 does not end the test run. The
    // pattern is matched against what the child writes to stderr.
    EXPECT_EXIT(rt_hyp_centroid(&c, &h.ip), testing::ExitedWithCode(12), "rt_hyp_internal");
    // Put back before the destructor of h hands the record to rt_db_free_internal.
    h.rec()->magic = RT_HYP_INTERNAL_MAGIC;
}

TEST(HypShot, HitWithoutASegmentListIsFatal) {
    PreparedHyp p(waisted());
    ASSERT_EQ(p.prep(), 0);
    const point_t pt = {0, 0, -5};
    const vect_t dir = {0, 0, 1};
    xray *rp = p.rig.ray(pt, dir);
    // The ray runs up the axis and hits, so the shot has segments to add and stops on the null
    // list.
    EXPECT_EXIT(rt_hyp_shot(&p.solid.st, rp, &p.rig.ap, nullptr), testing::ExitedWithCode(12),
                "ZU_ASSERT");
    // A miss needs no list.
    const point_t away = {5, 5, -5};
    rp = p.rig.ray(away, dir);
    EXPECT_EQ(rt_hyp_shot(&p.solid.st, rp, &p.rig.ap, nullptr), 0);
}
