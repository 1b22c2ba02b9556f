// Frames of a view on the recording display: the scene-object tables, scene-object colours,
// children, arrowheads and labels, the framebuffer modes, the data overlays, the faceplate and
// the older display lists.

#include <display/draw.h>
#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zu/env.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>

#include <memory>

#include "display_fixture.h"
#include "draw_fixture.h"

using display_test::LogCapture;
using draw_test::find_call;
using draw_test::RecDisplay;
using draw_test::TestView;

namespace {

// The recorder is declared before the view, so the view is destroyed first, while the display
// still exists.
class DrawView : public testing::Test {
  protected:
    DrawView() { view->gv_display = rec.dm(); }
    // The view is detached before its destructor clears the scene objects, so that cleanup does
    // not see the recording display.
    ~DrawView() override { view->gv_display = nullptr; }
    zv_settings *settings() { return view->gv_settings; }

    RecDisplay rec;
    TestView view;
};

TEST_F(DrawView, CallbackReplacesTheFrame) {
    int ran = 0;
    auto cb = [](zview *, void *data) {
        ++*static_cast<int *>(data);
        return 7;
    };
    // The object is there so that an empty log proves something: the frame had content and the
    // callback still took its place. The callback's 7 is handed back as the result.
    view.obj(ZV_DB_OBJS, "a");
    EXPECT_EQ(dm_draw_objs(view.v(), cb, &ran), 7);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DrawView, NoDisplayWarnsOnce) {
    view.obj(ZV_DB_OBJS, "a");
    view->gv_display = nullptr;
    LogCapture log;
    dm_draw_objs(view.v(), nullptr, nullptr);
    // The log is compared as a whole, so a second warning in the same frame would fail the test.
    EXPECT_EQ(log.text(),
              "Warning - dm_draw_objs called when view has no associated display manager\n");
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DrawView, FramebufferModes) {
    rec.offer_fb();
    view.obj(ZV_DB_OBJS, "a");
    settings()->fb_mode = 1;
    dm_draw_objs(view.v(), nullptr, nullptr);
    // In mode 1 the framebuffer is the entire frame and object "a" is not drawn. The depth buffer
    // is read, switched off for the refresh and set back to the value read.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"openFb", "getZBuffer", "setZBuffer 0",
                                                  "fb_refresh 0 0 1000 1000", "setZBuffer 1"}));
    // Mode 2 refreshes the open framebuffer, then draws everything over it.
    rec.clear();
    settings()->fb_mode = 2;
    dm_draw_objs(view.v(), nullptr, nullptr);
    // There is no second "openFb" because the framebuffer of the first frame is still stored.
    // Entries 0 to 3 are the refresh with its depth handling, and the matrices are loaded from
    // entry 4 on.
    EXPECT_EQ(rec.calls[0], "getZBuffer");
    EXPECT_EQ(rec.calls[2], "fb_refresh 0 0 1000 1000");
    EXPECT_EQ(rec.calls[4], "loadMatrix 1 0");
    EXPECT_EQ(rec.calls[5], "loadPMatrix null");
    EXPECT_NE(find_call(rec.calls, "draw_obj a"), -1);
    // The projection is popped before the final heads-up layer, whose begin and end are the last
    // two calls.
    EXPECT_EQ(rec.calls[rec.calls.size() - 3], "popPMatrix");
    EXPECT_EQ(rec.calls.back(), "hud_end");
}

TEST_F(DrawView, TablesInOrderAndEachOnce) {
    // The objects are created in the reverse of the expected order, so the result can only come
    // from the order of the tables: database before view-only, and shared before local within
    // each.
    view.obj(ZV_VIEW_OBJS | ZV_LOCAL_OBJS, "local_view");
    view.obj(ZV_VIEW_OBJS, "shared_view");
    view.obj(ZV_DB_OBJS | ZV_LOCAL_OBJS, "local_db");
    view.obj(ZV_DB_OBJS, "shared_db");
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_EQ(rec.of("draw_obj"), (std::vector<std::string>{"draw_obj shared_db", "draw_obj local_db",
                                                           "draw_obj shared_view",
                                                           "draw_obj local_view"}));

    // A local table that is the shared one is drawn once.
    rec.clear();
    // The view's own table is put aside and replaced by the shared one. It goes back before the
    // checks, because the view's cleanup needs its own table to release local_view.
    zu_ptbl *own = view->gv_objs.view_objs;
    view->gv_objs.view_objs = zv_view_objs(view.v(), ZV_VIEW_OBJS);
    dm_draw_objs(view.v(), nullptr, nullptr);
    view->gv_objs.view_objs = own;
    // Three draws remain: both database objects and shared_view once. A second pass over the same
    // table would make it four.
    EXPECT_EQ(rec.of("draw_obj").size(), 3u);
    EXPECT_EQ(find_call(rec.calls, "draw_obj local_view"), -1);
}

