// The ARBN editor: plane selection, distance, normal, rotation, appending and deleting planes,
// the mode slot and the parameter values.

#include <gtest/gtest.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/arbn_edit.h>
#include <zu/malloc.h>

#include <vector>

#include "shape_edit_fixture.h"

namespace {

using Planes = std::vector<std::vector<double>>;

// The unit cube's planes.
const Planes kCube = {{1, 0, 0, 1}, {-1, 0, 0, 0}, {0, 1, 0, 1},
                      {0, -1, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}};

// Builds an ARBN record by hand, stores it as "poly" and opens an edit session on it. The helpers
// read the session's live record and the editor's private state directly, so a test can check what
// a command did without trusting its return value.
class ArbnEditor : public ShapeEditDb {
  protected:
    // Each plane is nx, ny, nz, d with the solid on the side where N·P <= d, lengths in base
    // units. With cm set the session works in centimetres, so typed lengths are scaled by 10
    // before they reach the record.
    rt_edit *arbn_ctx(const Planes &planes, bool cm = false) {
        auto *a = static_cast<rt_arbn_internal *>(zu_calloc(1, sizeof(rt_arbn_internal), "arbn"));
        a->magic = RT_ARBN_INTERNAL_MAGIC;
        a->neqn = planes.size();
        a->eqn = static_cast<plane_t *>(zu_calloc(planes.size(), sizeof(plane_t), "eqn"));
        for (size_t i = 0; i < planes.size(); i++)
            for (int k = 0; k < 4; k++) a->eqn[i][k] = planes[i][k];
        put("poly", a, ID_ARBN);
        return cm ? open_cm("poly") : open("poly");
    }
    static rt_arbn_internal *rec(rt_edit *s) {
        return static_cast<rt_arbn_internal *>(s->internal.idb_ptr);
    }
    // -1 stands for no selection; otherwise this is an index into eqn.
    static int selected(rt_edit *s) { return static_cast<rt_arbn_edit *>(s->prim_state)->selected_plane; }
    static void expect_plane(rt_edit *s, size_t i, std::vector<double> p) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(rec(s)->eqn[i][k], p[k], 1e-12);
    }
};

// A select command returns 0 whether it succeeds or is refused, and RT_EDIT_KEY_REFUSED fires in
// both cases. The message text and the selected index are what tell the two apart.
TEST_F(ArbnEditor, SelectingReportsThePlaneOrTheRange) {
    rt_edit *s = arbn_ctx(kCube);
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    EXPECT_EQ(selected(s), -1);
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {2}), 0);
    EXPECT_EQ(take_msgs(s), "Selected arbn plane 2: N=(0.000000,1.000000,0.000000) d=1.000000\n");
    EXPECT_EQ(log.keys, std::vector<int>{RT_EDIT_KEY_REFUSED});
    EXPECT_EQ(selected(s), 2);

    // 6 is the first index past the six planes and -1 lies just below the range. Both leave the
    // earlier selection, 2, in force.
    for (double bad : {6.0, -1.0}) {
        log.clear();
        EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {bad}), 0);
        EXPECT_EQ(take_msgs(s), "ECMD_ARBN_PLANE_SELECT: index " + std::to_string((int)bad) +
                                    " out of range [0,6)\n");
        EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
        EXPECT_EQ(selected(s), 2);
    }
    // The value count must be exactly one: a surplus value is refused with the same message as a
    // missing one.
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {1, 2}), 0);
    EXPECT_EQ(take_msgs(s), "ECMD_ARBN_PLANE_SELECT: plane_index required\n");
}

TEST_F(ArbnEditor, PlaneCommandsChangeTheSelectedPlane) {
    rt_edit *s = arbn_ctx(kCube, true);
    ASSERT_NE(s, nullptr);
    // Plane 2 starts as (0,1,0) with d = 1. Its "Selected" message is drained so that it cannot
    // mix with later output.
    ASSERT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {2}), 0);
    take_msgs(s);

    // A normal is a direction: no unit factor; the distance is divided by its length.
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_SET_NORM, {0, 0, 2}), 0);
    // The typed normal has length 2, so (0,0,2) becomes (0,0,1) and d = 1 becomes 1/2 = 0.5.
    expect_plane(s, 2, {0, 0, 1, 0.5});
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_SET_DIST, {3}), 0);  // centimetres
    expect_plane(s, 2, {0, 0, 1, 30});
    fastf_t vals[4] = {0, 0, 0, 0};
    // The return value is the number of parameters written. The distance comes back in the
    // session's unit: 30 / 10 = 3.
    EXPECT_EQ(EDOBJ[ID_ARBN].ft_edit_get_params(s, ECMD_ARBN_PLANE_SET_DIST, vals), 1);
    EXPECT_DOUBLE_EQ(vals[0], 3.0);
    EXPECT_EQ(EDOBJ[ID_ARBN].ft_edit_get_params(s, ECMD_ARBN_PLANE_SELECT, vals), 1);
    EXPECT_EQ(vals[0], 2);

    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_ROTATE, {0, 0, 0}), 0);
    expect_plane(s, 2, {0, 0, 1, 30});
    // A quarter turn about x carries the z normal onto the y axis. The sign is left open by fabs,
    // and the distance must stay 30 because the rotation changes the normal alone.
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_ROTATE, {90, 0, 0}), 0);
    EXPECT_NEAR(fabs(rec(s)->eqn[2][1]), 1.0, 1e-12);
    EXPECT_NEAR(rec(s)->eqn[2][2], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(rec(s)->eqn[2][3], 30.0);
}

