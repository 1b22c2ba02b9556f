// Joint marker: storage, the matrix slot, mirroring, description, drawing, and dragging an
// object through a picked joint.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/joint.h>
#include <tracer/selection.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include <string>

#include "../raytrace/model_db.h"
#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Joint = Obj<rt_joint_internal>;

// The body is ten big-endian doubles, V, V1, V2 and the value a, followed by two NUL-terminated
// names. That puts V at byte 0, V1 at 24, V2 at 48, a at 72 and the first name at 80, the offsets
// the storage test reads back.
std::vector<unsigned char> joint_body(std::initializer_list<double> v, const std::string &rp1 = "",
                                      const std::string &rp2 = "",
                                      std::initializer_list<double> v1 = {1, 0, 0},
                                      std::initializer_list<double> v2 = {0, 1, 0}, double a = 0) {
    Body b;
    b.d(v).d(v1).d(v2).d({a});
    b.text(rp1).byte(0).text(rp2).byte(0);
    return b.bytes;
}

TEST(JointStorage, BodiesAndRefusals) {
    Joint j(ID_JOINT, joint_body({1, 2, 3}));
    ASSERT_EQ(j.result, 0);
    auto body = j.stored();
    // Ten doubles take 80 bytes and two empty names add one NUL each, so bytes 80 and 81 are both
    // zero.
    ASSERT_EQ(body.size(), 82u);
    EXPECT_EQ(body[80], 0);
    EXPECT_EQ(body[81], 0);
    Joint named(ID_JOINT, joint_body({1, 2, 3}, "a/b", "c", {0, 0, 1}, {1, 0, 0}, 45));
    // Storing with a factor of 10 takes V's x from 1 to 10 but must leave the value at 45. The
    // names add 4 + 2 bytes to the 80, hence 86.
    body = named.stored(10);
    ASSERT_EQ(body.size(), 86u);
    EXPECT_EQ(be_double(body, 0), 10);
    EXPECT_EQ(be_double(body, 72), 45);  // the value is not scaled
    Joint back(ID_JOINT, named.stored());
    EXPECT_STREQ(zu_vls_addr(&back.rec()->RP1), "a/b");
    EXPECT_STREQ(zu_vls_addr(&back.rec()->RP2), "c");

    // Both terminators are required: 81 bytes hold just one NUL, and 80 bytes hold no name at all.
    auto one_nul = joint_body({1, 2, 3});
    one_nul.pop_back();
    EXPECT_EQ(Joint(ID_JOINT, one_nul).result, -1);
    one_nul.resize(80);
    EXPECT_EQ(Joint(ID_JOINT, one_nul).result, -1);
    // Here the first name is complete but the second runs to the end of the body without a NUL.
    // The import must refuse it, not read on past the buffer.
    auto open = joint_body({1, 2, 3}, "abc", "de");
    open.pop_back();
    EXPECT_EQ(Joint(ID_JOINT, open).result, -1);

    // Element 15 divides the transformed point, so a value near zero would blow the coordinates
    // up. The import returns -1 instead.
    mat_t tiny;
    MAT_IDN(tiny);
    tiny[15] = 1e-4;
    LogCapture log;
    EXPECT_EQ(Joint(ID_JOINT, joint_body({1, 2, 3}), tiny).result, -1);
    EXPECT_EQ(log.text(), "rt_joint_import5, scale factor near zero.");
    EXPECT_EQ(Joint(ID_JOINT, joint_body({1, 2, 3}), nullptr, true).result, -1);
}

TEST(JointStorage, MatrixKeepsDirectionsUnit) {
    mat_t twice;
    MAT_IDN(twice);
    // Dividing by 0.5 doubles points, so V goes from (1, 2, 3) to (2, 4, 6). V1 is a direction and
    // must stay at length 1.
    twice[15] = 0.5;
    Joint j(ID_JOINT, joint_body({1, 2, 3}, "", "", {0, 0, 1}), twice);
    ASSERT_EQ(j.result, 0);
    expect_vec(j.rec()->V, {2, 4, 6});
    expect_vec(j.rec()->V1, {0, 0, 1});

    mat_t flat;
    MAT_IDN(flat);
    // With the z scale gone, V1 = (0, 0, 1) maps to a zero vector that has no direction. Source
    // and destination are the same object here, so the check on V proves that a refused matrix
    // leaves it untouched; a partial write would have made V's z 0.
    flat[10] = 0;
    LogCapture log;
    EXPECT_EQ(rt_joint_mat(&j.ip, flat, &j.ip), -1);
    EXPECT_EQ(log.text(), "rt_joint_mat:  bad vector1, len=0\n");
    expect_vec(j.rec()->V, {2, 4, 6});
}

