// The edit context: binding to objects, reset, string slots, options, the callback map and the
// conversion of typed numbers to integers.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/edit.h>

#include <limits>
#include <string>

#include "../db/db_fixture.h"
#include "edit_fixture.h"

namespace {

int noop_clbk(int, const char **, void *, void *) {
    return 0;
}
int other_clbk(int, const char **, void *, void *) {
    return 1;
}

TEST(EditContext, FreshContextSlotsOptionsCallbacksAndReset) {
    rt_edit *s = rt_edit_create(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->edmode, -1);
    EXPECT_EQ(s->internal.idb_minor_type, -1);
    EXPECT_EQ(s->snap_spacing, 1.0);
    EXPECT_EQ(s->keypoint_name, nullptr);

    // String slots: the count follows the highest slot; slots outside 0..4 are ignored.
    rt_edit_set_str(s, 3, "three");
    EXPECT_EQ(s->str_count, 4);
    rt_edit_set_str(s, 1, "one");
    EXPECT_EQ(s->str_count, 4);
    rt_edit_set_str(s, 5, "five");
    rt_edit_set_str(s, static_cast<unsigned int>(-1), "minus");
    rt_edit_set_str(s, 0, nullptr);
    EXPECT_EQ(s->str_count, 4);
    EXPECT_STREQ(s->str_args[3], "three");
    EXPECT_STREQ(s->str_args[0], "");
    const std::string long_text(600, 'x');
    rt_edit_set_str(s, 2, long_text.c_str());
    EXPECT_EQ(strlen(s->str_args[2]), 511u);

    // Options.
    EXPECT_EQ(rt_edit_set_opt(s, "type", "arb8"), 2);
    EXPECT_EQ(rt_edit_set_opt(s, "type", "arb6"), 1);
    EXPECT_EQ(rt_edit_set_opt(s, nullptr, "x"), 1);
    EXPECT_STREQ(rt_edit_get_opt(s, "type"), "arb6");
    EXPECT_EQ(rt_edit_get_opt(s, "none"), nullptr);

    // The selection table.
    const int modes[][2] = {{0, -1}, {1, 1}, {3, 3}, {4, -1}, {5, 5}, {13, 13}, {14, -1},
                            {2027, -1}};
    for (const auto &m : modes) {
        rt_edit_set_edflag(s, m[0]);
        EXPECT_EQ(s->edflag, m[0]);
        EXPECT_EQ(s->edmode, m[1]) << m[0];
    }

    rt_edit_map_clbk_set(s->callbacks, 10, 0, noop_clbk, nullptr);
    s->snap_spacing = 3;
    s->update_count = 7;
    rt_edit_reset(s);
    rt_edit_clbk f = nullptr;
    void *d = nullptr;
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, s->callbacks, 10, 0), 1);
    EXPECT_EQ(rt_edit_get_opt(s, "type"), nullptr);
    EXPECT_EQ(s->edmode, -1);
    EXPECT_EQ(s->edflag, 0);
    EXPECT_EQ(s->snap_spacing, 1.0);
    EXPECT_EQ(s->update_count, 0);
    EXPECT_EQ(s->str_count, 0);
    rt_edit_destroy(s);
    rt_edit_destroy(nullptr);
    rt_edit_reset(nullptr);
}

TEST(EditContext, CallbackMapModesKeysAndCopy) {
    rt_edit_map *m = rt_edit_map_create();
    int a = 1, b = 2;
    rt_edit_map_clbk_set(m, 10, 0, noop_clbk, &a);
    rt_edit_map_clbk_set(m, 20, 0, noop_clbk, &a);
    rt_edit_map_clbk_set(m, 10, -1, other_clbk, &b);

    rt_edit_clbk f = nullptr;
    void *d = nullptr;
    // Any mode but 0, 1 and 2 reads the table of mode -1.
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, m, 10, 7), 0);
    EXPECT_EQ(f, other_clbk);
    EXPECT_EQ(d, &b);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, m, 10, 1), 1);
    // A null output pointer answers 0 and writes nothing.
    EXPECT_EQ(rt_edit_map_clbk_get(nullptr, &d, m, 99, 0), 0);

    // A null callback removes one key; key 0 empties the mode's table, whatever the callback.
    rt_edit_map_clbk_set(m, 20, 0, nullptr, nullptr);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, m, 20, 0), 1);
    rt_edit_map_clbk_set(m, 0, 0, noop_clbk, nullptr);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, m, 10, 0), 1);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, m, 10, -1), 0);

    // Copying replaces equal keys and keeps the destination's own.
    rt_edit_map *dst = rt_edit_map_create();
    rt_edit_map_clbk_set(dst, 10, -1, noop_clbk, &a);
    rt_edit_map_clbk_set(dst, 30, 2, noop_clbk, &a);
    EXPECT_EQ(rt_edit_map_copy(dst, m), 0);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, dst, 10, -1), 0);
    EXPECT_EQ(f, other_clbk);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, dst, 30, 2), 0);
    EXPECT_EQ(rt_edit_map_copy(nullptr, m), 0);

    EXPECT_EQ(rt_edit_map_clear(dst), 0);
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, dst, 30, 2), 1);
    EXPECT_EQ(rt_edit_map_clbk_set(nullptr, 1, 0, noop_clbk, nullptr), 0);
    rt_edit_map_destroy(dst);
    rt_edit_map_destroy(m);
    rt_edit_map_destroy(nullptr);
}

