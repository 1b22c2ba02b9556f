// The view drawing state: staging, erasing by path and mode, the status of drawn paths against
// the mirror's change sets, the collapsed description of what is drawn and its queries.

#include <tuple>

#include "view_state_fixture.h"

using namespace view_state_test;

namespace {

class VwStateTables : public VwStateTest {
  protected:
    // top = a u b u c, root = top u x, pair = a u b
    void SetUp() override {
        for (const char *n : {"a", "b", "c", "x", "r10", "r9", "r1"}) db_.box(n);
        db_.comb("top", {{"a"}, {"b"}, {"c"}});
        db_.comb("root", {{"top"}, {"x"}});
        db_.comb("pair", {{"a"}, {"b"}});
        start();
    }
};

}  // namespace

TEST_F(VwStateTables, PathAddedTwiceIsStagedTwiceAndDrawnOnce) {
    vs_->add_path("top/a");
    vs_->add_path("top/a");
    vs_->add_path(nullptr);
    vs_->add_path("top/nothing");  // names no path
    ASSERT_EQ(vs_->staged_paths.size(), 2u);

    zv_obj_settings st = settings(0);
    vs_->redraw(&st, views_, 1);
    EXPECT_TRUE(vs_->staged_paths.empty());
    EXPECT_EQ(vs_->drawn_paths.size(), 1u);
    EXPECT_EQ(view_objects(), 1);
    ASSERT_NE(object("top/a", 0), nullptr);
    EXPECT_STREQ(zu_vls_cstr(&object("top/a", 0)->name), "top/a");
}

// Erased paths leave their storage to the paths drawn next, which are longer or shorter: every
// stored path is its own, whole, and hashes to its key
TEST_F(VwStateTables, PathsDrawnAfterAnEraseAreStoredWhole) {
    const char *all[] = {"root", "pair", "a"};
    for (int round = 0; round < 2; ++round) {
        draw(round ? "pair" : "root", 0);
        vs_->erase_path(-1, 3, all);
        ASSERT_TRUE(vs_->drawn_paths.empty());
        draw({"a", "pair", "root"}, settings(0));
        EXPECT_EQ(listed(-1, false), (Paths{"a", "pair/a", "pair/b", "root/top/a", "root/top/b",
                                            "root/top/c", "root/x"}));
        for (auto &[h, path] : vs_->drawn_paths) {
            EXPECT_EQ(s_->path_hash(path, 0), h);
            for (auto &[m, o] : vs_->scene_objs[h])
                EXPECT_STREQ(zu_vls_cstr(&o->name), s_->pathstr(path, 0));
        }
        vs_->erase_path(-1, 3, all);
    }
}

TEST_F(VwStateTables, ErasingInOneModeKeepsTheOtherModes) {
    draw("top", 0, true);
    draw("top", 2, true);
    ASSERT_EQ(view_objects(), 6);

    const char *argv[] = {"top"};
    vs_->erase_path(2, 1, argv);
    EXPECT_EQ(listed(2, false), Paths{});
    EXPECT_EQ(listed(0, false), (Paths{"top/a", "top/b", "top/c"}));
    EXPECT_EQ(view_objects(), 3);
    EXPECT_EQ(vs_->is_hdrawn(2, phash("top")), 0);
    EXPECT_EQ(vs_->is_hdrawn(0, phash("top")), 1);

    vs_->erase_path(-1, 1, argv);
    EXPECT_TRUE(vs_->drawn_paths.empty());
    EXPECT_EQ(view_objects(), 0);
    EXPECT_EQ(listed(-1, true), Paths{});
}

