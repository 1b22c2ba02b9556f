// The pipe editor: selecting, stepping, appending, prepending, splitting, deleting and moving
// points, the size commands through the constraint projection, and the keypoint.

#include <tracer/prim/pipe.h>
#include <tracer/prim/pipe_edit.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "bound_fixture.h"

namespace {

// Builds pipes as circular lists of points and runs the pipe editor on them, checking the list,
// the messages and the selected point after each step. The selection lives in the context's
// prim_state and carries over from one command to the next, so most point commands need an
// ECMD_PIPE_SELECT_POINT first. Tests compare the selected node with nth() by address, which tells
// a moved selection from a point that merely has equal values. Return values differ by command:
// failed steps and size commands give 1, while a refused select, move or delete gives 0 and leaves
// only a message.
struct Pnt {
    double x, y, z, id, od, bend;
};

// The list head must be initialised before the first insert, and each point needs its magic
// number, because the editor checks it and aborts on a wrong one, as CorruptPointIsFatal shows.
rt_pipe_internal *new_pipe(const std::vector<Pnt> &pts) {
    auto *p = static_cast<rt_pipe_internal *>(zu_calloc(1, sizeof(rt_pipe_internal), "test pipe"));
    p->magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&p->points);
    for (const Pnt &q : pts) {
        auto *w = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "test pnt"));
        w->l.magic = WDB_PIPESEG_MAGIC;
        VSET(w->coord, q.x, q.y, q.z);
        w->id = q.id;
        w->od = q.od;
        w->bend_radius = q.bend;
        // Inserting before the head of a circular list appends, so element i of the vector becomes
        // nth(s, i).
        zu_list_insert(&p->points, &w->l);
    }
    return p;
}

// Three points along x, 100 apart.
std::vector<Pnt> line3() {
    return {{0, 0, 0, 0, 10, 20}, {100, 0, 0, 0, 10, 20}, {200, 0, 0, 0, 10, 20}};
}

}  // namespace

class PipeEdit : public BoundEdit {
  protected:
    // Null when no point is selected, which is the state right after bind().
    static wdb_pipe_pnt *sel(rt_edit *s) { return static_cast<rt_pipe_edit *>(s->prim_state)->es_pipe_pnt; }
    static rt_pipe_internal *pipe(rt_edit *s) { return static_cast<rt_pipe_internal *>(s->internal.idb_ptr); }
    static wdb_pipe_pnt *nth(rt_edit *s, int i) { return rt_pipe_get_seg_i(pipe(s), i); }
    static int count(rt_edit *s) { return zu_list_len(&pipe(s)->points); }
    // Frees the points but keeps the head, leaving a valid empty list. It does not touch the
    // selection, so a caller that had selected a point must clear es_pipe_pnt itself.
    static void empty_out(rt_edit *s) {
        zu_list *head = &pipe(s)->points;
        while (!ZU_LIST_IS_EMPTY(head)) {
            zu_list *l = head->forw;
            zu_list_dequeue(l);
            zu_free(l, "test pnt");
        }
    }
};

TEST_F(PipeEdit, SelectPointTakesTheEarlierOfEqualDistances) {
    // The view looks along z: points (0,0,0) and (0,0,50) lie on the same view line.
    rt_edit *s = bind(ID_PIPE, new_pipe({{0, 0, 0, 0, 10, 20}, {0, 0, 50, 0, 10, 20}, {0, 100, 50, 0, 10, 20}}));
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {0, 0, 0}), 0);
    EXPECT_EQ(sel(s), nth(s, 0));
    // Seen along z, the third point is 10 away from this position and the first two are 90 away.
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {0, 90, 0}), 0);
    EXPECT_EQ(sel(s), nth(s, 2));
    // Too few coordinates leave the earlier selection standing.
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {1, 2}), 0);
    EXPECT_EQ(msgs(s), "x y z coordinates required for segment selection\n");
    EXPECT_EQ(sel(s), nth(s, 2));
}

// With no neighbour to copy from, a new point gets the defaults id 0, od 30 and bend 40, not the
// 10 and 20 the removed points had. Appending selects the new point; prepending to an empty pipe
// leaves nothing selected.
TEST_F(PipeEdit, AppendAndPrependOnAnEmptyPipe) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    empty_out(s);
    EXPECT_EQ(edit(s, ECMD_PIPE_APPEND_POINT, {1, 2, 3}), 0);
    ASSERT_EQ(count(s), 1);
    const wdb_pipe_pnt *p = nth(s, 0);
    EXPECT_EQ(p->id, 0.0);
    EXPECT_EQ(p->od, 30.0);
    EXPECT_EQ(p->bend_radius, 40.0);
    EXPECT_VEC(p->coord, 1, 2, 3);
    EXPECT_EQ(sel(s), p);

    rt_edit *t = bind(ID_PIPE, new_pipe(line3()));
    empty_out(t);
    EXPECT_EQ(edit(t, ECMD_PIPE_PREPEND_POINT, {1, 2, 3}), 0);
    ASSERT_EQ(count(t), 1);
    EXPECT_EQ(nth(t, 0)->od, 30.0);
    EXPECT_EQ(sel(t), nullptr);
}

