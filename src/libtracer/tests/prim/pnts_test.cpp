// Point cloud: storage of the eight kinds, description, the matrix slot, the box, spheres traced
// per point and the drawing.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/pnts.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Cloud = Obj<rt_pnts_internal>;

// A v5 body of a cloud of `type` whose points carry the values given (as many as the kind has).
std::vector<unsigned char> cloud_body(double scale, int type,
                                      const std::vector<std::vector<double>> &points) {
    Body b;
    // The header is 14 bytes: the default scale as a double, a two byte kind and a four byte
    // count. The count is taken from the list itself, but nothing checks that a point has as many
    // values as its kind needs.
    b.d({scale}).u16((uint16_t)type).u32((uint32_t)points.size());
    for (const auto &p : points)
        for (double v : p) b.d({v});
    return b.bytes;
}

// Returns the list nodes in stored order without copying them, so they are valid only as long as
// the cloud. The caller casts a node to the struct of the cloud's kind, and the wrong struct would
// read other fields.
std::vector<const zu_list *> nodes(const rt_pnts_internal *pip) {
    std::vector<const zu_list *> out;
    auto *head = static_cast<const zu_list *>(pip->point);
    for (const zu_list *l = head->forw; l != head; l = l->forw) out.push_back(l);
    return out;
}

TEST(PntsStorage, KindSevenRoundTrip) {
    // The ten values of a point are the position, the colour, the own scale and the normal, in
    // that order. Two points make 14 + 2 * 80 = 174 bytes.
    const std::vector<std::vector<double>> pts = {
        {1, 2, 3, 0.5, 0.25, 1, 2, 0, 0, 1},
        {-1, 0, 4, 1, 1, 1, 0.5, 1, 0, 0},
    };
    Cloud c(ID_PNTS, cloud_body(0.1, 7, pts));
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.rec()->count, 2u);
    EXPECT_EQ(c.rec()->type, RT_PNT_TYPE_COL_SCA_NRM);
    const auto body = c.stored();
    EXPECT_EQ(body.size(), 174u);
    // Comparing all the bytes covers the header, the order of the points and the order of the
    // fields in one step.
    EXPECT_EQ(body, cloud_body(0.1, 7, pts));
    const auto *p = reinterpret_cast<const pnt_color_scale_normal *>(nodes(c.rec())[1]);
    expect_vec(p->v, {-1, 0, 4});
    EXPECT_EQ(p->s, 0.5);
    expect_vec(p->n, {1, 0, 0});
    EXPECT_EQ(p->c.zuc_rgb[1], 1.0);

    // Export in other units scales positions and own scales only.
    const auto cm = c.stored(10.0);
    // The default scale stays at 0.1 while the first x, at offset 14, goes from 1 to 10. The own
    // scale follows six doubles later, after position and colour, and goes from 2 to 20.
    EXPECT_EQ(be_double(cm, 0), 0.1);
    EXPECT_EQ(be_double(cm, 14), 10.0);
    EXPECT_EQ(be_double(cm, 14 + 6 * 8), 20.0);
}

