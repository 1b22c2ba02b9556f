// The ARS editor: picking and stepping the selection, moves, scaling, topology edits, the menus,
// the labels and the keypoint.

#include <gtest/gtest.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/ars_edit.h>
#include <zu/malloc.h>

#include <vector>

#include "shape_edit_fixture.h"

namespace {

// Curve i of the test ARS: (0,0,i), (2,0,i), (0,2,i), closed on its first point.
class ArsEditor : public ShapeEditDb {
  protected:
    // Builds the record the way the editor expects it: ncurves + 1 curve pointers, the last left
    // null by the zeroed allocation, and ppc + 1 points per curve. pts_per_curve does not count
    // the extra closing point.
    rt_edit *ars_ctx(size_t ncurves = 5, size_t ppc = 3) {
        auto *a = static_cast<rt_ars_internal *>(zu_calloc(1, sizeof(rt_ars_internal), "ars"));
        a->magic = RT_ARS_INTERNAL_MAGIC;
        a->ncurves = ncurves;
        a->pts_per_curve = ppc;
        a->curves = static_cast<fastf_t **>(zu_calloc(ncurves + 1, sizeof(fastf_t *), "curves"));
        const double shape[3][2] = {{0, 0}, {2, 0}, {0, 2}};
        for (size_t i = 0; i < ncurves; i++) {
            a->curves[i] = static_cast<fastf_t *>(zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "c"));
            for (size_t j = 0; j <= ppc; j++) {
                // The closing slot j == ppc takes point 0. With more than three points the shape
                // repeats one unit further along x, so point 3 of a longer curve would be (1, 0,
                // i) and no two points of a curve coincide by accident.
                const size_t k = (j == ppc) ? 0 : j;
                VSET(&a->curves[i][3 * j], shape[k % 3][0] + (k / 3), shape[k % 3][1], i);
            }
        }
        put("ars", a, ID_ARS);
        return open("ars");
    }
    static rt_ars_internal *rec(rt_edit *s) {
        return static_cast<rt_ars_internal *>(s->internal.idb_ptr);
    }
    static rt_ars_edit *st(rt_edit *s) { return static_cast<rt_ars_edit *>(s->prim_state); }
    // Points are packed three numbers apiece. j may equal pts_per_curve, which reads the closing
    // copy.
    static const fastf_t *pt(rt_edit *s, size_t c, size_t j) { return &rec(s)->curves[c][3 * j]; }
    // Writes the indices straight into the editor state, so no message is issued and
    // selected_point is not refreshed. Tests can also set up states that no command would produce,
    // such as a column without a curve.
    static void select(rt_edit *s, int curve, int col) {
        st(s)->selected_curve = curve;
        st(s)->selected_column = col;
    }
    // Every curve still ends on a copy of its first point.
    static void expect_closed(rt_edit *s) {
        for (size_t i = 0; i < rec(s)->ncurves; i++) {
            // Index pts_per_curve is the closing point. Edits that move point 0 or change the
            // number of columns must keep it equal to the first.
            const fastf_t *first = pt(s, i, 0), *last = pt(s, i, rec(s)->pts_per_curve);
            EXPECT_VEC(last, first[0], first[1], first[2]);
        }
    }
};

TEST_F(ArsEditor, StepsWrapWithinTheRecord) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // With five curves and three points, column 2 steps on to 0 and curve 0 steps back to 4. The
    // closing copy at index 3 is never a stop. The last case is a plain step, without wrapping.
    struct Case {
        int curve, col, flag, want_curve, want_col;
    } cases[] = {
        {1, 2, ECMD_ARS_NEXT_PT, 1, 0},  {1, 0, ECMD_ARS_PREV_PT, 1, 2},
        {4, 1, ECMD_ARS_NEXT_CRV, 0, 1}, {0, 1, ECMD_ARS_PREV_CRV, 4, 1},
        {2, 1, ECMD_ARS_NEXT_PT, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flag);
        select(s, c.curve, c.col);
        log.clear();
        EXPECT_EQ(edit(s, c.flag), 0);
        EXPECT_EQ(st(s)->selected_curve, c.want_curve);
        EXPECT_EQ(st(s)->selected_column, c.want_col);
        const fastf_t *p = pt(s, c.want_curve, c.want_col);
        // The step has to refresh selected_point itself, because select() set just the indices.
        EXPECT_VEC(st(s)->selected_point, p[0], p[1], p[2]);
        char want[128];
        // The message names the point's column first and the curve second, the reverse of the
        // argument order used by select() and pt().
        snprintf(want, sizeof(want), "Selected point #%d from curve #%d (%f %f %f)\n", c.want_col,
                 c.want_curve, p[0], p[1], p[2]);
        EXPECT_EQ(take_msgs(s), want);
        EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
    }
    // Without a selection a step does nothing.
    select(s, -1, -1);
    // Still returns 0, so the absence of a message is the sign that nothing was selected.
    EXPECT_EQ(edit(s, ECMD_ARS_NEXT_PT), 0);
    EXPECT_EQ(take_msgs(s), "");
}

