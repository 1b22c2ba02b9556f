// Edit processing: update counting and callback keys, keypoints, knob commands and the knob
// rotation, translation and scale, snapping, checkpoint and revert.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <zn/mat.h>

#include "../db/db_fixture.h"
#include "edit_fixture.h"

namespace {

using EditProcess = EditDb;

TEST_F(EditProcess, UpdateCountAndKeysOnEmptyAndBoundObjects) {
    // An unbound context: flag 0 takes its increment back, a nonzero flag is unknown.
    rt_edit *e = rt_edit_create(nullptr, nullptr, &tol_, &view_);
    KeyLog log;
    log.attach(e);
    run(e, 0, {});
    EXPECT_EQ(e->update_count, 0);
    EXPECT_EQ(log.keys, (std::vector<int>{10, 30, 40}));  // 10: the origin keypoint message
    log.clear();
    run(e, 5, {});
    EXPECT_EQ(e->update_count, 1);
    EXPECT_NE(log.messages.find("rt_edit_process:  unknown edflag = 5.\n"), std::string::npos);
    EXPECT_TRUE(log.fired(20));
    EXPECT_TRUE(log.fired(50));
    EXPECT_STREQ(e->keypoint_name, "(origin)");
    rt_edit_destroy(e);

    // The frustum: an accepted "Set A" and a refused flag 5 each raise the count.
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    log.attach(s);
    log.clear();
    run(s, ECMD_TGC_SET_A, {3});
    EXPECT_EQ(s->update_count, 1);
    // The cone's own key 40, then the closing keys.
    EXPECT_EQ(log.keys, (std::vector<int>{40, 30, 40, 50}));
    EXPECT_EQ(log.state_extra, (std::vector<int>{0}));
    EXPECT_EQ(s->e_inpara, 0);
    log.clear();
    run(s, 5, {});
    EXPECT_EQ(s->update_count, 2);
    EXPECT_EQ(log.keys, (std::vector<int>{20, 40, 10}));
    EXPECT_EQ(log.messages, "tgc: edit ID is not a generic edit: 5\n");
    EXPECT_EQ(zu_vls_strlen(s->msgs), 0u);
}

TEST_F(EditProcess, LockedKeypointStaysPut) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    run(s, RT_EDIT_PRIM_TRANSLATE, {5, 0, 0});
    EXPECT_VEC(s->keypoint_pos, 5, 0, 0);
    s->keypoint_locked = 1;
    run(s, RT_EDIT_PRIM_TRANSLATE, {7, 0, 0});
    EXPECT_VEC(cone(s)->V, 7, 0, 0);
    EXPECT_VEC(s->keypoint_pos, 5, 0, 0);
}

TEST_F(EditProcess, KnobCommands) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    vect_t r = {0, 0, 0}, t = {0, 0, 0};
    int do_rot = 0, do_tran = 0, do_sca = 0;
    auto knob = [&](const char *cmd, double f, int incr, zview *v) {
        return rt_edit_knob_cmd_process(s, &r, &do_rot, &t, &do_tran, &do_sca, v, cmd, f, 'k',
                                        incr, 7);
    };
    EXPECT_EQ(knob("ay", 200, 0, &view_), 0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_rot_model[1], -160.0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_rot_model_last[1], -160.0);
    EXPECT_DOUBLE_EQ(r[1], 200.0);
    EXPECT_EQ(do_rot, 1);

    // Absolute translation in model terms: value x local2base / scale.
    EXPECT_EQ(knob("aX", 50, 0, &view_), 0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_tran_model[0], 50.0 / view_.gv_scale);
    EXPECT_DOUBLE_EQ(t[0], 50.0);
    EXPECT_EQ(knob("aX", 10, 1, &view_), 0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_tran_model[0], 60.0 / view_.gv_scale);
    EXPECT_DOUBLE_EQ(t[0], 10.0);
    EXPECT_EQ(do_tran, 1);

    // Rates: the group follows the view's coordinates; incremental adds.
    EXPECT_EQ(knob("z", 2, 0, &view_), 0);
    EXPECT_EQ(knob("z", 3, 1, &view_), 0);
    EXPECT_DOUBLE_EQ(s->knobs.rate_rot_model[2], 5.0);
    EXPECT_EQ(s->knobs.rate_rot_model_origin, 'k');
    EXPECT_EQ(s->knobs.rate_rot_model_flag, 7);
    view_.gv_coord = 'v';
    EXPECT_EQ(knob("Y", 4, 0, &view_), 0);
    EXPECT_DOUBLE_EQ(s->knobs.rate_tran_view[1], 4.0);
    EXPECT_EQ(knob("S", 0.5, 0, &view_), 0);
    EXPECT_DOUBLE_EQ(s->knobs.rate_scale, 0.5);

    // Refusals change nothing.
    unsigned char before[sizeof(zv_knobs)];
    memcpy(before, &s->knobs, sizeof(before));
    for (const char *bad : {"", "q", "aQ", "bX", "aXY", "a", "ay!", "!"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(knob(bad, 1, 0, &view_), 1);
    }
    view_.gv_coord = 'q';
    EXPECT_EQ(knob("ax", 1, 0, &view_), 1);
    EXPECT_EQ(knob("aZ", 1, 0, &view_), 1);
    // Without a view only the commands that do not read it are taken.
    EXPECT_EQ(knob("ax", 1, 0, nullptr), 1);
    EXPECT_EQ(knob("x", 1, 0, nullptr), 1);
    EXPECT_EQ(memcmp(before, &s->knobs, sizeof(before)), 0);
    EXPECT_EQ(knob("aS", 0.25, 0, nullptr), 0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_scale, 0.25);
    EXPECT_EQ(do_sca, 1);
    EXPECT_EQ(rt_edit_knob_cmd_process(nullptr, &r, &do_rot, &t, &do_tran, &do_sca, &view_, "ax",
                                       1, 'k', 0, 0),
              1);
}

