// The ARB shape operations outside and inside an edit context: table-driven edge and point
// moves, the type an edit works with, extruding, renumbering and mirroring faces.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zu/vls.h>

#include "prim_edit_fixture.h"

namespace {

// Exercises edge and point moves, permutation, extrusion, mirroring and prism building on ARB
// records held in memory. Setup stores a wedge and a tetrahedron, then reads the box and computes
// its planes, because the moves work on points and face planes together. Refusals are checked by
// comparing the points, and in one test the planes, with copies taken beforehand. Tests needing
// another solid read their own copy and free it, and an edit context comes in where its type
// option or its mere presence matters. The shape calls checked here return 0 for success and 1 for
// a refusal, while a bad magic number ends the process.
class ArbShape : public PrimEditDb {
  protected:
    void SetUp() override {
        // The base setup must run first: the wdb_ handle used below and the "box" record read at
        // the end both come from it.
        PrimEditDb::SetUp();
        // An ARB6: the base 1234 and the ridge 5-6 over it.
        const fastf_t arb6[18] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0, 1, 0.5, 1, 1};
        ASSERT_EQ(mk_arb6(wdb_, "wedge", arb6), 0);
        // An ARB4 on the base 1 2 3.
        const fastf_t arb4[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        ASSERT_EQ(mk_arb4(wdb_, "tet", arb4), 0);
        read("box", &box_ip_);
        // box_ points into box_ip_, which owns the record. TearDown releases it through box_ip_,
        // so box_ must not be freed separately.
        box_ = static_cast<rt_arb_internal *>(box_ip_.idb_ptr);
        ASSERT_EQ(rt_arb_calc_planes(nullptr, box_, 8, planes_, &tol_), 0);
    }
    void TearDown() override {
        rt_db_free_internal(&box_ip_);
        zu_vls_free(&msg_);
        PrimEditDb::TearDown();
    }