// The appended point goes in behind the selected one, at index 2, and becomes the selection.
// Prepending then puts another point at index 2 and pushes the selected one to index 3, without
// selecting the newcomer.
TEST_F(PipeEdit, AppendAfterTheSelectionCopiesItsSizes) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {100, 0, 0}), 0);
    EXPECT_EQ(edit(s, ECMD_PIPE_APPEND_POINT, {150, 50, 0}), 0);
    ASSERT_EQ(count(s), 4);
    EXPECT_EQ(sel(s), nth(s, 2));
    EXPECT_VEC(nth(s, 2)->coord, 150, 50, 0);
    EXPECT_EQ(nth(s, 2)->od, 10.0);
    EXPECT_EQ(edit(s, ECMD_PIPE_PREPEND_POINT, {120, 60, 0}), 0);
    EXPECT_EQ(count(s), 5);
    EXPECT_EQ(sel(s), nth(s, 3));
}

TEST_F(PipeEdit, SplitAfterTheLastPointOnlyLogs) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {200, 0, 0}), 0);
    // This refusal goes to stderr through the log, not to the context's messages, so the capture
    // has to start before the command.
    testing::internal::CaptureStderr();
    EXPECT_EQ(edit(s, ECMD_PIPE_SPLIT_SEGMENT, {250, 0, 0}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pipe_split_pnt: cannot split after the last point\n"), std::string::npos);
    EXPECT_EQ(msgs(s), "");
    EXPECT_EQ(count(s), 3);

    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {0, 0, 0}), 0);
    EXPECT_EQ(edit(s, ECMD_PIPE_SPLIT_SEGMENT, {50, 0, 0}), 0);
    EXPECT_EQ(count(s), 4);
    EXPECT_VEC(nth(s, 1)->coord, 50, 0, 0);
    // A split puts the new point after the selected one, at index 1, and the selection stays on
    // the old point.
    EXPECT_EQ(sel(s), nth(s, 0));
}

// Deleting the selected first point moves the selection to its successor, the point at x = 100,
// which is now index 0. A pipe must keep two points, so the next delete is refused and both the
// list and the selection stay.
TEST_F(PipeEdit, DeletePoint) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {0, 0, 0}), 0);
    EXPECT_EQ(edit(s, ECMD_PIPE_DELETE_POINT, {}), 0);
    EXPECT_EQ(count(s), 2);
    EXPECT_EQ(sel(s), nth(s, 0));
    EXPECT_VEC(nth(s, 0)->coord, 100, 0, 0);

    EXPECT_EQ(edit(s, ECMD_PIPE_DELETE_POINT, {}), 0);
    EXPECT_EQ(msgs(s), "Cannot delete this point, it will result in an illegal pipe\n");
    EXPECT_EQ(count(s), 2);
    EXPECT_EQ(sel(s), nth(s, 0));

    rt_edit *t = bind(ID_PIPE, new_pipe(line3()));
    KeyLog log;
    log.attach(t);
    EXPECT_EQ(edit(t, ECMD_PIPE_DELETE_POINT, {}), 0);
    EXPECT_EQ(msgs(t), "No pipe segment selected\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
}

// A step past either end, or with nothing selected, leaves a message and does not wrap round,
// although the underlying list is circular.
TEST_F(PipeEdit, StepsStopAtTheEnds) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_EQ(edit(s, ECMD_PIPE_NEXT_POINT, {}), 1);
    EXPECT_EQ(msgs(s), "No Pipe Segment selected\n");
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {200, 0, 0}), 0);
    EXPECT_EQ(edit(s, ECMD_PIPE_NEXT_POINT, {}), 1);
    EXPECT_EQ(msgs(s), "Current segment is the last\n");
    EXPECT_EQ(edit(s, ECMD_PIPE_PREV_POINT, {}), 0);
    EXPECT_EQ(sel(s), nth(s, 1));

    // Through the mode selector the step is made and logged, then the context is processed.
    zu_vls_trunc(s->msgs, 0);
    EDOBJ[ID_PIPE].ft_set_edit_mode(s, ECMD_PIPE_PREV_POINT);
    EXPECT_EQ(sel(s), nth(s, 0));
    // A step is done at once, so the mode selector leaves no command active afterwards.
    EXPECT_EQ(s->edflag, 0);
    EDOBJ[ID_PIPE].ft_set_edit_mode(s, ECMD_PIPE_PREV_POINT);
    EXPECT_EQ(msgs(s), "Current segment is the first\n");
}

