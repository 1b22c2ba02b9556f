// Tests of the view record: defaults, matrix derivation, callbacks, release and printing.

#include <gtest/gtest.h>
#include <string.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>
#include <zv/vlist.h>

#include <string>

#include "../../libzu/tests/log_capture.h"

namespace {

// A zero-filled view initialised alone; released at the end of the test.
struct FreshView {
    zview v;
    FreshView() {
        // zv_init does not overwrite everything, a valid name being one thing it keeps, so the
        // memory must hold zeros rather than leftovers.
        memset(&v, 0, sizeof(v));
        zv_init(&v, nullptr);
    }
    ~FreshView() {
        zv_clear(&v, 0);
        zv_free(&v);
    }
};

// Checks the defaults together with the matrices zv_init derives from them, so a changed default
// scale would show up in several places at once.
TEST(ViewInit, FreshViewLooksDownTheModelZAxis) {
    FreshView f;
    zview &v = f.v;
    EXPECT_EQ(v.magic, ZV_VIEW_MAGIC);
    EXPECT_NEAR(v.gv_aet[0], 270.0, 1e-9);
    EXPECT_NEAR(v.gv_aet[1], 90.0, 1e-9);
    EXPECT_NEAR(v.gv_aet[2], 0.0, 1e-9);
    // The scale sits in the last matrix element: 500 is half of gv_size 1000, and the inverse
    // matrix holds 1/500 = 0.002.
    EXPECT_DOUBLE_EQ(v.gv_model2view[15], 500.0);
    EXPECT_DOUBLE_EQ(v.gv_view2model[15], 0.002);
    // Stops before element 15, which was checked above. In a 4x4 matrix stored as 16 values the
    // diagonal is at 0, 5 and 10, which is where i % 5 is 0.
    for (int i = 0; i < 15; i++) {
        const double idn = (i % 5 == 0) ? 1.0 : 0.0;
        EXPECT_DOUBLE_EQ(v.gv_model2view[i], idn) << "element " << i;
        EXPECT_DOUBLE_EQ(v.gv_view2model[i], idn) << "element " << i;
        EXPECT_DOUBLE_EQ(v.gv_pmodel2view[i], 0.0) << "element " << i;
    }
    EXPECT_DOUBLE_EQ(v.gv_size, 1000.0);
    EXPECT_DOUBLE_EQ(v.gv_isize, 0.001);
    EXPECT_EQ(v.gv_independent, 1);
    EXPECT_EQ(v.gv_set, nullptr);
    // The pointer leads into the view itself, so a byte copy of a view keeps using the settings of
    // its source until it is pointed elsewhere.
    EXPECT_EQ(v.gv_settings, &v.gv_local_settings);
    EXPECT_EQ(v.gv_coord, 'v');
    EXPECT_EQ(v.gv_rotate_about, 'v');
    EXPECT_DOUBLE_EQ(v.gv_eye_pos[2], 1.0);
    EXPECT_DOUBLE_EQ(v.gv_minMousedelta, -20.0);
    EXPECT_DOUBLE_EQ(v.gv_maxMousedelta, 20.0);
    // Local tables and the free-object head exist and are empty
    ASSERT_NE(v.gv_objs.db_objs, nullptr);
    ASSERT_NE(v.gv_objs.view_objs, nullptr);
    EXPECT_EQ(v.gv_objs.db_objs->count, 0);
    ASSERT_NE(v.gv_objs.free_scene_obj, nullptr);
    EXPECT_EQ(v.gv_objs.free_scene_obj->l.magic, ZU_LIST_HEAD_MAGIC);
    // An empty circular list is a head whose forward link is itself.
    EXPECT_EQ(v.gv_objs.free_scene_obj->l.forw, &v.gv_objs.free_scene_obj->l);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&v.gv_objs.vlfree));
    // Data groups are zero apart from the polygon line width
    EXPECT_EQ(v.gv_data.polygons.line_width, 1);
    EXPECT_EQ(v.gv_sdata.polygons.line_width, 1);
    EXPECT_EQ(v.gv_data.lines.num_points, 0);
    EXPECT_EQ(v.gv_prim_labels.size, 20);
    EXPECT_EQ(v.gv_prim_labels.color[2], 0);
}

