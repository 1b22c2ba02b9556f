// Comparison of views and hashing of views and display lists.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_cmp.h>

#include <array>
#include <string>
#include <vector>

#include "owned_view.h"

namespace {

// The address alone matters here: the table below stores it in gv_callback so that this pointer
// differs from the first view's.
int other_callback(zview *, void *) {
    return 0;
}

// User data of a view's first data group: lines, labels and one polygon, owned by the test.
struct DataGroupFixture {
    // The group handed out by attach() borrows these vectors. Editing an element in place shows
    // through the view at once, while growing or replacing a vector leaves the view with an old
    // address and needs another attach().
    std::vector<std::array<double, 3>> line_pts = {{0, 0, 0}, {1, 2, 3}};
    std::vector<std::array<double, 3>> label_pts = {{4, 5, 6}};
    std::vector<std::string> texts = {"alpha"};
    // Pointers into the strings of texts, rebuilt by attach(). They stop being valid once texts is
    // reassigned or one of its strings reallocates.
    std::vector<char *> labels;
    std::vector<std::array<double, 3>> poly_pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    zg_polygon_contour contour{};
    int hole = 0;
    zg_polygon entry{};

    // Writes just the counts and pointers set below and leaves the group's colours, draw flags and
    // other members as they were. The fixture must outlive the group's use of it, since nothing is
    // copied.
    void attach(zv_data_group *g) {
        // Attaching the same fixture twice, as NullAndSeparateViews does with da_, would otherwise
        // list "alpha" twice and give num_labels 2.
        labels.clear();
        for (std::string &t : texts) labels.push_back(t.data());
        g->lines.num_points = (int)line_pts.size();
        g->lines.points = reinterpret_cast<point_t *>(line_pts.data());
        g->labels.num_points = (int)label_pts.size();
        g->labels.points = reinterpret_cast<point_t *>(label_pts.data());
        g->labels.num_labels = (int)labels.size();
        g->labels.labels = labels.data();
        // Assigning the whole contour also puts its open flag back to 0, so an earlier change to
        // the flag does not survive an attach().
        contour = {poly_pts.size(), reinterpret_cast<point_t *>(poly_pts.data()), 0};
        entry.num_contours = 1;
        // entry points at members of this same struct, so a fixture that has just been assigned
        // over must be attached again before its polygon is used.
        entry.hole = &hole;
        entry.contour = &contour;
        g->polygons.polygons.num_polygons = 1;
        g->polygons.polygons.polygons = &entry;
    }
};

// Two views holding the same values: an initialised view and a byte copy of it whose data
// group arrays are copies of their own.
class ViewPair : public testing::Test {
  protected:
    // The order counts: da_ is attached first so that the byte copy takes equal counts, then db_
    // replaces the copied array pointers. Both views then hold equal values at different
    // addresses, which is the starting state the tests rely on.
    ViewPair() : ov_(false, 640, 480) {
        da_.attach(&a()->gv_data);
        memcpy(&b_, a(), sizeof(zview));
        db_.attach(&b_.gv_data);
    }
    // The arrays are the fixtures', not the view's: the view must not release them.
    ~ViewPair() override { memset(&a()->gv_data, 0, sizeof(zv_data_group)); }
    zview *a() { return ov_.v(); }

