// Tests of scene objects: free lists, reset and release, children, per-view copies, lookups,
// bounds and objects made from vlist blocks.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include <string>
#include <thread>
#include <vector>

#include "../../libzu/tests/log_capture.h"

namespace {

// One view, alone or as the only member of a set; everything is released at the end.
class Views : public testing::Test {
  protected:
    // Zeroing comes first: a null set.i is how TearDown tells a lone view from a member, and
    // clearing v after the name was written would wipe the string. FindAndUniqueNames relies on
    // the name V1, which shows up in the generated object names.
    void make(bool in_set, const char *name = "V1") {
        memset(&v, 0, sizeof(v));
        memset(&set, 0, sizeof(set));
        zu_vls_init(&v.gv_name);
        zu_vls_strcpy(&v.gv_name, name);
        if (in_set) {
            zv_set_init(&set);
            zv_init(&v, &set);
            zv_set_add_view(&set, &v);
        } else {
            zv_init(&v, nullptr);
        }
        made = true;
    }
    // Goes from the inside out: the objects are cleared while the view still belongs to its set,
    // then the view leaves the set and is freed, and the set goes last. The set's chunk list is
    // emptied before zv_set_free because its head lives in set.i. The made flag lets a test that
    // never called make, or that has already cleaned up, pass through untouched.
    void TearDown() override {
        if (!made) return;
        zv_clear(&v, 0);
        if (set.i) zv_set_rm_view(&set, &v);
        zv_free(&v);
        if (set.i) {
            zv_vlist_cleanup(&set.i->vlfree);
            zv_set_free(&set);
        }
    }
    zview v;
    zview_set set;
    bool made = false;
};

// The head of a free list is itself a scene object whose link member anchors the list. It is not
// counted, so a list with nothing released on it gives 0.
int free_count(zv_scene_obj *head) {
    return zu_list_len(&head->l);
}

// Takes the chunk from the object's own vlfree, the list that reset later gives it back to, so the
// tests can count returned chunks there.
void add(zv_scene_obj *s, int cmd, fastf_t x, fastf_t y, fastf_t z) {
    point_t p = {x, y, z};
    zv_vlist_append(s->vlfree, &s->vlist, p, cmd);
}

std::string name_of(const zv_scene_obj *s) {
    return zu_vls_cstr(&s->name);
}

TEST_F(Views, ChildrenAreNamedAfterTheirParent) {
    make(false);
    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    zu_vls_strcpy(&s->name, "cube");
    // Only the address matters here: it is a recognisable value to find again in the child, and
    // nothing reads the set through it.
    s->user_data = &set;
    zv_scene_obj *c0 = zv_obj_get_child(s);
    zv_scene_obj *c1 = zv_obj_get_child(s);
    // The number at the end is the count of children before the new one joins, so the first child
    // gets 0 and the second gets 1.
    EXPECT_EQ(name_of(c0), "child:cube:0");
    EXPECT_EQ(name_of(c1), "child:cube:1");
    EXPECT_EQ(s->children.count, 2);
    EXPECT_EQ(c1->view, &v);
    EXPECT_EQ(c1->user_data, &set);
    EXPECT_EQ(c1->free_scene_obj, s->free_scene_obj);
    // A child is reached through its parent's children table and is entered in no view table, so
    // it has no owner table to be removed from on release.
    EXPECT_EQ(c1->owner_table, nullptr);
    // The lookup takes a glob pattern: the star covers "child:cube", and ":1" then picks the
    // second child.
    EXPECT_EQ(zv_find_child(s, "*:1"), c1);
    EXPECT_EQ(zv_find_child(s, "nothing"), nullptr);
    EXPECT_EQ(zv_obj_get_child(nullptr), nullptr);
}

TEST_F(Views, TablesAndFreeListsFollowTheFlags) {
    make(true);
    struct Case {
        const char *name;
        int flags;
        zu_ptbl *table;
        zv_scene_obj *head;
    };
    // The table addresses can be taken only after make(true), since set.i does not exist before
    // the set is initialised. A member view puts plain flags in the set's shared tables and uses
    // its own tables when ZV_LOCAL_OBJS is added. The label has neither a database nor a view
    // flag, so it gets no table, and its record comes from the view's list.
    const Case cases[] = {
        {"shared database object", ZV_DB_OBJS, &set.i->shared_db_objs, set.i->free_scene_obj},
        {"shared view object", ZV_VIEW_OBJS, &set.i->shared_view_objs, set.i->free_scene_obj},
        {"local database object", ZV_DB_OBJS | ZV_LOCAL_OBJS, v.gv_objs.db_objs,
         v.gv_objs.free_scene_obj},
        {"local view object", ZV_VIEW_OBJS | ZV_LOCAL_OBJS, v.gv_objs.view_objs,
         v.gv_objs.free_scene_obj},
        {"label: no table", ZV_LABELS, nullptr, v.gv_objs.free_scene_obj},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_scene_obj *s = zv_obj_get(&v, c.flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type_flags, c.flags);
        EXPECT_EQ(s->owner_table, c.table);
        EXPECT_EQ(s->free_scene_obj, c.head);
        if (c.table) {
            // New objects are entered at the end of the table, so the index found must be the last
            // one.
            EXPECT_EQ(zu_ptbl_locate(c.table, s), c.table->count - 1);
            EXPECT_EQ(zv_view_objs(&v, c.flags), c.table);
        }
        // Release hands the record back to its free list without freeing the memory, which is why
        // the fields of s can still be read below.
        zv_obj_put(s);
        EXPECT_EQ(s->owner_table, nullptr);
        EXPECT_EQ(s->free_scene_obj, nullptr);
        if (c.table) {
            EXPECT_EQ(zu_ptbl_locate(c.table, s), -1);
        }
        // The record goes to the front of the list, so the next request for an object on this list
        // takes the one released last.
        EXPECT_EQ(c.head->l.forw, &s->l);
    }
    // With both kinds asked for, the database table wins. With neither kind there is no table to
    // return.
    EXPECT_EQ(zv_view_objs(&v, ZV_DB_OBJS | ZV_VIEW_OBJS), &set.i->shared_db_objs);
    EXPECT_EQ(zv_view_objs(&v, 0), nullptr);
    EXPECT_EQ(zv_obj_create(nullptr, ZV_DB_OBJS), nullptr);
}

// Fields are first set to values that differ from their defaults, so that a field the reset
// skipped would show. Reset is not release: the object stays in its table, and only its contents
// return to the starting state.
TEST_F(Views, ResetRestoresDefaultsAndReturnsChunks) {
    make(false);
    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    zu_vls_strcpy(&s->name, "busy");
    add(s, ZV_VLIST_LINE_MOVE, 0, 0, 0);
    add(s, ZV_VLIST_LINE_DRAW, 1, 0, 0);
    s->color[1] = 9;
    s->hidden = 1;
    // The default is 1, so the busy value has to be 0 here, the other way round from hidden.
    s->illum = 0;
    s->matrix[3] = 5.0;
    s->local_settings.line_width = 7;
    // A null pointer here shows that reset points settings back at the object's own
    // local_settings, also after it was made to point elsewhere.
    s->settings = nullptr;
    s->stale = 1;
    s->bounds_valid = 1;
    zv_obj_reset(s);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->vlist));
    // Both commands fit in one chunk, so a single chunk comes back to the view's list.
    EXPECT_EQ(zu_list_len(&v.gv_objs.vlfree), 1);
    EXPECT_EQ(name_of(s), "");
    EXPECT_EQ(s->color[0], 255);
    EXPECT_EQ(s->color[1], 0);
    EXPECT_EQ(s->hidden, 0);
    EXPECT_EQ(s->illum, 1);
    EXPECT_DOUBLE_EQ(s->matrix[3], 0.0);
    EXPECT_EQ(s->local_settings.line_width, 1);
    EXPECT_EQ(s->settings, &s->local_settings);
    EXPECT_EQ(s->stale, 1);  // kept
    EXPECT_EQ(s->bounds_valid, 0);
    // An empty box is stored inside out, with its minimum at plus infinity and its maximum at
    // minus infinity. The first point merged by min and max then replaces both, with no special
    // case for an empty box.
    EXPECT_TRUE(isinf(s->bmin[0]) && s->bmin[0] > 0);
    EXPECT_TRUE(isinf(s->bmax[2]) && s->bmax[2] < 0);
    EXPECT_EQ(s->view, nullptr);
    EXPECT_EQ(s->owner_table, v.gv_objs.view_objs);  // kept
}