TEST(JointText, DescribeMirrorAndDraw) {
    // The extra 1e-8 in x must vanish in the text, which shows that coordinates are rounded when
    // described.
    Joint j(ID_JOINT, joint_body({1.00000001, 2, 3}, "p", "q"));
    zu_vls v;
    zu_vls_init(&v);
    rt_joint_describe(&v, &j.ip, 0, 1);
    EXPECT_STREQ(zu_vls_addr(&v), "joint\n\tV (1, 2, 3)\n");
    // Emptied so that the next exact comparison sees just the verbose text.
    zu_vls_trunc(&v, 0);
    rt_joint_describe(&v, &j.ip, 1, 1);
    EXPECT_STREQ(zu_vls_addr(&v), "joint\n\tV (1, 2, 3)\n\tV1 (1 0 0) V2 (0 1 0) A=0 RP1=p RP2=q\n");
    zu_vls_free(&v);

    db_i *dbip = db_open_inmem();
    // The mirror plane is x = 1, so V's x becomes 2 * 1 - 3 = -1. V1 flips as a direction, without
    // the plane's offset, and V2 lies in the plane and keeps its value. The call works in place
    // and returns the object it was given.
    Joint m(ID_JOINT, joint_body({3, 0, 0}));
    point_t at = {1, 0, 0};
    vect_t dir = {1, 0, 0};
    ASSERT_EQ(rt_mirror(dbip, &m.ip, at, dir), &m.ip);
    expect_vec(m.rec()->V, {-1, 0, 0});
    expect_vec(m.rec()->V1, {-1, 0, 0});
    expect_vec(m.rec()->V2, {0, 1, 0});
    db_close(dbip);

    // Moves and draws alike must end 5 from V. The tolerance of 1e-5 also absorbs the 1e-8 by
    // which this joint's x differs from 1.
    VList vl;
    ASSERT_EQ(rt_joint_plot(&vl.head, &j.ip, nullptr, nullptr, nullptr), 0);
    const auto cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 51u);
    for (const Cmd &c : cmds) {
        const double r = sqrt((c.x - 1) * (c.x - 1) + (c.y - 2) * (c.y - 2) + (c.z - 3) * (c.z - 3));
        EXPECT_NEAR(r, 5, 1e-5);
    }
}

TEST(JointShotDeathTest, NeverHit) {
    ShotRig rig;
    Joint j(ID_JOINT, joint_body({1, 2, 3}));
    HandSolid s(ID_JOINT, "j", &rig.rti);
    ASSERT_EQ(s.prep(&j.ip), 0);
    EXPECT_EQ(s.st.st_aradius, 0);
    // This ray passes exactly through V, the likeliest place for a hit, and still yields no
    // segment. Asking for a normal is therefore a caller's error, and the process is expected to
    // die.
    const point_t from = {-5, 2, 3};
    const vect_t dir = {1, 0, 0};
    EXPECT_TRUE(rig.shoot(&s.st, from, dir).empty());
    hit hp = {};
    EXPECT_DEATH(rt_joint_norm(&hp, &s.st, &rig.ap.a_ray), "");
}

// A database with a box b (0..1 cube) in a combination c, and a joint at the origin.
class JointDrag : public ::testing::Test {
  protected:
    // The box's first corner, (1, 0, 0), lies off the z axis through the joint, so a turn about
    // that axis visibly moves it.
    void SetUp() override {
        db.box("b", {1, 0, 0}, {2, 1, 1});
        db.comb("c", "l b");
    }
    // Picks the joint along +z through (10, 0, 0) and drags the pick by d.
    int drag(const char *rp1, const vect_t d, const vect_t start = nullptr) {
        // The joint sits at the origin, so the picked offset (10, 0, 0) is also the point where
        // the ray crosses the plane z = 0.
        Joint j(ID_JOINT, joint_body({0, 0, 0}, rp1));
        rt_selection_query q;
        VSET(q.start, 10, 0, -5);
        VSET(q.dir, 0, 0, 1);
        rt_selection_set *set = rt_joint_find_selections(&j.ip, &q);
        auto *sel = static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, 0));
        auto *js = static_cast<joint_selection *>(sel->obj);
        EXPECT_EQ(js->kind, 1);
        expect_vec(js->offset, {10, 0, 0});
        // Lets a test start from an offset that the fixed ray can't give, such as zero.
        if (start) VMOVE(js->offset, start);
        rt_selection_operation op;
        op.type = RT_SELECTION_TRANSLATION;
        op.translation.dx = d[X];
        op.translation.dy = d[Y];
        op.translation.dz = d[Z];
        const int ret = rt_joint_process_selection(&j.ip, db.dbip(), sel, &op);
        // The offset is copied out now because the selection holding it is released just below.
        moved_to[0] = js->offset[X];
        moved_to[1] = js->offset[Y];
        // The set goes last, since both the release function and the table are reached through it.
        set->free_selection(sel);
        zu_ptbl_free(&set->selections);
        zu_free(set, "rt_selection_set");
        return ret;
    }
    // The box's first corner as stored.
    void corner(point_t out) {
        // The object is read from the database on each call, so the corner reflects what a drag
        // has written. It is copied out before the record is freed.
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ASSERT_GE(rt_db_get_internal(&ip, db_lookup(db.dbip(), "b", 0), db.dbip(), nullptr), 0);
        VMOVE(out, static_cast<rt_arb_internal *>(ip.idb_ptr)->pt[0]);
        rt_db_free_internal(&ip);
    }
    ModelDb db;
    double moved_to[2] = {0, 0};
};