TEST(DrawViewAlone, IndependentViewDrawsItsLocalTables) {
    RecDisplay rec;
    // Without a set there are no shared tables, so objects created without the local flag have to
    // land in the view's own tables.
    TestView view(false);
    view->gv_display = rec.dm();
    view.obj(ZV_DB_OBJS, "db");
    view.obj(ZV_VIEW_OBJS, "vo");
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_EQ(rec.of("draw_obj"), (std::vector<std::string>{"draw_obj db", "draw_obj vo"}));
    // The overlays routine draws the local view-only table without a shared one as well.
    rec.clear();
    dm_draw_viewobjs(nullptr, view.v(), nullptr);
    EXPECT_EQ(rec.of("draw_obj"), (std::vector<std::string>{"draw_obj db", "draw_obj vo"}));
    view->gv_display = nullptr;
}

TEST(DrawViewAlone, NullDisplayTakesAWholeFrame) {
    // The null back-end lacks some slots the frame uses; the frame goes through anyway.
    struct dm *nu = dm_open(nullptr, nullptr, "nu", 0, nullptr);
    ASSERT_NE(nu, nullptr);
    TestView view;
    view->gv_display = nu;
    zv_settings *st = view->gv_settings;
    // The faceplate parts are all switched on together so that one frame passes through as many
    // slots as possible, the empty ones included.
    st->center_dot.draw = st->model_axes.draw = st->view_axes.draw = st->scale_bar.draw = 1;
    st->params.draw = st->adc.draw = st->grid.draw = st->irect.draw = 1;
    st->irect.line_width = 1;
    st->irect.width = 0.5;
    st->fb_mode = 2;
    zv_scene_obj *s = view.obj(ZV_VIEW_OBJS, "arrowed");
    s->arrow = 1;
    zv_obj_get_child(s);
    // The points are on the stack. They are taken out of the view again below, before its
    // destructor could try to free them.
    point_t pts[2] = {{0, 0, 0}, {1, 1, 1}};
    view->gv_data.axes.draw = 1;
    view->gv_data.axes.num_points = 2;
    view->gv_data.axes.points = pts;
    EXPECT_EQ(dm_draw_objs(view.v(), nullptr, nullptr), 0);
    dm_draw_viewobjs(nullptr, view.v(), nullptr);
    view->gv_data.axes.points = nullptr;
    view->gv_data.axes.num_points = 0;
    // The view is detached before the display is closed, so it does not keep a pointer to a closed
    // handle.
    view->gv_display = nullptr;
    dm_close(nu);
}