TEST(ViewInit, SettingsDefaults) {
    zv_settings s;
    memset(&s, 0, sizeof(s));
    // Any non-zero value would do: it shows that the initialiser neither sets this field nor
    // clears the whole record.
    s.zclip = 7;  // a field the initialiser leaves alone
    zv_settings_init(&s);
    EXPECT_EQ(s.zclip, 7);
    EXPECT_EQ(s.snap_lines, 0);
    EXPECT_DOUBLE_EQ(s.snap_tol_factor, 10.0);
    EXPECT_EQ(s.snap_objs.l.magic, ZU_PTBL_MAGIC);
    EXPECT_EQ(s.snap_objs.count, 0);
    EXPECT_EQ(s.emptied_flag, 1);
    EXPECT_EQ(s.reserved_a, 1);
    EXPECT_DOUBLE_EQ(s.curve_scale, 1.0);
    EXPECT_DOUBLE_EQ(s.lod_scale, 1.0);
    EXPECT_DOUBLE_EQ(s.model_axes.axes_size, 2.0);
    EXPECT_EQ(s.model_axes.tick_major_color[0], 255);
    EXPECT_EQ(s.model_axes.tick_major_color[1], 0);
    EXPECT_DOUBLE_EQ(s.model_axes.tick_interval, 100.0);
    EXPECT_DOUBLE_EQ(s.view_axes.axes_pos[0], 0.8);
    EXPECT_DOUBLE_EQ(s.view_axes.axes_pos[1], -0.8);
    EXPECT_EQ(s.view_axes.pos_only, 1);
    EXPECT_EQ(s.view_axes.triple_color, 1);
    EXPECT_DOUBLE_EQ(s.grid.res_h, 1.0);
    EXPECT_EQ(s.grid.res_major_v, 5);
    EXPECT_EQ(s.center_dot.size, 20);
    EXPECT_EQ(s.params.draw_size, 1);
    EXPECT_EQ(s.params.draw_fps, 0);
    EXPECT_EQ(s.scale_bar.text_color[2], 255);
    EXPECT_DOUBLE_EQ(s.frametime, 1.0);
    EXPECT_DOUBLE_EQ(s.adc.a1, 45.0);
    EXPECT_EQ(s.adc.tick_color[0], 255);
    EXPECT_EQ(s.irect.pos[0], 128);
    EXPECT_EQ(s.irect.dim[1], 256);
    // The record belongs to no view here, so the table set up by zv_settings_init has to be
    // released by hand.
    zu_ptbl_free(&s.snap_objs);
}

TEST(ViewInit, KeepsAValidNameAndJoinsTheGivenSet) {
    zview_set set;
    zv_set_init(&set);
    zview v;
    memset(&v, 0, sizeof(v));
    // The string must be a valid one before zv_init sees it; zeroed memory alone would not carry a
    // name to keep.
    zu_vls_init(&v.gv_name);
    zu_vls_strcpy(&v.gv_name, "default");
    zv_init(&v, &set);
    EXPECT_STREQ(zu_vls_cstr(&v.gv_name), "default");
    EXPECT_EQ(v.gv_independent, 0);
    EXPECT_EQ(v.gv_set, &set);
    // Initialising does not register the view with the set.
    EXPECT_EQ(zv_set_views(&set)->count, 0);
    // The view goes first, while the set its gv_set points at still exists.
    zv_free(&v);
    zv_set_free(&set);
}