TEST_F(JointDrag, TurnsTheObjectAboutTheJoint) {
    // Added to the offset (10, 0, 0) this gives (0, 10, 0), which turns the pick from +x to +y, a
    // quarter turn about z.
    const vect_t quarter = {-10, 10, 0};
    EXPECT_EQ(drag("b", quarter), 0);
    point_t p;
    corner(p);
    expect_vec(p, {0, 1, 0}, 1e-9);  // (1, 0, 0) turned a quarter about z
    EXPECT_NEAR(moved_to[1], 10, 1e-12);
}

TEST_F(JointDrag, TurnsTheMemberMatrixOfThePath) {
    const vect_t quarter = {-10, 10, 0};
    EXPECT_EQ(drag("c/b", quarter), 0);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_GE(rt_db_get_internal(&ip, db_lookup(db.dbip(), "c", 0), db.dbip(), nullptr), 0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    // The turn must land in the matrix of member b inside c. For a quarter turn m[0] is cos 90 = 0
    // and m[4] is sin 90 = 1.
    ASSERT_NE(comb->tree->tr_l.tl_mat, nullptr);
    const fastf_t *m = comb->tree->tr_l.tl_mat;
    EXPECT_NEAR(m[0], 0, 1e-12);
    EXPECT_NEAR(m[4], 1, 1e-12);  // x goes to y
    rt_db_free_internal(&ip);
    point_t p;
    corner(p);
    expect_vec(p, {1, 0, 0});  // the box itself stays
}

TEST_F(JointDrag, NoMoveNoChange) {
    // Every drag in this test must leave this corner as it was, whether it moves too little, has
    // no turning part or names something that can't be found.
    point_t before, after;
    corner(before);
    const vect_t small = {1e-4, 0, 0};
    EXPECT_EQ(drag("b", small), 0);
    const vect_t along = {5, 0, 0};
    EXPECT_EQ(drag("b", along), 0);  // o x n is zero
    // A zero offset has no direction to turn from, and normalising it would divide by zero. The
    // NaN check below looks at the offset left by this last drag.
    const vect_t zero = {0, 0, 0};
    EXPECT_EQ(drag("b", along, zero), 0);  // a zero offset
    corner(after);
    expect_vec(after, {before[X], before[Y], before[Z]});
    EXPECT_FALSE(std::isnan(moved_to[0]));

    LogCapture log;
    const vect_t quarter = {-10, 10, 0};
    // A failed lookup is reported in the log alone; the return value is still 0.
    EXPECT_EQ(drag("nothing", quarter), 0);
    EXPECT_NE(log.text().find("lookup failed\n"), std::string::npos) << log.text();
    log.clear();
    // Here both names exist, but other is not a member of c, so the path fails all the same. The
    // log was cleared first, so the earlier message can't satisfy this check.
    db.box("other", {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(drag("c/other", quarter), 0);
    EXPECT_NE(log.text().find("lookup failed\n"), std::string::npos) << log.text();
    corner(after);
    expect_vec(after, {before[X], before[Y], before[Z]});
}

TEST_F(JointDrag, OperationCodes) {
    Joint j(ID_JOINT, joint_body({0, 0, 0}, "b"));
    // The selection is built by hand on the stack, so nothing needs to be released and the
    // operation codes are tested without a pick.
    joint_selection js = {1, {10, 0, 0}};
    rt_selection sel = {&js};
    rt_selection_operation op = {};
    op.type = RT_SELECTION_NOP;
    EXPECT_EQ(rt_joint_process_selection(&j.ip, db.dbip(), &sel, &op), 0);
    // An unknown code is refused with -1, unlike the no-op, which succeeds. A missing selection is
    // refused too, even with a valid code.
    op.type = 2;
    EXPECT_EQ(rt_joint_process_selection(&j.ip, db.dbip(), &sel, &op), -1);
    op.type = RT_SELECTION_TRANSLATION;
    EXPECT_EQ(rt_joint_process_selection(&j.ip, db.dbip(), nullptr, &op), -1);
}

}  // namespace
