// Redrawing and refreshing a view state: staged paths become scene objects, changed members
// are drawn afresh, removed ones leave placeholders, settings pick modes and subtractions.

#include <math.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <geocmd/draw.h>
#include <tracer/plot.h>
#include <zu/list.h>
#include <zv/knob.h>
#include <zn/vmath.h>
#include <zv/view_xform.h>

#include "view_state_fixture.h"

using namespace view_state_test;

namespace {

constexpr double kMarker = 42.0;  // set on objects; an object made afresh no longer has it

class VwRedraw : public VwStateTest {
  protected:
    // pair = a u b, cut = a - b
    void SetUp() override {
        for (const char *n : {"a", "b", "x"}) db_.box(n);
        db_.comb("pair", {{"a"}, {"b"}});
        db_.comb("cut", {{"a"}, {"b", '-'}});
        start();
    }
    void mark_all() {
        for (auto &[h, modes] : vs_->scene_objs)
            for (auto &[m, o] : modes) o->extra_value = kMarker;
    }
    bool marked(const char *path, int mode = 0) {
        struct zv_scene_obj *o = object(path, mode);
        return o && o->extra_value == kMarker;
    }
    // Deletes an object from the database and records it in the mirror's change sets as the
    // host's change callback would.
    void remove_object(const char *name) {
        struct directory *dp = db_.lookup(name);
        ASSERT_NE(dp, nullptr);
        ASSERT_EQ(db_delete(db_.dbip(), dp), 0);
        ASSERT_EQ(db_dirdelete(db_.dbip(), dp), 0);
        s_->removed_hashes.insert(name_hash(name));
        s_->removed_names[name_hash(name)] = name;
    }
};

}  // namespace

