// The display list: finding and adding entries, erasing with and without regrouping,
// display-only objects, recolouring and the whole-list queries.

#include <math.h>

#include <map>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/fullpath.h>
#include <tracer/mem.h>
#include <tracer/plot.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "drawing_fixture.h"

namespace {

// a = b u e, b = c u d: drawing a gives the objects a/b/c, a/b/d and a/e.
class DisplayListTest : public ::testing::Test {
  protected:
    // The database is filled before the context is made over it, children before the combinations
    // that name them.
    void SetUp() override {
        for (const char *n : {"c", "d", "e", "x"}) db_.box(n);
        db_.comb("b", {{"c"}, {"d"}});
        db_.comb("a", {{"b"}, {"e"}});
        ctx_ = std::make_unique<Context>(db_.dbip());
    }
    // Entries are erased while the context still exists, because erasing goes through it. The
    // context is then dropped ahead of the database it refers to.
    void TearDown() override {
        zap();
        ctx_.reset();
    }
    // Erases every entry.
    void zap() {
        // The list is read again from its head on every pass, since an erase can free the entry
        // just looked at. The path is copied into a string for the same reason. With no regrouping
        // asked for, the erase puts no new entries in the place of the old one, so the loop ends.
        struct zu_list *hd = head();
        while (hd && !ZU_LIST_IS_EMPTY(hd)) {
            auto *gdlp = reinterpret_cast<struct display_list *>(hd->forw);
            const std::string path = zu_vls_cstr(&gdlp->dl_pathname);
            dl_erasePathFromDisplay(gedp(), path.c_str(), 0);
        }
    }
    struct ged *gedp() const { return ctx_->get(); }
    struct zu_list *head() const { return ged_dl(gedp()); }

    // Draws `path` as one entry with one object per leaf path.
    struct display_list *draw(const char *path, std::initializer_list<const char *> leaves) {
        // Adding to the display makes just the entry; the objects are added one by one from the
        // leaf paths. A test can therefore leave leaves out, such as a/b/d, and still have an
        // entry for a.
        struct display_list *gdlp = dl_addToDisplay(head(), db_.dbip(), path);
        EXPECT_NE(gdlp, nullptr);
        if (!gdlp) return nullptr;
        for (const char *l : leaves) EXPECT_TRUE(add_drawn_object(gedp(), gdlp, l)) << l;
        return gdlp;
    }

    // Entry path -> the paths of its objects, in list order.
    std::vector<std::pair<std::string, std::vector<std::string>>> contents() const {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, head()) {
            std::vector<std::string> objs;
            struct zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                // The path of an object comes from its own data, not from the entry that holds it.
                // Object paths print with a leading slash, while an entry keeps the text it was
                // made with, so one row can read "a" with "/a/e".
                auto *d = static_cast<ged_zv_data *>(s->user_data);
                char *t = db_path_to_string(&d->path);
                objs.push_back(t ? t : "");
                // The string from db_path_to_string belongs to the caller.
                zu_free(t, "db_path_to_string");
            }
            out.emplace_back(zu_vls_cstr(&gdlp->dl_pathname), objs);
        }
        return out;
    }

    using Contents = std::vector<std::pair<std::string, std::vector<std::string>>>;

    // Members are destroyed in reverse order, so the context goes before the database and the
    // database before the cache folder.
    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(DisplayListTest, AddFindsTheEntryLeadingToThePath) {
    struct display_list *a = draw("a", {});
    // An entry for a already leads to a/b, so the same entry comes back and the list does not
    // grow.
    EXPECT_EQ(dl_addToDisplay(head(), db_.dbip(), "a/b"), a);
    EXPECT_EQ(dl_addToDisplay(head(), db_.dbip(), "a"), a);
    EXPECT_EQ(zu_list_len(head()), 1);
}

TEST_F(DisplayListTest, AddAboveAnEntryMakesANewOne) {
    struct display_list *ab = draw("a/b", {});
    // The other direction does not match: a/b does not lead to a, so a second entry is made and
    // the first is left in place.
    struct display_list *top = dl_addToDisplay(head(), db_.dbip(), "a");
    EXPECT_NE(top, ab);
    EXPECT_EQ(zu_list_len(head()), 2);
    EXPECT_EQ(top->dl_leaf, db_.lookup("a"));

    LogCapture log;
    // A path that cannot be resolved gives null and a log message, and the list keeps its two
    // entries.
    EXPECT_EQ(dl_addToDisplay(head(), db_.dbip(), "a/nosuch"), nullptr);
    EXPECT_FALSE(log.text().empty());
    EXPECT_EQ(zu_list_len(head()), 2);
}