TEST(ViewUpdate, AzimuthCleanUp) {
    struct Case {
        const char *name;
        vect_t aet;
        vect_t expect;
    };
    // An azimuth of -30 comes back as -30 + 360 = 330. The value 0.004 lies far outside the 1e-6
    // allowed below, so that row passes just when the azimuth has really been brought to zero.
    const Case cases[] = {
        {"top view, negative azimuth wraps", {-30.0, 90.0, 0.0}, {330.0, 90.0, 0.0}},
        {"tiny azimuth becomes zero", {0.004, 25.0, 0.0}, {0.0, 25.0, 0.0}},
        {"ordinary angles round trip", {35.0, 25.0, 0.0}, {35.0, 25.0, 0.0}},
        {"twist round trips", {120.0, -40.0, 15.0}, {120.0, -40.0, 15.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row keeps the angles of one row from affecting the next.
        FreshView f;
        zv_view_set_aet(&f.v, c.aet);
        zv_update(&f.v);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(f.v.gv_aet[i], c.expect[i], 1e-6) << "angle " << i;
    }
}

// Filled by the hook and the callback below and read by the tests once zv_update returns.
struct CallbackProbe {
    int calls = 0;
    // Counts the nested updates started so far and is not lowered again, so max_depth limits their
    // total. With the default of 0 the callback starts none.
    int depth = 0;
    int max_depth = 0;
    double m2v_15_seen = 0;
    // Rewritten on each callback, so it reflects the latest run.
    bool hook_ran_first = false;
    int hook_calls = 0;
};

// The hook receives the view and nothing else, so it finds its probe through this global. It must
// be set before an update that has the hook installed.
CallbackProbe *g_probe = nullptr;

void probe_hook(zview *) {
    g_probe->hook_calls++;
}

// Records what the view looks like at the time of the call, and on request calls zv_update from
// inside itself to provoke the recursion that the view reports.
int probe_callback(zview *v, void *data) {
    CallbackProbe *p = static_cast<CallbackProbe *>(data);
    p->calls++;
    p->m2v_15_seen = v->gv_model2view[15];
    // If the hook has already run for this update, both counters agree, as 1 and 1 on the first
    // call. Had the callback come first it would see 0 against 1.
    p->hook_ran_first = p->hook_calls == p->calls;
    if (p->depth < p->max_depth) {
        // Raised before the nested update. Otherwise the inner call would see the old depth and
        // recurse without end.
        p->depth++;
        zv_update(v);
    }
    return 0;
}

TEST(ViewUpdate, HookThenCallbackSeeTheNewMatrices) {
    FreshView f;
    CallbackProbe probe;
    g_probe = &probe;
    f.v.gv_update_hook = probe_hook;
    f.v.gv_callback = probe_callback;
    f.v.gv_callback_data = &probe;
    // The matrix still holds 500 from zv_init, so a callback that sees 20 proves that the matrices
    // were rebuilt before it was called.
    f.v.gv_scale = 20.0;
    zv_update(&f.v);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.hook_ran_first);
    EXPECT_DOUBLE_EQ(probe.m2v_15_seen, 20.0);
    g_probe = nullptr;
}

TEST(ViewUpdate, RecursiveCallbackIsReportedAndStillRuns) {
    FreshView f;
    CallbackProbe probe;
    // Gives three runs: the outer one and two nested ones. The outer run is not recursive, so the
    // message is expected twice.
    probe.max_depth = 2;
    g_probe = &probe;
    f.v.gv_callback = probe_callback;
    f.v.gv_callback_data = &probe;
    // Running callbacks are tracked in this table, which the test provides. It has to be
    // initialised before the update that pushes onto it.
    f.v.gv_callback_stack = (zu_ptbl *)zu_calloc(1, sizeof(zu_ptbl), "test stack");
    zu_ptbl_init(f.v.gv_callback_stack, 4, "test stack");
    // Starts just before the update, so output from setting up the view is not part of the
    // compared text.
    LogCapture log;
    zv_update(&f.v);
    EXPECT_EQ(probe.calls, 3);
    const std::string msg = "Recursive callback (zv_update and gvp->gv_callback)";
    // The exact comparison also fixes that the message has no line break, and that nothing else is
    // logged.
    EXPECT_EQ(log.text(), msg + msg);
    // Every run took itself off the stack again
    EXPECT_EQ(f.v.gv_callback_stack->count, 0);
    g_probe = nullptr;
}

// Freeing a view releases the snap table of the settings it points at as well as the one in its
// own local record. When settings are shared, the owner therefore loses its table too, and freeing
// the owner later must cope with that.
TEST(ViewFree, SharedSettingsLoseBothSnapTables) {
    zview a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    zv_init(&a, nullptr);
    zv_init(&b, nullptr);
    b.gv_settings = &a.gv_local_settings;  // b shares a's settings
    zv_free(&b);
    // A live table carries ZU_PTBL_MAGIC, so a different value is how a released one is
    // recognised.
    EXPECT_NE(a.gv_local_settings.snap_objs.l.magic, ZU_PTBL_MAGIC);
    EXPECT_NE(b.gv_local_settings.snap_objs.l.magic, ZU_PTBL_MAGIC);
    EXPECT_EQ(b.gv_objs.db_objs, nullptr);
    EXPECT_EQ(b.gv_objs.free_scene_obj, nullptr);
    // The owner of the shared record can still be released afterwards.
    zv_free(&a);
    SUCCEED();
}

TEST(ViewFree, ReleasesIdleObjectsAndNullIsIgnored) {
    // Each of these three calls takes a null view and must simply return.
    zv_free(nullptr);
    zv_init(nullptr, nullptr);
    zv_update(nullptr);
    zview v;
    memset(&v, 0, sizeof(v));
    zv_init(&v, nullptr);
    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    ASSERT_NE(s, nullptr);
    point_t p = {1, 2, 3};
    zv_vlist_append(s->vlfree, &s->vlist, p, ZV_VLIST_LINE_MOVE);
    zu_vls_strcpy(&s->name, "kept until the end");
    // The object is not freed here but moves to the view's free list, still holding its name, so
    // zv_free has to release idle objects along with what they own.
    zv_clear(&v, 0);
    EXPECT_FALSE(ZU_LIST_IS_EMPTY(&v.gv_objs.free_scene_obj->l));
    zv_free(&v);  // the leak check of the sanitizer build covers the rest
    EXPECT_EQ(v.gv_objs.free_scene_obj, nullptr);
}

TEST(ViewPrint, HeadingsShareLinesWithTheirFirstField) {
    FreshView f;
    zu_vls_strcpy(&f.v.gv_name, "V1");
    f.v.gv_width = 640;
    LogCapture log;
    // Without a title the view's own name, "V1", heads the output; the second print below shows a
    // given title in its place.
    zv_view_print(nullptr, &f.v);
    const std::string &t = log.text();
    // Searching backwards from position 0 can match at the very start alone, so this is a "begins
    // with" test. "Size info:" stands on a line of its own, whereas the window, camera and
    // keyboard headings below share theirs with a field.
    EXPECT_EQ(t.rfind("V1\nSize info:\n  i_scale:      500.000000\n", 0), 0u) << t;
    EXPECT_NE(t.find("Window info:  width:        640\n"), std::string::npos);
    EXPECT_NE(t.find("  wmin:         0.000000, 0.000000\n"), std::string::npos);
    EXPECT_NE(t.find("Camera info:  perspective:  0.000000\n"), std::string::npos);
    EXPECT_NE(t.find("  aet:          270.000000 90.000000 0.000000\n"), std::string::npos);
    EXPECT_NE(t.find("  coord:        v\n"), std::string::npos);
    EXPECT_NE(t.find("Keyboard/mouse info:  prevMouseX:   0.000000\n"), std::string::npos);
    EXPECT_NE(t.find("  maxMousedelta:20.000000\n"), std::string::npos);
    // Drops the first print, so that the next check looks at the start of the second one.
    log.clear();
    zv_view_print("title", &f.v);
    EXPECT_EQ(log.text().rfind("title\n", 0), 0u);
}

// One redraw: two database objects with a few segments each, then a clear.
void draw_and_clear(zview *v) {
    // A round fills four vertex lists, one for each object and one for its child, with 50 points
    // each.
    for (int k = 0; k < 2; k++) {
        zv_scene_obj *s = zv_obj_get(v, ZV_DB_OBJS);
        zu_vls_sprintf(&s->name, "obj%d", k);
        zv_scene_obj *c = zv_obj_get_child(s);
        for (int i = 0; i < 50; i++) {
            point_t p = {(fastf_t)i, (fastf_t)k, 0.0};
            // Point 0 is a move that starts the line, and points 1 to 49 draw from there.
            zv_vlist_append(s->vlfree, &s->vlist, p, i ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE);
            zv_vlist_append(c->vlfree, &c->vlist, p, ZV_VLIST_POINT_DRAW);
        }
    }
    // Hands objects and vertex chunks back for reuse, which is what lets the next round do without
    // new memory.
    zv_clear(v, 0);
}

// Runs both ways of holding free objects and chunks: in the view itself when it is independent,
// and in the set when it is a member.
TEST(ViewRedraw, WarmCycleAllocatesNothing) {
    struct Case {
        const char *name;
        bool in_set;
    };
    const Case cases[] = {{"independent view", false}, {"member of a set", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zview_set set;
        memset(&set, 0, sizeof(set));
        zview v;
        memset(&v, 0, sizeof(v));
        if (c.in_set) {
            zv_set_init(&set);
            zv_init(&v, &set);
            // zv_init has recorded the set in the view, but the view is not in the member table
            // until this call.
            zv_set_add_view(&set, &v);
        } else {
            zv_init(&v, nullptr);
        }
        draw_and_clear(&v);  // warm-up fills the free lists
        // The counter is compared over two rounds, not one. The second shows that the first gave
        // back all it had taken, so reuse does not slowly run the lists dry.
        const uint64_t before = zu_n_malloc;
        draw_and_clear(&v);
        draw_and_clear(&v);
        EXPECT_EQ(zu_n_malloc, before);
        if (c.in_set) {
            // The view is detached before its set disappears, which keeps the zv_free below from
            // following a pointer to a released set. The chunks must go while set.i is still
            // valid.
            zv_set_rm_view(&set, &v);
            zv_vlist_cleanup(&set.i->vlfree);
            zv_set_free(&set);
        }
        zv_free(&v);
    }
}

}  // namespace