TEST_F(ArsEditor, PickTakesTheFirstPointOnTheLineOfSight) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    // The view looks along z: every curve's point 1 lies on the line through (2, 0, 99).
    EXPECT_EQ(edit(s, ECMD_ARS_PICK, {2, 0, 99}), 0);
    EXPECT_EQ(st(s)->selected_curve, 0);
    EXPECT_EQ(st(s)->selected_column, 1);
    EXPECT_EQ(take_msgs(s), "Selected point #1 from curve #0 (2.000000 0.000000 0.000000)\n");

    EXPECT_EQ(edit(s, ECMD_ARS_PICK, {1, 2}), 0);
    EXPECT_EQ(take_msgs(s), "x y z coordinates required for 'pick point'\n");
    // A mouse point wins over typed values.
    s->e_mvalid = 1;
    // In the view plane (0, 1.9) lies 0.1 from point 2 at (0, 2) but 1.9 from point 0 at (0, 0),
    // so the nearest column is 2.
    VSET(s->e_mpoint, 0, 1.9, 3);
    EXPECT_EQ(edit(s, ECMD_ARS_PICK, {}), 0);
    EXPECT_EQ(st(s)->selected_column, 2);
}

TEST_F(ArsEditor, MovesTakeTheSelectedPointToTheTarget) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    select(s, 2, 1);  // (2, 0, 2)
    // The target is where the selected point must land; the whole curve follows by the same
    // offset. (2,0,2) to (3,1,2) is (1,1,0), so (0,0,2) becomes (1,1,2) and (0,2,2) becomes
    // (1,3,2). Curve 1 stays put.
    EXPECT_EQ(edit(s, ECMD_ARS_MOVE_CRV, {3, 1, 2}), 0);
    EXPECT_VEC(pt(s, 2, 1), 3, 1, 2);
    EXPECT_VEC(pt(s, 2, 0), 1, 1, 2);
    EXPECT_VEC(pt(s, 2, 2), 1, 3, 2);
    EXPECT_VEC(pt(s, 1, 1), 2, 0, 1);
    // The offset is now (0,0,5) and applies to point 1 of every curve: z goes from 0 to 5 on curve
    // 0 and from 4 to 9 on curve 4.
    EXPECT_EQ(edit(s, ECMD_ARS_MOVE_COL, {3, 1, 7}), 0);  // from (3, 1, 2)
    EXPECT_VEC(pt(s, 0, 1), 2, 0, 5);
    EXPECT_VEC(pt(s, 4, 1), 2, 0, 9);
    // Column 0 is the delicate one to move alone: its closing copy has to follow, or the curve
    // would open up. expect_closed checks that.
    select(s, 3, 0);
    EXPECT_EQ(edit(s, ECMD_ARS_MOVE_PT, {-1, -1, -1}), 0);
    EXPECT_VEC(pt(s, 3, 0), -1, -1, -1);
    expect_closed(s);
    EXPECT_EQ(edit(s, ECMD_ARS_MOVE_PT, {1, 2}), 0);
    EXPECT_EQ(take_msgs(s), "x y z coordinates required for point movement\n");
}