TEST_F(DisplayListTest, EraseWithSplitRegroupsTheRest) {
    draw("a", {"a/b/c", "a/b/d", "a/e"});
    // The final 1 asks for regrouping. Entry a can no longer stand for everything under it, so it
    // is replaced by entries for what is left: a/b/d and a/e.
    dl_erasePathFromDisplay(gedp(), "a/b/c", 1);
    EXPECT_EQ(contents(), (Contents{{"/a/b/d", {"/a/b/d"}}, {"/a/e", {"/a/e"}}}));
}

TEST_F(DisplayListTest, EraseWithoutSplitKeepsTheEntry) {
    draw("a", {"a/b/c", "a/b/d", "a/e"});
    dl_erasePathFromDisplay(gedp(), "a/b/c", 0);
    // Without regrouping, entry a stays although a/b/c is missing from it.
    EXPECT_EQ(contents(), (Contents{{"a", {"/a/b/d", "/a/e"}}}));
    // A path above a leaf takes what lies beneath it, in this case a/b/d. Erasing a/e then removes
    // the last object, and the empty entry goes with it.
    dl_erasePathFromDisplay(gedp(), "a/b", 0);
    dl_erasePathFromDisplay(gedp(), "a/e", 0);
    EXPECT_TRUE(contents().empty());
}

TEST_F(DisplayListTest, EraseExactPathOnly) {
    // Entries a, then a/e (made before a and moved behind it)
    struct display_list *ae = draw("a/e", {"a/e"});
    draw("a", {"a/b/c"});
    zu_list_dequeue(&ae->l);
    // Inserting at the head puts the entry at the tail, so the erase meets a first and a/e after
    // it.
    zu_list_insert(head(), &ae->l);
    // a/e lies under a, but it is an entry of its own and must survive the erase of a.
    dl_erasePathFromDisplay(gedp(), "a", 1);
    EXPECT_EQ(contents(), (Contents{{"a/e", {"/a/e"}}}));
}