TEST(EditContext, TypedNumbersBecomeIntegersSaturated) {
    struct Case {
        double v;
        int i;
        size_t z;
    } cases[] = {
        {3.9, 3, 3},
        {-3.9, -3, 0},
        {NAN, 0, 0},
        {1e300, std::numeric_limits<int>::max(), std::numeric_limits<size_t>::max()},
        {-1e300, std::numeric_limits<int>::min(), 0},
        {INFINITY, std::numeric_limits<int>::max(), std::numeric_limits<size_t>::max()},
        {2147483647.5, 2147483647, 2147483647u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(rt_edit_para_to_int(c.v), c.i);
        EXPECT_EQ(rt_edit_para_to_size(c.v), c.z);
    }
}

using EditBind = EditDb;

TEST_F(EditBind, BindsObjectWithPathMatrixAndKeypoint) {
    rt_edit *s = open("moved/frustum");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->internal.idb_minor_type, ID_TGC);
    EXPECT_EQ(s->database, db_.dbip());
    EXPECT_EQ(s->edit_view, &view_);
    EXPECT_EQ(s->tolerance, &tol_);
    // The object stays in stored coordinates; the path matrix carries the placement.
    EXPECT_VEC(cone(s)->V, 0, 0, 0);
    EXPECT_DOUBLE_EQ(s->path_mat[3], 10.0);
    EXPECT_DOUBLE_EQ(s->path_inv[3], -10.0);
    EXPECT_VEC(s->keypoint_pos, 10, 0, 0);
    EXPECT_STREQ(s->keypoint_name, "V");

    // Re-binding starts from the reset values.
    rt_edit_map_clbk_set(s->callbacks, 10, 0, noop_clbk, nullptr);
    EXPECT_EQ(rt_edit_reinit(s, nullptr, nullptr, &tol_, nullptr), 0);
    EXPECT_EQ(s->internal.idb_minor_type, -1);
    EXPECT_EQ(s->edit_view, nullptr);
    db_full_path fp;
    db_full_path_init(&fp);
    ASSERT_EQ(db_string_to_path(&fp, db_.dbip(), "cyl"), 0);
    EXPECT_EQ(rt_edit_reinit(s, &fp, db_.dbip(), &tol_, &view_), 0);
    EXPECT_EQ(s->internal.idb_minor_type, ID_REC);
    rt_edit_clbk f = nullptr;
    void *d = nullptr;
    EXPECT_EQ(rt_edit_map_clbk_get(&f, &d, s->callbacks, 10, 0), 1);
    EXPECT_EQ(rt_edit_reinit(nullptr, &fp, db_.dbip(), &tol_, &view_), 1);
    db_free_full_path(&fp);
}

TEST_F(EditBind, SingularPathMatrixRefusesTheObject) {
    db_.comb("flat", "l frustum {1 0 0 0 0 1 0 0 0 0 0 0 0 0 0 1}");
    {
        DbLogCapture log;
        EXPECT_EQ(open("flat/frustum"), nullptr);
        EXPECT_TRUE(log.has("rt_edit: singular path matrix\n")) << log.text();
    }
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    db_full_path fp;
    db_full_path_init(&fp);
    ASSERT_EQ(db_string_to_path(&fp, db_.dbip(), "flat/frustum"), 0);
    {
        DbLogCapture log;
        EXPECT_EQ(rt_edit_reinit(s, &fp, db_.dbip(), &tol_, &view_), 1);
    }
    EXPECT_EQ(s->internal.idb_minor_type, -1);
    EXPECT_EQ(s->internal.idb_ptr, nullptr);
    db_free_full_path(&fp);
}

TEST_F(EditBind, UnreadableObjectGivesNull) {
    // A path whose last element names nothing.
    db_full_path fp;
    db_full_path_init(&fp);
    db_add_node_to_full_path(&fp, nullptr);
    EXPECT_EQ(rt_edit_create(&fp, db_.dbip(), &tol_, &view_), nullptr);
    // A path without a database binds nothing.
    rt_edit *s = rt_edit_create(&fp, nullptr, &tol_, &view_);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->internal.idb_minor_type, -1);
    EXPECT_EQ(s->prim_state, nullptr);
    rt_edit_destroy(s);
    db_free_full_path(&fp);
}

TEST_F(EditBind, CorruptInternalIsFatal) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    EXPECT_EXIT(
        {
            s->internal.magic = 0;
            point_t p;
            rt_get_solid_keypoint(s, &p, &s->keypoint_name, s->path_mat);
        },
        testing::ExitedWithCode(12), "rt_db_internal");
}

}  // namespace