    rt_db_internal box_ip_;
    rt_arb_internal *box_ = nullptr;
    // Six face planes plus one spare slot, which ext4to6 reads as its extrusion vector. SetUp
    // fills the planes for the unmodified box, so they go stale if a test changes the points
    // without rebuilding them.
    plane_t planes_[7];
    zu_vls msg_ = ZU_VLS_EMPTY;
};

// The edge is shifted to pass through the given point and is then cut again by the faces at its
// ends. Edge 12 runs along y between y = 0 and y = 1, so (1.5, 0.5, 0) gives the ends (1.5, 0, 0)
// and (1.5, 1, 0); the point's own y is not kept.
TEST_F(ArbShape, EdgeMoveThroughAPointKeepsTheEdgeDirection) {
    fastf_t pt[3] = {1.5, 0.5, 0};
    EXPECT_EQ(rt_arb_edit(&msg_, box_, nullptr, 0, 0, 0, pt, planes_, &tol_), 0);
    EXPECT_STREQ(zu_vls_cstr(&msg_), "");
    EXPECT_VEC(box_->pt[0], 1.5, 0, 0);
    EXPECT_VEC(box_->pt[1], 1.5, 1, 0);
    EXPECT_VEC(box_->pt[3], 1, 0, 1);
    // The rebuilt face 1234 now holds the moved edge.
    EXPECT_NEAR(VDOT(planes_[0], box_->pt[0]) - planes_[0][W], 0.0, 1e-9);
}

TEST_F(ArbShape, RefusedEdgeMoveLeavesTheSolid) {
    rt_arb_internal before = *box_;
    plane_t planes_before[6];
    memcpy(planes_before, planes_, sizeof(planes_before));
    // The flag 1 in the call makes this vector a direction instead of a point. A line along x has
    // no y component, so it never meets the planes y = 0 and y = 1 that should bound edge 12, and
    // no new end points exist.
    fastf_t dir[3] = {1, 0, 0};
    EXPECT_EQ(rt_arb_edit(&msg_, box_, nullptr, 0, 0, 1, dir, planes_, &tol_), 1);
    EXPECT_STREQ(zu_vls_cstr(&msg_),
                 "edge (direction) parallel to face normal\ncannot move edge: 12\n");
    EXPECT_EQ(memcmp(box_->pt, before.pt, sizeof(before.pt)), 0);
    EXPECT_EQ(memcmp(planes_, planes_before, sizeof(planes_before)), 0);
    // The caller's vector became the edge's first point all the same.
    EXPECT_VEC(dir, 1, 0, 0);

    zu_vls_trunc(&msg_, 0);
    // A zero vector gives no direction at all. It is refused before the parallel check, hence the
    // single message line.
    fastf_t zero[3] = {0, 0, 0};
    EXPECT_EQ(rt_arb_edit(&msg_, box_, nullptr, 0, 0, 1, zero, planes_, &tol_), 1);
    EXPECT_STREQ(zu_vls_cstr(&msg_), "cannot move edge: 12\n");
    EXPECT_EQ(memcmp(box_->pt, before.pt, sizeof(before.pt)), 0);
}

TEST_F(ArbShape, EditIndexOutsideTheTableIsRefused) {
    fastf_t pt[3] = {0, 0, 0};
    // Valid indices start at 0 and end at 11 for arb8, 9 for arb6 and 4 for arb4, so the cases sit
    // just outside. An explicit type picks the table even though the solid is a box with eight
    // distinct points.
    struct Case {
        int type, index;
        const char *msg;
    } cases[] = {
        {8, 12, "rt_arb_edit: edit index 12 out of range for arb8\n"},
        {8, -1, "rt_arb_edit: edit index -1 out of range for arb8\n"},
        {6, 10, "rt_arb_edit: edit index 10 out of range for arb6\n"},
        {4, 5, "rt_arb_edit: edit index 5 out of range for arb4\n"},
        {9, 0, "rt_arb_edit: unknown ARB type\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        zu_vls_trunc(&msg_, 0);
        EXPECT_EQ(rt_arb_edit(&msg_, box_, nullptr, c.type, c.index, 0, pt, planes_, &tol_), 1);
        EXPECT_STREQ(zu_vls_cstr(&msg_), c.msg);
    }
}

TEST_F(ArbShape, PointMoveOfAnArb4) {
    rt_db_internal ip;
    read("tet", &ip);
    auto *arb = static_cast<rt_arb_internal *>(ip.idb_ptr);
    plane_t planes[7];
    ASSERT_EQ(rt_arb_calc_planes(nullptr, arb, 4, planes, &tol_), 0);
    // Index 4 moves the apex (stored point 4); the repeat rule follows it.
    fastf_t apex[3] = {0.2, 0.2, 2};
    EXPECT_EQ(rt_arb_edit(&msg_, arb, nullptr, 0, 4, 0, apex, planes, &tol_), 0);
    for (int i = 4; i < 8; i++) EXPECT_VEC(arb->pt[i], 0.2, 0.2, 2);
    // Moving point 1 onto point 2 is refused with the point-move labels.
    fastf_t onto[3] = {1, 0, 0};
    // Type 0 takes the type from the geometry. With point 1 on point 2 the base has two distinct
    // corners left, too few to span a plane.
    EXPECT_EQ(rt_arb_edit(&msg_, arb, nullptr, 0, 0, 0, onto, planes, &tol_), 1);
    // The plane of face 1 2 3 cannot be made: its message comes first.
    EXPECT_STREQ(zu_vls_cstr(&msg_), "1 1234 (bad face)\ncannot move edge: 11\n");
    EXPECT_VEC(arb->pt[0], 0, 0, 0);
    rt_db_free_internal(&ip);
}

// A point that is not finite makes no solid: refused before the checks and the repair, as the
// faces through it have no plane.
TEST_F(ArbShape, NonFinitePointMoveIsRefused) {
    rt_db_internal ip;
    read("tet", &ip);
    auto *arb = static_cast<rt_arb_internal *>(ip.idb_ptr);
    plane_t planes[7];
    ASSERT_EQ(rt_arb_calc_planes(nullptr, arb, 4, planes, &tol_), 0);
    rt_arb_internal before = *arb;
    rt_edit *s = edit("tet");
    ASSERT_NE(s, nullptr);
    // The outcome must be the same with and without a context. The vector is declared inside the
    // loop because rt_arb_edit may write to it, as the refused edge move shows.
    for (rt_edit *ctx : {static_cast<rt_edit *>(nullptr), s}) {
        zu_vls_trunc(&msg_, 0);
        fastf_t far[3] = {NAN, 0, INFINITY};
        EXPECT_EQ(rt_arb_edit(&msg_, arb, ctx, 4, 4, 0, far, planes, &tol_), 1);
        // The base does not contain the apex, so face 1 still has a plane and face 2 is the first
        // to fail.
        EXPECT_STREQ(zu_vls_cstr(&msg_), "2 1256 (bad face)\ncannot move edge: 11\n");
        EXPECT_EQ(memcmp(arb->pt, before.pt, sizeof(before.pt)), 0);
    }
    rt_db_free_internal(&ip);
}

TEST_F(ArbShape, TypeOptionOfTheContext) {
    rt_edit *s = edit("wedge");
    ASSERT_NE(s, nullptr);
    auto *arb = static_cast<rt_arb_internal *>(s->internal.idb_ptr);
    plane_t planes[7];
    ASSERT_EQ(rt_arb_calc_planes(nullptr, arb, 6, planes, &tol_), 0);
    fastf_t pt[3] = {0.5, 0, 1};
    // Index 11 exists only in the ARB7 and ARB8 tables.
    EXPECT_EQ(rt_arb_edit(&msg_, arb, s, 0, 11, 0, pt, planes, &tol_), 1);
    EXPECT_STREQ(zu_vls_cstr(&msg_), "rt_arb_edit: edit index 11 out of range for arb6\n");

    // The option may raise the type above what the points need but not lower it: the wedge has six
    // distinct points, so 7 is accepted and 5 is not. The "arb" prefix is optional and may be in
    // either case.
    struct Case {
        const char *opt;
        const char *msg;  // null: the type is taken
    } cases[] = {
        {"ARB7", nullptr},
        {"7", nullptr},
        {"arb5", "rt_arb_edit: arb type arb5 requested, but geometry requires at least arb6\n"},
        {"box", "rt_arb_edit: unknown arb type option 'box'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opt);
        rt_edit_set_opt(s, "type", c.opt);
        zu_vls_trunc(&msg_, 0);
        const int ret = rt_arb_edit(&msg_, arb, s, 0, 11, 0, pt, planes, &tol_);
        if (c.msg) {
            EXPECT_EQ(ret, 1);
            EXPECT_STREQ(zu_vls_cstr(&msg_), c.msg);
        } else {
            // Only the index check is of interest here. Index 11 passes it once the type is 7,
            // whether or not the move itself then succeeds.
            EXPECT_EQ(strstr(zu_vls_cstr(&msg_), "out of range"), nullptr) << zu_vls_cstr(&msg_);
        }
    }
}

TEST_F(ArbShape, PermuteTakesTheFirstMatchingEntry) {
    rt_arb_internal before = *box_;
    EXPECT_EQ(arb_permute(box_, "126", &tol_), 0);
    // Each digit of the entry, less one, is the old index that supplies the new slot. The third
    // digit is 6, so new pt[2] is old pt[5].
    const int from[8] = {0, 1, 5, 4, 3, 2, 6, 7};  // "12654378"
    for (int k = 0; k < 8; k++)
        EXPECT_VEC(box_->pt[k], before.pt[from[k]][0], before.pt[from[k]][1],
                   before.pt[from[k]][2]);
    rt_arb_internal after = *box_;
    // "12" begins the same entry that "126" selected, yet it is refused, so a matching prefix
    // alone is not enough. The comparison is with the permuted box, not the one from SetUp.
    for (const char *bad : {"1357", "12", "9", "", "123456789"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(arb_permute(box_, bad, &tol_), 1);
        EXPECT_EQ(memcmp(box_->pt, after.pt, sizeof(after.pt)), 0);
    }
}

TEST_F(ArbShape, ExtrudeFaces) {
    rt_db_internal ip;
    read("wedge", &ip);
    auto *arb6 = static_cast<rt_arb_internal *>(ip.idb_ptr);
    rt_arb_internal before = *arb6;
    EXPECT_EQ(arb_extrude(arb6, 1234, &tol_, planes_, 10), 1);
    EXPECT_EQ(memcmp(arb6->pt, before.pt, sizeof(before.pt)), 0);

    // Face 125 lies in y = 0 with its normal along -y.
    EXPECT_EQ(arb_extrude(arb6, 125, &tol_, planes_, 10), 0);
    for (int k : {0, 1, 4, 5})
        EXPECT_VEC(arb6->pt[k], before.pt[k][0], before.pt[k][1], before.pt[k][2]);
    EXPECT_VEC(arb6->pt[3], 0, -10, 0);
    EXPECT_VEC(arb6->pt[2], 1, -10, 0);
    EXPECT_VEC(arb6->pt[7], 0.5, -10, 1);
    EXPECT_VEC(arb6->pt[6], 0.5, -10, 1);
    rt_db_free_internal(&ip);

    read("tet", &ip);
    auto *arb4 = static_cast<rt_arb_internal *>(ip.idb_ptr);
    // Extruding the base replaces the apex. Corner 3 moves to the doubled slots 4 and 5, and the
    // copies lie at z = 2, leaving six distinct points, which is why the type becomes 6.
    EXPECT_EQ(arb_extrude(arb4, 123, &tol_, planes_, 2), 0);
    EXPECT_VEC(arb4->pt[4], 0, 1, 0);
    EXPECT_VEC(arb4->pt[5], 0, 1, 0);
    EXPECT_VEC(arb4->pt[6], 0, 1, 2);
    EXPECT_VEC(arb4->pt[2], 1, 0, 2);
    int type = 0, ungrouped[8], groups[11];
    // Unlike the shape calls, this one returns nonzero on success.
    EXPECT_NE(rt_arb_get_cgtype(&type, arb4, &tol_, ungrouped, groups), 0);
    EXPECT_EQ(type, 6);
    rt_db_free_internal(&ip);
}

TEST_F(ArbShape, MirrorFaceAcrossAnAxis) {
    db_.box("raised", {0, 0, 1}, {1, 1, 2});  // face 1234 at z = 1
    rt_db_internal ip;
    read("raised", &ip);
    auto *arb = static_cast<rt_arb_internal *>(ip.idb_ptr);
    rt_arb_internal before = *arb;
    // An unknown axis and a number that names no face are both refused before any point is
    // written.
    EXPECT_EQ(arb_mirror_face_axis(arb, planes_, 1234, "w", &tol_), 1);
    EXPECT_EQ(arb_mirror_face_axis(arb, planes_, 1357, "z", &tol_), 1);
    EXPECT_EQ(memcmp(arb->pt, before.pt, sizeof(before.pt)), 0);
    EXPECT_EQ(arb_mirror_face_axis(arb, planes_, 1234, "z", &tol_), 0);
    for (int k = 0; k < 4; k++) {
        // The face itself stays and its mirror image overwrites the opposite face, so a corner at
        // z = 1 gets a partner at z = -1.
        EXPECT_VEC(arb->pt[k + 4], before.pt[k][0], before.pt[k][1], -before.pt[k][2]);
        EXPECT_VEC(arb->pt[k], before.pt[k][0], before.pt[k][1], before.pt[k][2]);
    }
    rt_db_free_internal(&ip);
}

// The three chosen corners become slots 0, 1 and the pair 4 and 5; adding the vector from
// planes_[6] gives slots 3, 2 and the pair 7 and 6. Corner (1, 1, 1) plus (0, 0, 3) thus lands in
// slot 7 as (1, 1, 4).
TEST_F(ArbShape, Ext4to6BuildsThePrism) {
    VSET(planes_[6], 0, 0, 3);
    ext4to6(0, 1, 2, box_, planes_);
    EXPECT_VEC(box_->pt[0], 1, 0, 0);
    EXPECT_VEC(box_->pt[2], 1, 1, 3);
    EXPECT_VEC(box_->pt[3], 1, 0, 3);
    EXPECT_VEC(box_->pt[5], 1, 1, 1);
    EXPECT_VEC(box_->pt[7], 1, 1, 4);
}

TEST_F(ArbShape, BadMagicIsFatal) {
    // The magic is cleared on a copy so that box_ stays valid for TearDown. EXPECT_EXIT runs the
    // call in a child process and matches both the exit code and the type name on stderr.
    rt_arb_internal bad = *box_;
    bad.magic = 0;
    fastf_t pt[3] = {0, 0, 0};
    EXPECT_EXIT(rt_arb_edit(&msg_, &bad, nullptr, 8, 0, 0, pt, planes_, &tol_),
                testing::ExitedWithCode(12), "rt_arb_internal");
    EXPECT_EXIT(arb_permute(&bad, "126", &tol_), testing::ExitedWithCode(12), "rt_arb_internal");
}

}  // namespace
