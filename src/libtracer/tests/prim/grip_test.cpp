// Grip marker: storage in both versions, the normal rule, the matrix slot, mirroring,
// description, the drawing and the slots that must never be reached.

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/prim/grip.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Grip = Obj<rt_grip_internal>;

// The v5 body is seven doubles in a fixed order: centre at byte 0, normal at 24, length at 48, 56
// bytes in all. The offsets used with be_double below rest on this order.
std::vector<unsigned char> grip_body(std::initializer_list<double> v, std::initializer_list<double> n,
                                     double l) {
    Body b;
    b.d(v).d(n).d({l});
    return b.bytes;
}

TEST(GripStorage, NormalRuleAndBodies) {
    struct Case {
        double nz;
        double want;
    };
    // Only a normal clearly off unit length is rescaled. Length 1.0005 is kept as read, while
    // 1.002 and 2 both become 1, so the tolerance lies between 0.0005 and 0.002.
    for (const Case &c : {Case{2, 1}, Case{1.0005, 1.0005}, Case{1.002, 1}}) {
        SCOPED_TRACE(c.nz);
        Grip g(ID_GRIP, grip_body({1, 2, 3}, {0, 0, c.nz}, 4));
        ASSERT_EQ(g.result, 0);
        EXPECT_DOUBLE_EQ(g.rec()->N[Z], c.want);
    }
    // A normal of length 2 in the record is written as it is and comes back unit.
    Grip g(ID_GRIP, grip_body({1, 2, 3}, {0, 0, 1}, 4));
    g.rec()->N[Z] = 2;
    const auto body = g.stored(10);
    // The factor 10 applies to the centre and the length (1 becomes 10, 4 becomes 40) but not to
    // the normal, whose 2 is written unchanged.
    ASSERT_EQ(body.size(), 56u);
    EXPECT_EQ(be_double(body, 0), 10);
    EXPECT_EQ(be_double(body, 40), 2);
    EXPECT_EQ(be_double(body, 48), 40);
    Grip back(ID_GRIP, g.stored());
    expect_vec(back.rec()->N, {0, 0, 1});

    // One byte short and one byte long are both refused, so the size must match exactly and a
    // longer body is not read as a prefix.
    for (size_t n : {55u, 57u}) {
        auto b = grip_body({0, 0, 0}, {0, 0, 1}, 1);
        b.resize(n);
        EXPECT_EQ(Grip(ID_GRIP, b).result, -1);
    }
    LogCapture log;
    EXPECT_EQ(Grip(ID_GRIP, grip_body({0, 0, 0}, {0, 0, 0}, 1)).result, -1);
    EXPECT_EQ(log.text(), "rt_grp_mat:  bad normal, len=0\n");
    mat_t tiny;
    MAT_IDN(tiny);
    // Element 15 is the homogeneous divisor of the matrix, so a value near zero would blow the
    // coordinates up. The import refuses it with its own message.
    tiny[15] = 1e-4;
    // The log is compared as a whole, so the message of the zero normal has to go first.
    log.clear();
    EXPECT_EQ(Grip(ID_GRIP, grip_body({0, 0, 0}, {0, 0, 1}, 1), tiny).result, -1);
    EXPECT_EQ(log.text(), "rt_grip_import5, scale factor near zero.");

    // The v4 record holds host-order floats; without a unit factor.
    const auto rec = g.stored(10, true);
    ASSERT_EQ(rec.size(), 128u);
    EXPECT_EQ(rec[0], 'S');
    EXPECT_EQ(rec[1], 31);
    Grip v4(ID_GRIP, rec, nullptr, true);
    ASSERT_EQ(v4.result, 0);
    expect_vec(v4.rec()->V, {1, 2, 3});
    EXPECT_EQ(v4.rec()->L, 4);
}

TEST(GripStorage, ByteSwappedV4Record) {
    Grip g(ID_GRIP, grip_body({1, 2, 3}, {0, 0, 1}, 4));
    auto rec = g.stored(1, true);
    // Turns round each of the seven four-byte floats in bytes 20 to 47 (three for the centre,
    // three for the normal, one for the length). The bytes before them stay as they are.
    for (size_t off = 20; off < 48; off += 4) std::reverse(rec.begin() + off, rec.begin() + off + 4);
    db_i *dbip = db_open_inmem();
    const int was = dbip->i->dbi_version;
    // The negative version tells the importer that the record is in the other byte order. It is
    // put back right after the import, so that db_close sees the database as it was opened.
    dbip->i->dbi_version = -4;
    Grip swapped(ID_GRIP, rec, nullptr, true, dbip);
    dbip->i->dbi_version = was;
    ASSERT_EQ(swapped.result, 0);
    expect_vec(swapped.rec()->V, {1, 2, 3});
    EXPECT_EQ(swapped.rec()->L, 4);
    db_close(dbip);
}

