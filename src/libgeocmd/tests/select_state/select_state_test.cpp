// Selection sets: overlapping selections, links the hierarchy lacks, the active and parent
// sets, collapse and expand, stale selections, the state hash and the highlight of scene objects.

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <zu/hash.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include "drawing_fixture.h"

namespace {

using Paths = std::vector<std::string>;

// a = b u x, b = c u d, t = c (a second tree holding c), p = q and q = p (a cycle).
class SelectStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *n : {"c", "d", "x"}) db_.box(n);
        db_.comb("b", {{"c"}, {"d"}});
        db_.comb("a", {{"b"}, {"x"}});
        db_.comb("t", {{"c"}});
        db_.comb("p", {{"q"}});
        db_.comb("q", {{"p"}});
        ctx_ = std::make_unique<Context>(db_.dbip());
        s_ = std::make_unique<DbiState>(ctx_->get());
        sel_ = s_->default_selection;
    }

    // The path hash of a path text, by element names.
    unsigned long long ph(std::initializer_list<const char *> names) {
        std::vector<unsigned long long> p;
        for (const char *n : names) p.push_back(name_hash(n));
        return s_->path_hash(p, 0);
    }

    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<DbiState> s_;
    ZSelectState *sel_ = nullptr;
};

TEST_F(SelectStateTest, SelectedPathsNeverOverlap) {
    EXPECT_EQ(sel_->select_path("a/b", true), 1);
    EXPECT_EQ(sel_->select_path("a/b/c", true), 1);
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b/c"}));

    EXPECT_EQ(sel_->select_path("a/b/d", true), 1);
    EXPECT_EQ(sel_->select_path("a/b", true), 1);
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b"}));

    // Already selected: 1, nothing changes
    EXPECT_EQ(sel_->select_path("a/b", false), 1);
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b"}));
}

TEST_F(SelectStateTest, DeselectingBelowASelectedPathKeepsIt) {
    ASSERT_EQ(sel_->select_path("a/b", true), 1);
    EXPECT_EQ(sel_->deselect_path("a/b/c", true), 1);
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b"}));

    // Deselecting a path unselects everything below it, but not its ancestors
    ASSERT_EQ(sel_->select_path("a/b/c", true), 1);
    ASSERT_EQ(sel_->select_path("t", true), 1);
    EXPECT_EQ(sel_->deselect_path("a", true), 1);
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"t"}));

    std::vector<unsigned long long> none;
    EXPECT_EQ(sel_->deselect_hpath(none), 0);
    EXPECT_EQ(sel_->deselect_path(nullptr, true), 0);
    EXPECT_EQ(sel_->deselect_path("a/nothere", true), 0);
}

TEST_F(SelectStateTest, LinksTheHierarchyLacksAreNotSelected) {
    ASSERT_EQ(sel_->select_path("a/x", true), 1);
    struct Case {
        const char *name;
        std::vector<const char *> path;
    } cases[] = {
        {"not a member", {"a", "c"}},
        {"below a primitive", {"a", "x", "c"}},
        {"unknown element", {"a", "zz"}},
        {"skips a level", {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned long long> p;
        for (const char *n : c.path) p.push_back(name_hash(n));
        EXPECT_EQ(sel_->select_hpath(p), 0);
        EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/x"}));
    }

    std::vector<unsigned long long> none;
    EXPECT_EQ(sel_->select_hpath(none), 0);
    EXPECT_EQ(sel_->select_path(nullptr, true), 0);
    EXPECT_EQ(sel_->select_path("a/c", true), 0);
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/x"}));
}

TEST_F(SelectStateTest, ActiveAndParentSets) {
    // Selected without characterize: not yet active, and no parent sets
    ASSERT_EQ(sel_->select_path("a/b", false), 1);
    EXPECT_EQ(sel_->is_selected(ph({"a", "b"})), 1);
    EXPECT_EQ(sel_->is_active(ph({"a", "b"})), 0);
    EXPECT_EQ(sel_->is_active_parent(ph({"a"})), 0);

    sel_->characterize();
    for (auto p : {ph({"a", "b"}), ph({"a", "b", "c"}), ph({"a", "b", "d"})})
        EXPECT_EQ(sel_->is_active(p), 1);
    for (auto p : {ph({"a"}), ph({"a", "x"}), ph({"t", "c"})}) EXPECT_EQ(sel_->is_active(p), 0);
    EXPECT_EQ(sel_->is_active_parent(ph({"a"})), 1);
    EXPECT_EQ(sel_->is_active_parent(ph({"a", "b"})), 0);

    // The parent sets are database-wide: t holds c in another tree
    ASSERT_EQ(sel_->select_path("a/b/c", true), 1);
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "d"})), 0);
    EXPECT_EQ(sel_->is_active_parent(ph({"a", "b"})), 1);
    struct Case {
        const char *obj;
        int immediate, grand, parent;
    } cases[] = {
        {"b", 1, 0, 1}, {"t", 1, 0, 1}, {"a", 0, 1, 1}, {"c", 0, 0, 0}, {"x", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.obj);
        EXPECT_EQ(sel_->is_immediate_parent_obj(name_hash(c.obj)), c.immediate);
        EXPECT_EQ(sel_->is_grand_parent_obj(name_hash(c.obj)), c.grand);
        EXPECT_EQ(sel_->is_parent_obj(name_hash(c.obj)), c.parent);
    }

    // The hash 0 is never in any set, even when a table holds it
    sel_->active.insert(0);
    sel_->immediate_parents.insert(0);
    EXPECT_EQ(sel_->is_active(0), 0);
    EXPECT_EQ(sel_->is_parent_obj(0), 0);

    sel_->clear();
    EXPECT_TRUE(sel_->selected.empty());
    EXPECT_TRUE(sel_->active.empty());
    EXPECT_EQ(sel_->is_parent_obj(name_hash("b")), 0);
}

