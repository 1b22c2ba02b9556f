// Tests of view sets: membership, lookup by name and release.

#include <gtest/gtest.h>
#include <string.h>
#include <zu/list.h>
#include <zu/str.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

namespace {

// A view with a name, ready to join a set. A test that frees its set must detach the views first,
// because this destructor runs afterwards and still works on the view.
struct NamedView {
    zview v;
    explicit NamedView(const char *name) {
        memset(&v, 0, sizeof(v));
        zu_vls_init(&v.gv_name);
        // The name is set before zv_init, which keeps a name that is already valid.
        zu_vls_strcpy(&v.gv_name, name);
        zv_init(&v, nullptr);
    }
    ~NamedView() {
        zv_clear(&v, 0);
        zv_free(&v);
    }
};

TEST(ViewSet, InitGivesEmptyTablesAndAFreeListHead) {
    zview_set s;
    zv_set_init(&s);
    ASSERT_NE(s.i, nullptr);
    EXPECT_EQ(zv_set_views(&s)->count, 0);
    EXPECT_EQ(s.i->shared_db_objs.l.magic, ZU_PTBL_MAGIC);
    EXPECT_EQ(s.i->shared_view_objs.count, 0);
    zv_scene_obj *head = zv_set_fsos(&s);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->l.magic, ZU_LIST_HEAD_MAGIC);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head->l));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s.i->vlfree));
    zv_set_free(&s);
    // The cleared pointer is what lets the second release and the two accessors below meet a
    // released set without harm.
    EXPECT_EQ(s.i, nullptr);
    zv_set_free(&s);  // a second release does nothing
    EXPECT_EQ(zv_set_views(&s), nullptr);
    EXPECT_EQ(zv_set_fsos(&s), nullptr);
}

TEST(ViewSet, MembershipAndLookup) {
    zview_set s;
    zv_set_init(&s);
    NamedView a("top"), b("side"), c("top");
    zv_set_add_view(&s, &a.v);
    // Adding a again and adding null change nothing, so five calls leave three members.
    zv_set_add_view(&s, &a.v);
    zv_set_add_view(&s, &b.v);
    zv_set_add_view(&s, &c.v);
    zv_set_add_view(&s, nullptr);
    EXPECT_EQ(zv_set_views(&s)->count, 3);
    EXPECT_EQ(a.v.gv_set, &s);
    EXPECT_EQ(a.v.gv_independent, 0);

    struct Case {
        const char *name;
        const char *lookup;
        zview *expect;
    };
    // Two members are called "top". The one added first, a, is found until it is removed, after
    // which the same lookup gives c.
    const Case cases[] = {
        {"shared name gives the earlier view", "top", &a.v},
        {"unique name", "side", &b.v},
        {"no such view", "front", nullptr},
        {"prefix is not a match", "to", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(zv_set_find_view(&s, k.lookup), k.expect);
    }

    zv_set_rm_view(&s, &a.v);
    EXPECT_EQ(a.v.gv_set, nullptr);
    EXPECT_EQ(a.v.gv_independent, 1);
    EXPECT_EQ(zv_set_find_view(&s, "top"), &c.v);

    // Emptying the member table leaves the former members pointing at the set.
    zv_set_rm_view(&s, nullptr);
    EXPECT_EQ(zv_set_views(&s)->count, 0);
    EXPECT_EQ(b.v.gv_set, &s);
    EXPECT_EQ(b.v.gv_independent, 0);
    zv_set_rm_view(nullptr, &b.v);
    EXPECT_EQ(b.v.gv_set, &s);

    // The set is freed before b and c are destroyed. Without these two lines their destructors
    // would run with gv_set pointing at a released set.
    b.v.gv_set = nullptr;
    c.v.gv_set = nullptr;
    zv_set_free(&s);
}

TEST(ViewSet, MembersShareObjectsAndTheirFreeList) {
    zview_set s;
    zv_set_init(&s);
    NamedView a("a"), b("b");
    zv_set_add_view(&s, &a.v);
    zv_set_add_view(&s, &b.v);
    zv_scene_obj *o = zv_obj_get(&a.v, ZV_DB_OBJS);
    zu_vls_strcpy(&o->name, "shared");
    // The object was requested through a and is found through b, since both look in the set's
    // shared table.
    EXPECT_EQ(zv_find_obj(&b.v, "shared"), o);
    point_t p = {1, 1, 1};
    zv_vlist_append(o->vlfree, &o->vlist, p, ZV_VLIST_LINE_MOVE);
    EXPECT_EQ(o->vlfree, &s.i->vlfree);

    // Clearing through b empties the table for a as well. The object and its one vertex chunk are
    // not freed but move to the set's free lists, hence a length of 1 for each.
    zv_clear(&b.v, ZV_DB_OBJS);
    EXPECT_EQ(s.i->shared_db_objs.count, 0);
    EXPECT_EQ(zu_list_len(&zv_set_fsos(&s)->l), 1);
    EXPECT_EQ(zu_list_len(&s.i->vlfree), 1);
    EXPECT_EQ(zv_obj_get(&b.v, ZV_VIEW_OBJS), o);  // recycled through the set

    zv_clear(&a.v, 0);
    // Both views leave before the set goes, and the vertex chunks are released while s.i is still
    // valid, since zv_set_free sets it to null.
    zv_set_rm_view(&s, &a.v);
    zv_set_rm_view(&s, &b.v);
    zv_vlist_cleanup(&s.i->vlfree);
    zv_set_free(&s);
}

}  // namespace