TEST_F(ArsEditor, DeletingCurvesAndColumns) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    // Refused deletions go to the library log and not to the session's messages, so the test
    // captures the log and also checks that the messages stay empty.
    DbLogCapture logged;
    select(s, 0, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_DEL_CRV), 0);
    select(s, 4, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_DEL_CRV), 0);
    EXPECT_EQ(logged.text(), "Cannot delete first or last curve\nCannot delete first or last curve\n");
    EXPECT_EQ(take_msgs(s), "");
    EXPECT_EQ(rec(s)->ncurves, 5u);

    // The index stays at 2 and now names the curve that moved down into the gap, the one with z =
    // 3.
    select(s, 2, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_DEL_CRV), 0);
    ASSERT_EQ(rec(s)->ncurves, 4u);
    EXPECT_EQ(pt(s, 2, 0)[2], 3.0);  // the curve that followed
    EXPECT_EQ(st(s)->selected_curve, 2);

    // Column 2 is the last of three, the closing copy not being counted, so it is protected like
    // the last curve.
    select(s, 1, 2);
    EXPECT_EQ(edit(s, ECMD_ARS_DEL_COL), 0);
    EXPECT_TRUE(logged.has("Cannot delete first or last column\n"));
    EXPECT_EQ(rec(s)->pts_per_curve, 3u);
    select(s, 1, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_DEL_COL), 0);
    ASSERT_EQ(rec(s)->pts_per_curve, 2u);
    // Curve 3 is the original curve 4 after the earlier deletion, and its old point 2 has moved
    // into column 1, hence (0, 2, 4).
    EXPECT_VEC(pt(s, 3, 1), 0, 2, 4);
    expect_closed(s);
}

TEST_F(ArsEditor, DuplicatingAndInserting) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    // The last curve has no successor to interpolate with, so the insert appends a copy of it and
    // selects that copy, index 5.
    select(s, 4, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_INSERT_CRV), 0);
    ASSERT_EQ(rec(s)->ncurves, 6u);
    EXPECT_VEC(pt(s, 5, 2), 0, 2, 4);
    EXPECT_EQ(st(s)->selected_curve, 5);

    select(s, 0, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_INSERT_CRV), 0);
    ASSERT_EQ(rec(s)->ncurves, 7u);
    EXPECT_VEC(pt(s, 1, 1), 2, 0, 0.5);  // midway between curves 0 and 1
    EXPECT_VEC(pt(s, 2, 1), 2, 0, 1);

    // Duplicating puts an exact copy right after curve 0 and pushes the midway curve from index 1
    // to 2. The z values now run 0, 0, 0.5, 1, 2, 3, 4, 4, so curve 3 used below is the one at z =
    // 1.
    select(s, 0, 0);
    EXPECT_EQ(edit(s, ECMD_ARS_DUP_CRV), 0);
    ASSERT_EQ(rec(s)->ncurves, 8u);
    EXPECT_VEC(pt(s, 1, 1), 2, 0, 0);
    EXPECT_VEC(pt(s, 2, 1), 2, 0, 0.5);

    select(s, 3, 1);
    // Every curve gains a copy of its point 1 in column 2, and the old point 2 moves to column 3.
    // The selection stays on the original column, whereas inserting after the last curve moved it
    // to the new one.
    EXPECT_EQ(edit(s, ECMD_ARS_DUP_COL), 0);
    ASSERT_EQ(rec(s)->pts_per_curve, 4u);
    EXPECT_VEC(pt(s, 3, 1), 2, 0, 1);
    EXPECT_VEC(pt(s, 3, 2), 2, 0, 1);
    EXPECT_VEC(pt(s, 3, 3), 0, 2, 1);
    EXPECT_EQ(st(s)->selected_column, 1);
    expect_closed(s);
}

