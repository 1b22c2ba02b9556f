// The sketch editor: picks by index and by mouse, vertex and segment moves, appends, deletes,
// reverse flags, the mode selector and the refusal rules.

#include <gtest/gtest.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>

#include <string>
#include <vector>

#include "shape_edit_fixture.h"

namespace {

using sketch_test::Sketch;

// The tests build a sketch, open it with sketch_ctx and send commands through edit, which returns
// 0 for an accepted command and 1 for a refused one. The outcome is then read back from the
// record, from the selection and pending pick in st(s), and from the message text. The selection
// is shared state: single moves, deletes and toggles act on curr_vert or curr_seg, so it has to be
// picked or set first.
class SketchEditor : public SketchEditDb {
  protected:
    // The cast is unchecked: segments are kept as untyped pointers, so index i must be in range
    // and known to hold a line.
    static const line_seg *line(rt_edit *s, size_t i) {
        return static_cast<const line_seg *>(rec(s)->curve.segment[i]);
    }
};

TEST_F(SketchEditor, PickingVerticesAndSegmentsByIndex) {
    Sketch sk;
    sk.square();
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    // Indices arrive as doubles and are cut toward zero, so -0.5 selects vertex 0; rounding down
    // would give -1 and a refusal. Likewise 3.9 selects segment 3 below.
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_VERTEX, {-0.5}), 0);
    EXPECT_EQ(st(s)->curr_vert, 0);
    EXPECT_EQ(s->e_inpara, 0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_VERTEX, {4}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: vertex index 4 out of range [0, 4)\n");
    EXPECT_EQ(s->e_inpara, 0);
    EXPECT_EQ(st(s)->curr_vert, 0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_VERTEX, {1e300}), 1);  // saturates, then out of range
    EXPECT_EQ(take_msgs(s), "ERROR: vertex index 2147483647 out of range [0, 4)\n");
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_VERTEX, {}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: vertex index required\n");

    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_SEGMENT, {3.9}), 0);
    EXPECT_EQ(st(s)->curr_seg, 3);
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_SEGMENT, {}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: segment index required\n");
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_SEGMENT, {-1}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: segment index -1 out of range [0, 4)\n");
}

TEST_F(SketchEditor, ProximityPickResolvesOnTheNextPick) {
    Sketch sk;
    sk.vertex(1, 0).vertex(0, 1).vertex(-1, 0);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    // The mouse point lies as far from vertex 0 as from vertex 1 in the view: the lower wins.
    point_t v0, v1, mid;
    // In the sketch plane mid is (0.5, 0.5): about 0.71 from vertices 0 and 1, and 1.58 from
    // vertex 2, so the tie is between the first two.
    MAT4X3PNT(v0, view_.gv_model2view, (point_t{1, 0, 0}));
    MAT4X3PNT(v1, view_.gv_model2view, (point_t{0, 1, 0}));
    VADD2(mid, v0, v1);
    VSCALE(mid, mid, 0.5);
    // The mouse call carries no command of its own, so the flag must be set before it. The call
    // itself just records a pending pick; the next edit without a typed index resolves it.
    rt_edit_set_edflag(s, ECMD_SKETCH_PICK_VERTEX);
    EXPECT_EQ(EDOBJ[ID_SKETCH].ft_edit_xy(s, mid), 0);
    EXPECT_EQ(st(s)->pick_pending, 1);
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_VERTEX), 0);
    EXPECT_EQ(st(s)->curr_vert, 0);
    EXPECT_EQ(st(s)->pick_pending, 0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_PICK_VERTEX), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: vertex index required\n");

    // Without a view the pending pick is refused and dropped.
    EXPECT_EQ(EDOBJ[ID_SKETCH].ft_edit_xy(s, v1), 0);
    s->edit_view = nullptr;
    s->e_inpara = 0;
    EXPECT_EQ(EDOBJ[ID_SKETCH].ft_edit(s), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_PICK_VERTEX proximity: no view attached\n");
    EXPECT_EQ(st(s)->pick_pending, 0);
}