TEST_F(DrawView, SceneObjectColours) {
    struct Case {
        const char *name;
        // The cases are cumulative: the second adds the settings colour, the third adds
        // highlighting and the fourth adds the parent's override. Each addition must win over what
        // came before.
        int highlighted;
        int settings_colour;
        int override;
        const char *want;
    } cases[] = {
        {"own colour", 0, 0, 0, "setFGColor 1 2 3 0 0.75"},
        {"settings colour", 0, 1, 0, "setFGColor 40 50 60 0 0.75"},
        {"highlighted is white", 1, 1, 0, "setFGColor 255 255 255 0 0.75"},
        {"an override wins", 1, 1, 1, "setFGColor 7 8 9 0 0.5"},
    };
    zv_scene_obj *parent = view.obj(ZV_VIEW_OBJS, "parent");
    zv_scene_obj *child = zv_obj_get_child(parent);
    TestView::line(child, {0, 0, 0}, {0, 1, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        VSET(child->color, 1, 2, 3);
        // The flag works the other way round from its name in the table: an illum of 0 means
        // highlighted and 1 means normal.
        child->illum = c.highlighted ? 0 : 1;
        child->settings->transparency = 0.75;
        child->settings->color_override = c.settings_colour;
        VSET(child->settings->color, 40, 50, 60);
        child->settings->line_width = 4;
        child->line_style = 1;
        // The override sits on the parent but acts on the child, which then takes the parent's
        // colour 7 8 9 and its transparency 0.5 in place of its own 0.75.
        parent->override_flag = c.override;
        VSET(parent->settings->color, 7, 8, 9);
        parent->settings->transparency = 0.5;
        dm_draw_objs(view.v(), nullptr, nullptr);
        // The child comes first, then its parent.
        const int at = find_call(rec.calls, "draw_obj child:parent:0");
        // Two calls must come before the object, its colour and its line attributes, so an index
        // below 2 would make the lookups that follow read out of range.
        ASSERT_GE(at, 2);
        EXPECT_EQ(rec.calls[at - 2], c.want);
        // With the override the width comes from the parent's settings, which this test leaves at
        // 1, while the line style 1 is still the child's own.
        EXPECT_EQ(rec.calls[at - 1], c.override ? "setLineAttr 1 1" : "setLineAttr 4 1");
        EXPECT_GT(find_call(rec.calls, "draw_obj parent"), at);
    }
}

TEST_F(DrawView, HiddenObjectsAndForcedChildren) {
    zv_scene_obj *parent = view.obj(ZV_VIEW_OBJS, "parent");
    zv_scene_obj *child = zv_obj_get_child(parent);
    child->hidden = 1;
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_EQ(rec.of("draw_obj"), std::vector<std::string>{"draw_obj parent"});
    rec.clear();
    // Forcing children on the parent draws the child although the child itself is marked hidden.
    parent->force_children = 1;
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_EQ(rec.of("draw_obj").size(), 2u);
    rec.clear();
    parent->hidden = 1;
    dm_draw_objs(view.v(), nullptr, nullptr);
    // A hidden object in a table is drawn when its own child-force flag is set.
    EXPECT_EQ(rec.of("draw_obj").size(), 2u);
    // With the force flag gone the hidden parent stops the whole branch, so neither object is
    // drawn.
    parent->force_children = 0;
    rec.clear();
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_TRUE(rec.of("draw_obj").empty());
}

TEST_F(DrawView, ArrowheadsOnVectorLists) {
    zv_scene_obj *s = view.obj(ZV_VIEW_OBJS, "arrows");
    // The object already holds the segment to (1, 0, 0), so this adds a second polyline. One
    // arrowhead is expected at the end of each of the two.
    TestView::line(s, {0, 0, 0}, {0, 0, 2});
    s->arrow = 1;
    s->settings->arrow_tip_length = 0.5;
    s->settings->arrow_tip_width = 0.25;
    dm_draw_objs(view.v(), nullptr, nullptr);
    // A head is sent as 16 points without the strip flag, so they are read in pairs as 8 separate
    // segments.
    ASSERT_EQ(rec.of("drawLines3D"), (std::vector<std::string>(2, "drawLines3D 16 0")));
    // The second polyline ends at (0, 0, 2) coming from the origin.
    const auto &head = rec.lines3d[1];
    EXPECT_EQ(head[0], (std::array<double, 3>{0, 0, 2}));
    // The odd points 1, 3, 5 and 7 lie at the base of the head, one tip length behind the tip: 2 -
    // 0.5 = 1.5.
    for (int k = 1; k < 8; k += 2) EXPECT_NEAR(head[k][2], 1.5, 1e-12);
    // The tip width is the distance from the axis to a base point, so it is a radius and not a
    // full width.
    EXPECT_NEAR(std::hypot(head[1][0], head[1][1]), 0.25, 1e-12);
    EXPECT_EQ(rec.lines3d[0][0], (std::array<double, 3>{1, 0, 0}));

    struct Case {
        const char *name;
        int64_t flags;
        double tip_width;
    } cases[] = {{"kind without arrowheads", ZV_NO_ARROWS, 0.25}, {"no tip width", 0, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        // The flag is added for one frame and removed at the end of the loop body, so the next
        // case tests the zero width by itself.
        s->type_flags |= c.flags;
        s->settings->arrow_tip_width = c.tip_width;
        dm_draw_objs(view.v(), nullptr, nullptr);
        EXPECT_TRUE(rec.of("drawLines3D").empty());
        s->type_flags &= ~c.flags;
    }
}

TEST_F(DrawView, DatabaseObjectsRunTheirUpdateCallback) {
    zv_scene_obj *s = view.obj(ZV_DB_OBJS, "db");
    // The callback is a plain function pointer, so the calls are collected in a static vector,
    // which has to be emptied at the start of the test.
    static std::vector<std::pair<zv_scene_obj *, int>> updates;
    updates.clear();
    s->update_callback = [](zv_scene_obj *o, zview *, int flags) {
        updates.push_back({o, flags});
        return 0;
    };
    dm_draw_objs(view.v(), nullptr, nullptr);
    // One frame runs the callback exactly once, with flags 0.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, s);
    EXPECT_EQ(updates[0].second, 0);
    // The callback is removed so that it cannot run again while the object is being released.
    s->update_callback = nullptr;
}

class LabelObject : public DrawView {
  protected:
    LabelObject() {
        // Label objects enter no table by themselves; this one goes in the view-only table.
        s = zv_obj_get(view.v(), ZV_VIEW_OBJS);
        s->type_flags |= ZV_LABELS;
        zu_vls_strcpy(&s->name, "lbl");
        // The label comes from zu_calloc, so fields not set here, such as the arrow flag, start at
        // zero. It is handed to the object through type_data and the test does not free it.
        l = static_cast<zv_label *>(zu_calloc(1, sizeof(zv_label), "zv_label"));
        zu_vls_init(&l->label);
        zu_vls_strcpy(&l->label, "hello");
        // The view is 1000 mm wide and spans -1 to 1, so a model unit is 1/500 of a view unit:
        // (10, 20) becomes (0.02, 0.04), the position in the expected text calls.
        VSET(l->p, 10, 20, 0);
        VSET(l->target, 100, -50, 0);
        l->line_flag = 1;
        s->type_data = l;
        VSET(s->color, 9, 8, 7);
    }
    // The model point of a pixel of the window at the label's depth.
    std::array<double, 3> pixel_model(double px, double py) {
        point_t vp, m;
        // The label point goes to view space just for its depth. x and y are then replaced by
        // those of the pixel, and the result is taken back to model space.
        MAT4X3PNT(vp, view->gv_model2view, l->p);
        zv_screen_to_view(view.v(), &vp[X], &vp[Y], px, py);
        MAT4X3PNT(m, view->gv_view2model, vp);
        return {m[0], m[1], m[2]};
    }
    // The start is parsed back out of the logged text, because drawLine3D does not store its
    // points. If there is no such call, or more than one, the size check fails and a zero point is
    // returned.
    std::array<double, 3> leader_start() {
        const auto &c = rec.of("drawLine3D");
        EXPECT_EQ(c.size(), 1u);
        std::array<double, 3> p{};
        double t[3];
        if (c.size() == 1)
            std::sscanf(c[0].c_str(), "drawLine3D %lf %lf %lf %lf %lf %lf", &p[0], &p[1], &p[2],
                        &t[0], &t[1], &t[2]);
        return p;
    }
    zv_scene_obj *s;
    zv_label *l;
};

TEST_F(LabelObject, TextAndLeaderFromTheBoxCentre) {
    l->anchor = 5;
    LogCapture log;
    dm_draw_objs(view.v(), nullptr, nullptr);
    // Anchor 5 takes the middle of the recorder's box: (100 + 140) / 2 = 120 and (200 + 220) / 2 =
    // 210.
    EXPECT_EQ(log.text(), "bmid: 120.000000,210.000000\n");
    const int at = find_call(rec.calls, "setFGColor 9 8 7 1 1");
    ASSERT_GE(at, 0);
    // The box query and the text each get a heads-up layer of their own. The leader is drawn after
    // the second one has ended, because its ends are model points.
    EXPECT_EQ(rec.calls[at + 1], "hud_begin");
    EXPECT_EQ(rec.calls[at + 2], "String2DBBox hello|0.02 0.04 1 1");
    EXPECT_EQ(rec.calls[at + 3], "hud_end");
    EXPECT_EQ(rec.calls[at + 4], "hud_begin");
    EXPECT_EQ(rec.calls[at + 5], "drawString2D hello|0.02 0.04 0 1");
    EXPECT_EQ(rec.calls[at + 6], "hud_end");
    const auto want = pixel_model(120, 210), got = leader_start();
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-9);
    // The search string starts with a space, so it matches the second point of the line, which
    // must be the label's target.
    EXPECT_NE(rec.calls[at + 7].find(" 100 -50 0"), std::string::npos);
}

TEST_F(LabelObject, AnchorZeroTakesTheNearestBoxPoint) {
    // The target sits on the model point of the box's lower right corner.
    const auto corner = pixel_model(140, 200);
    // With the target exactly on a box corner its distance to that corner is zero, so no other
    // candidate can be nearer and the expected start is known.
    VSET(l->target, corner[0], corner[1], corner[2]);
    l->anchor = 0;
    dm_draw_objs(view.v(), nullptr, nullptr);
    const auto got = leader_start();
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], corner[k], 1e-9);
}

