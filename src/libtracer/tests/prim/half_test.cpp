// Half-space: storage, transforms, mirroring, description, segments to infinity, normal and
// texture coordinates, and the drawing of the plane.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/prim/half.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Half = Obj<rt_half_internal>;

// The v5 body is the three doubles of the normal followed by d at byte 24, 32 bytes in all.
std::vector<unsigned char> half_body(std::initializer_list<double> n, double d) {
    Body b;
    b.d(n);
    b.d({d});
    return b.bytes;
}

TEST(HalfStorage, BodiesAndTheNormalRule) {
    Half h(ID_HALF, half_body({0, 0, 2}, 4), zn_mat_identity);
    ASSERT_EQ(h.result, 0);
    expect_vec(h.rec()->N, {0, 0, 1});
    // The point N * d stays where it was: (0, 0, 2) * 4 and (0, 0, 1) * 8 are both (0, 0, 8). So d
    // doubles when the normal is halved to unit length.
    EXPECT_DOUBLE_EQ(h.rec()->d, 8);
    // A length within the tolerance is left alone even though a matrix is given, so 1.0005 comes
    // back unrounded.
    Half near_unit(ID_HALF, half_body({0, 0, 1.0005}, 4), zn_mat_identity);
    expect_vec(near_unit.rec()->N, {0, 0, 1.0005});
    Half no_mat(ID_HALF, half_body({0, 0, 2}, 4));
    expect_vec(no_mat.rec()->N, {0, 0, 2});  // without a matrix the values stay as read

    const auto body = h.stored(10.0);
    ASSERT_EQ(body.size(), 32u);
    EXPECT_EQ(be_double(body, 16), 1.0);
    // Only the distance takes the factor, 8 * 10 = 80. The normal keeps its length of 1.
    EXPECT_EQ(be_double(body, 24), 80.0);
    // The size must be exactly 32 bytes; a short, a long and an empty body are all refused.
    for (size_t n : {31u, 33u, 0u}) {
        std::vector<unsigned char> b = half_body({0, 0, 1}, 1);
        b.resize(n);
        EXPECT_EQ(Half(ID_HALF, b).result, -1) << n;
    }

    // The v4 record: 'S', type 24, four host-order floats, in both byte orders.
    const auto rec = h.stored(1.0, true);
    ASSERT_EQ(rec.size(), 128u);
    EXPECT_EQ(rec[0], 'S');
    EXPECT_EQ(rec[1], 24);
    Half back(ID_HALF, rec, nullptr, true);
    ASSERT_EQ(back.result, 0);
    expect_vec(back.rec()->N, {0, 0, 1});
    EXPECT_DOUBLE_EQ(back.rec()->d, 8);
    std::vector<unsigned char> bad = rec;
    bad[0] = 'T';
    LogCapture log;
    EXPECT_EQ(Half(ID_HALF, bad, nullptr, true).result, -1);
    // The message gives the first byte of the record in hexadecimal: 'T' is 0x54.
    EXPECT_EQ(log.text(), "rt_hlf_import4: defective record, id=x54\n");
}

TEST(HalfStorage, TransformsKeepTheNormalUnit) {
    Half h(ID_HALF, half_body({0, 0, 1}, 10));
    mat_t scale2;
    MAT_IDN(scale2);
    // Element 15 divides the coordinates, so 0.5 doubles every length and the plane at 10 moves to
    // 10 / 0.5 = 20. The normal must not pick up that scale.
    scale2[15] = 0.5;
    rt_db_internal out;
    RT_DB_INTERNAL_INIT(&out);
    ASSERT_EQ(rt_half_xform(&out, scale2, &h.ip, 0, nullptr), 0);
    auto *o = static_cast<rt_half_internal *>(out.idb_ptr);
    expect_vec(o->N, {0, 0, 1});
    EXPECT_DOUBLE_EQ(o->d, 20);
    EXPECT_DOUBLE_EQ(h.rec()->d, 10);  // the input stays
    rt_db_free_internal(&out);

    mat_t flat;
    MAT_IDN(flat);
    // Zeroing the z scale collapses the normal (0, 0, 1) to length 0, which cannot be made unit.
    flat[10] = 0;
    LogCapture log;
    // Input and output are the same record here, so the d of 10 checked below also shows that a
    // refused transform writes nothing back.
    EXPECT_EQ(rt_hlf_mat(&h.ip, flat, &h.ip), -1);
    EXPECT_EQ(log.text(), "rt_hlf_mat:  bad normal, len=0\n");
    EXPECT_DOUBLE_EQ(h.rec()->d, 10);

    mat_t shift;
    MAT_IDN(shift);
    // Moving the plane z = 10 by 5 along its own normal adds the whole 5 to d. The normal is a
    // direction and does not move.
    MAT_DELTAS(shift, 0, 0, 5);
    ASSERT_EQ(rt_hlf_mat(&h.ip, shift, &h.ip), 0);
    EXPECT_DOUBLE_EQ(h.rec()->d, 15);
}