// Paths erased together leave the view's table in one go: the objects left keep their order
// and each erased object goes back to the free objects once.
TEST_F(VwStateTables, ErasingSeveralPathsKeepsTheRestInOrder) {
    draw("root", 0);
    struct zu_ptbl *t = zv_view_objs(view_, ZV_DB_OBJS);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 4);
    const std::vector<void *> before(t->buffer, t->buffer + t->count);
    struct zv_scene_obj *b = object("root/top/b", 0), *x = object("root/x", 0);
    ASSERT_TRUE(b && x && b->free_scene_obj);
    struct zu_list *free_objs = &b->free_scene_obj->l;
    const int free_before = zu_list_len(free_objs);

    const char *argv[] = {"root/top/b", "root/x", "root/x"};
    vs_->erase_path(-1, 3, argv);
    std::vector<void *> kept;
    for (void *o : before)
        if (o != b && o != x) kept.push_back(o);
    EXPECT_EQ(std::vector<void *>(t->buffer, t->buffer + t->count), kept);
    EXPECT_EQ(zu_list_len(free_objs), free_before + 2);
    EXPECT_EQ(listed(0, false), (Paths{"root/top/a", "root/top/c"}));

    // Drawn again, they come back from the free objects
    draw("root", 0);
    EXPECT_EQ(view_objects(), 4);
    EXPECT_EQ(zu_list_len(free_objs), free_before);
}

TEST_F(VwStateTables, ErasingNamesNothingForBadArguments) {
    draw("top", 0);
    const char *argv[] = {"no/such/path", "top/x"};
    vs_->erase_path(0, 2, argv);
    vs_->erase_path(0, 0, argv);
    vs_->erase_path(0, 1, nullptr);
    EXPECT_EQ(view_objects(), 3);

    // The parent path is handed back as it came
    std::vector<unsigned long long> parent = s_->digest_path("root");
    vs_->erase_hpath(0, name_hash("top"), parent);
    EXPECT_EQ(parent, s_->digest_path("root"));
}

TEST_F(VwStateTables, CollapseRisesWhileEveryChildIsDrawn) {
    draw("root/top", 0);
    EXPECT_EQ(listed(-1, true), Paths{"root/top"});
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("root/top")), 1);
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("root")), 2);

    draw("root/x", 0);
    EXPECT_EQ(listed(-1, true), Paths{"root"});
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("root")), 1);
    EXPECT_EQ(vs_->count_drawn_paths(-1, true), 1u);
    EXPECT_EQ(vs_->count_drawn_paths(-1, false), 4u);

    // One child less: its siblings are listed by their own paths, everything above is partly
    // drawn
    const char *argv[] = {"root/top/a"};
    vs_->erase_path(0, 1, argv);
    EXPECT_EQ(listed(-1, true), (Paths{"root/top/b", "root/top/c", "root/x"}));
    EXPECT_EQ(listed(0, true), listed(-1, true));
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("root/top")), 2);
    EXPECT_EQ(vs_->is_hdrawn(0, phash("root")), 2);
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("root/top/b")), 1);
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("root/top/a")), 0);
}

// A combination of many members collapses only while each of them is drawn; over all modes, a
// combination drawn as one object in one mode and through its members in another counts as
// one child of its parent, not two.
TEST_F(VwStateTest, CollapseCountsEachChildOnce) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    for (int i = 0; i < 40; ++i) {
        const std::string n = "m" + std::to_string(i);
        db_.box(n);
        mk_addmember(n.c_str(), &head, nullptr, 'u');
    }
    ASSERT_EQ(mk_comb(db_.wdbp(), "big", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0),
              0);
    db_.box("y");
    db_.comb("outer", {{"big"}, {"y"}});
    start();

    draw("outer/big", 0);
    EXPECT_EQ(listed(-1, true), Paths{"outer/big"});
    EXPECT_EQ(vs_->is_hdrawn(0, phash("outer")), 2);
    EXPECT_EQ(vs_->is_hdrawn(0, phash("outer/big")), 1);

    // The combination as one object beside its members: its parent is still short of y
    draw("outer/big", 3, true);
    EXPECT_EQ(listed(-1, true), (Paths{"outer/big", "outer/big"}));
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("outer")), 2);

    draw("outer/y", 0, true);
    EXPECT_EQ(listed(-1, true), Paths{"outer"});
    EXPECT_EQ(listed(0, true), Paths{"outer"});
    EXPECT_EQ(listed(3, true), Paths{"outer/big"});
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("outer")), 1);

    // One member less in mode 0: its siblings are listed there by their own paths
    const char *argv[] = {"outer/big/m7"};
    vs_->erase_path(0, 1, argv);
    EXPECT_EQ(listed(0, true).size(), 40u);
    EXPECT_EQ(vs_->is_hdrawn(0, phash("outer/big")), 2);
    EXPECT_EQ(vs_->is_hdrawn(0, phash("outer/big/m8")), 1);
    EXPECT_EQ(vs_->is_hdrawn(0, phash("outer/big/m7")), 0);
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("outer/big")), 1);  // whole in mode 3
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("outer")), 1);
}