TEST_F(EditProcess, KnobScale) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    vect_t r, t;
    int do_rot = 0, do_tran = 0, do_sca = 0;
    ASSERT_EQ(rt_edit_knob_cmd_process(s, &r, &do_rot, &t, &do_tran, &do_sca, &view_, "aS", -1,
                                       'k', 0, 0),
              0);
    rt_knob_edit_sca(s, 0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_scale, -0.9999999999);
    EXPECT_DOUBLE_EQ(s->prim_scale, 1.0 - 0.9999999999);
    EXPECT_EQ(s->edflag, 0);  // put back

    // k > 0: factor 1 + 3k, applied about the keypoint.
    rt_edit *c = open("cyl");
    ASSERT_NE(c, nullptr);
    c->knobs.abs_scale = 1.0 / 3.0;
    rt_knob_edit_sca(c, 0);
    EXPECT_VEC(cone(c)->A, 2, 0, 0);
    EXPECT_VEC(cone(c)->H, 0, 0, 4);

    // Object scale along x: the matrix factor is f over the accumulated scale.
    c->edflag = RT_EDIT_OBJ_SCALE_X;
    rt_knob_edit_sca(c, 1);
    EXPECT_DOUBLE_EQ(c->object_scale_x, 2.0);
    EXPECT_DOUBLE_EQ(c->object_mat[0], 2.0);
    DbLogCapture log;
    c->edflag = 4;
    rt_knob_edit_sca(c, 1);
    EXPECT_TRUE(log.has("Incorrect edit flag for matrix scale:  4\n"));
}

TEST_F(EditProcess, KnobRotationAndTranslation) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    mat_t r;
    zn_mat_angles(r, 0, 0, 90);
    view_.gv_rotate_about = 'v';
    s->edflag = 2029;
    s->edmode = 2;
    rt_knob_edit_rot(s, 'm', 'k', 0, r);
    EXPECT_VEC(cone(s)->A, 0, 2, 0);
    EXPECT_VEC(cone(s)->V, 0, 0, 0);
    EXPECT_EQ(s->update_count, 2);  // set to 1, then the processed edit
    EXPECT_EQ(view_.gv_rotate_about, 'v');
    EXPECT_EQ(s->edflag, 2029);
    EXPECT_EQ(s->edmode, 2);

    // The translation lands at axes_pos + d whatever the database's units.
    s->local2base = 10.0;
    s->base2local = 0.1;
    const vect_t one = {1, 0, 0};
    rt_knob_edit_tran(s, 'm', 0, one);
    EXPECT_VEC(cone(s)->V, 10, 0, 0);

    // Object edits move the matrix, not the primitive.
    rt_knob_edit_tran(s, 'm', 1, one);
    EXPECT_DOUBLE_EQ(s->object_mat[3], 10.0);
    EXPECT_VEC(cone(s)->V, 10, 0, 0);

    // Without a view nothing that reads it happens.
    rt_edit *n = open("frustum", false);
    ASSERT_NE(n, nullptr);
    rt_knob_edit_rot(n, 'm', 'k', 0, r);
    EXPECT_EQ(n->update_count, 0);
    EXPECT_VEC(cone(n)->A, 2, 0, 0);
    rt_knob_edit_tran(n, 'v', 0, one);
    EXPECT_VEC(cone(n)->V, 0, 0, 0);
    rt_knob_edit_tran(n, 'm', 0, one);
    EXPECT_VEC(cone(n)->V, 1, 0, 0);
}

TEST(EditSnap, SnapsToTheGrid) {
    rt_edit *s = rt_edit_create(nullptr, nullptr, nullptr, nullptr);
    fastf_t p[3] = {3, -3, 9};
    rt_edit_snap_point(p, s);  // snapping off
    EXPECT_EQ(p[0], 3.0);
    s->snap = 1;
    s->snap_spacing = 2;
    rt_edit_snap_point(p, s);
    EXPECT_EQ(p[0], 4.0);
    EXPECT_EQ(p[1], -2.0);
    EXPECT_EQ(p[2], 9.0);
    s->snap_spacing = 0;
    p[0] = 3;
    rt_edit_snap_point(p, s);
    EXPECT_EQ(p[0], 3.0);
    rt_edit_snap_point(p, nullptr);
    rt_edit_destroy(s);
}

TEST_F(EditProcess, CheckpointAndRevert) {
    rt_edit *s = open("cyl");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rt_edit_revert(s), 1);
    EXPECT_STREQ(zu_vls_cstr(s->msgs), "rt_edit_revert: no checkpoint saved\n");
    zu_vls_trunc(s->msgs, 0);

    ASSERT_EQ(rt_edit_checkpoint(s), 0);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        run(s, ECMD_REC_SET_RADIUS, {4});
        EXPECT_VEC(cone(s)->A, 4, 0, 0);
        EXPECT_EQ(rt_edit_revert(s), 0);
        EXPECT_EQ(s->internal.idb_minor_type, ID_REC);
        EXPECT_EQ(s->internal.idb_functab, &OBJ[ID_REC]);
        EXPECT_VEC(cone(s)->A, 1, 0, 0);
    }
    EXPECT_EQ(rt_edit_checkpoint(nullptr), 1);
    EXPECT_EQ(rt_edit_revert(nullptr), 1);

    // Nothing to export: an unbound context.
    rt_edit *e = rt_edit_create(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rt_edit_checkpoint(e), 1);
    EXPECT_STREQ(zu_vls_cstr(e->msgs), "rt_edit_checkpoint: export failed\n");
    rt_edit_destroy(e);
}

}  // namespace