TEST(PntsStorage, SizesAndRefusals) {
    // The kind works as a set of bits on top of 24 bytes of position: 1 adds a colour of 24 bytes,
    // 2 a scale of 8 and 4 a normal of 24. Kind 5, for example, takes 24 + 24 + 24 = 72.
    const size_t per_point[8] = {24, 48, 32, 56, 48, 72, 56, 80};
    for (int type = 0; type < 8; type++) {
        SCOPED_TRACE(type);
        const std::vector<double> point(per_point[type] / 8, 0.5);
        auto body = cloud_body(1, type, {point, point, point});
        Cloud c(ID_PNTS, body);
        ASSERT_EQ(c.result, 0);
        EXPECT_EQ(c.stored().size(), 14 + 3 * per_point[type]);
        // With one byte gone the last of the three points is incomplete. The whole cloud is then
        // refused, not shortened to two points.
        body.pop_back();
        EXPECT_EQ(Cloud(ID_PNTS, body).result, -1);
    }
    Cloud empty(ID_PNTS, cloud_body(1, 0, {}));
    ASSERT_EQ(empty.result, 0);
    EXPECT_EQ(empty.stored().size(), 14u);

    LogCapture log;
    // Kinds run from 0 to 7, so 9 is refused even though the cloud has no points, and no record is
    // left behind.
    Cloud bad(ID_PNTS, cloud_body(1, 9, {}));
    EXPECT_EQ(bad.result, -1);
    EXPECT_EQ(bad.ip.idb_ptr, nullptr);
    EXPECT_EQ(log.text(), "ERROR: unknown points primitive type (type=9)\n");
    // A count that would run far past the body.
    Body huge;
    // The header promises about 4.29 billion points of 24 bytes, and no point data follows. The
    // count has to be held against the body's length before it is used to read anything.
    huge.d({1}).u16(0).u32(0xffffffffu);
    EXPECT_EQ(Cloud(ID_PNTS, huge.bytes).result, -1);
    // A colour outside 0..1 is read and written back as stored, not lost nor fatal.
    Cloud bright(ID_PNTS, cloud_body(1, 1, {{0, 0, 0, 300 / 255.0, 0.5, -0.25}}));
    ASSERT_EQ(bright.result, 0);
    const auto *pc = reinterpret_cast<const pnt_color *>(nodes(bright.rec())[0]);
    expect_vec(pc->c.zuc_rgb, {300 / 255.0, 0.5, -0.25});
    EXPECT_EQ(bright.stored(), cloud_body(1, 1, {{0, 0, 0, 300 / 255.0, 0.5, -0.25}}));
}

TEST(PntsStorage, MatrixMovesPointsNotNormals) {
    mat_t m;
    MAT_IDN(m);
    // A shift by 5 along x takes the point from (1, 1, 1) to (6, 1, 1). The normal is a direction
    // and must not pick up the shift.
    MAT_DELTAS(m, 5, 0, 0);
    Cloud c(ID_PNTS, cloud_body(1, 4, {{1, 1, 1, 0, 0, 1}}), m);
    ASSERT_EQ(c.result, 0);
    const auto *p = reinterpret_cast<const pnt_normal *>(nodes(c.rec())[0]);
    expect_vec(p->v, {6, 1, 1});
    expect_vec(p->n, {0, 0, 1});

    Cloud other(ID_PNTS, cloud_body(1, 0, {{0, 0, 0}}));
    LogCapture log;
    // The matrix slot works only in place, with the same record as input and output. Two different
    // records are refused with 1, even though both hold valid clouds.
    EXPECT_EQ(rt_pnts_mat(&c.ip, m, &other.ip), 1);
    EXPECT_NE(log.text().find("input pnts must be the same as the output pnts"), std::string::npos);
}

TEST(PntsText, Describe) {
    Cloud c(ID_PNTS, cloud_body(0.5, 2, {{1, 2, 3, 4}}));
    zu_vls v;
    zu_vls_init(&v);
    // Verbosity decides the result as well as the text: at 1 the call returns 1 with only a hint,
    // at 100 it returns 0 with the full listing.
    EXPECT_EQ(rt_pnts_describe(&v, &c.ip, 1, 1.0), 1);
    EXPECT_STREQ(zu_vls_addr(&v), "Point Cloud (PNTS)\n    use -v (verbose) for all data\n");
    zu_vls_trunc(&v, 0);
    // The factor 2 applies to the position, so (1, 2, 3) prints as (2, 4, 6). The default scale
    // 0.5 and the own scale 4 are printed as stored.
    EXPECT_EQ(rt_pnts_describe(&v, &c.ip, 100, 2.0), 0);
    EXPECT_STREQ(zu_vls_addr(&v),
                 "Point Cloud (PNTS)\nTotal number of points: 1\nDefault scale: 0.500000\n"
                 "point#, (point), (scale)\n1, \t (2.000000 4.000000 6.000000), (4.000000)\n");
    zu_vls_free(&v);
}