TEST_F(ArbnEditor, RefusedPlaneCommandsReportAndKeepTheRecord) {
    rt_edit *s = arbn_ctx(kCube);
    ASSERT_NE(s, nullptr);
    // The two tables pin the order of the checks. ROTATE with two values reports the missing
    // selection when nothing is selected and the missing angle once a plane is. ADD needs no
    // selection, so its zero-normal message is the same in both tables.
    struct Case {
        int flag;
        std::vector<double> vals;
        const char *msg;
    } unselected[] = {
        {ECMD_ARBN_PLANE_SET_DIST, {1}, "ECMD_ARBN_PLANE_SET_DIST: no plane selected\n"},
        {ECMD_ARBN_PLANE_SET_NORM, {0, 0, 1}, "ECMD_ARBN_PLANE_SET_NORM: no plane selected\n"},
        {ECMD_ARBN_PLANE_ROTATE, {1, 2}, "ECMD_ARBN_PLANE_ROTATE: no plane selected\n"},
        {ECMD_ARBN_PLANE_DEL, {}, "ECMD_ARBN_PLANE_DEL: no plane selected\n"},
        {ECMD_ARBN_PLANE_ADD, {0, 0, 0, 5}, "ECMD_ARBN_PLANE_ADD: zero-length normal rejected\n"},
        {ECMD_ARBN_PLANE_ADD, {0, 0, 1}, "ECMD_ARBN_PLANE_ADD: nx ny nz d required\n"},
    }, selected_cases[] = {
        {ECMD_ARBN_PLANE_SET_DIST, {}, "ECMD_ARBN_PLANE_SET_DIST: distance required\n"},
        {ECMD_ARBN_PLANE_SET_NORM, {0, 0}, "ECMD_ARBN_PLANE_SET_NORM: nx ny nz required\n"},
        {ECMD_ARBN_PLANE_SET_NORM, {0, 0, 0},
         "ECMD_ARBN_PLANE_SET_NORM: zero-length normal rejected\n"},
        {ECMD_ARBN_PLANE_ROTATE, {1, 2}, "ECMD_ARBN_PLANE_ROTATE: rx ry rz (degrees) required\n"},
        {ECMD_ARBN_PLANE_ADD, {0, 0, 0, 5}, "ECMD_ARBN_PLANE_ADD: zero-length normal rejected\n"},
    };
    KeyLog log;
    log.attach(s);
    // Runs each case against the untouched cube and checks that the message is exact, the planes
    // are unchanged and the selection is still sel. Cases share one session, so a command that did
    // change something would also upset the cases after it.
    auto run_cases = [&](const Case *begin, const Case *end, int sel) {
        for (const Case *c = begin; c != end; c++) {
            SCOPED_TRACE(c->msg);
            log.clear();
            EXPECT_EQ(edit(s, c->flag, c->vals), 0);
            EXPECT_EQ(take_msgs(s), c->msg);
            EXPECT_EQ(log.keys, std::vector<int>{RT_EDIT_KEY_REFUSED});
            // The count is asserted before the loop reads six planes. A failed ASSERT leaves just
            // this lambda, not the whole test.
            ASSERT_EQ(rec(s)->neqn, 6u);
            for (size_t i = 0; i < 6; i++) expect_plane(s, i, kCube[i]);
            EXPECT_EQ(selected(s), sel);
        }
    };
    run_cases(std::begin(unselected), std::end(unselected), -1);
    ASSERT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {4}), 0);
    take_msgs(s);
    run_cases(std::begin(selected_cases), std::end(selected_cases), 4);
}