TEST(HalfMirror, AcrossPlanesThroughAndOffTheOrigin) {
    db_i *dbip = db_open_inmem();
    struct Case {
        double offset;  // of the mirror plane x = offset
        double d;
    };
    // The plane x = 5 mirrored in x = 0 lands on x = -5, and with the normal turned to -x that is
    // d = 5. Mirrored in x = 1 it lands on x = 2 - 5 = -3, so d = 3.
    for (const Case &c : {Case{0, 5}, Case{1, 3}}) {
        SCOPED_TRACE(c.offset);
        Half h(ID_HALF, half_body({1, 0, 0}, 5));
        point_t at = {c.offset, 0, 0};
        vect_t dir = {1, 0, 0};
        ASSERT_EQ(rt_mirror(dbip, &h.ip, at, dir), &h.ip);
        expect_vec(h.rec()->N, {-1, 0, 0});
        EXPECT_NEAR(h.rec()->d, c.d, 1e-12);
    }
    // A mirror perpendicular to the plane keeps d.
    Half h(ID_HALF, half_body({0, 0, 1}, 7));
    point_t at = {3, 0, 0};
    vect_t dir = {1, 0, 0};
    ASSERT_EQ(rt_mirror(dbip, &h.ip, at, dir), &h.ip);
    expect_vec(h.rec()->N, {0, 0, 1});
    EXPECT_EQ(h.rec()->d, 7);
    db_close(dbip);
}

TEST(HalfText, DescribeKeypointPerturb) {
    Half h(ID_HALF, half_body({0, 0, 1}, 10));
    zu_vls v;
    zu_vls_init(&v);
    rt_hlf_describe(&v, &h.ip, 1, 0.1);
    EXPECT_STREQ(zu_vls_addr(&v), "halfspace\n\tN (0, 0, 1) d=1\n");
    zu_vls_free(&v);
    point_t p;
    EXPECT_STREQ(rt_hlf_keypoint(&p, nullptr, zn_mat_identity, &h.ip, nullptr), "V");
    // The default key point is the point of the plane nearest the origin, N * d = (0, 0, 10).
    expect_vec(p, {0, 0, 10});
    EXPECT_EQ(rt_hlf_keypoint(&p, "N", zn_mat_identity, &h.ip, nullptr), nullptr);

    rt_db_internal *grown = nullptr;
    // A change this small counts as none: the call reports success but makes no object, so a
    // caller must check the pointer as well as the result.
    EXPECT_EQ(rt_hlf_perturb(&grown, &h.ip, 0, 1e-78), 0);
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(rt_hlf_perturb(nullptr, &h.ip, 0, 1), 1);
    // The amount is added to d, 10 + 2 = 12, in a new object; the input is not the one returned.
    ASSERT_EQ(rt_hlf_perturb(&grown, &h.ip, 0, 2), 0);
    EXPECT_DOUBLE_EQ(static_cast<rt_half_internal *>(grown->idb_ptr)->d, 12);
    // The new object is released in two steps: first the record it holds, then the rt_db_internal
    // itself, which was allocated too.
    rt_db_free_internal(grown);
    zu_free(grown, "rt_db_internal");
}