TEST_F(SketchEditor, DeletingVerticesRenumbersSegments) {
    Sketch sk;
    sk.vertex(0, 0).vertex(1, 0).vertex(2, 0).vertex(3, 0).vertex(4, 0).line(3, 4);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    // The line uses vertices 3 and 4. The typed 5 is no index here: the command acts on curr_vert,
    // and this refusal leaves the parameter count at 1.
    st(s)->curr_vert = 3;
    EXPECT_EQ(edit(s, ECMD_SKETCH_DELETE_VERTEX, {5}), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: vertex 3 is referenced by a segment; delete the segment first\n");
    EXPECT_EQ(s->e_inpara, 1);

    st(s)->curr_vert = 2;
    // Removing vertex 2 moves vertices 3 and 4 down to 2 and 3, so the line's indices must drop by
    // one to keep its end points. The selection is cleared, since index 2 now names another
    // vertex.
    EXPECT_EQ(edit(s, ECMD_SKETCH_DELETE_VERTEX), 0);
    EXPECT_EQ(rec(s)->vert_count, 4u);
    EXPECT_EQ(line(s, 0)->start, 2);
    EXPECT_EQ(line(s, 0)->end, 3);
    EXPECT_EQ(rec(s)->verts[2][0], 3.0);
    EXPECT_EQ(st(s)->curr_vert, -1);
    EXPECT_EQ(edit(s, ECMD_SKETCH_DELETE_VERTEX), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: no vertex selected\n");
}

TEST_F(SketchEditor, MovingVerticesAndSegments) {
    Sketch sk;
    sk.vertex(0, 0).vertex(1, 0).vertex(2, 0).line(0, 1).bezier({1, 2, 1}).line(1, 2);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    // The list starts with the offset (0.5, 1), followed by indices. Vertex 1 is named twice and
    // moves twice, from (1, 0) to (2, 2); index 99 is skipped without a message because another
    // one was valid.
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_VERTEX_LIST, {0.5, 1, 1, 1, 99}), 0);
    EXPECT_EQ(rec(s)->verts[1][0], 2.0);
    EXPECT_EQ(rec(s)->verts[1][1], 2.0);
    EXPECT_EQ(rec(s)->verts[0][0], 0.0);
    EXPECT_EQ(take_msgs(s), "");
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_VERTEX_LIST, {1, 1, 99}), 0);
    EXPECT_EQ(take_msgs(s), "WARNING: ECMD_SKETCH_MOVE_VERTEX_LIST: no valid vertices moved\n");
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_VERTEX_LIST, {1, 1}), 1);
    EXPECT_EQ(s->e_inpara, 2);
    take_msgs(s);

    // A Bezier naming vertex 1 twice moves it once; the neighbours' shared vertices follow.
    st(s)->curr_seg = 1;
    // Vertex 1 goes from (2, 2) to (2, 0); a second move would leave it at y = -2. Vertex 2 goes
    // from (2, 0) to (2, -2).
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_SEGMENT, {0, -2}), 0);
    EXPECT_EQ(rec(s)->verts[1][1], 0.0);
    EXPECT_EQ(rec(s)->verts[2][1], -2.0);

    // Move Vertex sets the vertex (local units) and snaps it.
    st(s)->curr_vert = 0;
    // Units are converted before snapping: 0.3 and 0.1 become 3 and 1, and on a grid of 4 these go
    // to 4 and 0. Snapping the typed values first would give 0 for both.
    s->local2base = 10.0;
    s->snap = 1;
    s->snap_spacing = 4;
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_VERTEX, {0.3, 0.1}), 0);
    EXPECT_EQ(rec(s)->verts[0][0], 4.0);
    EXPECT_EQ(rec(s)->verts[0][1], 0.0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_VERTEX, {1}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: two parameters required (U V in mm)\n");
    EXPECT_EQ(s->e_inpara, 0);
    st(s)->curr_seg = -1;
    EXPECT_EQ(edit(s, ECMD_SKETCH_MOVE_SEGMENT, {1, 1}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: no segment selected (use ECMD_SKETCH_PICK_SEGMENT first)\n");
    EXPECT_EQ(s->e_inpara, 2);
}

TEST_F(SketchEditor, AppendingAndDeletingSegments) {
    Sketch sk;
    sk.vertex(0, 0).vertex(1, 0).vertex(1, 1);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(edit(s, ECMD_SKETCH_APPEND_LINE, {0, 1}), 0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_APPEND_ARC, {1, 2, 0.5, 1, 1}), 0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_APPEND_BEZIER, {0, 1, 2}), 0);
    ASSERT_EQ(rec(s)->curve.count, 3u);
    const auto *arc = static_cast<const carc_seg *>(rec(s)->curve.segment[1]);
    EXPECT_DOUBLE_EQ(arc->radius, 0.5);
    EXPECT_EQ(arc->center_is_left, 1);
    EXPECT_EQ(arc->orientation, 1);
    EXPECT_EQ(arc->center, -1);
    const auto *bz = static_cast<const bezier_seg *>(rec(s)->curve.segment[2]);
    EXPECT_EQ(bz->degree, 2);
    EXPECT_EQ(bz->ctl_points[2], 2);
    for (int i = 0; i < 3; i++) EXPECT_EQ(rec(s)->curve.reverse[i], 0);

    // Vertices run from 0 to 2, so 3 and 7 are out of range. The segment count must still be 3
    // after a refusal, so no half-made segment may stay behind.
    struct Case {
        int flag;
        std::vector<double> vals;
        const char *msg;
    } refused[] = {
        {ECMD_SKETCH_APPEND_LINE, {0}, "ERROR: two vertex indices required (start end)\n"},
        {ECMD_SKETCH_APPEND_LINE, {0, 3}, "ERROR: vertex index out of range (have 3 verts)\n"},
        {ECMD_SKETCH_APPEND_ARC, {0, 1, 1},
         "ERROR: 5 parameters required (start_vi end_vi radius_mm center_is_left orientation)\n"},
        {ECMD_SKETCH_APPEND_BEZIER, {1, 7, 2}, "ERROR: control point index 7 out of range\n"},
        {ECMD_SKETCH_APPEND_BEZIER, {1},
         "ERROR: at least 2 vertex indices required (e_inpara = degree+1 control points)\n"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(edit(s, c.flag, c.vals), 1);
        EXPECT_EQ(take_msgs(s), c.msg);
        EXPECT_EQ(s->e_inpara, 0);
        EXPECT_EQ(rec(s)->curve.count, 3u);
    }

    // Deleting closes the gap in the segment array: the arc's own pointer moves to slot 0 without
    // a copy, and the vertices stay.
    st(s)->curr_seg = 0;
    EXPECT_EQ(edit(s, ECMD_SKETCH_DELETE_SEGMENT), 0);
    ASSERT_EQ(rec(s)->curve.count, 2u);
    EXPECT_EQ(rec(s)->curve.segment[0], arc);
    EXPECT_EQ(st(s)->curr_seg, -1);
    EXPECT_EQ(rec(s)->vert_count, 3u);
}

TEST_F(SketchEditor, ToggleSegReverseMakesTheFlags) {
    Sketch sk;
    sk.square();
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    // This gives the toggle a record without reverse flags. The pointer is cleared after the free
    // so that the toggle sees that case and does not write into freed memory.
    zu_free(rec(s)->curve.reverse, "crv->reverse");
    rec(s)->curve.reverse = nullptr;
    EXPECT_EQ(edit(s, ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE, {9}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE: no segment selected\n");
    EXPECT_EQ(s->e_inpara, 1);
    st(s)->curr_seg = 2;
    // The typed 9 is ignored; the selected segment 2 is toggled. The new array has one flag for
    // each of the four segments, zero except the toggled one.
    EXPECT_EQ(edit(s, ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE, {9}), 0);
    ASSERT_NE(rec(s)->curve.reverse, nullptr);
    EXPECT_EQ((std::vector<int>(rec(s)->curve.reverse, rec(s)->curve.reverse + 4)),
              (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(s->e_inpara, 1);
    EXPECT_EQ(edit(s, ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE), 0);
    EXPECT_EQ(rec(s)->curve.reverse[2], 0);
}

TEST_F(SketchEditor, AddVertexSelectsIt) {
    Sketch sk;
    sk.vertex(0, 0);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    s->local2base = 10.0;
    // Typed values are in local units, so (1, 2) is stored as (10, 20). The new vertex goes to the
    // end, and its index, the old count of 1, becomes the selection.
    EXPECT_EQ(edit(s, ECMD_SKETCH_ADD_VERTEX, {1, 2}), 0);
    ASSERT_EQ(rec(s)->vert_count, 2u);
    EXPECT_EQ(rec(s)->verts[1][0], 10.0);
    EXPECT_EQ(rec(s)->verts[1][1], 20.0);
    EXPECT_EQ(st(s)->curr_vert, 1);
    EXPECT_EQ(edit(s, ECMD_SKETCH_ADD_VERTEX, {1}), 1);
    EXPECT_EQ(s->e_inpara, 1);
}

TEST_F(SketchEditor, ModeSelectorRunsTheCommand) {
    Sketch sk;
    sk.square();
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // The parameter has to be in place first because selecting the mode runs the pick at once.
    give(s, {2});
    EDOBJ[ID_SKETCH].ft_set_edit_mode(s, ECMD_SKETCH_PICK_SEGMENT);
    EXPECT_EQ(s->edmode, 5);
    EXPECT_EQ(st(s)->curr_seg, 2);
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REDRAW));
    EXPECT_EQ(log.state_extra, std::vector<int>{0});

    const edit_menu_row *menu = EDOBJ[ID_SKETCH].ft_menu_item(nullptr);
    EXPECT_STREQ(menu[0].menu_string, "SKETCH MENU");
    EXPECT_STREQ(menu[3].menu_string, "Move Vertex List");
    EXPECT_STREQ(menu[20].menu_string, "Toggle Seg Reverse");
    EXPECT_STREQ(menu[21].menu_string, "");
    menu[2].menu_func(s, menu[2].menu_arg);  // Move Vertex, nothing selected: refused
    EXPECT_EQ(s->edmode, 1);
    EXPECT_EQ(log.messages, "ERROR: no vertex selected (use ECMD_SKETCH_PICK_VERTEX first)\n");

    // Every command of the descriptor is interactive and ordered by tens.
    const rt_edit_prim_desc *d = EDOBJ[ID_SKETCH].ft_edit_desc();
    ASSERT_EQ(d->ncmd, 20);
    for (int i = 0; i < d->ncmd; i++) {
        EXPECT_EQ(d->cmds[i].interactive, 1);
        EXPECT_EQ(d->cmds[i].display_order, 10 * (i + 1));
    }
}

TEST_F(SketchEditor, AnotherRecordIsFatal) {
    Sketch sk;
    sk.square();
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    rec(s)->magic = RT_ARBN_INTERNAL_MAGIC;
    EXPECT_DEATH(edit(s, ECMD_SKETCH_APPEND_LINE, {0, 1}), "rt_sketch_internal");
    // The death check runs in a child process, so the wrong magic is still in this process's
    // record. It is put back before the fixture releases the record.
    rec(s)->magic = RT_SKETCH_INTERNAL_MAGIC;
}

}  // namespace