TEST_F(SelectStateTest, CollapseAndExpand) {
    ASSERT_EQ(sel_->select_path("a/b/c", false), 1);
    ASSERT_EQ(sel_->select_path("a/b/d", false), 1);
    sel_->collapse();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b"}));
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "c"})), 1);
    sel_->expand();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b/c", "a/b/d"}));

    // Collapse rises level by level to a top object
    ASSERT_EQ(sel_->select_path("a/x", false), 1);
    sel_->collapse();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a"}));
    sel_->expand();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b/c", "a/b/d", "a/x"}));

    // An incomplete combination keeps its members' paths
    ASSERT_EQ(sel_->deselect_path("a/b/d", true), 1);
    ASSERT_EQ(sel_->select_path("t/c", false), 1);
    sel_->collapse();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/b/c", "a/x", "t"}));
}

TEST_F(SelectStateTest, ExpandingEmptyCombinationsAndLeaves) {
    ASSERT_EQ(sel_->select_path("a/b", false), 1);
    ASSERT_EQ(sel_->select_path("a/x", false), 1);
    // b lost all its members: its entry is empty; x (a primitive) has none
    s_->child_sets[name_hash("b")].clear();
    sel_->expand();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/x"}));
}

TEST_F(SelectStateTest, CyclesEndEveryWalk) {
    ASSERT_EQ(sel_->select_path("p/q", true), 1);
    EXPECT_EQ(sel_->is_active(ph({"p", "q", "p"})), 1);
    // The ancestor walk visits the cycle's members once each
    EXPECT_EQ(sel_->is_immediate_parent_obj(name_hash("p")), 1);
    EXPECT_EQ(sel_->is_grand_parent_obj(name_hash("p")), 1);
    EXPECT_EQ(sel_->is_grand_parent_obj(name_hash("q")), 1);

    // The repeated element ends the leaf path
    sel_->expand();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"p/q/p"}));
    sel_->collapse();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"p"}));
    EXPECT_EQ(sel_->select_path("p", true), 1);
    EXPECT_EQ(sel_->deselect_path("p", true), 1);
    EXPECT_TRUE(sel_->selected.empty());
}

TEST_F(SelectStateTest, RefreshDropsPathsTheHierarchyLost) {
    ASSERT_EQ(sel_->select_path("a/b/c", false), 1);
    ASSERT_EQ(sel_->select_path("a/x", true), 1);
    sel_->characterize();
    const auto parents_before = sel_->active_parents;

    s_->child_sets[name_hash("b")].erase(name_hash("c"));
    sel_->refresh();
    EXPECT_EQ(sel_->list_selected_paths(), Paths({"a/x"}));
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "c"})), 0);
    EXPECT_EQ(sel_->is_active(ph({"a", "x"})), 1);
    // The parent sets wait for characterize
    EXPECT_EQ(sel_->active_parents, parents_before);
}