TEST_F(LabelObject, UnhandledAnchorsAndMissingBoxes) {
    // This anchor has no place on the box. It is reported and the leader is left out, but the text
    // is still drawn.
    l->anchor = 12;
    {
        LogCapture log;
        dm_draw_objs(view.v(), nullptr, nullptr);
        EXPECT_NE(log.text().find("Unhandled anchor case: 12\n"), std::string::npos);
        EXPECT_TRUE(rec.of("drawLine3D").empty());
        EXPECT_EQ(rec.of("drawString2D").size(), 1u);
    }
    // Without a box the leader line starts at the label position and no text is drawn.
    rec.clear();
    // A non-zero answer from the slot means that no box could be found.
    rec.bbox_result = 1;
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_TRUE(rec.of("drawString2D").empty());
    EXPECT_EQ(rec.of("drawLine3D"),
              std::vector<std::string>{"drawLine3D 10 20 0 100 -50 0"});
    // With the arrow flag the leader becomes an arrowhead at the target.
    rec.clear();
    l->arrow = 1;
    // Both tip sizes have to be non-zero here, since a head without a width is not drawn at all.
    s->settings->arrow_tip_length = 2;
    s->settings->arrow_tip_width = 1;
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_TRUE(rec.of("drawLine3D").empty());
    ASSERT_EQ(rec.lines3d.size(), 1u);
    EXPECT_EQ(rec.lines3d[0][0], (std::array<double, 3>{100, -50, 0}));
    // Without the leader-line flag nothing follows the box query.
    rec.clear();
    // The arrow flag is still set from the step before, so this also shows that an arrowhead needs
    // the leader-line flag.
    l->line_flag = 0;
    dm_draw_objs(view.v(), nullptr, nullptr);
    EXPECT_TRUE(rec.lines3d.empty());
    EXPECT_TRUE(rec.of("drawLine3D").empty());
}