TEST_F(ArsEditor, ScalingAboutTheCentroid) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    DbLogCapture logged;
    // Column 1 about its centroid (2, 0, 2): only the column index is needed.
    select(s, -1, 1);
    EXPECT_EQ(edit(s, ECMD_ARS_SCALE_COL, {0.5}), 0);
    // Each z becomes 2 + 0.5 * (z - 2): 0 gives 1 and 4 gives 3. x and y already equal the
    // centroid's and do not change.
    EXPECT_VEC(pt(s, 0, 1), 2, 0, 1);
    EXPECT_VEC(pt(s, 4, 1), 2, 0, 3);

    // Curve 0, now (0,0,0), (2,0,1), (0,2,0), about (2/3, 2/3, 1/3).
    select(s, 0, 0);
    // The centroid averages the three real points; counting the closing copy as a fourth would
    // weight point 0 twice and give x = 2/4. With factor 2, x = 0 goes to 2/3 + 2 * (0 - 2/3) =
    // -2/3 and x = 2 goes to 10/3.
    EXPECT_EQ(edit(s, ECMD_ARS_SCALE_CRV, {2}), 0);
    EXPECT_VEC(pt(s, 0, 0), -2.0 / 3, -2.0 / 3, -1.0 / 3);
    EXPECT_VEC(pt(s, 0, 1), 10.0 / 3, -2.0 / 3, 5.0 / 3);
    EXPECT_EQ(s->e_inpara, 0);
    expect_closed(s);

    // A refused factor leaves the points alone and e_inpara at 1; the successful scaling above had
    // reset it to 0.
    EXPECT_EQ(edit(s, ECMD_ARS_SCALE_CRV, {0}), 0);
    EXPECT_EQ(logged.text(), "ECMD_ARS_SCALE_CRV: scale factor must be > 0\n");
    EXPECT_EQ(s->e_inpara, 1);
    EXPECT_VEC(pt(s, 0, 0), -2.0 / 3, -2.0 / 3, -1.0 / 3);
}

// The row has no reset slot: a revert can leave the selection past the end of the restored
// record, and it must then count as none.
TEST_F(ArsEditor, SelectionPastTheEndAfterRevertCountsAsNone) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    DbLogCapture logged;
    ASSERT_EQ(rt_edit_checkpoint(s), 0);
    // Inserting after curve 4 moves the selection to curve 5, and the new column makes four
    // columns. The revert restores five curves of three points: curve 5 no longer exists, but
    // column 2 still does.
    select(s, 4, 2);
    ASSERT_EQ(edit(s, ECMD_ARS_INSERT_CRV), 0);
    ASSERT_EQ(edit(s, ECMD_ARS_DUP_COL), 0);
    ASSERT_EQ(st(s)->selected_curve, 5);
    ASSERT_EQ(rt_edit_revert(s), 0);
    ASSERT_EQ(rec(s)->ncurves, 5u);

    // The value 2 is a valid scale factor, so the scale command too can be turned away solely for
    // its selection. Had any of these used curve 5, it would have read past the restored array.
    for (int flag : {ECMD_ARS_NEXT_PT, ECMD_ARS_PREV_CRV, ECMD_ARS_DEL_CRV, ECMD_ARS_DUP_CRV,
                     ECMD_ARS_INSERT_CRV, ECMD_ARS_SCALE_CRV})
        EXPECT_EQ(edit(s, flag, {2}), 0);
    EXPECT_EQ(edit(s, ECMD_ARS_MOVE_PT, {1, 1, 1}), 0);
    EXPECT_TRUE(logged.has("No ARS point selected\n"));
    EXPECT_TRUE(logged.has("No ARS curve selected\n"));
    EXPECT_EQ(rec(s)->ncurves, 5u);
    EXPECT_EQ(take_msgs(s), "");

    // The keypoint drops the indices that do not fit and falls back to the first point.
    point_t kp;
    // The two indices are judged separately: curve 5 is reset to -1, while column 2 fits and is
    // kept. With no full selection left the keypoint is point 0 of curve 0.
    EXPECT_STREQ(EDOBJ[ID_ARS].ft_edit_keypoint(&kp, "x", s->path_mat, s, nullptr), "V");
    EXPECT_VEC(kp, 0, 0, 0);
    EXPECT_EQ(st(s)->selected_curve, -1);
    EXPECT_EQ(st(s)->selected_column, 2);
}