TEST_F(SelectStateTest, StateHashFollowsTheSelectedKeys) {
    struct zu_data_hash_state *hs = zu_data_hash_create();
    ASSERT_NE(hs, nullptr);
    const unsigned long long empty = zu_data_hash_val(hs);
    EXPECT_EQ(sel_->state_hash(), empty);

    ASSERT_EQ(sel_->select_path("a/b", true), 1);
    const unsigned long long key = ph({"a", "b"});
    zu_data_hash_update(hs, &key, sizeof(key));
    EXPECT_EQ(sel_->state_hash(), zu_data_hash_val(hs));
    zu_data_hash_destroy(hs);

    ASSERT_EQ(sel_->select_path("a/b/c", true), 1);
    EXPECT_NE(sel_->state_hash(), empty);
    ASSERT_EQ(sel_->deselect_path("a/b/c", true), 1);
    EXPECT_EQ(sel_->state_hash(), empty);
}

// Selecting a/b/c while a/b is selected leaves only a/b/c: a/b/d is no longer below a selected
// path and must not stay active (highlighted).
TEST_F(SelectStateTest, SelectingInsideASelectedPathDropsTheOtherActiveBranches) {
    ASSERT_EQ(sel_->select_path("a/b", true), 1);
    ASSERT_EQ(sel_->is_active(ph({"a", "b", "d"})), 1);
    ASSERT_EQ(sel_->select_path("a/b/c", false), 1);
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "d"})), 0);
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "c"})), 0);  // not yet: characterize marks it
    sel_->characterize();
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "c"})), 1);
    EXPECT_EQ(sel_->is_active(ph({"a", "b", "d"})), 0);
    EXPECT_EQ(sel_->is_active(ph({"a", "b"})), 0);
}

TEST_F(SelectStateTest, DrawSyncHighlightsActivePaths) {
    struct ged *gedp = ctx_->get();
    struct zview *dv = gedp->ged_current_view;
    // A view of the set marked independent has a view state of its own
    struct zview iv{};
    zv_init(&iv, nullptr);
    zv_set_add_view(&gedp->ged_views, &iv);
    iv.gv_independent = 1;
    ZViewState *shared = s_->get_view_state(dv);
    ZViewState *own = s_->get_view_state(&iv);
    ASSERT_NE(shared, own);

    zv_scene_obj *c0 = zv_obj_get(dv, ZV_DB_OBJS);
    zv_scene_obj *c1 = zv_obj_get(dv, ZV_DB_OBJS);
    zv_scene_obj *child = zv_obj_get_child(c1);
    zv_scene_obj *x0 = zv_obj_get(dv, ZV_DB_OBJS);
    zv_scene_obj *zero = zv_obj_get(dv, ZV_DB_OBJS);
    zv_scene_obj *d0 = zv_obj_get(dv, ZV_DB_OBJS);
    shared->scene_objs[ph({"a", "b", "c"})][0] = c0;
    shared->scene_objs[ph({"a", "b", "c"})][1] = c1;
    shared->scene_objs[ph({"a", "x"})][0] = x0;
    shared->scene_objs[0][0] = zero;
    own->scene_objs[ph({"a", "b", "d"})][0] = d0;

    EXPECT_EQ(sel_->draw_sync(), 0);  // nothing active: everything stays normal

    sel_->active.insert(0);  // a stray 0 never highlights
    ASSERT_EQ(sel_->select_path("a/b", true), 1);
    EXPECT_EQ(sel_->draw_sync(), 1);
    for (zv_scene_obj *o : {c0, c1, child, d0}) EXPECT_EQ(o->illum, 0);
    for (zv_scene_obj *o : {x0, zero}) EXPECT_EQ(o->illum, 1);
    EXPECT_EQ(sel_->draw_sync(), 0);

    // Deselecting below a selected path changes nothing that shows
    ASSERT_EQ(sel_->deselect_path("a/b/d", true), 1);
    EXPECT_EQ(sel_->draw_sync(), 0);

    ASSERT_EQ(sel_->deselect_path("a/b", true), 1);
    EXPECT_EQ(sel_->draw_sync(), 1);
    for (zv_scene_obj *o : {c0, c1, child, d0}) EXPECT_EQ(o->illum, 1);
    EXPECT_EQ(sel_->draw_sync(), 0);

    // Another set's highlight is taken back by the next sync of one with nothing active
    ZSelectState *other = s_->get_selected_states("other").at(0);
    ASSERT_EQ(other->select_path("a/x", true), 1);
    EXPECT_EQ(other->draw_sync(), 1);
    EXPECT_EQ(x0->illum, 0);
    EXPECT_EQ(sel_->draw_sync(), 1);
    EXPECT_EQ(x0->illum, 1);

    for (zv_scene_obj *o : {c0, c1, x0, zero, d0}) zv_obj_put(o);
    shared->scene_objs.clear();
    own->scene_objs.clear();
    zv_set_rm_view(&gedp->ged_views, &iv);
    zv_free(&iv);
}

}  // namespace