TEST_F(VwStateTables, EveryModeJudgesTheUnionOfModes) {
    draw("pair/a", 0, true);
    draw("pair/b", 1, true);

    const unsigned long long pair = phash("pair");
    EXPECT_EQ(vs_->is_hdrawn(-1, pair), 1);
    EXPECT_EQ(vs_->is_hdrawn(0, pair), 2);
    EXPECT_EQ(vs_->is_hdrawn(1, pair), 2);
    EXPECT_EQ(vs_->is_hdrawn(2, pair), 0);  // nothing drawn in that mode
    EXPECT_EQ(listed(-1, true), Paths{"pair"});
    EXPECT_EQ(listed(1, true), Paths{"pair/b"});
    EXPECT_EQ(vs_->count_drawn_paths(0, false), 1u);
    EXPECT_EQ(vs_->count_drawn_paths(2, true), 0u);
}

TEST_F(VwStateTables, TopObjectInTwoModesIsListedOncePerMode) {
    draw("x", 0, true);
    draw("x", 1, true);
    EXPECT_EQ(listed(-1, true), (Paths{"x", "x"}));
    EXPECT_EQ(listed(0, true), Paths{"x"});
    EXPECT_EQ(listed(-1, false), Paths{"x"});
    EXPECT_EQ(vs_->is_hdrawn(-1, phash("x")), 1);
}