TEST_F(DisplayListTest, EraseAllNames) {
    struct Case {
        const char *label;
        const char *name;
        // When set, the first name of an entry's path is passed over in the comparison, so erasing
        // "a" leaves an entry called "a" alone.
        int skip_first;
        Contents left;
    } cases[] = {
        {"top_name", "a", 0, {{"e", {"/e"}}}},
        {"top_name_skipped", "a", 1, {{"a", {"/a/b/c", "/a/e"}}, {"e", {"/e"}}}},
        // An entry whose path does not name b keeps all but b's objects
        {"inner_name", "b", 0, {{"a", {"/a/e"}}, {"e", {"/e"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        draw("a", {"a/b/c", "a/e"});
        draw("e", {"e"});
        _dl_eraseAllNamesFromDisplay(gedp(), c.name, c.skip_first);
        EXPECT_EQ(contents(), c.left);
        // Each case draws its own entries, so the list must be empty again before the next one.
        zap();
    }
}

TEST_F(DisplayListTest, EraseAllPathsRegroups) {
    draw("a", {"a/b/c", "a/b/d", "a/e"});
    draw("x", {"x"});
    // "b/c" need not start at the top of a drawn path: it is matched inside a/b/c. What remains of
    // a is regrouped into new entries at the end of the list, which is why x now comes first.
    _dl_eraseAllPathsFromDisplay(gedp(), "b/c", 0);
    EXPECT_EQ(contents(), (Contents{{"x", {"/x"}}, {"/a/b/d", {"/a/b/d"}}, {"/a/e", {"/a/e"}}}));
    _dl_eraseAllPathsFromDisplay(gedp(), "x", 0);
    EXPECT_EQ(contents(), (Contents{{"/a/b/d", {"/a/b/d"}}, {"/a/e", {"/a/e"}}}));
    // A path that names nothing in the database leaves both entries alone.
    _dl_eraseAllPathsFromDisplay(gedp(), "no/such/path", 0);
    EXPECT_EQ(contents().size(), 2u);
}

TEST_F(DisplayListTest, NameHashFollowsWhatIsDrawn) {
    EXPECT_EQ(dl_name_hash(gedp()), 0u);
    draw("a", {"a/b/c", "a/e"});
    const unsigned long long first = dl_name_hash(gedp());
    EXPECT_NE(first, 0u);
    draw("x", {"x"});
    const unsigned long long more = dl_name_hash(gedp());
    EXPECT_NE(more, first);
    dl_erasePathFromDisplay(gedp(), "x", 0);
    // Adding x and erasing it again brings back the first value, so the hash follows what is drawn
    // now and not the history of the list.
    EXPECT_EQ(dl_name_hash(gedp()), first);
}

TEST_F(DisplayListTest, InventSolidRefusesRealObjects) {
    struct zu_list chain;
    ZU_LIST_INIT(&chain);
    const point_t p0 = {0, 0, 0}, p1 = {1, 2, 3};
    zv_vlist_append(&rt_vlfree, &chain, p0, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(&rt_vlfree, &chain, p1, ZV_VLIST_LINE_DRAW);

    LogCapture log;
    // c is a stored box, so nothing is drawn and -1 comes back. The chain is not used up and
    // serves the next call.
    EXPECT_EQ(invent_solid(gedp(), "c", &chain, 0x00ff00, 1, 1.0, 0, 0), -1);
    EXPECT_EQ(log.text(), "invent_solid(c) would clobber existing database entry, ignored\n");
    EXPECT_TRUE(contents().empty());

    // The 1 after the colour asks for a copy, so the chain still has its two vectors for the
    // replacement below, which passes 0 and empties it.
    ASSERT_EQ(invent_solid(gedp(), "ghost", &chain, 0x00ff00, 1, 1.0, 0, 0), 0);
    struct directory *dp = db_lookup(db_.dbip(), "ghost", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_addr, RT_DIR_PHONY_ADDR);
    // A display-only object of that name is replaced, not added beside
    ASSERT_EQ(invent_solid(gedp(), "ghost", &chain, 0x0000ff, 0, 0.5, 1, 0), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&chain));  // moved, not copied
    ASSERT_EQ(contents(), (Contents{{"ghost", {"/ghost"}}}));
    auto *gdlp = reinterpret_cast<struct display_list *>(head()->forw);
    auto *s = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
    // The colour 0x0000ff is red, green, blue from the high byte down, so blue is 255 and green 0.
    EXPECT_EQ(s->color[2], 255);
    EXPECT_EQ(s->color[1], 0);
    EXPECT_EQ(s->vlist_len, 2u);
    EXPECT_EQ(s->settings->draw_mode, 1);
    EXPECT_EQ(s->illum, 1);

    // Display-only objects are not counted in the bounds unless asked for, and go with
    // their entry
    vect_t lo, hi;
    // The return value says whether nothing was found: 1 here, as the one object is display-only
    // and not asked for, and 0 once it is counted.
    EXPECT_EQ(dl_bounding_sph(head(), lo, hi, 0), 1);
    EXPECT_EQ(dl_bounding_sph(head(), lo, hi, 1), 0);
    // The bounds may be wider than the vectors, so they need just to enclose the points (0, 0, 0)
    // and (1, 2, 3).
    EXPECT_LE(lo[0], 0.0);
    EXPECT_GE(hi[2], 3.0);
    dl_erasePathFromDisplay(gedp(), "ghost", 0);
    // Erasing the entry also removes the phony directory entry, so the name is free again.
    EXPECT_EQ(db_lookup(db_.dbip(), "ghost", 0), nullptr);
}

TEST_F(DisplayListTest, VlblockSlotsBecomeNamedObjects) {
    struct zv_vlblock *vbp = zv_vlblock_init(&rt_vlfree, 32);
    const point_t p0 = {0, 0, 0}, p1 = {1, 1, 1};
    struct zu_list *red = zv_vlblock_find(vbp, 255, 0, 0);
    zv_vlist_append(&rt_vlfree, red, p0, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(&rt_vlfree, red, p1, ZV_VLIST_LINE_DRAW);
    zv_vlblock_find(vbp, 0, 0, 255);  // a used slot without vectors makes nothing
    // The object's name is the prefix followed by the slot's colour in hex: 255, 0, 0 gives
    // "xyzff0000".
    _ged_cvt_vlblock_to_solids(gedp(), vbp, "xyz", 0);
    EXPECT_EQ(contents(), (Contents{{"xyzff0000", {"/xyzff0000"}}}));
    EXPECT_NE(db_lookup(db_.dbip(), "xyzff0000", 0), nullptr);
    // This is the name blue, 0x0000ff, would have if printed without leading zeros.
    EXPECT_EQ(db_lookup(db_.dbip(), "xyzff", 0), nullptr);
    zv_vlblock_free(vbp);
}

TEST_F(DisplayListTest, ColourFromTheRegionTable) {
    draw("a", {"a/b/c", "a/e"});
    auto *gdlp = reinterpret_cast<struct display_list *>(head()->forw);
    auto *first = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
    auto *second = reinterpret_cast<struct zv_scene_obj *>(first->l.forw);
    // Both objects get the same region and base colour, so the flag set on the second one alone
    // explains the differences below.
    for (struct zv_scene_obj *s : {first, second}) {
        auto *d = static_cast<ged_zv_data *>(s->user_data);
        d->region_id = 1000;
        d->basecolor[0] = 10;
        d->fallback_to_default = 1;
    }
    static_cast<ged_zv_data *>(second->user_data)->use_own_color = 1;

    // The range 1000 to 1000 covers one region id, and its colour is 0, 255, 0, so green is the
    // component to check.
    db_mater_add(db_.dbip(), 1000, 1000, 0, 255, 0, 0);
    dl_color_soltab(head(), db_.dbip());
    EXPECT_EQ(first->color[1], 255);
    // An object with its own colour is not looked up in the table and keeps its base red of 10.
    EXPECT_EQ(second->color[0], 10);
    db_mater_free(db_.dbip());

    // With no database there is no table to search, so the first object falls back to its base
    // colour and is marked as using the default. The second is not marked, since its colour is its
    // own.
    dl_color_soltab(head(), nullptr);
    EXPECT_EQ(first->color[0], 10);
    EXPECT_EQ(static_cast<ged_zv_data *>(first->user_data)->default_color_in_use, 1);
    EXPECT_EQ(static_cast<ged_zv_data *>(second->user_data)->default_color_in_use, 0);

    dl_set_iflag(head(), 0);
    EXPECT_EQ(first->illum, 0);
    EXPECT_EQ(second->illum, 0);
}

TEST_F(DisplayListTest, WhoListsStoredObjects) {
    draw("a", {"a/e"});
    draw("x", {"x"});
    struct zu_list chain;
    ZU_LIST_INIT(&chain);
    const point_t p0 = {0, 0, 0};
    zv_vlist_append(&rt_vlfree, &chain, p0, ZV_VLIST_LINE_MOVE);
    ASSERT_EQ(invent_solid(gedp(), "phony", &chain, 0, 0, 1.0, 0, 0), 0);
    // The count takes in the display-only entry, so it is an upper bound for the array: 3 here,
    // while ged_who_argv fills in 2.
    EXPECT_EQ(ged_who_argc(gedp()), 3u);

    char *out[3] = {nullptr, nullptr, nullptr};
    // The second pointer is one past the end of the array, which is how the function knows how
    // much room there is. The strings it stores are the caller's to free.
    ASSERT_EQ(ged_who_argv(gedp(), out, (const char **)(out + 3)), 2);
    EXPECT_STREQ(out[0], "a");
    EXPECT_STREQ(out[1], "x");
    EXPECT_EQ(out[2], nullptr);
    for (char *p : out) zu_free(p, "who");

    char *small[1] = {nullptr};
    zu_vls_trunc(gedp()->ged_result, 0);
    // With room for one name, "a" is stored and counted, and the message names x, the entry that
    // did not fit.
    EXPECT_EQ(ged_who_argv(gedp(), small, (const char **)(small + 1)), 1);
    EXPECT_EQ(ctx_->result(), "INTERNAL ERROR: ged_who_argv() ran out of space at x\n");
    zu_free(small[0], "who");

    zu_vls_trunc(gedp()->ged_result, 0);
    EXPECT_EQ(ged_who_argv(gedp(), nullptr, nullptr), 0);
    EXPECT_EQ(ctx_->result(), "INTERNAL ERROR: ged_who_argv() called with NULL args\n");
}

TEST_F(DisplayListTest, NotifyFunction) {
    // The lambda must convert to a plain function pointer, so it cannot capture; the value it
    // records has to be static.
    static int seen = -1;
    auto f = [](int aborted) { seen = aborted; };
    EXPECT_EQ(ged_dl_notify_func_get(gedp()), nullptr);
    ged_dl_notify_func_set(gedp(), f);
    ASSERT_EQ(ged_dl_notify_func_get(gedp()), f);
    ged_dl_notify_func_get(gedp())(1);
    EXPECT_EQ(seen, 1);
    // A null context is accepted by both getters and gives null.
    EXPECT_EQ(ged_dl(nullptr), nullptr);
    EXPECT_EQ(ged_dl_notify_func_get(nullptr), nullptr);
}

}  // namespace