// The set of a redraw's new objects holds each object once, in the order they joined: also
// when objects just made join it unsearched and an object already there is added again later,
// when an object was released since the set started (so one just made may be one of its own),
// and in a set no redraw started.
TEST(SceneObjSet, HoldsEachObjectOnceInTheOrderTheyJoined) {
    static char pool[3][64];
    auto obj = [](int i) { return reinterpret_cast<struct zv_scene_obj *>(pool[i]); };
    struct Step {
        int obj;
        bool made;        // joins as an object just made, else through insert
        size_t released;  // the view state's count of released objects at that moment
    };
    struct Case {
        const char *name;
        bool started;  // the set is started at a count of 0
        std::vector<Step> steps;
        std::vector<int> order;
    } cases[] = {
        {"made objects, then one again", true, {{0, true, 0}, {1, true, 0}, {0, false, 0}}, {0, 1}},
        {"a release since the start", true, {{0, true, 0}, {0, true, 1}, {1, true, 1}}, {0, 1}},
        {"not started", false, {{0, false, 0}, {0, true, 0}, {2, true, 0}}, {0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZViewState::SceneObjSet set;
        if (c.started) set.start(0);
        for (const Step &st : c.steps) {
            if (st.made)
                set.insert_made(obj(st.obj), st.released);
            else
                set.insert(obj(st.obj));
        }
        std::vector<struct zv_scene_obj *> want;
        for (int i : c.order) want.push_back(obj(i));
        EXPECT_EQ(std::vector<struct zv_scene_obj *>(set.begin(), set.end()), want);
        for (int i = 0; i < 3; ++i) {
            const bool in = std::find(c.order.begin(), c.order.end(), i) != c.order.end();
            EXPECT_EQ(set.count(obj(i)), in ? 1u : 0u) << i;
        }
        EXPECT_FALSE(set.insert(obj(c.order.front())));
        set.clear();
        EXPECT_TRUE(set.empty());
        EXPECT_EQ(set.count(obj(0)), 0u);
    }
}

TEST_F(VwRedraw, NewObjectCarriesThePathsDrawingValues) {
    zv_obj_settings st = settings(0);
    st.line_width = 3;
    st.transparency = 0.5;
    EXPECT_EQ(draw({"pair/b"}, st), 2);
    struct zv_scene_obj *o = object("pair/b", 0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&o->name), "pair/b");
    EXPECT_EQ(o->dp, db_.lookup("b"));
    EXPECT_EQ(o->view, view_);
    EXPECT_EQ(o->settings->draw_mode, 0);
    EXPECT_EQ(o->settings->line_width, 3);
    EXPECT_DOUBLE_EQ(o->settings->transparency, 0.5);
    EXPECT_EQ(o->bounds_valid, 1);
    EXPECT_DOUBLE_EQ(o->center[0], 0.5);
    EXPECT_DOUBLE_EQ(o->size, 1.0);
    EXPECT_EQ(o->drawn, 1);
    EXPECT_GT(zv_vlist_cmd_cnt(&o->vlist), 0u);
    // No colour anywhere along the path: red
    EXPECT_EQ(o->color[0], 255);
    EXPECT_EQ(o->color[1], 0);
    EXPECT_EQ(o->free_callback, free_draw_data);
    auto *d = static_cast<draw_update_data_t *>(o->draw_data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dbip, db_.dbip());
    EXPECT_NE(d->tol, nullptr);
    EXPECT_NE(d->ttol, nullptr);

    st.color_override = 1;
    st.color[0] = 1;
    st.color[1] = 2;
    st.color[2] = 3;
    draw({"x"}, st);
    EXPECT_EQ(object("x", 0)->color[2], 3);
}

TEST_F(VwRedraw, OtherModesStayOnlyWithMixedModes) {
    struct Case {
        bool mixed;
        Paths mode0;
        int64_t objects;
    } cases[] = {{false, {}, 2}, {true, {"pair/a", "pair/b"}, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mixed ? "mixed" : "not mixed");
        draw("pair", 0);
        draw("pair", 1, c.mixed);
        EXPECT_EQ(listed(0, false), c.mode0);
        EXPECT_EQ(listed(1, false), (Paths{"pair/a", "pair/b"}));
        EXPECT_EQ(view_objects(), c.objects);
        const char *argv[] = {"pair"};
        vs_->erase_path(-1, 1, argv);
        ASSERT_EQ(view_objects(), 0);
    }
}

TEST_F(VwRedraw, SubtractionMembersBySettings) {
    struct Case {
        const char *name;
        const char *path;
        int no_subtract, no_dash;
        bool drawn;
        int dashed, hidden;
    } cases[] = {
        {"no subtract", "cut", 1, 0, false, 0, 0},
        {"solid lines", "cut", 0, 1, true, 0, 0},
        {"neither", "cut", 0, 0, true, 1, 0},
        // Named directly, the member is drawn but hidden
        {"named with no subtract", "cut/b", 1, 0, true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_obj_settings st = settings(0);
        st.no_subtract = c.no_subtract;
        st.no_dash = c.no_dash;
        draw({c.path}, st);
        struct zv_scene_obj *b = object("cut/b", 0);
        ASSERT_EQ(b != nullptr, c.drawn);
        if (b) {
            EXPECT_EQ(b->line_style, c.dashed);
            EXPECT_EQ(b->hidden, c.hidden);
        }
        if (struct zv_scene_obj *a = object("cut/a", 0)) {
            EXPECT_EQ(a->line_style, 0);
        }
        const char *argv[] = {"cut"};
        vs_->erase_path(-1, 1, argv);
    }
}

TEST_F(VwRedraw, DrawingAgainInTheSameModeUpdatesInPlace) {
    draw("pair", 0);
    mark_all();
    zv_obj_settings st = settings(0);
    st.line_width = 4;
    draw({"pair"}, st);
    EXPECT_EQ(view_objects(), 2);
    EXPECT_TRUE(marked("pair/a"));
    EXPECT_TRUE(marked("pair/b"));
    EXPECT_EQ(object("pair/a", 0)->settings->line_width, 4);
}

TEST_F(VwRedraw, ChangedMemberIsDrawnAfresh) {
    draw("pair", 0);
    mark_all();

    // a grows to three units; the mirror forgets its box and is told it changed
    db_.box("a", 0.0, 3.0);
    struct directory *dp = db_.lookup("a");
    s_->clear_cache(dp);
    s_->update_dp(dp, 1);
    s_->changed_hashes = {name_hash("a")};
    EXPECT_EQ(vs_->redraw(nullptr, views_, 1), 2);
    s_->changed_hashes.clear();

    EXPECT_EQ(view_objects(), 2);
    ASSERT_NE(object("pair/a", 0), nullptr);
    EXPECT_FALSE(marked("pair/a"));
    EXPECT_DOUBLE_EQ(object("pair/a", 0)->bmax[0], 3.0);
    EXPECT_TRUE(marked("pair/b"));
    EXPECT_EQ(listed(-1, true), Paths{"pair"});
}

// A member whose object was deleted keeps a placeholder: only its name, no geometry, no bounds.
TEST_F(VwRedraw, RemovedMemberLeavesAPlaceholder) {
    draw("pair", 0);
    mark_all();
    remove_object("b");
    s_->changed_dps.insert(db_.lookup("pair"));
    EXPECT_EQ(s_->update(), 1);

    struct zv_scene_obj *b = object("pair/b", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&b->name), "pair/b");
    EXPECT_EQ(b->dp, nullptr);
    EXPECT_EQ(b->draw_data, nullptr);
    EXPECT_EQ(zv_vlist_cmd_cnt(&b->vlist), 0u);
    EXPECT_EQ(b->bounds_valid, 0);
    EXPECT_EQ(listed(0, false), (Paths{"pair/a", "pair/b"}));
    EXPECT_FALSE(marked("pair/a"));  // below a changed combination: drawn afresh
    EXPECT_EQ(view_objects(), 2);
}

TEST_F(VwRedraw, CollapsedPathWhoseObjectWasRemoved) {
    draw("pair/b", 0);
    remove_object("b");
    s_->changed_dps.insert(db_.lookup("pair"));
    log_.clear();
    s_->update();
    EXPECT_TRUE(log_.has("invalid expand\n"));
    EXPECT_EQ(listed(-1, true), Paths{"pair/b"});
    EXPECT_EQ(view_objects(), 1);
    EXPECT_EQ(object("pair/b", 0)->bounds_valid, 0);
}

TEST_F(VwRedraw, NoViewsChangeNothing) {
    vs_->add_path("pair");
    std::unordered_set<struct zview *> none;
    zv_obj_settings st = settings(0);
    EXPECT_EQ(vs_->redraw(&st, none, 0), 0);
    EXPECT_EQ(vs_->staged_paths.size(), 1u);
    EXPECT_EQ(view_objects(), 0);

    // Without settings nothing staged is drawn, and the stage is emptied
    EXPECT_EQ(vs_->redraw(nullptr, views_, 1), 2);
    EXPECT_TRUE(vs_->staged_paths.empty());
    EXPECT_EQ(view_objects(), 0);
}

TEST_F(VwRedraw, AutoviewFitsTheViewToTheDrawing) {
    db_.box("big", 0.0, 10.0);
    s_->update_dp(db_.lookup("big"), 0);
    vs_->add_path("big");
    zv_obj_settings st = settings(0);
    vs_->redraw(&st, views_, 0);
    EXPECT_EQ(view_->gv_update_hook, zv_view_bounds);
    point_t c;
    zv_view_get_center_vec(view_, c);
    EXPECT_NEAR(c[0], 5.0, 1e-9);
    EXPECT_NEAR(c[2], 5.0, 1e-9);
}

TEST_F(VwRedraw, RefreshReplacesTheObjectsThroughTheNamedObjects) {
    struct Case {
        const char *name;
        std::vector<const char *> texts;
        Paths refreshed;
    } cases[] = {
        {"all", {}, {"pair/a", "pair/b", "x"}},
        {"a leaf", {"a"}, {"pair/a"}},
        {"along the path", {"pair"}, {"pair/a", "pair/b"}},
        {"names nothing drawn", {"nothing"}, {}},
        {"no path", {"pair/x"}, {"pair/a", "pair/b", "x"}},
    };
    draw({"pair", "x"}, settings(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mark_all();
        log_.clear();
        std::vector<const char *> texts = c.texts;
        EXPECT_EQ(vs_->refresh(view_, (int)texts.size(), texts.data()), 2);
        Paths got;
        for (const char *p : {"pair/a", "pair/b", "x"}) {
            struct zv_scene_obj *o = object(p, 0);
            ASSERT_NE(o, nullptr);
            if (marked(p)) continue;
            got.push_back(p);
            EXPECT_STREQ(zu_vls_cstr(&o->name), p);
            EXPECT_EQ(o->drawn, 1);
            EXPECT_NE(o->draw_data, nullptr);
            EXPECT_TRUE(log_.has(std::string("refresh ") + p + "[default]\n"));
        }
        EXPECT_EQ(got, c.refreshed);
        EXPECT_EQ(view_objects(), 3);
    }
    EXPECT_EQ(vs_->refresh(nullptr, 0, nullptr), 0);
}

TEST_F(VwRedraw, RedrawShowsTheDefaultSelection) {
    ASSERT_EQ(s_->default_selection->select_path("pair/a", true), 1);
    draw("pair", 0);
    EXPECT_EQ(object("pair/a", 0)->illum, 0);
    EXPECT_EQ(object("pair/b", 0)->illum, 1);

    // A selected member that changed is kept selected and shown again on its fresh object
    s_->changed_hashes = {name_hash("a")};
    vs_->redraw(nullptr, views_, 1);
    s_->changed_hashes.clear();
    EXPECT_EQ(s_->default_selection->list_selected_paths(), Paths{"pair/a"});
    EXPECT_EQ(object("pair/a", 0)->illum, 0);
}

TEST_F(VwRedraw, MemberTakenOutOfItsCombinationIsErased) {
    draw("pair", 0);
    db_.comb("pair", {{"a"}});
    s_->changed_dps.insert(db_.lookup("pair"));
    EXPECT_EQ(s_->update(), 1);
    EXPECT_EQ(listed(-1, false), Paths{"pair/a"});
    EXPECT_EQ(listed(-1, true), Paths{"pair"});
    EXPECT_EQ(view_objects(), 1);
}

TEST_F(VwRedraw, RefreshKeepsAHiddenMemberHidden) {
    zv_obj_settings st = settings(0);
    st.no_subtract = 1;
    draw({"cut/b"}, st);
    ASSERT_EQ(object("cut/b", 0)->hidden, 1);
    const char *argv[] = {"b"};
    vs_->refresh(view_, 1, argv);
    EXPECT_EQ(object("cut/b", 0)->hidden, 1);
}

TEST_F(VwRedraw, ObjectsAreMadeInTheFirstSharedView) {
    struct zview own[2];
    for (struct zview &v : own) {
        memset(&v, 0, sizeof(v));
        zv_init(&v, nullptr);
        v.gv_independent = 1;
    }
    std::unordered_set<struct zview *> mixed = {&own[0], view_, &own[1]};
    vs_->add_path("x");
    zv_obj_settings st = settings(0);
    vs_->redraw(&st, mixed, 1);
    EXPECT_EQ(object("x", 0)->view, view_);
    EXPECT_EQ(own[1].gv_update_hook, zv_view_bounds);

    // With only independent views there is none to make objects in
    std::unordered_set<struct zview *> alone = {&own[0], &own[1]};
    vs_->add_path("pair");
    vs_->redraw(&st, alone, 1);
    EXPECT_EQ(object("pair/a", 0), nullptr);
    for (struct zview &v : own) zv_free(&v);
}

// A level-of-detail object met again is marked for redrawing, and joins the objects to draw,
// where a view's setting no longer matches its per-view objects.
TEST_F(VwRedraw, LevelOfDetailObjectsFollowTheViewSetting) {
    draw("x", 0);
    struct zv_scene_obj *r = object("x", 0);
    ASSERT_NE(r, nullptr);
    struct zv_settings *vset = view_->gv_settings;
    struct Case {
        const char *name;
        int csg, mesh;            // the object's flags
        int lod_other, lod_mesh;  // the view's settings
        bool make_vo;             // the object has a per-view object before the redraw
        double curve_scale;       // saved curve scale afterwards
        int stale, have_vo;
    } cases[] = {
        {"csg on, no per-view object", 1, 0, 1, 0, false, -1.0, 1, 0},
        {"csg off, per-view object dropped", 1, 0, 0, 0, true, 5.0, 1, 0},
        {"mesh on, no per-view object", 0, 1, 0, 1, false, 5.0, 1, 0},
        {"csg on, per-view object there", 1, 0, 1, 0, true, 5.0, 0, 1},
        {"neither flag", 0, 0, 1, 1, false, 5.0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_clear_view_obj(r, nullptr);
        r->csg_obj = c.csg;
        r->mesh_obj = c.mesh;
        r->stale = 0;
        r->draw_params.value2 = 5.0;
        vset->lod_other = c.lod_other;
        vset->lod_mesh = c.lod_mesh;
        if (c.make_vo) {
            ASSERT_NE(zv_obj_get_vo(r, view_), nullptr);
        }
        // The object itself is examined, not its drawing: draw_scene would save the view's
        // values into it again.
        std::vector<unsigned long long> path = vs_->dbi_state->digest_path("x");
        ZViewState::SceneObjSet made;
        std::unordered_set<struct zview *> views = {view_};
        zv_obj_settings st = settings(0);
        EXPECT_EQ(vs_->scene_obj(made, 0, &st, nullptr, path, views, view_), nullptr);
        EXPECT_EQ(object("x", 0), r);
        EXPECT_EQ(made.count(r), c.stale ? 1u : 0u);
        EXPECT_EQ(r->stale, c.stale);
        EXPECT_EQ(zv_obj_have_vo(r, view_), c.have_vo);
        EXPECT_DOUBLE_EQ(r->draw_params.value2, c.curve_scale);
    }
    vset->lod_other = 0;
    vset->lod_mesh = 0;
}

// The collapse follows both the drawn tables and the mirror's hierarchy: a redraw with nothing
// changed, or an erase of what is not drawn, leaves the listing as it was; a removal reported
// by the mirror alone (no drawn object changes) still brings it up to date.
TEST_F(VwRedraw, CollapseFollowsTablesAndHierarchy) {
    draw("pair/a", 0);
    EXPECT_EQ(listed(-1, true), Paths{"pair/a"});
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("pair")), 2);

    vs_->redraw(nullptr, views_, 1);
    const char *argv[] = {"x"};
    vs_->erase_path(-1, 1, argv);
    EXPECT_EQ(listed(-1, true), Paths{"pair/a"});
    EXPECT_EQ(listed(0, true), Paths{"pair/a"});
    EXPECT_EQ(vs_->is_hdrawn(0, phash("pair/a")), 1);

    // With pair gone from the hierarchy its drawn member stands for all of it
    const unsigned long long pair = name_hash("pair");
    remove_object("pair");
    EXPECT_EQ(s_->update(), 1);
    EXPECT_EQ(s_->child_sets.count(pair), 0u);
    std::vector<unsigned long long> top{pair};
    EXPECT_EQ(vs_->all_collapsed, std::vector<std::vector<unsigned long long>>{top});
    EXPECT_EQ(vs_->is_hdrawn(-1, s_->path_hash(top, 0)), 1);
}

namespace {

// Above pair and cut: outer = inner u a u cut, inner = x u pair, so leaves lie at three depths
class VwRedrawNested : public VwRedraw {
  protected:
    void SetUp() override {
        db_.comb("inner", {{"x"}, {"pair"}});
        db_.comb("outer", {{"inner"}, {"a"}, {"cut"}});
        VwRedraw::SetUp();
    }
};

}  // namespace

// Objects are named while the walk goes from one parent to the next and back up: each name
// must be the mirror's text of its own path, at every depth and after a shallower sibling.
TEST_F(VwRedrawNested, NamesFollowTheWalkAcrossDepths) {
    draw("outer", 0);
    EXPECT_EQ(listed(0, false), (Paths{"outer/a", "outer/cut/a", "outer/cut/b",
                                       "outer/inner/pair/a", "outer/inner/pair/b",
                                       "outer/inner/x"}));
    for (auto &[h, modes] : vs_->scene_objs) {
        for (auto &[m, o] : modes)
            EXPECT_STREQ(zu_vls_cstr(&o->name), s_->pathstr(vs_->drawn_paths.at(h), 0));
    }
}

// Erasing and drawing again reuses the vector-list chunks of what was erased: however often it
// is done, the chunks in use and free add up to the same number.
TEST_F(VwRedrawNested, RedrawAfterEraseReusesTheChunks) {
    auto free_chunks = [&] {
        size_t n = zu_list_len(&rt_vlfree);
        if (struct zu_list *fl = &view_->gv_objs.vlfree; fl->forw) n += zu_list_len(fl);
        if (view_->gv_set && view_->gv_set->i) n += zu_list_len(&view_->gv_set->i->vlfree);
        return n;
    };
    auto chunks_in_use = [&] {
        size_t n = 0;
        for (auto &[h, modes] : vs_->scene_objs)
            for (auto &[m, o] : modes) n += zu_list_len(&o->vlist);
        return n;
    };
    const char *argv[] = {"outer"};
    draw("outer", 0);
    ASSERT_GT(chunks_in_use(), 0u);
    const size_t total = chunks_in_use() + free_chunks();
    for (int round = 0; round < 3; ++round) {
        vs_->erase_path(-1, 1, argv);
        EXPECT_EQ(chunks_in_use(), 0u);
        draw("outer", 0);
        EXPECT_EQ(chunks_in_use() + free_chunks(), total) << "round " << round;
    }
}

namespace {

// moved = a shifted by (10, 0, 0); stack = moved shifted by (0, 5, 0) u b
class VwRedrawMoved : public VwRedraw {
  protected:
    void SetUp() override {
        static const mat_t shift_x = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        static const mat_t shift_y = {1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1};
        db_.comb("moved", {{"a", 'u', shift_x}});
        db_.comb("stack", {{"moved", 'u', shift_y}, {"b"}});
        VwRedraw::SetUp();
    }
};

}  // namespace

// An object's box is its last element's box under the matrices along its path, whether the
// walk starts above the matrices or below one of them.
TEST_F(VwRedrawMoved, BoxesFollowTheMatricesAlongThePath) {
    struct Case {
        const char *staged;
        const char *leaf;
        double lo[3], hi[3];
    } cases[] = {
        {"stack", "stack/moved/a", {10, 5, 0}, {11, 6, 1}},
        {"stack", "stack/b", {0, 0, 0}, {1, 1, 1}},
        {"stack/moved", "stack/moved/a", {10, 5, 0}, {11, 6, 1}},
        {"moved", "moved/a", {10, 0, 0}, {11, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.staged) + " -> " + c.leaf);
        draw(c.staged, 0);
        struct zv_scene_obj *o = object(c.leaf, 0);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->bounds_valid, 1);
        point_t lo, hi;
        VSETALL(lo, INFINITY);
        VSETALL(hi, -INFINITY);
        ASSERT_EQ(s_->get_path_bbox(&lo, &hi, s_->digest_path(c.leaf)), 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(o->bmin[i], c.lo[i]);
            EXPECT_DOUBLE_EQ(o->bmax[i], c.hi[i]);
            EXPECT_EQ(o->bmin[i], lo[i]);
            EXPECT_EQ(o->bmax[i], hi[i]);
        }
        const char *argv[] = {c.staged};
        vs_->erase_path(-1, 1, argv);
    }
}