// ---- Faceplate ----

TEST_F(DrawView, FaceplateScaleBarAndParameterText) {
    // The matrix holds the centre negated, so deltas of -1, -2, -3 read as (1.00, 2.00, 3.00) in
    // the parameter text.
    MAT_DELTAS(view->gv_center, -1, -2, -3);
    zv_update(view.v());
    VSET(view->gv_aet, 35, 25, 0);
    settings()->scale_bar.draw = 1;
    settings()->params.draw = 1;
    static int font_seen = 0;
    // The slot is replaced so that the font size can be read while the text is being drawn.
    // Afterwards it has already been put back, and the normal log does not show it.
    rec.impl().drawString2D = [](struct dm *d, const char *s, fastf_t x, fastf_t y, int size,
                                 int ua) {
        font_seen = d->i->fontsize;
        RecDisplay::current()->note("drawString2D %s|%.10g %.10g %d %d", s, x, y, size, ua);
        return 0;
    };
    dm_draw_faceplate(view.v());
    const auto strings = rec.of("drawString2D");
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], "drawString2D 0|-0.505 -0.78 1 0");
    // The bar covers half of the 1000 mm view, hence 500mm. Its two labels come before the
    // parameter text.
    EXPECT_EQ(strings[1], "drawString2D 500mm|0.47 -0.78 1 0");
    EXPECT_EQ(strings[2],
              "drawString2D size[mm]: 1000.00 center[mm]: (1.00, 2.00, 3.00) az:35.00 el:25.00 "
              "tw:0.00|-0.98 -0.965 10 0");
    // The last string drawn is the parameter text, so this is its size. The check after it shows
    // that the display's own 7 is restored.
    EXPECT_EQ(font_seen, 20);
    EXPECT_EQ(rec.dm()->i->fontsize, 7);
    // The scale bar's text takes the parameter text colour.
    EXPECT_EQ(rec.calls[find_call(rec.calls, "drawString2D 0|") - 1], "setFGColor 255 255 0 1 1");
}