    OwnedView ov_;
    // Its other pointers, such as the name buffer and gv_settings, still lead into ov_'s view. For
    // that reason b_ is not passed to zv_free; ov_ stays the owner.
    zview b_;
    DataGroupFixture da_, db_;
};

// The expected codes are 0 for no difference that counts, 3 when just a callback, display or
// callback stack pointer differs, and 1 for a difference in the view's values. Each row alters
// either the copied view or the arrays behind it.
TEST_F(ViewPair, DifferReportsTheKindOfDifference) {
    struct Case {
        const char *name;
        // A plain function pointer, which a lambda converts to as long as it captures nothing.
        // Rows therefore reach their view and fixture through the parameters.
        void (*change)(zview *b, DataGroupFixture *d);
        int expect;
    };
    // Static storage lets the lambdas below name these two variables without capturing them.
    static char other_name[] = "other";
    // Supplies a non-null address for pointer members; what it holds is not used by the rows.
    static int token;
    // Tolerances are tested from both sides: a step of 1e-17 in gv_isize passes and 1e-15 does
    // not, and a step of 5e-7 in gv_rotation passes and 2e-6 does not. Near an isize of 0.001
    // adjacent doubles lie about 2e-19 apart, so even the smaller step really changes the field.
    const Case cases[] = {
        {"byte copy", [](zview *, DataGroupFixture *) {}, 0},
        {"window corner", [](zview *b, DataGroupFixture *) { b->gv_wmin[0] = 5.0; }, 0},
        {"name",
         [](zview *b, DataGroupFixture *) {
             // The pointer is replaced without freeing the old buffer, because that buffer belongs
             // to the first view. The memcpy at the start of the next case puts the pointer back.
             b->gv_name.vls_str = other_name;
             b->gv_name.vls_len = 5;
         },
         0},
        {"level-of-detail scale",
         [](zview *b, DataGroupFixture *) { b->gv_local_settings.lod_scale = 3.0; }, 0},
        {"frame time", [](zview *b, DataGroupFixture *) { b->gv_local_settings.frametime = 0.5; },
         0},
        {"knobs", [](zview *b, DataGroupFixture *) { b->gv_knobs.rate_scale = 1.0; }, 0},
        {"centre dot size",
         [](zview *b, DataGroupFixture *) { b->gv_local_settings.center_dot.size = 3; }, 0},
        {"primitive label size", [](zview *b, DataGroupFixture *) { b->gv_prim_labels.size = 3; },
         0},
        {"isize within the tolerance", [](zview *b, DataGroupFixture *) { b->gv_isize += 1e-17; },
         0},
        {"rotation within the matrix tolerance",
         [](zview *b, DataGroupFixture *) { b->gv_rotation[1] += 5e-7; }, 0},
        {"centre within the distance tolerance",
         [](zview *b, DataGroupFixture *) { b->gv_center[3] += 1e-4; }, 0},
        {"equal data held at other addresses", [](zview *, DataGroupFixture *) {}, 0},
        {"contour open flag", [](zview *, DataGroupFixture *d) { d->contour.open = 1; }, 0},
        {"callback", [](zview *b, DataGroupFixture *) { b->gv_callback = other_callback; }, 3},
        {"display", [](zview *b, DataGroupFixture *) { b->gv_display = &token; }, 3},
        {"callback stack",
         [](zview *b, DataGroupFixture *) { b->gv_callback_stack = (zu_ptbl *)&token; }, 3},
        {"callback and size",
         [](zview *b, DataGroupFixture *) {
             // With both kinds of difference present the result is 1, not 3, so a changed value
             // takes precedence over a changed pointer.
             b->gv_callback = other_callback;
             b->gv_size += 1.0;
         },
         1},
        {"size", [](zview *b, DataGroupFixture *) { b->gv_size = 1000.5; }, 1},
        {"isize beyond the tolerance", [](zview *b, DataGroupFixture *) { b->gv_isize += 1e-15; },
         1},
        {"perspective not a number", [](zview *b, DataGroupFixture *) { b->gv_perspective = NAN; },
         1},
        {"rotation beyond the matrix tolerance",
         [](zview *b, DataGroupFixture *) { b->gv_rotation[1] += 2e-6; }, 1},
        {"coordinate mode", [](zview *b, DataGroupFixture *) { b->gv_coord = 'm'; }, 1},
        {"window width", [](zview *b, DataGroupFixture *) { b->gv_width = 641; }, 1},
        {"key point", [](zview *b, DataGroupFixture *) { b->gv_keypoint[2] = 1.0; }, 1},
        {"data depth", [](zview *b, DataGroupFixture *) { b->gv_data_vZ = 1.0; }, 1},
        {"settings record of its own",
         [](zview *b, DataGroupFixture *) { b->gv_settings = &b->gv_local_settings; }, 1},
        {"cursor angle", [](zview *b, DataGroupFixture *) { b->gv_local_settings.adc.a1 = 30.0; },
         1},
        {"cursor line width",
         [](zview *b, DataGroupFixture *) { b->gv_local_settings.adc.line_width = 2; }, 1},
        {"grid resolution",
         [](zview *b, DataGroupFixture *) { b->gv_local_settings.grid.res_h = 2.0; }, 1},
        {"centre dot drawn",
         [](zview *b, DataGroupFixture *) { b->gv_local_settings.center_dot.draw = 1; }, 1},
        {"primitive label colour",
         [](zview *b, DataGroupFixture *) { b->gv_prim_labels.color[1] = 0; }, 1},
        {"line point", [](zview *, DataGroupFixture *d) { d->line_pts[1][2] = 3.5; }, 1},
        {"line count", [](zview *b, DataGroupFixture *) { b->gv_data.lines.num_points = 1; }, 1},
        {"label text", [](zview *, DataGroupFixture *d) { d->texts[0][0] = 'A'; }, 1},
        {"second group lines drawn",
         [](zview *b, DataGroupFixture *) { b->gv_sdata.lines.draw = 1; }, 1},
        {"polygon point", [](zview *, DataGroupFixture *d) { d->poly_pts[2][0] = 0.5; }, 1},
        {"polygon hole flag", [](zview *, DataGroupFixture *d) { d->hole = 1; }, 1},
        {"polygon colour", [](zview *, DataGroupFixture *d) { d->entry.color[0] = 9; }, 1},
        {"polygon array missing",
         [](zview *b, DataGroupFixture *) { b->gv_data.polygons.polygons.polygons = nullptr; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes whatever the previous case did to b_, but also points its data group back at
        // da_'s arrays. The attach() below must follow, or a case that edits db_ would have no
        // effect on b_.
        memcpy(&b_, a(), sizeof(zview));
        // A new fixture restores points, text, hole flag and colour. Its labels list and entry
        // pointers are still empty at this stage and are filled by attach().
        db_ = DataGroupFixture();
        db_.attach(&b_.gv_data);
        // Runs after attach(), which would overwrite changes such as num_points = 1 or the null
        // polygon array.
        c.change(&b_, &db_);
        EXPECT_EQ(zv_differ(a(), &b_), c.expect);
    }
}

// A null on either side, or on both, gives -1, so two null views do not count as equal.
TEST_F(ViewPair, NullAndSeparateViews) {
    EXPECT_EQ(zv_differ(a(), a()), 0);
    EXPECT_EQ(zv_differ(nullptr, a()), -1);
    EXPECT_EQ(zv_differ(a(), nullptr), -1);
    EXPECT_EQ(zv_differ(nullptr, nullptr), -1);
    // Same values, but each view points at its own settings
    OwnedView other(false, 640, 480);
    // Both views now use the very same arrays, which rules out the data groups as the reason for
    // the result of 1.
    da_.attach(&other.v()->gv_data);
    EXPECT_EQ(zv_differ(a(), other.v()), 1);
    // The second view goes out of scope before da_ does, and must let go of the fixture's arrays
    // first.
    memset(&other.v()->gv_data, 0, sizeof(zv_data_group));
}

// Takes a reference hash, then changes one value at a time and checks whether the hash moves.
// Objects are followed one level down: the child's vertices count, the grandchild's do not.
TEST_F(ViewPair, HashFollowsWhatTheViewShows) {
    zview *v = a();
    zv_scene_obj *s = zv_obj_get(v, ZV_VIEW_OBJS);
    draw_cmd(s, ZV_VLIST_LINE_MOVE, 0, 0, 0);
    zv_scene_obj *child = zv_obj_get_child(s);
    draw_cmd(child, ZV_VLIST_LINE_DRAW, 1, 1, 1);
    zv_scene_obj *grandchild = zv_obj_get_child(child);
    draw_cmd(grandchild, ZV_VLIST_LINE_DRAW, 2, 2, 2);
    // Points and counts are in place before h is taken, so the arrow row tests a changed
    // coordinate alone, and that is expected to leave the hash as it was.
    std::vector<std::array<double, 3>> arrow_pts = {{0, 0, 0}, {1, 1, 1}};
    std::vector<std::array<double, 3>> axes_pts = {{7, 7, 7}};
    v->gv_data.arrows.num_points = 2;
    v->gv_data.arrows.points = reinterpret_cast<point_t *>(arrow_pts.data());
    v->gv_data.axes.num_points = 1;
    v->gv_data.axes.points = reinterpret_cast<point_t *>(axes_pts.data());

    const uint64_t h = zv_hash(v);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(zv_hash(v), h);
    EXPECT_EQ(zv_hash(nullptr), 0u);

    struct Case {
        const char *name;
        // Points straight into the view, an object or a fixture array, so the loop can edit the
        // value without knowing what it belongs to.
        fastf_t *value;  // changed by one and restored
        bool changes;
    };
    // vlist is the list head and holds no vertices; forw leads to the first chunk, where pt[0] is
    // the vertex drawn above.
    zv_vlist *obj_chunk = reinterpret_cast<zv_vlist *>(s->vlist.forw);
    zv_vlist *child_chunk = reinterpret_cast<zv_vlist *>(child->vlist.forw);
    zv_vlist *grand_chunk = reinterpret_cast<zv_vlist *>(grandchild->vlist.forw);
    const Case cases[] = {
        {"object's vector list", &obj_chunk->pt[0][1], true},
        {"child's vector list", &child_chunk->pt[0][0], true},
        {"grandchild's vector list", &grand_chunk->pt[0][0], false},
        {"arrow point", &arrow_pts[1][0], false},
        {"axes point", &axes_pts[0][2], true},
        {"label point", &da_.label_pts[0][1], true},
        {"line point", &da_.line_pts[0][0], true},
        {"polygon point", &da_.poly_pts[1][1], true},
        {"object settings", &s->local_settings.transparency, true},
        {"view scale", &v->gv_scale, true},
    };
    // Small whole values come back exactly, for example 7 to 8 to 7, so a restored value must give
    // h again. Without the restore a later row could pass because of an earlier change.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *c.value += 1.0;
        EXPECT_EQ(zv_hash(v) != h, c.changes);
        *c.value -= 1.0;
        EXPECT_EQ(zv_hash(v), h);
    }

    // Edits "alpha" to "aLpha" in place. The label pointer and the length stay the same, so the
    // characters alone can move the hash.
    da_.texts[0][1] = 'L';
    EXPECT_NE(zv_hash(v), h);
    da_.texts[0][1] = 'l';
    EXPECT_EQ(zv_hash(v), h);
    // The arrow and axes arrays are locals of this test and die before the view does, so the view
    // must drop its pointers to them here.
    memset(&v->gv_data, 0, sizeof(zv_data_group));
}

TEST(ViewHash, SharedObjectsOfTheSetCount) {
    OwnedView ov(true, 100, 100);
    zv_scene_obj *s = zv_obj_get(ov.v(), ZV_DB_OBJS);
    draw_cmd(s, ZV_VLIST_POINT_DRAW, 1, 2, 3);
    const uint64_t h = zv_hash(ov.v());
    // Moves z from 3 to 4 inside the existing chunk. The number of objects and vertices is
    // unchanged, so the coordinate itself must reach the hash.
    reinterpret_cast<zv_vlist *>(s->vlist.forw)->pt[0][2] = 4.0;
    EXPECT_NE(zv_hash(ov.v()), h);
}

// An empty list hashes to a fixed non-zero value while a null head gives 0, so the two can be told
// apart.
TEST(DisplayListHash, EntriesPathsAndObjects) {
    EXPECT_EQ(zv_dl_hash(nullptr), 0u);
    zu_list head;
    ZU_LIST_INIT(&head);
    EXPECT_EQ(zv_dl_hash(&head), 0xEF46DB3751D8E999ull);  // the hash of no bytes

    OwnedView ov(false);
    display_list dl;
    // The record is a local, so its path string and its object list head must each be initialised
    // before dl is linked into head and hashed.
    memset(&dl, 0, sizeof(dl));
    zu_vls_init(&dl.dl_pathname);
    zu_vls_strcpy(&dl.dl_pathname, "top/part");
    ZU_LIST_INIT(&dl.dl_head_scene_obj);
    zu_list_insert(&head, &dl.l);
    zv_scene_obj *s = zv_obj_create(ov.v(), ZV_DB_OBJS);
    draw_cmd(s, ZV_VLIST_LINE_MOVE, 0, 0, 0);
    zv_scene_obj *child = zv_obj_get_child(s);
    draw_cmd(child, ZV_VLIST_LINE_DRAW, 1, 0, 0);
    zu_list_insert(&dl.dl_head_scene_obj, &s->l);

    const uint64_t h = zv_dl_hash(&head);
    EXPECT_NE(h, 0xEF46DB3751D8E999ull);
    EXPECT_EQ(zv_dl_hash(&head), h);

    // The path text itself, not only its record, is hashed
    zu_vls_addr(&dl.dl_pathname)[0] = 'T';
    EXPECT_NE(zv_dl_hash(&head), h);
    zu_vls_addr(&dl.dl_pathname)[0] = 't';
    EXPECT_EQ(zv_dl_hash(&head), h);

    reinterpret_cast<zv_vlist *>(s->vlist.forw)->pt[0][0] = 5.0;
    EXPECT_NE(zv_dl_hash(&head), h);
    // Puts the object's vertex back first, so that the comparison after the child's edit depends
    // on the child alone.
    reinterpret_cast<zv_vlist *>(s->vlist.forw)->pt[0][0] = 0.0;
    // Children of a display-list object are not visited
    reinterpret_cast<zv_vlist *>(child->vlist.forw)->pt[0][0] = 5.0;
    EXPECT_EQ(zv_dl_hash(&head), h);

    // dl is a local and s->l links into it. Unlinking first keeps s from being handed back while
    // it still refers to the list head in dl.
    zu_list_dequeue(&s->l);
    zv_obj_put(s);
    zu_vls_free(&dl.dl_pathname);
}

}  // namespace