// A redraw with nothing to draw and nothing changed leaves everything as it is, however often
// it runs; after a real change (an edited member, a new child, a view's level-of-detail switch,
// a member naming no object) the next one does the work, and a member that cannot be drawn is
// reported by every redraw.
TEST_F(VwRedraw, QuietRedrawsStillFollowChanges) {
    struct Case {
        const char *name;
        std::function<void()> change;  // made after two quiet redraws
        bool drawn_via_update;         // the change reaches the view state through update()
        std::function<void()> check;
    };
    // pair gains a third member, and the mirror reads pair again
    auto pair_with = [&](const char *third) {
        db_.comb("pair", {{"a"}, {"b"}, {third}});
        s_->update_dp(db_.lookup("pair"), 1);
    };
    const Case cases[] = {
        {"edited member",
         [&] {
             db_.box("a", 0.0, 3.0);
             s_->changed_dps.insert(db_.lookup("a"));
         },
         true,
         [&] {
             EXPECT_FALSE(marked("pair/a"));
             EXPECT_DOUBLE_EQ(object("pair/a", 0)->bmax[0], 3.0);
             EXPECT_TRUE(marked("pair/b"));
         }},
        {"new child", [&] { pair_with("x"); }, false,
         [&] {
             EXPECT_EQ(listed(0, false), (Paths{"pair/a", "pair/b", "pair/x"}));
             ASSERT_NE(object("pair/x", 0), nullptr);
             EXPECT_EQ(object("pair/x", 0)->drawn, 1);
             EXPECT_TRUE(marked("pair/a"));
         }},
        {"level of detail switched on", [&] { view_->gv_settings->lod_other = 1; }, false,
         [&] {
             // Drawn again (wireframes have the flag): the saved curve scale was given up
             EXPECT_NE(object("pair/a", 0)->draw_params.value2, kMarker);
             EXPECT_NE(object("pair/b", 0)->draw_params.value2, kMarker);
         }},
        {"member naming no object", [&] { pair_with("ghost"); }, false,
         [&] {
             EXPECT_TRUE(log_.has("dp lookup failed"));
             log_.clear();
             vs_->redraw(nullptr, views_, 1);
             EXPECT_TRUE(log_.has("dp lookup failed"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *all[] = {"pair"};
        vs_->erase_path(-1, 1, all);
        db_.comb("pair", {{"a"}, {"b"}});
        db_.box("a");
        s_->update_dp(db_.lookup("a"), 1);
        s_->update_dp(db_.lookup("pair"), 1);
        view_->gv_settings->lod_other = 0;
        draw("pair", 0);
        // The saved curve scale shows whether a level-of-detail object was drawn again
        ASSERT_EQ(object("pair/a", 0)->csg_obj, 1);
        mark_all();
        for (auto &[h, modes] : vs_->scene_objs)
            for (auto &[m, o] : modes) o->draw_params.value2 = kMarker;
        for (int i = 0; i < 2; ++i) {
            vs_->redraw(nullptr, views_, 1);
            EXPECT_TRUE(marked("pair/a"));
            EXPECT_EQ(object("pair/a", 0)->draw_params.value2, kMarker);
            EXPECT_EQ(listed(0, false), (Paths{"pair/a", "pair/b"}));
        }
        log_.clear();
        c.change();
        if (c.drawn_via_update)
            EXPECT_EQ(s_->update(), 1);
        else
            vs_->redraw(nullptr, views_, 1);
        c.check();
    }
    view_->gv_settings->lod_other = 0;
}

namespace {

// A drawing state over a database of its own, for a test that builds several in turn.
struct VwStateRound : VwStateTest {
    void TestBody() override {}
    using VwStateTest::draw;
    using VwStateTest::start;
    using VwStateTest::TearDown;
    using VwStateTest::db_;
    using VwStateTest::s_;
    using VwStateTest::views_;
    using VwStateTest::vs_;
};

// Numbers below n from a seed, the same on every run.
struct Lcg {
    unsigned long long seed;
    unsigned operator()(unsigned n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (unsigned)(seed >> 33) % n;
    }
};

}  // namespace

// Whether a drawn object is dashed as a subtraction, on random trees of three levels (each
// combination with three members joined by random operators, a box shared by several), drawn
// from their tops, from a combination inside them and from a leaf named by its whole path:
// every object's dashing is what the mirror says of its whole path.
TEST(VwRedrawSubtraction, DashingFollowsTheWholePathOnRandomTrees) {
    Lcg next{2024};
    const int ops[] = {'u', '-', '+'};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        VwStateRound t;
        for (int b = 0; b < 4; ++b) t.db_.box("box" + std::to_string(b), 0.0, 1.0 + b);
        // The first member of each combination, for paths down the tree
        std::map<std::string, std::string> first;
        auto comb = [&](const std::string &n, const std::string &a, const std::string &b,
                        const std::string &c) {
            first[n] = a;
            t.db_.comb(n, {{a, ops[next(3)]}, {b, ops[next(3)]}, {c, ops[next(3)]}});
        };
        auto pick = [&](const char *prefix, unsigned n) { return prefix + std::to_string(next(n)); };
        for (int g = 0; g < 3; ++g)
            comb("g" + std::to_string(g), pick("box", 4), pick("box", 4), pick("box", 4));
        for (int h = 0; h < 3; ++h)
            comb("h" + std::to_string(h), pick("g", 3), pick("g", 3), pick("box", 4));
        comb("top", "h0", "h1", "h2");
        t.start();
        const std::string g = first["h0"];
        const std::vector<std::string> paths = {"top", "top/h1", "h2/" + first["h2"],
                                                "top/h0/" + g + "/" + first[g]};
        for (const std::string &path_text : paths) {
            const char *path = path_text.c_str();
            SCOPED_TRACE(path);
            t.draw({path}, settings(0));
            size_t checked = 0;
            for (auto &[h, modes] : t.vs_->scene_objs) {
                auto dp = t.vs_->drawn_paths.find(h);
                ASSERT_NE(dp, t.vs_->drawn_paths.end());
                for (auto &[m, o] : modes) {
                    EXPECT_EQ(o->line_style, t.s_->path_is_subtraction(dp->second))
                        << t.s_->pathstr(dp->second, 0);
                    ++checked;
                }
            }
            EXPECT_GT(checked, 0u);
            const char *argv[] = {"top", "h2"};
            t.vs_->erase_path(-1, 2, argv);
            ASSERT_TRUE(t.vs_->scene_objs.empty());
        }
        t.TearDown();
    }
}

namespace {

// The collapsed state as sets: per mode and over all modes, the collapsed paths and the fully
// and partly drawn path hashes.
struct CollapsedSets {
    std::map<int, std::set<std::vector<unsigned long long>>> collapsed;
    std::map<int, std::set<unsigned long long>> fully, partly;
    bool operator==(const CollapsedSets &o) const {
        return collapsed == o.collapsed && fully == o.fully && partly == o.partly;
    }
};

CollapsedSets collapsed_sets(const ZViewState &vs) {
    CollapsedSets out;
    auto put = [](std::set<unsigned long long> &to, const geocmd::FlatHashSet<unsigned long long> &from) {
        for (unsigned long long h : from) to.insert(h);
    };
    for (const auto &[m, paths] : vs.mode_collapsed) out.collapsed[m].insert(paths.begin(), paths.end());
    for (const auto &[m, set] : vs.mode_fully_drawn) put(out.fully[m], set);
    for (const auto &[m, set] : vs.mode_partly_drawn) put(out.partly[m], set);
    out.collapsed[-1].insert(vs.all_collapsed.begin(), vs.all_collapsed.end());
    put(out.fully[-1], vs.all_fully_drawn);
    put(out.partly[-1], vs.all_partly_drawn);
    return out;
}

}  // namespace

// A redraw that begins with nothing drawn collapses what its walks drew as they drew it: on
// random trees of three levels, with random sets of paths staged at once (whole subtrees,
// single members, paths inside others, subtractions left out or not), the collapsed sets are
// those that a collapse over the drawn tables makes afterwards.
TEST(VwRedrawCollapse, WalkedPathsCollapseAsTheDrawnTablesDo) {
    Lcg next{77};
    const int ops[] = {'u', 'u', '-', '+'};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        VwStateRound t;
        std::map<std::string, std::vector<std::string>> members;
        auto comb = [&](const std::string &n, std::vector<std::string> kids) {
            members[n] = kids;
            std::vector<Member> m;
            for (const std::string &k : kids) m.push_back({k, ops[next(4)]});
            if (m.size() == 2)
                t.db_.comb(n, {m[0], m[1]});
            else
                t.db_.comb(n, {m[0], m[1], m[2]});
        };
        for (int b = 0; b < 5; ++b) t.db_.box("box" + std::to_string(b), 0.0, 1.0 + b);
        auto kids_of = [&](const char *prefix, unsigned n) {
            std::vector<std::string> k;
            const unsigned count = 2 + next(2);
            for (unsigned i = 0; i < count; ++i) k.push_back(prefix + std::to_string(next(n)));
            return k;
        };
        for (int g = 0; g < 4; ++g) comb("g" + std::to_string(g), kids_of("box", 5));
        for (int h = 0; h < 3; ++h) comb("h" + std::to_string(h), kids_of("g", 4));
        comb("top", {"h0", "h1", "h2"});
        t.start();
        // Every path from the top, to pick staged paths from
        std::vector<std::string> all;
        std::function<void(const std::string &, const std::string &)> walk =
            [&](const std::string &text, const std::string &name) {
                all.push_back(text);
                for (const std::string &k : members[name]) walk(text + "/" + k, k);
            };
        walk("top", "top");
        for (int draw = 0; draw < 6; ++draw) {
            SCOPED_TRACE(draw);
            zv_obj_settings st = settings(next(2) ? 0 : 1);
            st.no_subtract = next(3) == 0;
            const unsigned staged = 1 + next(4);
            for (unsigned i = 0; i < staged; ++i) t.vs_->add_path(all[next(all.size())].c_str());
            t.vs_->redraw(&st, t.views_, 1);
            ASSERT_FALSE(t.vs_->drawn_paths.empty());
            const CollapsedSets walked = collapsed_sets(*t.vs_);
            t.vs_->collapsed_stale = true;
            t.vs_->cache_collapsed();
            EXPECT_TRUE(walked == collapsed_sets(*t.vs_));
            const char *argv[] = {"top"};
            t.vs_->erase_path(-1, 1, argv);
            ASSERT_TRUE(t.vs_->drawn_paths.empty());
            ASSERT_TRUE(t.vs_->scene_objs.empty());
        }
        t.TearDown();
    }
}