TEST_F(DrawView, FrameTimeAverage) {
    settings()->params.draw = 1;
    // The other parts of the parameter text are turned off so that the frame rate is the whole
    // string.
    settings()->params.draw_size = settings()->params.draw_center = 0;
    settings()->params.draw_az = settings()->params.draw_el = settings()->params.draw_tw = 0;
    settings()->params.draw_fps = 1;
    struct Case {
        const char *name;
        int64_t ago;
        bool counted;
    } cases[] = {
        {"a frame of a millisecond", 1000, true},
        {"a frame from the future", -1000000, false},
        {"a frame of 30 seconds", 30000000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings()->frametime = 1.0;
        // Moving the start stamp sets the apparent length of the frame in microseconds without
        // having to wait for it.
        rec.dm()->start_time = zu_gettime() - c.ago;
        dm_draw_faceplate(view.v());
        if (c.counted) {
            // The old average keeps nine tenths of its weight: 0.9 * 1.0 + 0.1 * 0.001 = 0.9001
            // seconds. The upper limit leaves room for a slow machine, up to a frame of 0.1
            // seconds.
            EXPECT_GT(settings()->frametime, 0.9);
            EXPECT_LT(settings()->frametime, 0.91);
        } else {
            // A negative or very long time is left out of the average, so a changed clock or a
            // long pause does not distort the displayed rate.
            EXPECT_EQ(settings()->frametime, 1.0);
        }
    }
    // The last case left the average at 1.0 second, which is shown as one frame per second.
    EXPECT_EQ(rec.of("drawString2D").back(), "drawString2D FPS:1.00|-0.98 -0.965 10 0");
}

TEST_F(DrawView, FaceplateDotAndViewAxes) {
    // The window becomes 1000 by 500, a ratio of 0.5, so the axes' y of -0.8 is drawn at -0.4.
    rec.impl().height = 500;
    settings()->center_dot.draw = 1;
    settings()->view_axes.draw = 1;
    settings()->view_axes.label_flag = 0;
    dm_draw_faceplate(view.v());
    EXPECT_EQ(rec.calls[0], "setFGColor 255 255 0 1 1");
    EXPECT_EQ(rec.calls[1], "drawPoint2D 0 0");
    // The view axes' y position is scaled by height / width while they are drawn.
    EXPECT_EQ(rec.of("drawLine2D")[0], "drawLine2D 0.8 -0.4 0.9 -0.4");
    // The scaling must be undone after drawing. If it stayed in the settings, the axes would move
    // closer to the middle with every frame.
    EXPECT_DOUBLE_EQ(settings()->view_axes.axes_pos[Y], -0.8);
}

TEST_F(DrawView, ModelAxesAtTheViewPositionOfTheirPoint) {
    view->gv_local2base = 10.0;  // positions are in local units of 10 mm
    zv_axes &ma = settings()->model_axes;
    ma.draw = 1;
    ma.tick_enabled = 0;
    ma.label_flag = 0;
    // With this flag an axis runs only in the positive direction. A size of 0.5 gives an arm of
    // 0.25, so the line goes from 0.5 to 0.75 and not from 0.25.
    ma.pos_only = 1;
    ma.axes_size = 0.5;
    VSET(ma.axes_pos, 25, 0, 0);  // 250 mm: half way to the right edge
    dm_draw_faceplate(view.v());
    EXPECT_EQ(rec.of("drawLine2D")[0], "drawLine2D 0.5 0 0.75 0");
    // The conversion to view units must not remain in the settings, or the next frame would
    // convert the position a second time.
    EXPECT_DOUBLE_EQ(ma.axes_pos[X], 25.0);
}

// ---- Data overlays ----

TEST_F(DrawView, ArrowOverlayShaftsThenHeads) {
    // Points are taken in pairs, tail then tip, so the first two make one arrow with its head at
    // (1, 0, 0).
    point_t pts[3] = {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}};
    zv_data_arrow_state &a = view->gv_data.arrows;
    a.draw = 1;
    a.num_points = 3;  // the odd last point gets no head
    a.points = pts;
    a.tip_length = 10;
    a.tip_width = 4;
    a.line_width = 2;
    dm_draw_viewobjs(nullptr, view.v(), nullptr);
    // The points are on the stack, so the view lets go of them before its destructor runs.
    a.points = nullptr;
    a.num_points = 0;
    // The shafts go out together in one call with all three points. The heads follow separately,
    // here a single one of 16 points.
    EXPECT_EQ(rec.of("drawLines3D"), (std::vector<std::string>{"drawLines3D 3 0", "drawLines3D 16 0"}));
    // sf = 1000 / 1000: a head 10 long and 4 wide at (1, 0, 0)
    const auto &h = rec.lines3d[1];
    EXPECT_EQ(h[0], (std::array<double, 3>{1, 0, 0}));
    // The arrow points along x, so the base of its head is at 1 - 10 = -9, and its width is
    // measured in y and z.
    EXPECT_NEAR(h[1][0], -9, 1e-12);
    EXPECT_NEAR(std::hypot(h[1][1], h[1][2]), 4, 1e-12);
    EXPECT_EQ(rec.calls[0], "setFGColor 0 0 0 1 1");  // nothing before the first overlay
    EXPECT_EQ(rec.calls[1], "setLineAttr 2 0");
    // Entries 2 and 3 are the shafts and the head. The overlay then puts back width 3, the value
    // the recorder started with.
    EXPECT_EQ(rec.calls[4], "setLineAttr 3 0");
}

// The arrays come from zu_calloc because zg_polygons_free releases them in the end. The first
// corner stays at the zeroed origin, and the red component serves as a label that identifies the
// polygon in the log.
zg_polygon square(int colour, int style) {
    zg_polygon p{};
    p.num_contours = 1;
    p.hole = static_cast<int *>(zu_calloc(1, sizeof(int), "hole"));
    p.contour = static_cast<zg_polygon_contour *>(zu_calloc(1, sizeof(zg_polygon_contour), "c"));
    p.contour[0].num_points = 4;
    p.contour[0].point = static_cast<point_t *>(zu_calloc(4, sizeof(point_t), "pts"));
    VSET(p.contour[0].point[1], 1, 0, 0);
    VSET(p.contour[0].point[2], 1, 1, 0);
    VSET(p.contour[0].point[3], 0, 1, 0);
    p.color[0] = colour;
    p.line_width = 2;
    p.line_style = style;
    return p;
}