TEST(PntsShot, SpheresPerPoint) {
    ShotRig rig;
    // A cloud without own scales uses the default scale as the radius, so this is a sphere of
    // radius 1 at the origin.
    Cloud c(ID_PNTS, cloud_body(1, 0, {{0, 0, 0}}));
    HandSolid s(ID_PNTS, "p", &rig.rti);
    ASSERT_EQ(s.prep(&c.ip), 0);
    struct Case {
        const char *what;
        point_t from;
        bool hit;
        double in, out;
    };
    // From x = -5 the sphere spans distances 4 to 6. A ray that starts inside still gets the whole
    // segment, with the entry behind it at -1, but a sphere that lies entirely behind the start
    // gives no segment.
    const Case cases[] = {
        {"from outside", {-5, 0, 0}, true, 4, 6},
        {"from the centre", {0, 0, 0}, true, -1, 1},
        {"beyond", {5, 0, 0}, false, 0, 0},
    };
    const vect_t dir = {1, 0, 0};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto segs = rig.shoot(&s.st, k.from, dir);
        ASSERT_EQ(segs.size(), k.hit ? 1u : 0u);
        if (!k.hit) continue;
        EXPECT_NEAR(segs[0].in, k.in, 1e-12);
        EXPECT_NEAR(segs[0].out, k.out, 1e-12);
        EXPECT_EQ(segs[0].in_surf, 0);
    }
}

TEST(PntsShot, WhichPointsBecomeSpheres) {
    ShotRig rig;
    struct Case {
        const char *what;
        double scale;
        int type;
        std::vector<std::vector<double>> pts;
        std::string printed;
    };
    // Where points have own scales, only a positive one makes a sphere: 0 and -1 are passed over
    // and do not fall back on the default of 5. With kind 0 the default itself is used, so a
    // default of 0 leaves no sphere at all.
    const Case cases[] = {
        {"own scales 1, 0, -1", 5, 2, {{0, 0, 0, 1}, {3, 0, 0, 0}, {6, 0, 0, -1}},
         "pnts: 1 renderable sphere(s)\n"},
        {"default scale 0", 0, 0, {{0, 0, 0}, {3, 0, 0}}, "pnts: 0 renderable sphere(s)\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Cloud c(ID_PNTS, cloud_body(k.scale, k.type, k.pts));
        HandSolid s(ID_PNTS, "p", &rig.rti);
        // Preparation succeeds even when no sphere results, so a cloud without any is not an
        // error.
        ASSERT_EQ(s.prep(&c.ip), 0);
        // The capture starts after the preparation, so the exact comparison sees only what the
        // print call writes.
        LogCapture log;
        rt_pnts_print(&s.st);
        EXPECT_EQ(log.text(), k.printed);
    }
    // Every sphere lies inside the box, also when its own scale passes the default one.
    Cloud big(ID_PNTS, cloud_body(0.1, 2, {{0, 0, 0, 3}}));
    HandSolid s(ID_PNTS, "big", &rig.rti);
    ASSERT_EQ(s.prep(&big.ip), 0);
    // The own scale 3 gives a box that reaches to -3. A box sized by the default scale would stop
    // at -0.1, and rays that hit the outer part of the sphere could be discarded.
    expect_vec(s.st.st_min, {-3, -3, -3});
    EXPECT_NEAR(s.st.st_aradius, 3, 1e-12);
}

TEST(PntsDraw, SpheresOrCrosses) {
    Cloud none(ID_PNTS, cloud_body(0, 0, {{1, 1, 1}}));
    VList vl;
    ASSERT_EQ(rt_pnts_plot(&vl.head, &none.ip, nullptr, nullptr, nullptr), 0);
    auto cmds = commands(&vl.head);
    // A default scale of 0 draws a cross: three lines of one move and one draw each. The first
    // runs along x through the point at 1, from 0 to 2.
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(cmds[0].c, ZV_VLIST_LINE_MOVE);
    EXPECT_EQ(cmds[0].x, 0);
    EXPECT_EQ(cmds[1].x, 2);

    Cloud two(ID_PNTS, cloud_body(1, 2, {{0, 0, 0, 7}, {3, 0, 0, 7}}));
    VList spheres;
    ASSERT_EQ(rt_pnts_plot(&spheres.head, &two.ip, nullptr, nullptr, nullptr), 0);
    cmds = commands(&spheres.head);
    // Each sphere takes 51 commands, so two take 102. Drawing goes by the default scale, unlike
    // ray tracing, where a point's own scale sets the radius.
    ASSERT_EQ(cmds.size(), 2 * 51u);
    EXPECT_NEAR(hypot(cmds[0].x, cmds[0].y), 1, 1e-5);  // the default scale, whatever the own one
}

}  // namespace