TEST(GripMirror, CentreAndDirection) {
    db_i *dbip = db_open_inmem();
    struct Case {
        std::vector<double> n;
        double offset;
        std::vector<double> want_v, want_n;
    };
    const double h = M_SQRT1_2;
    const Case cases[] = {
        {{1, 0, 0}, 0, {-1, 2, 3}, {-1, 0, 0}},
        {{0, 0, 1}, 0, {-1, 2, 3}, {0, 0, 1}},
        {{h, 0, h}, 1, {1, 2, 3}, {-h, 0, h}},
    };
    // The mirror plane is x = offset, so the centre's x goes from 1 to 2 * offset - 1: -1 for
    // offset 0, and 1 for offset 1, where the centre lies in the plane. The normal only has its x
    // negated, whatever the offset.
    for (const Case &c : cases) {
        Grip g(ID_GRIP, grip_body({1, 2, 3}, {c.n[0], c.n[1], c.n[2]}, 4));
        point_t at = {c.offset, 0, 0};
        vect_t dir = {1, 0, 0};
        // The returned pointer is the one passed in: the record is mirrored in place, which is why
        // g is read afterwards.
        ASSERT_EQ(rt_mirror(dbip, &g.ip, at, dir), &g.ip);
        expect_vec(g.rec()->V, {c.want_v[0], c.want_v[1], c.want_v[2]});
        expect_vec(g.rec()->N, {c.want_n[0], c.want_n[1], c.want_n[2]}, 1e-12);
    }
    db_close(dbip);
}

TEST(GripText, DescribeAndKeypoint) {
    Grip g(ID_GRIP, grip_body({1, 2, 3}, {0, 0, 1}, 4));
    zu_vls v;
    zu_vls_init(&v);
    rt_grip_describe(&v, &g.ip, 0, 1);
    EXPECT_STREQ(zu_vls_addr(&v), "grip\n\tN (0, 0, 1)\n");
    // Emptied because the next comparison covers the whole string.
    zu_vls_trunc(&v, 0);
    // The verbose form adds the centre and the length in local units: with 0.5, centre 1 2 3 reads
    // 0.5 1 1.5 and length 4 reads 2. The normal is a direction and is not scaled.
    rt_grip_describe(&v, &g.ip, 1, 0.5);
    EXPECT_STREQ(zu_vls_addr(&v), "grip\n\tN (0, 0, 1)\n\tC (0.5 1 1.5) mag=2\n");
    zu_vls_free(&v);
    point_t p;
    // A null keyword selects the default point and returns its name, "C". A name the grip does not
    // know gives a null result.
    EXPECT_STREQ(rt_grip_keypoint(&p, nullptr, zn_mat_identity, &g.ip, nullptr), "C");
    expect_vec(p, {1, 2, 3});
    EXPECT_EQ(rt_grip_keypoint(&p, "V", zn_mat_identity, &g.ip, nullptr), nullptr);
}

TEST(GripDraw, DiamondAndStrokes) {
    Grip g(ID_GRIP, grip_body({0, 0, 0}, {0, 0, 1}, 4));
    VList vl;
    ASSERT_EQ(rt_grip_plot(&vl.head, &g.ip, nullptr, nullptr, nullptr), 0);
    const auto cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 11u);
    // The first five points lie in the plane through the centre square to the normal, at distance
    // 1 for a length of 4. The strokes after them reach z = 4, the full length along the normal.
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(hypot(cmds[i].x, cmds[i].y), 1, 1e-12) << i;
        EXPECT_EQ(cmds[i].z, 0) << i;
    }
    EXPECT_EQ(cmds[6].c, ZV_VLIST_LINE_DRAW);
    EXPECT_NEAR(cmds[6].z, 4, 1e-12);
    EXPECT_NEAR(cmds[9].z, 4, 1e-12);
}

TEST(GripShotDeathTest, NeverHit) {
    ShotRig rig;
    Grip g(ID_GRIP, grip_body({0, 0, 0}, {0, 0, 1}, 4));
    HandSolid s(ID_GRIP, "g", &rig.rti);
    ASSERT_EQ(s.prep(&g.ip), 0);
    // Preparation succeeds but leaves a bounding radius of 0, and a ray straight through the
    // centre gives no segment.
    EXPECT_EQ(s.st.st_bradius, 0);
    const point_t from = {-5, 0, 0};
    const vect_t dir = {1, 0, 0};
    EXPECT_TRUE(rig.shoot(&s.st, from, dir).empty());
    hit hp = {};
    // The death check runs the call in a child process, so the abort does not end the remaining
    // checks.
    EXPECT_DEATH(rt_grp_norm(&hp, &s.st, &rig.ap.a_ray), "grips should never be hit");
}

}  // namespace