TEST(HalfShot, SegmentsRunToInfinity) {
    ShotRig rig;
    Half h(ID_HALF, half_body({0, 0, 1}, 10));
    HandSolid s(ID_HALF, "h", &rig.rti);
    ASSERT_EQ(s.prep(&h.ip), 0);
    // A half-space has no finite box or sphere, so the bounds are infinite.
    EXPECT_EQ(s.st.st_min[X], -INFINITY);
    EXPECT_EQ(s.st.st_bradius, INFINITY);

    struct Case {
        const char *what;
        point_t from;
        vect_t dir;
        bool hit;
        double in, out;
    };
    // The solid is z <= 10 with the normal pointing out of it. A ray going up is inside from
    // -INFINITY until it leaves at 10; a ray going down entered 10 behind its start, hence -10. A
    // ray lying in the plane counts as inside along its whole length.
    const Case cases[] = {
        {"up from the origin", {0, 0, 0}, {0, 0, 1}, true, -INFINITY, 10},
        {"down from the origin", {0, 0, 0}, {0, 0, -1}, true, -10, INFINITY},
        {"on the plane", {0, 0, 10}, {1, 0, 0}, true, -INFINITY, INFINITY},
        {"just outside", {0, 0, 10.001}, {1, 0, 0}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int ret = 0;
        auto segs = rig.shoot(&s.st, c.from, c.dir, &ret);
        ASSERT_EQ(segs.size(), c.hit ? 1u : 0u);
        // The result counts hits, two for each segment, even where one end is infinite.
        EXPECT_EQ(ret, c.hit ? 2 : 0);
        if (!c.hit) continue;
        EXPECT_EQ(segs[0].in, c.in);
        EXPECT_EQ(segs[0].out, c.out);
    }
    // The same plane bounding the other side (z >= 10): a ray in it counts on one side only,
    // that of the normal's positive largest component, so here it misses.
    {
        Half up(ID_HALF, half_body({0, 0, -1}, -10));
        HandSolid u(ID_HALF, "u", &rig.rti);
        ASSERT_EQ(u.prep(&up.ip), 0);
        const point_t on = {0, 0, 10};
        const vect_t along = {1, 0, 0};
        int ret = -1;
        EXPECT_TRUE(rig.shoot(&u.st, on, along, &ret).empty());
        EXPECT_EQ(ret, 0);
    }

    hit hp = {};
    hp.hit_dist = -INFINITY;
    const point_t o = {0, 0, 0};
    const vect_t up = {0, 0, 1};
    LogCapture log;
    rt_hlf_norm(&hp, &s.st, rig.ray(o, up));
    EXPECT_EQ(log.text(), "rt_hlf_norm:  hit_dist = -INFINITY, unable to compute pt.\n");
    // The ray has no y component, so computing the point would multiply 0 by -INFINITY and give
    // NaN. The -INFINITY expected here shows that the point is set outright.
    EXPECT_EQ(hp.hit_point[Y], -INFINITY);
    expect_vec(hp.hit_normal, {0, 0, 1});

    // Texture coordinates: a triangle wave of period 10000 mm about the centre (0, 0, 10).
    uv_coords uv;
    // A finite distance again, with the point given directly, since only the point's offset from
    // the centre matters for the coordinates.
    hp.hit_dist = 1;
    const point_t pt = {2500, 0, 10};
    VMOVE(hp.hit_point, pt);
    rt_hlf_uv(&rig.ap, &s.st, &hp, &uv);
    // 2500 is a quarter of the period, half way up the wave's rising side, so one coordinate is
    // 0.5 and the other 0. Checking the sum avoids fixing which of the two axes in the plane runs
    // along x.
    EXPECT_NEAR(uv.uv_u + uv.uv_v, 0.5, 1e-12);
}

TEST(HalfDraw, TenCommands) {
    Half h(ID_HALF, half_body({0, 0, 1}, 10));
    VList vl;
    ASSERT_EQ(rt_hlf_plot(&vl.head, &h.ip, nullptr, nullptr, nullptr), 0);
    const auto cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 10u);
    EXPECT_EQ(cmds[8].c, ZV_VLIST_LINE_MOVE);
    // The last two commands are the stroke along the normal, from a move to the end at z = 10 +
    // 500.
    EXPECT_NEAR(cmds[9].z, 510, 1e-9);
    EXPECT_NEAR(hypot(cmds[0].x, cmds[0].y), 1000, 1e-9);
    // A made-up address that is never followed: it only shows that the refusing tessellation
    // resets the pointer to null.
    nmgregion *r = reinterpret_cast<nmgregion *>(1);
    EXPECT_EQ(rt_hlf_tess(&r, nullptr, &h.ip, nullptr, nullptr), -1);
    EXPECT_EQ(r, nullptr);
}

}  // namespace