// The callbacks are plain function pointers and cannot capture a local, so the count is kept at
// file level. A test sets it to zero before it relies on it.
int g_free_calls = 0;
void count_free(zv_scene_obj *) {
    g_free_calls++;
}

TEST_F(Views, LabelReleasedThenReusedAsChild) {
    make(false);
    zv_scene_obj *parent = zv_obj_get(&v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS);
    zu_vls_strcpy(&parent->name, "p");
    zv_scene_obj *lbl = zv_obj_get(&v, ZV_LABELS | ZV_VIEW_OBJS);
    // The label record is handed over through type_data, and the test does not free it itself.
    // After the release the pointer has to be null, or the next user of the scene object would
    // inherit a stale label.
    zv_label *l = (zv_label *)zu_calloc(1, sizeof(zv_label), "zv_label");
    zu_vls_init(&l->label);
    zu_vls_strcpy(&l->label, "hello");
    lbl->type_data = l;
    g_free_calls = 0;
    lbl->free_callback = count_free;
    lbl->data_free_callback = count_free;
    zv_obj_put(lbl);
    // Both callback slots hold the same function, so one call from each slot makes 2.
    EXPECT_EQ(g_free_calls, 2);
    EXPECT_EQ(lbl->type_data, nullptr);
    EXPECT_EQ(lbl->free_callback, nullptr);

    // The parent and the label share the view's free list, and the label was put there last, so
    // the child request takes exactly that record. The checks below make sure that nothing of the
    // label survives the change of role.
    zv_scene_obj *c = zv_obj_get_child(parent);
    EXPECT_EQ(c, lbl);  // the recycled label record
    EXPECT_EQ(c->type_flags, 0);
    EXPECT_EQ(c->type_data, nullptr);
    EXPECT_EQ(name_of(c), "child:p:0");
}