TEST_F(ArbnEditor, AddingAndDeletingPlanes) {
    rt_edit *s = arbn_ctx(kCube);
    ASSERT_NE(s, nullptr);
    // ADD works with nothing selected and normalizes its input: (0,3,4) has length 5, giving
    // (0,0.6,0.8) and d = 10/5 = 2. The new plane goes to the end, index 6, and becomes the
    // selection.
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_ADD, {0, 3, 4, 10}), 0);
    EXPECT_EQ(take_msgs(s), "");
    ASSERT_EQ(rec(s)->neqn, 7u);
    expect_plane(s, 6, {0, 0.6, 0.8, 2});
    EXPECT_EQ(selected(s), 6);

    // Deleting plane 1 of the seven moves the later planes down.
    ASSERT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {1}), 0);
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_DEL), 0);
    ASSERT_EQ(rec(s)->neqn, 6u);
    // Old plane 2 now sits at index 1, and the appended plane has moved from 6 to 5. The selection
    // is cleared, since index 1 now names a different plane.
    expect_plane(s, 1, kCube[2]);
    expect_plane(s, 5, {0, 0.6, 0.8, 2});
    EXPECT_EQ(selected(s), -1);
}

// Four half-spaces are the fewest that can enclose a finite volume, so the delete is refused. The
// selection survives the refusal, unlike after a successful delete.
TEST_F(ArbnEditor, FourPlanesAreTheLeast) {
    rt_edit *s = arbn_ctx({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {-1, -1, -1, 0}});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(edit(s, ECMD_ARBN_PLANE_SELECT, {0}), 0);
    take_msgs(s);
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_DEL), 0);
    EXPECT_EQ(take_msgs(s), "ECMD_ARBN_PLANE_DEL: cannot reduce below 4 planes\n");
    EXPECT_EQ(rec(s)->neqn, 4u);
    EXPECT_EQ(selected(s), 0);
}

TEST_F(ArbnEditor, ModeSlotAndGenericFlags) {
    rt_edit *s = arbn_ctx(kCube);
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // The mode slot sets edmode without running an edit. The two calls leave two entries in the
    // key log's state_extra.
    EDOBJ[ID_ARBN].ft_set_edit_mode(s, ECMD_ARBN_PLANE_SELECT);
    EXPECT_EQ(s->edmode, 5);
    EDOBJ[ID_ARBN].ft_set_edit_mode(s, ECMD_ARBN_PLANE_ADD);
    EXPECT_EQ(s->edmode, 1);
    EXPECT_EQ(log.state_extra, (std::vector<int>{1, 1}));

    // The generic translation moves every plane: the keypoint lands on the typed point.
    point_t before;
    // The keypoint is copied first because the translation takes an absolute target, not an
    // offset: adding 5 to its x asks for a shift of (5,0,0).
    VMOVE(before, s->keypoint_pos);
    EXPECT_EQ(edit(s, RT_EDIT_PRIM_TRANSLATE, {before[0] + 5, before[1], before[2]}), 0);
    // A shift T changes d by N·T. Plane 0 faces +x, so 1 + 5 = 6; plane 1 faces -x, so 0 - 5 = -5.
    EXPECT_NEAR(rec(s)->eqn[0][3], 6.0, 1e-9);
    EXPECT_NEAR(rec(s)->eqn[1][3], -5.0, 1e-9);

    // No menu: the menu text is empty.
    struct zu_vls m = ZU_VLS_EMPTY;
    EXPECT_EQ(EDOBJ[ID_ARBN].ft_menu_str(&m, &s->internal, nullptr), 0);
    EXPECT_EQ(zu_vls_strlen(&m), 0u);
    zu_vls_free(&m);
}

TEST_F(ArbnEditor, ARevertDropsTheSelection) {
    rt_edit *s = arbn_ctx(kCube);
    ASSERT_NE(s, nullptr);
    // The checkpoint holds six planes and the added one is selected at index 6. After the revert
    // that index would point past the end, so the selection must go back to -1, and a distance
    // edit must then be refused.
    ASSERT_EQ(rt_edit_checkpoint(s), 0);
    ASSERT_EQ(edit(s, ECMD_ARBN_PLANE_ADD, {0, 0, 1, 3}), 0);
    ASSERT_EQ(selected(s), 6);
    ASSERT_EQ(rt_edit_revert(s), 0);
    EXPECT_EQ(selected(s), -1);
    EXPECT_EQ(edit(s, ECMD_ARBN_PLANE_SET_DIST, {1}), 0);
    EXPECT_EQ(take_msgs(s), "ECMD_ARBN_PLANE_SET_DIST: no plane selected\n");
}

TEST_F(ArbnEditor, AnotherRecordIsFatal) {
    rt_edit *s = arbn_ctx(kCube);
    ASSERT_NE(s, nullptr);
    auto *a = rec(s);
    // The death test runs the edit in a child process, but the magic is changed in this one too.
    // It is put back afterwards so that the fixture tears down a valid record.
    a->magic = RT_ARS_INTERNAL_MAGIC;
    EXPECT_DEATH(edit(s, ECMD_ARBN_PLANE_SELECT, {0}), "rt_arbn_internal");
    a->magic = RT_ARBN_INTERNAL_MAGIC;
}

}  // namespace