TEST_F(DrawView, PolygonsCurrentLastAndOpenWhileSketching) {
    zv_data_polygon_state &ps = view->gv_data.polygons;
    ps.draw = 1;
    ps.polygons.num_polygons = 3;
    ps.polygons.polygons = static_cast<zg_polygon *>(zu_calloc(3, sizeof(zg_polygon), "polys"));
    for (int i = 0; i < 3; i++) ps.polygons.polygons[i] = square(10 + i, 0);
    ps.polygons.polygons[2].hole[0] = 1;

    struct Case {
        const char *name;
        size_t current;
        int mode, open;
        // The expected red values in drawing order. The current polygon goes last so that it ends
        // up on top; an index that is out of range leaves the plain order.
        std::vector<int> order;
        size_t closes;
    } cases[] = {
        {"current drawn last", 0, 0, 0, {11, 12, 10}, 3},
        {"current out of range", 7, 0, 0, {10, 11, 12}, 3},
        {"last left open while sketching", 1, 16, 1, {10, 12, 11}, 2},
        {"open flag outside sketching", 1, 0, 1, {10, 12, 11}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        ps.curr_poly = c.current;
        ps.open = c.open;
        view->gv_data_mode = c.mode;
        dm_draw_viewobjs(nullptr, view.v(), nullptr);
        std::vector<int> order;
        // The name and its space take 11 characters, so the number read from there is the red
        // component.
        for (const std::string &f : rec.of("setFGColor")) order.push_back(std::atoi(f.c_str() + 11));
        EXPECT_EQ(order, c.order);
        // A contour is one strip of its 4 points and a separate drawLine3D closes it. Leaving one
        // polygon open therefore gives 2 closing lines and not 3.
        EXPECT_EQ(rec.of("drawLines3D"), std::vector<std::string>(3, "drawLines3D 4 1"));
        EXPECT_EQ(rec.of("drawLine3D").size(), c.closes);
    }
    // The hole contour is dashed.
    EXPECT_EQ(rec.calls[find_call(rec.calls, "setFGColor 12") + 1], "setLineAttr 2 1");
    EXPECT_EQ(rec.calls[find_call(rec.calls, "setFGColor 10") + 1], "setLineAttr 2 0");
    zg_polygons_free(&ps.polygons);
}

TEST_F(DrawView, DataLabelsOnTheHeadsUpLayer) {
    point_t pts[2] = {{100, 0, 0}, {0, -250, 0}};
    char a[] = "a", b[] = "bee";
    char *texts[2] = {a, b};
    zv_data_label_state &ls = view->gv_sdata.labels;
    ls.draw = 1;
    ls.color[1] = 77;
    ls.num_labels = ls.num_points = 2;
    ls.labels = texts;
    ls.points = pts;
    dm_draw_viewobjs(nullptr, view.v(), nullptr);
    // The arrays and texts are local to the test, so the pointers are cleared before the view is
    // cleaned up.
    ls.labels = nullptr;
    ls.points = nullptr;
    // The label points are in model units: 100 / 500 = 0.2 and -250 / 500 = -0.5. The colour is
    // set once for all labels, and a single heads-up layer encloses them.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"hud_begin", "setFGColor 0 77 0 1 1",
                                                  "drawString2D a|0.2 0 0 1",
                                                  "drawString2D bee|0 -0.5 0 1", "hud_end"}));
}

// ---- Display lists ----

class HeadDl : public testing::Test {
  protected:
    // The list is built by hand with one entry and no view. The entry is zeroed before its inner
    // list head is initialised, since the other order would wipe the links.
    HeadDl() {
        ZU_LIST_INIT(&head_);
        std::memset(&entry_, 0, sizeof(entry_));
        ZU_LIST_INIT(&entry_.dl_head_scene_obj);
        zu_list_insert(&head_, &entry_.l);
    }
    zv_scene_obj *add(double transparency, unsigned char r = 255) {
        // Each object is allocated separately so that its address stays the same when the vector
        // grows. The lists link to the objects directly, and vl() compares the address of their
        // vector list.
        objs_.push_back(std::make_unique<zv_scene_obj>());
        zv_scene_obj *s = objs_.back().get();
        std::memset(static_cast<void *>(s), 0, sizeof(*s));
        ZU_LIST_INIT(&s->vlist);
        s->settings = &s->local_settings;
        s->settings->transparency = transparency;
        // The defaults describe a normal object that is drawn: not highlighted and large enough to
        // escape culling. Tests change just the field they are about.
        s->illum = 1;
        s->size = 1.0;
        // The display-list number counts from 1 in the order of adding, which is what the
        // drawDList check relies on.
        s->dlist = int(objs_.size());
        VSET(s->color, r, 0, 0);
        zu_list_insert(&entry_.dl_head_scene_obj, &s->l);
        return s;
    }
    int draw(int hl_pass = 0, double threshold = 1.0, int mark_down = 0, int dl = 0) {
        const unsigned char over[3] = {1, 2, 3};
        // The pass starts with 255 0 0 as the current colour and 2 as the line width. The 1.0 /
        // 1000 is the inverse view size that object sizes are scaled with, and dl fills two
        // parameters at once. The result is the number of objects drawn.
        return dm_draw_head_dl(rec.dm(), &head_, 255, 0, 0, 2, dl, hl_pass, threshold, 1.0 / 1000,
                               over, mark_down, dl);
    }
    std::string vl(size_t i) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "drawVList %p", (void *)&objs_[i]->vlist);
        return buf;
    }

    RecDisplay rec;
    zu_list head_;
    display_list entry_;
    std::vector<std::unique_ptr<zv_scene_obj>> objs_;
};