TEST_F(Views, ReleasingAParentReleasesItsChildrenOnce) {
    make(false);
    zv_scene_obj *head = v.gv_objs.free_scene_obj;
    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    zv_scene_obj *c = zv_obj_get_child(s);
    // A grandchild, so that release has to go down more than one level: s, c and this one make the
    // 3 records counted below.
    zv_obj_get_child(c);
    // Nothing has been released yet. New records are allocated when the list is empty and do not
    // pass through it.
    EXPECT_EQ(free_count(head), 0);
    zv_obj_put(s);
    EXPECT_EQ(free_count(head), 3);
    // A record put on the list twice would damage the links, which the count alone might not
    // reveal, so the links are checked too.
    zu_ck_list(&head->l, "free scene objects");
}

// Objects of a view and its set, with copies and children, taken and released many times over
// and mixed with an object the caller allocated: freeing the view and the set, and the end of the
// thread that made them, free all of it.
TEST(SceneObjMemory, EverythingIsFreedWithTheViewAndItsSet) {
    // The difference of the two counters is the number of blocks now in use. Comparing it before
    // and after leaves out whatever earlier tests still hold.
    const uint64_t held = zu_n_malloc - zu_n_free;
    std::thread([] {
        zview v;
        zview_set set;
        memset(&v, 0, sizeof(v));
        memset(&set, 0, sizeof(set));
        zv_set_init(&set);
        zv_init(&v, &set);
        zv_set_add_view(&set, &v);

        // An object allocated by its caller, first on the view's free list
        auto *own = (zv_scene_obj *)zu_calloc(1, sizeof(zv_scene_obj), "caller's object");
        // A record on a free list is expected to be ready for reuse, so its name, chunk list and
        // children table need valid heads before it is linked in. A zeroed block alone would leave
        // the list links null.
        zu_vls_init(&own->name);
        ZU_LIST_INIT(&own->vlist);
        zu_ptbl_init(&own->children, 8, "children");
        zu_list_append(&v.gv_objs.free_scene_obj->l, &own->l);

        std::vector<zv_scene_obj *> objs;
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < 150; i++) {
                // Of the 150 objects, the 50 with an index divisible by 3 go to the view's own
                // table and the other 100 to the set's shared table, so both free lists are used
                // in each round.
                zv_scene_obj *s = zv_obj_get(&v, (i % 3 ? ZV_DB_OBJS : ZV_VIEW_OBJS | ZV_LOCAL_OBJS));
                ASSERT_NE(s, nullptr);
                // The caller's record starts with a null per_view, so if it is handed out here,
                // zv_obj_get must have supplied the missing part.
                EXPECT_EQ(s->per_view != nullptr, true);
                zu_vls_sprintf(&s->name, "o%d", i);
                add(s, ZV_VLIST_LINE_MOVE, i, 0, 0);
                // Gives 30 of the 150 objects a child with a drawing of its own, so that releasing
                // the parent has more than one record and chunk to return.
                if (i % 5 == 0) add(zv_obj_get_child(s), ZV_VLIST_LINE_DRAW, 0, i, 0);
                if (i % 7 == 0) {
                    ASSERT_NE(zv_obj_get_vo(s, &v), nullptr);
                }
                objs.push_back(s);
            }
            // Every other one goes back before the next round takes them again
            for (size_t i = 0; i < objs.size(); i += 2) zv_obj_put(objs[i]);
            // This forgets the pointers only. The 75 objects with odd indexes were not released
            // and stay in their tables, so they pile up over the rounds until the view is cleared.
            objs.clear();
        }
        // Cleared while v is still a member, because that is how the shared tables are reached:
        // with flags 0 a member view empties the set's tables along with its own.
        zv_clear(&v, 0);
        zv_set_rm_view(&set, &v);
        // The heads of the chunk lists are inside v and set.i, so each list is emptied just before
        // its owner is freed. Clearing the objects merely moves their chunks onto these lists.
        zv_vlist_cleanup(&v.gv_objs.vlfree);
        zv_free(&v);
        zv_vlist_cleanup(&set.i->vlfree);
        zv_set_free(&set);
    }).join();
    // Read after join, so that whatever the thread gives up when it ends has been counted as well.
    EXPECT_EQ(zu_n_malloc - zu_n_free, held);
}