TEST_F(PipeEdit, SizeCommandsProposeFactors) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_EQ(edit(s, ECMD_PIPE_SET_POINT_OD, {20}), 1);
    EXPECT_EQ(msgs(s), "pscale: no pipe segment selected for scaling\n");
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {100, 0, 0}), 0);
    // The typed diameter becomes a factor against the current one: 20 / 10 = 2, which is then
    // applied to the selected point.
    EXPECT_EQ(edit(s, ECMD_PIPE_SET_POINT_OD, {20}), 0);
    EXPECT_EQ(s->es_scale, 2.0);
    EXPECT_EQ(nth(s, 1)->od, 20.0);

    // Every inner diameter is 0: no reference, the factor is the negated value.
    EXPECT_EQ(edit(s, ECMD_PIPE_SET_ID, {4}), 0);
    EXPECT_EQ(s->es_scale, -4.0);

    struct Case {
        int flag;
        std::vector<double> vals;
        const char *msg;
    };
    // The rows cover the argument count and the lower limits. Zero is refused for an outer
    // diameter, while the inner diameter's message speaks of values below 0, since 0 is how a
    // solid pipe is stored.
    const Case refusals[] = {
        {ECMD_PIPE_SET_OD, {1, 2}, "ERROR: only one argument needed\n"},
        {ECMD_PIPE_SET_OD, {0}, "ERROR: SCALE FACTOR <= 0\n"},
        {ECMD_PIPE_SET_POINT_BEND, {-1}, "ERROR: SCALE FACTOR <= 0\n"},
        {ECMD_PIPE_SET_POINT_ID, {-1}, "ERROR: SCALE FACTOR < 0\n"},
    };
    for (const Case &c : refusals) {
        EXPECT_EQ(edit(s, c.flag, c.vals), 1);
        EXPECT_EQ(msgs(s), c.msg);
        // A refusal also drops the typed values, so they cannot be picked up by a later command.
        EXPECT_EQ(s->e_inpara, 0);
    }
    // Unlike the inner diameter above, an outer diameter with no non-zero reference is an error
    // and not a negated factor.
    for (int i = 0; i < 3; i++) nth(s, i)->od = 0.0;
    EXPECT_EQ(edit(s, ECMD_PIPE_SET_OD, {5}), 1);
    EXPECT_EQ(msgs(s), "Entire pipe solid has zero OD!\n");
}

TEST_F(PipeEdit, MovePointGoesThroughTheProjection) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_EQ(edit(s, ECMD_PIPE_MOVE_POINT, {1, 1, 1}), 0);
    EXPECT_EQ(msgs(s), "No pipe segment selected\n");
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {100, 0, 0}), 0);
    EXPECT_EQ(edit(s, ECMD_PIPE_MOVE_POINT, {100, 30, 0}), 0);
    // Pulling the middle point 30 sideways already meets the pipe's constraints, so the projection
    // leaves the typed position unchanged.
    EXPECT_VEC(nth(s, 1)->coord, 100, 30, 0);
}

TEST_F(PipeEdit, KeypointOfAPipeWithoutPointsIsTheOrigin) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    EXPECT_VEC(s->keypoint_pos, 0, 0, 0);
    EXPECT_EQ(edit(s, ECMD_PIPE_SELECT_POINT, {200, 0, 0}), 0);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1, 2, 3);
    point_t kp;
    EXPECT_STREQ(EDOBJ[ID_PIPE].ft_edit_keypoint(&kp, nullptr, m, s, &tol_), "V");
    // The keypoint is the selected point carried through the matrix: (200,0,0) shifted by (1,2,3).
    EXPECT_VEC(kp, 201, 2, 3);
    empty_out(s);
    // empty_out() has freed the selected node, so the pointer must be cleared before the keypoint
    // is asked for again.
    static_cast<rt_pipe_edit *>(s->prim_state)->es_pipe_pnt = nullptr;
    EXPECT_STREQ(EDOBJ[ID_PIPE].ft_edit_keypoint(&kp, nullptr, m, s, &tol_), "V");
    EXPECT_VEC(kp, 1, 2, 3);
}

// A point command without a selection is undone in full: flag 0, mode -1 and no state key. Setting
// the outer diameter of the whole pipe needs no selection and enters scale mode 2.
TEST_F(PipeEdit, ModeSelectorNeedsASelectionForPointCommands) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    KeyLog log;
    log.attach(s);
    EDOBJ[ID_PIPE].ft_set_edit_mode(s, ECMD_PIPE_MOVE_POINT);
    EXPECT_EQ(s->edflag, 0);
    EXPECT_EQ(s->edmode, -1);
    EXPECT_EQ(msgs(s), "No Pipe Segment selected\n");
    EXPECT_FALSE(log.fired(RT_EDIT_KEY_STATE));
    EDOBJ[ID_PIPE].ft_set_edit_mode(s, ECMD_PIPE_SET_OD);
    EXPECT_EQ(s->edmode, 2);
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_STATE));
}

TEST_F(PipeEdit, CorruptPointIsFatal) {
    rt_edit *s = bind(ID_PIPE, new_pipe(line3()));
    wdb_pipe_pnt *p = nth(s, 1);
    p->l.magic = 0x12345678u;
    // The command runs in a child process, so the abort does not end the test run, and the
    // parent's list is unchanged.
    EXPECT_DEATH(edit(s, ECMD_PIPE_SELECT_POINT, {0, 0, 0}), "s/b wdb_pipe_pnt");
    // Restores the magic number so that the list can be walked again when the context is released.
    p->l.magic = WDB_PIPESEG_MAGIC;
}