TEST_F(VwStateTables, StatusAgainstTheChangeSets) {
    draw("top", 0);
    const unsigned long long top = name_hash("top"), a = name_hash("a"), b = name_hash("b");
    struct Case {
        const char *name;
        std::vector<unsigned long long> removed, changed;
        bool drop_link;  // b is no longer a member of top
        int a_status, b_status;
        bool a_changed, b_changed;
    } cases[] = {
        {"nothing changed", {}, {}, false, 0, 0, false, false},
        // Removed objects alone never invalidate a drawn path
        {"only removed", {a, b}, {}, false, 0, 0, false, false},
        {"leaf changed", {}, {a}, false, 0, 0, true, false},
        {"parent changed", {}, {top}, false, 0, 0, true, true},
        {"leaf removed below a changed parent", {a}, {top}, false, 2, 0, true, true},
        {"link gone", {}, {top}, true, 0, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_->removed_hashes = {c.removed.begin(), c.removed.end()};
        s_->changed_hashes = {c.changed.begin(), c.changed.end()};
        if (c.drop_link) s_->child_sets[top].erase(b);
        std::unordered_set<unsigned long long> invalid, changed;
        for (auto [path, status, is_changed] :
             {std::tuple{"top/a", c.a_status, c.a_changed},
              std::tuple{"top/b", c.b_status, c.b_changed}}) {
            SCOPED_TRACE(path);
            std::vector<unsigned long long> p = s_->digest_path(path);
            if (p.empty()) p = {top, b};
            const unsigned long long h = s_->path_hash(p, 0);
            EXPECT_EQ(vs_->check_status(&invalid, &changed, h, p, true), status);
            EXPECT_EQ(changed.count(h), is_changed ? 1u : 0u);
            EXPECT_EQ(invalid.count(h), status == 1 ? 1u : 0u);
        }
        if (c.drop_link) s_->child_sets[top].insert(b);
    }
    s_->removed_hashes.clear();
    s_->changed_hashes.clear();
}

TEST_F(VwStateTables, LeafCheckFindsChangesBelow) {
    std::vector<unsigned long long> visited;
    s_->changed_hashes = {name_hash("b")};
    EXPECT_EQ(vs_->leaf_check(name_hash("root"), visited), 3);
    visited.clear();
    EXPECT_EQ(vs_->leaf_check(name_hash("x"), visited), 0);
    visited.clear();
    EXPECT_EQ(vs_->leaf_check(0, visited), 0);
    s_->changed_hashes.clear();
}

TEST_F(VwStateTables, ListingsAreInNaturalOrder) {
    draw({"r10", "r9", "r1"}, settings(0));
    EXPECT_EQ(listed(-1, false), (Paths{"r1", "r9", "r10"}));
    EXPECT_EQ(listed(0, true), (Paths{"r1", "r9", "r10"}));
}

TEST_F(VwStateTables, PrintAndClear) {
    struct zu_vls out = ZU_VLS_EMPTY;
    vs_->print_view_state(&out);
    EXPECT_STREQ(zu_vls_cstr(&out), "Object count: 0\n");
    vs_->print_view_state(nullptr);

    draw("top/b", 0);
    zu_vls_trunc(&out, 0);
    vs_->print_view_state(&out);
    EXPECT_STREQ(zu_vls_cstr(&out), "Object count: 1\ntop/b\n");
    zu_vls_free(&out);

    vs_->add_path("x");
    vs_->clear();
    EXPECT_TRUE(vs_->scene_objs.empty());
    EXPECT_TRUE(vs_->drawn_paths.empty());
    EXPECT_TRUE(vs_->staged_paths.empty());
    EXPECT_TRUE(vs_->all_collapsed.empty());
    EXPECT_TRUE(vs_->all_fully_drawn.empty());
    EXPECT_TRUE(vs_->all_partly_drawn.empty());
    EXPECT_TRUE(vs_->mode_collapsed.empty());
    // The objects still belong to the view library
    EXPECT_EQ(view_objects(), 1);
}

// A combination met again below itself ends the walk: it is drawn as the one object of the
// path that repeats it, and erasing the top releases that object too.
TEST_F(VwStateTest, CycleEndsTheWalksAndIsErased) {
    db_.box("leaf");
    db_.comb("ring1", {{"ring2"}, {"leaf"}});
    db_.comb("ring2", {{"ring1"}});
    start();
    draw("ring1", 0);
    EXPECT_EQ(listed(-1, false), (Paths{"ring1/leaf", "ring1/ring2/ring1"}));

    std::vector<unsigned long long> visited;
    s_->changed_hashes = {name_hash("nothing")};
    EXPECT_EQ(vs_->leaf_check(name_hash("ring1"), visited), 0);
    s_->changed_hashes.clear();

    const char *argv[] = {"ring1"};
    vs_->erase_path(0, 1, argv);
    EXPECT_TRUE(vs_->drawn_paths.empty());
    EXPECT_EQ(view_objects(), 0);
}

// A combination drawn as one object (evaluated wireframe) goes when its path is erased in
// every mode, as does one that lost its members; a combination without a box claims none.
TEST_F(VwStateTest, CombinationObjectsGoWithTheirPaths) {
    db_.box("a");
    db_.comb("holder", {{"a"}, {"hollow"}});
    db_.comb_tree("hollow", nullptr);
    start();
    s_->child_sets[name_hash("hollow")];  // a combination that lost its members
    draw("holder", 0);
    draw("holder", 3, true);
    EXPECT_EQ(listed(0, false), (Paths{"holder/a", "holder/hollow"}));
    EXPECT_EQ(listed(3, false), Paths{"holder"});
    EXPECT_EQ(object("holder/hollow", 0)->bounds_valid, 0);
    EXPECT_EQ(object("holder", 3)->bounds_valid, 1);

    const char *argv[] = {"holder"};
    vs_->erase_path(-1, 1, argv);
    EXPECT_TRUE(vs_->drawn_paths.empty());
    EXPECT_EQ(view_objects(), 0);
}
