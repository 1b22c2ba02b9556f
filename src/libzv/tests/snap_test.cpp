// Tests of snapping to drawn segments, data-line crossings and the grid.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/snap.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include <vector>

namespace {

// A 100 x 100 pixel view, alone or in a set, centred on the model origin. With scale s the snap
// radius for lines of width 1 is s / 5 model units (10 pixels of a 2s-wide view).
class SnapView : public testing::Test {
  protected:
    // The scale, size and inverse size depend on one another and are set together by hand, then
    // zv_update derives the matrices from them. Scale 5 makes the view 10 units wide, so a pixel
    // is 0.1 units and 10 pixels are a radius of 1. A size of 0 by 0 pixels stands for a view
    // without a window.
    void make(bool in_set, fastf_t scale, int width = 100, int height = 100) {
        memset(&v, 0, sizeof(v));
        memset(&set, 0, sizeof(set));
        if (in_set) {
            zv_set_init(&set);
            zv_init(&v, &set);
            zv_set_add_view(&set, &v);
        } else {
            zv_init(&v, nullptr);
        }
        v.gv_width = width;
        v.gv_height = height;
        v.gv_scale = scale;
        v.gv_size = 2.0 * scale;
        v.gv_isize = 1.0 / v.gv_size;
        zv_update(&v);
        made = true;
    }
    void TearDown() override {
        if (!made) return;
        // The data lines point at arrays on the test's stack, which may be gone by now, so the
        // view drops them before anything looks at them again.
        memset(&v.gv_data.lines, 0, sizeof(v.gv_data.lines));
        memset(&v.gv_sdata.lines, 0, sizeof(v.gv_sdata.lines));
        zv_clear(&v, 0);
        if (set.i) zv_set_rm_view(&set, &v);
        zv_free(&v);
        if (set.i) {
            zv_vlist_cleanup(&set.i->vlfree);
            zv_set_free(&set);
        }
        // Tests with a table of cases call TearDown after each one, and the framework's own call
        // at the end must then do nothing.
        made = false;
    }
    // An object holding one polyline through the given points (a move, then draws).
    zv_scene_obj *polyline(int flags, const std::vector<std::vector<fastf_t>> &pts) {
        // The flags choose the table the object is entered in, and with it the snap filters that
        // let it through.
        zv_scene_obj *s = zv_obj_get(&v, flags);
        for (size_t i = 0; i < pts.size(); i++) {
            point_t p = {pts[i][0], pts[i][1], pts[i][2]};
            zv_vlist_append(s->vlfree, &s->vlist, p, i ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE);
        }
        return s;
    }
    zview v;
    zview_set set;
    bool made = false;
};

void expect_pt(const point_t got, fastf_t x, fastf_t y, fastf_t z) {
    EXPECT_NEAR(got[0], x, 1e-9);
    EXPECT_NEAR(got[1], y, 1e-9);
    EXPECT_NEAR(got[2], z, 1e-9);
}

TEST_F(SnapView, GridSnapRoundsToGridPoints) {
    struct Case {
        const char *name;
        fastf_t scale, res;
        point_t anchor;
        fastf_t vx, vy;
        fastf_t ex, ey;  // expected model x, y
    };
    // In the second case the scale of 10 turns (0.39, -0.11) into model (3.9, -1.1), which is
    // (2.9, -1.6) from the anchor or (1.45, -0.8) cells. That rounds to (1, -1) cells, giving (3,
    // -1.5). Rounding without the anchor would give (4, -2).
    const Case cases[] = {
        {"unit grid at the view centre", 1.0, 1.0, {0, 0, 0}, 0.4, -0.6, 0.0, -1.0},
        {"spacing 2, anchor off centre", 10.0, 2.0, {1.0, 0.5, 0}, 0.39, -0.11, 3.0, -1.5},
        {"spacing 2, anchor off centre, other cell",
         10.0,
         2.0,
         {1.0, 0.5, 0},
         0.41,
         0.12,
         5.0,
         0.5},
        {"spacing 0.5 at scale 100", 100.0, 0.5, {0.25, 0, 0}, 0.0101, 0.0, 1.25, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(false, c.scale);
        zv_grid_state &g = v.gv_settings->grid;
        g.res_h = g.res_v = c.res;
        VMOVE(g.anchor, c.anchor);
        fastf_t x = c.vx, y = c.vy;
        EXPECT_EQ(zv_snap_grid_2d(&v, &x, &y), 1);
        // Back in model space the point lies a whole number of cells from the anchor.
        EXPECT_NEAR(x * c.scale, c.ex, 1e-9);
        EXPECT_NEAR(y * c.scale, c.ey, 1e-9);
        TearDown();
    }
}

TEST_F(SnapView, GridSnapRefusesZeroResolutionAndNulls) {
    make(false, 1.0);
    fastf_t x = 0.4, y = 0.3;
    // One zero spacing is enough to refuse, even with the other left as it was, and the caller's
    // coordinates must stay as they were.
    v.gv_settings->grid.res_v = 0.0;
    EXPECT_EQ(zv_snap_grid_2d(&v, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 0.4);
    EXPECT_DOUBLE_EQ(y, 0.3);
    // A usable spacing again, so that the refusals below are due to the null arguments alone.
    v.gv_settings->grid.res_v = 1.0;
    EXPECT_EQ(zv_snap_grid_2d(&v, nullptr, &y), 0);
    EXPECT_EQ(zv_snap_grid_2d(nullptr, &x, &y), 0);
}

TEST_F(SnapView, SegmentsOfAChain) {
    struct Case {
        const char *name;
        point_t p;
        int snapped;
        point_t expect;
    };
    // Radius 1 (scale 5); an open square without its closing side, and two separate lines.
    const Case cases[] = {
        {"first side", {5, 0.5, 0}, 1, {5, 0, 0}},
        {"third side", {5, 9.6, 0}, 1, {5, 10, 0}},
        {"no closing side", {-0.5, 5, 0}, 0, {0, 0, 0}},
        {"no segment across the move", {22, 2.5, 0}, 0, {0, 0, 0}},
        {"second separate line", {24.5, 5.5, 0}, 1, {24.5, 5, 0}},
    };
    // The two refused points lie within the radius of a segment that must not exist. (-0.5, 5) is
    // 0.5 from where a closing side would run, and (22, 2.5) is about 0.43 from a line joining
    // (21, 0) to (24, 5), which would appear if the second move were taken for a draw.
    make(false, 5.0);
    polyline(ZV_VIEW_OBJS, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    zv_scene_obj *two = polyline(ZV_VIEW_OBJS, {{20, 0, 0}, {21, 0, 0}});
    point_t a = {24, 5, 0}, b = {25, 5, 0};
    zv_vlist_append(two->vlfree, &two->vlist, a, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(two->vlfree, &two->vlist, b, ZV_VLIST_LINE_DRAW);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with values no case expects, so a miss can be seen to leave the output alone.
        point_t out = {-7, -7, -7};
        EXPECT_EQ(zv_snap_lines_3d(out, &v, c.p), c.snapped);
        if (c.snapped)
            expect_pt(out, c.expect[0], c.expect[1], c.expect[2]);
        else
            expect_pt(out, -7, -7, -7);
    }
}

TEST_F(SnapView, SegmentAcrossAChunkBoundary) {
    make(false, 5.0);
    std::vector<std::vector<fastf_t>> pts;
    for (int i = 0; i < 35; i++) pts.push_back({(fastf_t)i, 0, 0});  // fills the first chunk
    pts.push_back({34, 10, 0});                                      // first command of the second
    zv_scene_obj *s = polyline(ZV_VIEW_OBJS, pts);
    // The test is pointless unless the last command really starts a new chunk, so that is made
    // sure of first.
    ASSERT_EQ(zu_list_len(&s->vlist), 2);
    // The point is 0.4 from the side that starts at (34, 0) in the first chunk and ends in the
    // second. It is found only if the previous point is carried over from chunk to chunk.
    point_t p = {34.4, 5, 0}, out;
    EXPECT_EQ(zv_snap_lines_3d(out, &v, p), 1);
    expect_pt(out, 34, 5, 0);
}

TEST_F(SnapView, ViewWithoutWindowUsesRadius100) {
    make(false, 5.0, 0, 0);
    polyline(ZV_VIEW_OBJS, {{0, 0, 0}, {0, 1000, 0}});
    // Without pixels there is nothing to scale a radius from, and the fixed one applies: 99 units
    // from the line is inside, 101 is outside.
    point_t near = {99, 500, 0}, far = {101, 500, 0}, out;
    EXPECT_EQ(zv_snap_lines_3d(out, &v, near), 1);
    expect_pt(out, 0, 500, 0);
    EXPECT_EQ(zv_snap_lines_3d(out, &v, far), 0);
}

TEST_F(SnapView, FlagsAndSnapListChooseCandidates) {
    struct Case {
        const char *name;
        int flags;
        bool list_db, list_view;
        int snapped;
        fastf_t y;
    };
    // Database line at y 0, view line at y 3, data line at y 1; the pointer is at y 2.1.
    const Case cases[] = {
        {"everything", 0, false, false, 1, 3.0},
        {"data lines only", ZV_SNAP_DATA, false, false, 1, 1.0},
        {"database objects", ZV_SNAP_DB, false, false, 1, 0.0},
        {"view objects", ZV_SNAP_VIEW, false, false, 1, 3.0},
        {"local tables hold nothing", ZV_SNAP_LOCAL, false, false, 0, 0.0},
        {"shared tables and data", ZV_SNAP_SHARED | ZV_SNAP_DATA, false, false, 1, 3.0},
        {"list with database filter", ZV_SNAP_DB, true, true, 1, 0.0},
        {"list with view filter", ZV_SNAP_VIEW, true, true, 1, 3.0},
        {"list of a database object, view filter", ZV_SNAP_VIEW, true, false, 0, 0.0},
        {"list and data lines", 0, true, false, 1, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(true, 50.0);  // radius 10
        zv_scene_obj *db = polyline(ZV_DB_OBJS, {{0, 0, 0}, {10, 0, 0}});
        zv_scene_obj *vo = polyline(ZV_VIEW_OBJS, {{0, 3, 0}, {10, 3, 0}});
        point_t data[2] = {{0, 1, 0}, {10, 1, 0}};
        v.gv_data.lines.points = data;
        v.gv_data.lines.num_points = 2;
        zv_settings *st = v.gv_settings;
        st->snap_flags = c.flags;
        // Once the list has entries, they replace the search through the tables. In the last case
        // the nearer view line is not listed, so the data line wins over the listed database line.
        if (c.list_db) zu_ptbl_ins(&st->snap_objs, db);
        if (c.list_view) zu_ptbl_ins(&st->snap_objs, vo);
        point_t p = {5, 2.1, 0}, out = {0, -9, 0};
        EXPECT_EQ(zv_snap_lines_3d(out, &v, p), c.snapped);
        if (c.snapped) expect_pt(out, 5, c.y, 0);
        TearDown();
    }
}

TEST_F(SnapView, ListedObjectsUseTheirOwnLineWidth) {
    make(false, 5.0);  // radius 1 per unit of line width
    zv_scene_obj *s = polyline(ZV_VIEW_OBJS, {{0, 0, 0}, {10, 0, 0}});
    zu_ptbl_ins(&v.gv_settings->snap_objs, s);
    point_t p = {5, 2, 0}, out;
    EXPECT_EQ(zv_snap_lines_3d(out, &v, p), 0);
    // The pointer is 2 units away: outside the radius of 1 for width 1, inside the radius of 3 for
    // width 3.
    s->settings->line_width = 3;
    EXPECT_EQ(zv_snap_lines_3d(out, &v, p), 1);
    expect_pt(out, 5, 0, 0);
    // Releasing the object takes it off the snap list.
    zv_obj_put(s);
    // An entry left behind would point to a record that may be reused for another object.
    EXPECT_EQ(v.gv_settings->snap_objs.count, 0);
}

TEST_F(SnapView, CrossingDataLinesLockThePointer) {
    struct Case {
        const char *name;
        bool split;  // one line in each data group, else both in the first
        point_t a0, a1, b0, b1;
        point_t p;
        point_t expect;
    };
    // Snapping to the nearest line alone would give (0.3, 0) in the first case and (2.3, 1) in the
    // second. With two lines in reach the crossing is taken instead, whether they come from the
    // same group or not.
    const Case cases[] = {
        {"one line in each group",
         true,
         {0, -5, 0},
         {0, 5, 0},
         {-5, 0, 0},
         {5, 0, 0},
         {0.3, 0.2, 0},
         {0, 0, 0}},
        {"both lines in one group",
         false,
         {-5, 1, 0},
         {5, 1, 0},
         {2, -5, 0},
         {2, 5, 0},
         {2.3, 1.1, 0},
         {2, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(false, 5.0);  // radius 1
        point_t first[4], second[2];
        VMOVE(first[0], c.a0);
        VMOVE(first[1], c.a1);
        if (c.split) {
            VMOVE(second[0], c.b0);
            VMOVE(second[1], c.b1);
            v.gv_data.lines.points = first;
            v.gv_data.lines.num_points = 2;
            v.gv_sdata.lines.points = second;
            v.gv_sdata.lines.num_points = 2;
        } else {
            VMOVE(first[2], c.b0);
            VMOVE(first[3], c.b1);
            v.gv_data.lines.points = first;
            // The points are read in pairs, so four of them are two separate lines and not a path
            // of three segments.
            v.gv_data.lines.num_points = 4;
        }
        point_t out;
        EXPECT_EQ(zv_snap_lines_3d(out, &v, c.p), 1);
        expect_pt(out, c.expect[0], c.expect[1], c.expect[2]);
        TearDown();
    }
}

TEST_F(SnapView, OddDataPointIsIgnored) {
    make(false, 5.0);
    point_t pts[3] = {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}};
    v.gv_data.lines.points = pts;
    v.gv_data.lines.num_points = 3;
    // The lone point is only 0.2 away, well inside the radius of 1, yet it gives nothing to snap
    // to because it has no partner. The complete pair before it still works.
    point_t near_lone = {5, 5.2, 0}, near_seg = {5, 0.3, 0}, out;
    EXPECT_EQ(zv_snap_lines_3d(out, &v, near_lone), 0);
    EXPECT_EQ(zv_snap_lines_3d(out, &v, near_seg), 1);
    expect_pt(out, 5, 0, 0);
}

TEST_F(SnapView, ViewCoordinateSnapAndCentring) {
    make(false, 5.0);
    fastf_t x = 0.3, y = 0.3;
    EXPECT_EQ(zv_snap_lines_2d(&v, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 0.3);
    EXPECT_DOUBLE_EQ(y, 0.3);
    EXPECT_EQ(zv_snap_lines_2d(&v, nullptr, &y), 0);

    polyline(ZV_VIEW_OBJS, {{0.5, -10, 0}, {0.5, 10, 0}});
    // (0.02, 0.1) in view terms is model (0.1, 0.5): 0.4 from the line at x 0.5
    x = 0.02;
    y = 0.1;
    // The snapped model point is (0.5, 0.5), which the scale of 5 turns back into (0.1, 0.1).
    EXPECT_EQ(zv_snap_lines_2d(&v, &x, &y), 1);
    EXPECT_NEAR(x, 0.1, 1e-12);
    EXPECT_NEAR(y, 0.1, 1e-12);

    zv_view_center_linesnap(&v);
    // The view was centred on the origin, 0.5 from the line, and moves to (0.5, 0, 0). The centre
    // matrix stores the translation negated, hence -0.5.
    EXPECT_NEAR(v.gv_center[3], -0.5, 1e-12);
    EXPECT_NEAR(v.gv_center[7], 0.0, 1e-12);
    EXPECT_NEAR(v.gv_model2view[3], -0.5, 1e-12);  // derived matrices follow
    zv_view_center_linesnap(nullptr);
}

}  // namespace