TEST_F(ArsEditor, MenusAndModes) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    std::vector<const edit_menu_row *> shown;
    // The lambda captures nothing so that it can serve as a plain callback pointer; the vector
    // reaches it through the data argument.
    auto on_menu = [](int, const char **, void *data, void *extra) {
        static_cast<std::vector<const edit_menu_row *> *>(data)->push_back(
            static_cast<const edit_menu_row *>(extra));
        return 0;
    };
    rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_MENU, 0, on_menu, &shown);

    const edit_menu_row *menu = EDOBJ[ID_ARS].ft_menu_item(nullptr);
    ASSERT_STREQ(menu[1].menu_string, "Pick Vertex");
    menu[1].menu_func(s, menu[1].menu_arg);  // runs the edit at once
    EXPECT_EQ(s->edflag, ECMD_ARS_PICK);
    EXPECT_EQ(s->edmode, 5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_STREQ(shown[0][0].menu_string, "ARS PICK MENU");
    // Asking for the edit menu is a one-shot command: processing it hands out the main menu and
    // sets edflag back to 0. The pointer comparison shows that the very table returned by
    // ft_menu_item is passed on.
    rt_edit_set_edflag(s, ECMD_ARS_EDIT_MENU);
    rt_edit_process(s);
    EXPECT_EQ(s->edflag, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], menu);

    // The slot stores any code as edflag and derives edmode from it. A deletion, which takes no
    // input, gets -1, and the generic rotation is accepted next to the ARS codes.
    struct Case {
        int code, edmode;
    } modes[] = {{ECMD_ARS_MOVE_COL, 1}, {ECMD_ARS_SCALE_CRV, 2}, {ECMD_ARS_PICK, 5},
                 {ECMD_ARS_DEL_CRV, -1}, {RT_EDIT_PRIM_ROTATE, 3}};
    for (const Case &c : modes) {
        EDOBJ[ID_ARS].ft_set_edit_mode(s, c.code);
        EXPECT_EQ(s->edflag, c.code);
        EXPECT_EQ(s->edmode, c.edmode);
    }

    struct zu_vls m = ZU_VLS_EMPTY;
    EXPECT_EQ(EDOBJ[ID_ARS].ft_menu_str(&m, &s->internal, nullptr), 0);
    // Each row is a pair of a name and its submenu in braces. Just "Pick Vertex" has a submenu, so
    // its second element is filled and the others are empty.
    EXPECT_EQ(std::string(zu_vls_cstr(&m)),
              " {{ARS MENU} {}} {{Pick Vertex} { {{ARS PICK MENU} {}} {{Pick Vertex} {}} "
              "{{Next Vertex} {}} {{Prev Vertex} {}} {{Next Curve} {}} {{Prev Curve} {}}}} "
              "{{Move Point} {}} {{Delete Curve} {}} {{Delete Column} {}} {{Dup Curve} {}} "
              "{{Dup Column} {}} {{Insert Curve} {}} {{Scale Curve} {}} {{Scale Column} {}} "
              "{{Move Curve} {}} {{Move Column} {}}");
    zu_vls_free(&m);
    EXPECT_EQ(EDOBJ[ID_ARS].ft_menu_str(nullptr, &s->internal, nullptr), 1);
}

TEST_F(ArsEditor, LabelsMarkTheSelectedPoint) {
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    rt_point_labels pl[3];
    // Filling the array with 'x' makes an entry that was not written stand out: the empty string
    // in the last one can come from the editor alone.
    memset(pl, 'x', sizeof(pl));
    select(s, 1, 2);
    EDOBJ[ID_ARS].ft_edit_labels(nullptr, nullptr, pl, 3, zn_mat_identity, s, nullptr);
    EXPECT_STREQ(pl[0].str, "V");
    EXPECT_STREQ(pl[1].str, "pt");
    EXPECT_VEC(pl[1].pt, 0, 2, 1);
    EXPECT_STREQ(pl[2].str, "");
    // No room for the point: the last label ends the list.
    memset(pl, 'x', sizeof(pl));
    // Two slots hold "V" and the terminator. The "pt" label is dropped instead of leaving the list
    // without an end.
    EDOBJ[ID_ARS].ft_edit_labels(nullptr, nullptr, pl, 2, zn_mat_identity, s, nullptr);
    EXPECT_STREQ(pl[0].str, "V");
    EXPECT_STREQ(pl[1].str, "");
}

}  // namespace

namespace {

TEST_F(ArsEditor, AnotherRecordIsFatal) {
    // Setting the selection is not needed here: the record type is checked even for a step that
    // would otherwise do nothing.
    rt_edit *s = ars_ctx();
    ASSERT_NE(s, nullptr);
    // The magic is changed in this process, outside the death test, and so has to be restored
    // before the fixture takes the session down.
    rec(s)->magic = RT_ARBN_INTERNAL_MAGIC;
    EXPECT_DEATH(edit(s, ECMD_ARS_NEXT_PT), "rt_ars_internal");
    rec(s)->magic = RT_ARS_INTERNAL_MAGIC;
}

}  // namespace