TEST_F(Views, ClearIndependentViewEmptiesBothTables) {
    make(false);
    zv_scene_obj *first = nullptr;
    for (int i = 0; i < 3; i++) {
        zv_scene_obj *s = zv_obj_get(&v, ZV_DB_OBJS);
        if (!first) first = s;
    }
    for (int i = 0; i < 4; i++) zv_obj_get(&v, ZV_VIEW_OBJS);
    // An object entered twice goes back once
    zu_ptbl_ins(v.gv_objs.db_objs, first);
    // Three objects plus the repeated entry. The table takes duplicates without complaint, so
    // clearing has to cope with them.
    EXPECT_EQ(v.gv_objs.db_objs->count, 4);
    EXPECT_EQ(zv_clear(&v, 0), 0u);
    EXPECT_EQ(v.gv_objs.db_objs->count, 0);
    EXPECT_EQ(v.gv_objs.view_objs->count, 0);
    // The 3 database and 4 view objects make 7. An 8 would mean that the repeated entry had been
    // released a second time, linking one record into the list twice.
    EXPECT_EQ(free_count(v.gv_objs.free_scene_obj), 7);
    zu_ck_list(&v.gv_objs.free_scene_obj->l, "free scene objects");
}

TEST_F(Views, ClearOfAMemberViewChoosesTables) {
    struct Case {
        const char *name;
        int flags;
        // What zv_clear returns: the number of objects left over the four tables together. Each
        // case starts with 3 + 2 shared and 1 + 4 local objects, 10 in all.
        size_t left;
        int64_t shared_db, shared_view, local_db, local_view;
    };
    // Without ZV_LOCAL_OBJS a kind flag touches just the shared table of that kind, so clearing
    // database objects leaves 10 - 3 = 7. ZV_LOCAL_OBJS alone empties both local tables, leaving
    // 10 - 5 = 5, and with ZV_VIEW_OBJS added only the 4 local view objects go, leaving 6.
    const Case cases[] = {
        {"everything", 0, 0, 0, 0, 0, 0},
        {"shared database objects", ZV_DB_OBJS, 7, 0, 2, 1, 4},
        {"shared view objects", ZV_VIEW_OBJS, 8, 3, 0, 1, 4},
        {"local tables only", ZV_LOCAL_OBJS, 5, 3, 2, 0, 0},
        {"local view objects", ZV_LOCAL_OBJS | ZV_VIEW_OBJS, 6, 3, 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(true);
        for (int i = 0; i < 3; i++) zv_obj_get(&v, ZV_DB_OBJS);
        for (int i = 0; i < 2; i++) zv_obj_get(&v, ZV_VIEW_OBJS);
        zv_obj_get(&v, ZV_DB_OBJS | ZV_LOCAL_OBJS);
        for (int i = 0; i < 4; i++) zv_obj_get(&v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS);
        EXPECT_EQ(zv_clear(&v, c.flags), c.left);
        EXPECT_EQ(set.i->shared_db_objs.count, c.shared_db);
        EXPECT_EQ(set.i->shared_view_objs.count, c.shared_view);
        EXPECT_EQ(v.gv_objs.db_objs->count, c.local_db);
        EXPECT_EQ(v.gv_objs.view_objs->count, c.local_view);
        // The framework calls TearDown once after the whole test, so each case cleans up by hand.
        // Resetting made keeps that last call from freeing the view and set again.
        TearDown();
        made = false;
    }
}

TEST_F(Views, PerViewCopiesShareSettingsAndGoBackToTheSetList) {
    make(true);
    zv_scene_obj *head = set.i->free_scene_obj;
    zv_scene_obj *s = zv_obj_get(&v, ZV_DB_OBJS);
    zu_vls_strcpy(&s->name, "sph");
    s->color[2] = 77;
    s->local_settings.line_width = 3;
    s->user_data = &v;
    // Asking for the copy does not create one. Only zv_obj_get_vo does that, and it returns the
    // same copy when called again for the same view.
    EXPECT_EQ(zv_obj_for_view(s, &v), nullptr);
    EXPECT_EQ(zv_obj_have_vo(s, &v), 0);

    zv_scene_obj *vo = zv_obj_get_vo(s, &v);
    ASSERT_NE(vo, nullptr);
    EXPECT_EQ(zv_obj_get_vo(s, &v), vo);
    EXPECT_EQ(zv_obj_have_vo(s, &v), 1);
    // The pointer itself is shared, so a later change to the settings of s is seen through the
    // copy as well. The colour and the name are the copy's own fields, filled in when it is made.
    EXPECT_EQ(vo->settings, s->settings);
    EXPECT_EQ(vo->color[2], 77);
    EXPECT_EQ(vo->user_data, &v);
    EXPECT_EQ(name_of(vo), "sph");
    EXPECT_EQ(vo->view, &v);
    // A copy draws on two lists: its chunks belong to the view's own list, while its record goes
    // back to the set's list.
    EXPECT_EQ(vo->vlfree, &v.gv_objs.vlfree);
    EXPECT_EQ(vo->owner_table, nullptr);

    zv_obj_stale(s);
    EXPECT_EQ(vo->stale, 1);
    // The result tells whether anything changed. The first call turns the highlight off in the
    // object and its copy, and the second finds nothing left to do.
    EXPECT_EQ(zv_illum_obj(s, 0), 1);
    EXPECT_EQ(vo->illum, 0);
    EXPECT_EQ(zv_illum_obj(s, 0), 0);

    // A released copy is not lost: it returns to the set's free list.
    EXPECT_EQ(zv_clear_view_obj(s, &v), 1);
    // The copy is already gone, so a second clearing reports 0 and must not put the record on the
    // list again.
    EXPECT_EQ(zv_clear_view_obj(s, &v), 0);
    EXPECT_EQ(zv_obj_have_vo(s, &v), 0);
    EXPECT_EQ(free_count(head), 1);
    EXPECT_EQ(head->l.forw, &vo->l);

    // The next copy reuses it; clearing with a null view releases every copy.
    EXPECT_EQ(zv_obj_get_vo(s, &v), vo);
    EXPECT_EQ(free_count(head), 0);
    // The return value is 0 here although a copy was released, so the free count below is what
    // proves the release.
    EXPECT_EQ(zv_clear_view_obj(s, nullptr), 0);
    EXPECT_EQ(free_count(head), 1);
}

TEST_F(Views, ResettingAnObjectReleasesItsCopies) {
    make(true);
    zv_scene_obj *head = set.i->free_scene_obj;
    zv_scene_obj *s = zv_obj_get(&v, ZV_DB_OBJS);
    zv_scene_obj *vo = zv_obj_get_vo(s, &v);
    add(vo, ZV_VLIST_LINE_MOVE, 1, 2, 3);
    zv_obj_put(s);
    // The object and its copy both come from the set's list, so releasing the one returns two
    // records.
    EXPECT_EQ(free_count(head), 2);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&vo->vlist));
    // The chunk was appended through vo, whose vlfree is the view's list, so it comes back there
    // and not to the set.
    EXPECT_EQ(zu_list_len(&v.gv_objs.vlfree), 1);
}