TEST_F(HeadDl, TransparencyThreshold) {
    add(1.0);
    add(0.3);
    add(0.5);
    // At 0.5 both the fainter object of 0.3 and the opaque one are left out. At 1.0 only the
    // opaque one is drawn, so a caller needs separate passes.
    EXPECT_EQ(draw(0, 0.5), 1);
    EXPECT_EQ(rec.of("drawVList"), std::vector<std::string>{vl(2)});
    rec.clear();
    EXPECT_EQ(draw(0, 1.0), 1);
    EXPECT_EQ(rec.of("drawVList"), std::vector<std::string>{vl(0)});
}

TEST_F(HeadDl, HighlightPassAndColourChanges) {
    add(1.0, 255);
    add(1.0, 9)->illum = 0;  // highlighted
    add(1.0, 40);
    add(1.0, 255);
    zv_scene_obj *over = add(1.0, 255);
    over->settings->color_override = 1;
    // The highlighted object is left out of this pass, so four of the five are drawn.
    EXPECT_EQ(draw(0), 4);
    // Only colours that differ from the current one are set.
    EXPECT_EQ(rec.of("setFGColor"), (std::vector<std::string>{"setFGColor 40 0 0 0 1",
                                                              "setFGColor 255 0 0 0 1",
                                                              "setFGColor 1 2 3 0 1"}));
    EXPECT_EQ(rec.of("setLineAttr").size(), 4u);
    rec.clear();
    // The highlight pass draws the one remaining object and sets no colour for it, so the caller
    // has to choose the colour beforehand.
    EXPECT_EQ(draw(1), 1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"setLineAttr 2 0", vl(1)}));
}

TEST_F(HeadDl, SizeCullingAndMarks) {
    zv_scene_obj *tiny = add(1.0);
    tiny->size = 0.5;  // 0.5 / 1000 of the view
    zv_scene_obj *kept = add(1.0);
    kept->size = 0.5;
    // This object is as small as the first one, but the flag exempts it from the size test.
    kept->always_draw = 1;
    zv_scene_obj *big = add(1.0);
    rec.bound_flag = 1;
    // Scaled by 1 / 1000, the small objects measure 0.0005 and the big one 0.001. The first is
    // culled, so two are drawn.
    EXPECT_EQ(draw(0, 1.0, 1), 2);
    // The objects start with hidden at 0, so the 1 was written by this pass. With mark_down set,
    // the pass records for each object whether it was drawn.
    EXPECT_EQ(tiny->hidden, 1);
    EXPECT_EQ(kept->hidden, 0);
    EXPECT_EQ(big->hidden, 0);
    // Without the bound flag nothing is culled; a failed draw is not counted.
    rec.clear();
    rec.bound_flag = 0;
    rec.vlist_result = 1;
    EXPECT_EQ(draw(0, 1.0, 1), 0);
    // All three draws are attempted, the tiny one included, but each reports a failure. The result
    // is therefore 0 and the objects are marked as not drawn.
    EXPECT_EQ(rec.of("drawVList").size(), 3u);
    EXPECT_EQ(big->hidden, 1);
}

TEST_F(HeadDl, DisplayListsAndHiddenLines) {
    // Draw mode 4 sends the object to the hidden-line slot, while the second object uses the
    // ordinary one.
    add(1.0)->settings->draw_mode = 4;
    add(1.0);
    // Without display-list support the flag is ignored.
    EXPECT_EQ(draw(0, 1.0, 0, 1), 2);
    EXPECT_EQ(rec.of("drawVListHiddenLine").size(), 1u);
    rec.clear();
    rec.impl().displaylist = 1;
    EXPECT_EQ(draw(0, 1.0, 0, 1), 2);
    // Once the display supports lists, both objects are drawn by their numbers, and the
    // hidden-line mode of the first makes no difference.
    EXPECT_EQ(rec.of("drawDList"), (std::vector<std::string>{"drawDList 1", "drawDList 2"}));
}

TEST_F(HeadDl, NothingWithoutDisplayOrEntries) {
    EXPECT_EQ(draw(), 0);  // an entry without objects
    zu_list empty;
    ZU_LIST_INIT(&empty);
    EXPECT_EQ(dm_draw_head_dl(rec.dm(), &empty, 0, 0, 0, 1, 0, 0, 1.0, 1.0, nullptr, 0, 0), 0);
    add(1.0);
    EXPECT_EQ(dm_draw_head_dl(nullptr, &head_, 0, 0, 0, 1, 0, 0, 1.0, 1.0, nullptr, 0, 0), 0);
    // None of the three calls may touch the display, not even to set a colour or a line width in
    // advance.
    EXPECT_TRUE(rec.calls.empty());
}

}  // namespace