TEST_F(Views, CopyOfAnObjectWithoutAFreeListHead) {
    make(true);
    zv_scene_obj *s = zv_obj_get(&v, ZV_DB_OBJS);
    // With no head in the object, the copy has to take the free list of the view's set instead.
    s->free_scene_obj = nullptr;
    zv_scene_obj *vo = zv_obj_get_vo(s, &v);
    ASSERT_NE(vo, nullptr);
    EXPECT_EQ(vo->free_scene_obj, set.i->free_scene_obj);
    // Put back so that s can return to its list when the fixture clears the view.
    s->free_scene_obj = set.i->free_scene_obj;

    // A view outside any set gets no copy.
    zview lone;
    memset(&lone, 0, sizeof(lone));
    zv_init(&lone, nullptr);
    EXPECT_EQ(zv_obj_get_vo(s, &lone), nullptr);
    zv_free(&lone);
}

TEST_F(Views, FindAndUniqueNames) {
    make(true);
    zv_scene_obj *a = zv_obj_get(&v, ZV_DB_OBJS);
    zu_vls_strcpy(&a->name, "V1:obj_0");
    // Kept in the view's own table while a is in the shared one, so the lookups below show that
    // both are searched.
    zv_scene_obj *b = zv_obj_get(&v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS);
    zu_vls_strcpy(&b->name, "label_a");
    EXPECT_EQ(zv_find_obj(&v, "V1:*"), a);
    EXPECT_EQ(zv_find_obj(&v, "label_?"), b);
    EXPECT_EQ(zv_find_obj(&v, "zzz"), nullptr);
    EXPECT_EQ(zv_find_obj(&v, nullptr), nullptr);

    struct Case {
        const char *name;
        const char *seed;
        const char *expect;
    };
    // Object a already holds V1:obj_0, so the null seed ends in V1:obj1. The seed label_a is taken
    // by b and has no number yet, so it gets a 1, while fresh is free and comes back as it is.
    const Case cases[] = {
        {"null seed, default taken", nullptr, "V1:obj1"},
        {"free seed kept", "fresh", "fresh"},
        {"taken seed incremented", "label_a", "label_a1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls out = ZU_VLS_EMPTY;
        zv_uniq_obj_name(&out, c.seed, &v);
        EXPECT_STREQ(zu_vls_cstr(&out), c.expect);
        zu_vls_free(&out);
    }
}

TEST_F(Views, SettingsSyncReportsChanges) {
    make(false);
    zv_obj_settings a, b;
    // Both records are zeroed in full, since leftover stack contents would make them differ before
    // the test changes anything.
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    EXPECT_EQ(zv_obj_settings_sync(&a, &b), 0);
    b.transparency = 0.5;
    b.color[1] = 200;
    b.no_dash = 1;
    // The first argument is the target and the second the source. The call gives 1 when it had to
    // copy something, so repeating it gives 0.
    EXPECT_EQ(zv_obj_settings_sync(&a, &b), 1);
    EXPECT_DOUBLE_EQ(a.transparency, 0.5);
    EXPECT_EQ(a.color[1], 200);
    EXPECT_EQ(a.no_dash, 1);
    EXPECT_EQ(zv_obj_settings_sync(&a, &b), 0);
    EXPECT_EQ(zv_obj_settings_sync(nullptr, &b), 0);

    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    zv_scene_obj *d = zv_obj_get(&v, ZV_VIEW_OBJS);
    s->size = 4.0;
    s->draw_params.value2 = 1.5;
    s->local_settings.draw_mode = 2;
    // Carries over the object's own size and draw parameters along with its local settings, not
    // just the settings record.
    EXPECT_EQ(zv_obj_sync(d, s), 1);
    EXPECT_DOUBLE_EQ(d->size, 4.0);
    EXPECT_DOUBLE_EQ(d->draw_params.value2, 1.5);
    EXPECT_EQ(d->local_settings.draw_mode, 2);
}

TEST_F(Views, BoundsFromChainsAndMeshRecords) {
    make(false);
    struct Case {
        const char *name;
        std::vector<std::vector<fastf_t>> cmds;  // code, x, y, z
        point_t bmin, bmax, center;
        fastf_t size;
        int bbox_flag;
    };
    // The size is the longest side of the box: 4 for the line, whose sides are 4, 2 and 1. A
    // single point has no extent, so its box reaches 1 unit out on each side, giving size 2. In
    // the display block only the starting point (5, 5, 5) counts, treated like a single point, and
    // the draw to 100 inside it must leave no trace.
    const Case cases[] = {
        {"single point", {{ZV_VLIST_POINT_DRAW, 1, 2, 3}}, {0, 1, 2}, {2, 3, 4}, {1, 2, 3}, 2.0, 0},
        {"line",
         {{ZV_VLIST_LINE_MOVE, 0, 0, 0}, {ZV_VLIST_LINE_DRAW, 4, 2, 1}},
         {0, 0, 0},
         {4, 2, 1},
         {2, 1, 0.5},
         4.0,
         0},
        {"display block",
         {{ZV_VLIST_DISPLAY_BEGIN, 5, 5, 5},
          {ZV_VLIST_LINE_DRAW, 100, 100, 100},
          {ZV_VLIST_DISPLAY_END, 0, 0, 0}},
         {4, 4, 4},
         {6, 6, 6},
         {5, 5, 5},
         2.0,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
        for (const auto &k : c.cmds) add(s, (int)k[0], k[1], k[2], k[3]);
        EXPECT_EQ(zv_scene_obj_bound(s, &v), 1);
        for (int i = 0; i < 3; i++) {
            EXPECT_DOUBLE_EQ(s->bmin[i], c.bmin[i]);
            EXPECT_DOUBLE_EQ(s->bmax[i], c.bmax[i]);
            EXPECT_DOUBLE_EQ(s->center[i], c.center[i]);
        }
        EXPECT_DOUBLE_EQ(s->size, c.size);
        EXPECT_EQ(s->bbox_flag, c.bbox_flag);
        // The next case will probably be handed this same record, so it also depends on reset
        // having emptied the box.
        zv_obj_put(s);
    }

    // An empty object has no bounds.
    zv_scene_obj *e = zv_obj_get(&v, ZV_VIEW_OBJS);
    EXPECT_EQ(zv_scene_obj_bound(e, &v), 0);

    // A mesh record's corners go through the object's matrix.
    zv_mesh_lod lod;
    memset(&lod, 0, sizeof(lod));
    VSET(lod.bmin, -1, -1, -1);
    VSET(lod.bmax, 1, 1, 1);
    e->type_flags |= ZV_MESH_LOD;
    e->draw_data = &lod;
    // Element 3 of the matrix is the x translation, so the corners at -1 and 1 move to 9 and 11.
    e->matrix[3] = 10.0;
    EXPECT_EQ(zv_scene_obj_bound(e, &v), 1);
    EXPECT_DOUBLE_EQ(e->bmin[0], 9.0);
    EXPECT_DOUBLE_EQ(e->bmax[0], 11.0);
    EXPECT_DOUBLE_EQ(e->center[0], 10.0);
    // The mesh record is on the stack, so the object lets go of it before it can be released.
    e->draw_data = nullptr;

    // An unknown command is reported.
    zv_scene_obj *bad = zv_obj_get(&v, ZV_VIEW_OBJS);
    add(bad, ZV_VLIST_LINE_MOVE, 0, 0, 0);
    zv_vlist *chunk = (zv_vlist *)bad->vlist.forw;
    // Overwrites the stored code in the chunk directly. A known code is put back at the end, so
    // later passes over the chain find a normal command.
    chunk->cmd[0] = 17;
    LogCapture log;
    zv_scene_obj_bound(bad, &v);
    EXPECT_EQ(log.text(), "unknown vlist op 17\n");
    chunk->cmd[0] = ZV_VLIST_LINE_MOVE;
}

TEST_F(Views, BoundsOfAnObjectSeenThroughItsCopy) {
    make(true);
    zv_scene_obj *s = zv_obj_get(&v, ZV_DB_OBJS);
    zv_scene_obj *vo = zv_obj_get_vo(s, &v);
    add(vo, ZV_VLIST_LINE_MOVE, 0, 0, 0);
    add(vo, ZV_VLIST_LINE_DRAW, 2, 0, 0);
    // The object has no drawing of its own. The box is worked out from the copy's chain but stored
    // in s, which is where callers read it.
    EXPECT_EQ(zv_scene_obj_bound(s, &v), 1);
    EXPECT_DOUBLE_EQ(s->bmax[0], 2.0);
    EXPECT_DOUBLE_EQ(s->size, 2.0);
    // Without the view, the first copy that has a drawing stands in.
    VSETALL(s->bmax, 0.0);
    // The maximum was zeroed just before, so the 2.0 below can come only from this call and not
    // from the earlier one.
    EXPECT_EQ(zv_scene_obj_bound(s, nullptr), 1);
    EXPECT_DOUBLE_EQ(s->bmax[0], 2.0);
}

TEST_F(Views, DepthOfTheNearestAndFarthestPoint) {
    make(false);
    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    EXPECT_DOUBLE_EQ(zv_vZ_calc(s, &v, 0), 0.0);
    add(s, ZV_VLIST_LINE_MOVE, 0, 0, -250);
    add(s, ZV_VLIST_LINE_DRAW, 0, 0, 100);
    // The middle depth comes last, so a result that merely kept the last point, 50 / 500 = 0.1,
    // would fail both checks.
    add(s, ZV_VLIST_LINE_DRAW, 0, 0, 50);
    // The fresh view divides model lengths by its scale of 500.
    EXPECT_DOUBLE_EQ(zv_vZ_calc(s, &v, 0), -0.5);
    // The last argument picks the end: 0 gives the smallest view depth, -250 / 500 = -0.5, and 1
    // the largest, 100 / 500 = 0.2. With no points or no object the result is 0.
    EXPECT_DOUBLE_EQ(zv_vZ_calc(s, &v, 1), 0.2);
    EXPECT_DOUBLE_EQ(zv_vZ_calc(nullptr, &v, 1), 0.0);
}

// A block with a red chain of 2 commands and a green one of 40; slot 0 (yellow) stays empty.
zv_vlblock *two_colour_block(zu_list *fl) {
    zv_vlblock *b = zv_vlblock_init(fl, 4);
    point_t p = {0, 0, 0};
    zu_list *red = zv_vlblock_find(b, 255, 0, 0);
    zv_vlist_append(fl, red, p, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(fl, red, p, ZV_VLIST_LINE_DRAW);
    zu_list *green = zv_vlblock_find(b, 0, 255, 0);
    // A chunk holds 35 commands, so 40 spill into a second one and the green chain tests handing
    // over more than one chunk.
    for (int i = 0; i < 40; i++) zv_vlist_append(fl, green, p, ZV_VLIST_POINT_DRAW);
    return b;
}

TEST_F(Views, BlockChainsBecomeNamedObjects) {
    make(false);
    zu_list *fl = &v.gv_objs.vlfree;
    zv_scene_obj *head = v.gv_objs.free_scene_obj;
    zu_ptbl objs;
    zu_ptbl_init(&objs, 8, "test objs");

    zv_vlblock *b = two_colour_block(fl);
    zv_vlblock_to_objs(&objs, "r_", b, &v, head, fl);
    // Empty slots give no object, so two chains make two entries, and the number in a name is the
    // slot of the chain, not its place in objs.
    ASSERT_EQ(objs.count, 2);
    zv_scene_obj *o2 = (zv_scene_obj *)objs.buffer[0];
    zv_scene_obj *o3 = (zv_scene_obj *)objs.buffer[1];
    EXPECT_EQ(name_of(o2), "r_obj2");
    EXPECT_EQ(name_of(o3), "r_obj3");
    EXPECT_EQ(o2->vlist_len, 2u);
    EXPECT_EQ(o3->vlist_len, 40u);
    EXPECT_EQ(o3->color[1], 255);
    EXPECT_EQ(o2->type_flags, ZV_VIEW_OBJS);
    EXPECT_EQ(o2->view, &v);
    // The chain was moved, not copied, so the block can be freed without touching what the objects
    // now draw.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&b->head[2]));
    zv_vlblock_free(b);

    // A second block with the same names recycles the earlier objects.
    b = two_colour_block(fl);
    zv_vlblock_to_objs(&objs, "r_", b, &v, head, fl);
    // Still 2 and not 4: the earlier objects were released to the list and taken from it again,
    // which leaves the list empty. The chain length below likewise stays 40 instead of growing to
    // 80.
    ASSERT_EQ(objs.count, 2);
    EXPECT_EQ(free_count(head), 0);
    EXPECT_EQ(zv_vlist_cmd_cnt(&((zv_scene_obj *)objs.buffer[1])->vlist), 40u);
    zv_vlblock_free(b);

    // Released, they return to the list they were taken from.
    zv_obj_put((zv_scene_obj *)objs.buffer[1]);
    // Both objects are released before the table is freed, since objs holds nothing but pointers
    // to them. Working from the end keeps the first entry in place.
    zv_obj_put((zv_scene_obj *)objs.buffer[0]);
    EXPECT_EQ(free_count(head), 2);
    zu_ptbl_free(&objs);

    zv_vlblock_to_objs(nullptr, "r_", b, &v, head, fl);  // nothing to do
}

TEST_F(Views, BlockObjectIsReusedByName) {
    make(true);
    zu_list *fl = &set.i->vlfree;
    zv_vlblock *b = two_colour_block(fl);
    zv_scene_obj *s = zv_vlblock_obj(b, &v, "plot");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->owner_table, &set.i->shared_view_objs);
    // One child is made for each colour that has commands, named after the object and the three
    // colour values.
    ASSERT_EQ(s->children.count, 2);
    zv_scene_obj *c = (zv_scene_obj *)s->children.buffer[1];
    EXPECT_EQ(name_of(c), "plot_0_255_0");
    EXPECT_EQ(c->vlist_len, 40u);
    zv_vlblock_free(b);

    b = two_colour_block(fl);
    // The name identifies the object: the existing one is returned with its children replaced, so
    // neither the children nor the shared table grow.
    EXPECT_EQ(zv_vlblock_obj(b, &v, "plot"), s);
    EXPECT_EQ(s->children.count, 2);
    EXPECT_EQ(set.i->shared_view_objs.count, 1);
    zv_vlblock_free(b);
    EXPECT_EQ(zv_vlblock_obj(nullptr, &v, "plot"), nullptr);
}

TEST(SceneObjDeath, ChunksWithoutAFreeListAreFatal) {
    // In this style the child process starts the test program afresh and runs this test up to the
    // checked statement, instead of forking in the middle of a program whose other tests start
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zview v;
    memset(&v, 0, sizeof(v));
    zv_init(&v, nullptr);
    zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
    point_t p = {0, 0, 0};
    // Reset needs a list only if it has chunks to give back, so the object gets one. The fatal
    // calls run in a child process, so here the chunk is still on s afterwards.
    zv_vlist_append(&v.gv_objs.vlfree, &s->vlist, p, ZV_VLIST_LINE_MOVE);
    s->vlfree = nullptr;
    EXPECT_EXIT(zv_obj_reset(s), testing::ExitedWithCode(12),
                "ERROR: NULL zu_list pointer, file .*util_obj.cpp");
    // The links point to the record itself, as in a proper empty list, so the magic number is the
    // one thing wrong with it.
    zu_list bogus = {0x1234, &bogus, &bogus};
    s->vlfree = &bogus;
    EXPECT_EXIT(
        zv_obj_reset(s), testing::ExitedWithCode(12),
        "ERROR: bad pointer 0x[0-9a-f]+: s/b zu_list\\(x1016580\\), was Unknown_Magic\\(x1234\\)");
    // The real list is put back, because the final clear returns the chunk of s to it.
    s->vlfree = &v.gv_objs.vlfree;

    // A record that is not a vlist block is refused before anything is changed.
    zv_vlblock fake;
    memset(&fake, 0, sizeof(fake));
    EXPECT_EXIT(zv_vlblock_obj(&fake, &v, "x"), testing::ExitedWithCode(12),
                "ERROR: bad pointer 0x[0-9a-f]+: s/b zv_vlblock\\(x981bd112\\), was "
                "Zero_Magic_Number\\(x0\\)");
    zu_ptbl objs;
    zu_ptbl_init(&objs, 4, "test objs");
    EXPECT_EXIT(zv_vlblock_to_objs(&objs, "r", &fake, &v, v.gv_objs.free_scene_obj, nullptr),
                testing::ExitedWithCode(12), "s/b zv_vlblock\\(x981bd112\\)");
    zu_ptbl_free(&objs);

    // A free-list head with a null link is a broken list, except for children.
    zv_scene_obj *head = v.gv_objs.free_scene_obj;
    // The whole head is saved, since the broken link must be gone before zv_clear puts records
    // back on this list.
    zu_list saved = head->l;
    head->l.forw = nullptr;
    EXPECT_EXIT(zv_obj_get(&v, ZV_VIEW_OBJS), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
    // A child request takes the null link as an empty list and still delivers a record, where
    // zv_obj_get aborts.
    zv_scene_obj *c = zv_obj_get_child(s);
    EXPECT_NE(c, nullptr);
    head->l = saved;
    zv_clear(&v, 0);
    zv_free(&v);
}

}  // namespace
