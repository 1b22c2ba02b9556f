// The extrusion editor (lengths and directions of H, A and B, the end of H, the referenced
// sketch, mode selection, keypoint and edit axes) and the grip's keypoint and parameter text.

#include <gtest/gtest.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/extrude_edit.h>
#include <tracer/prim/grip.h>
#include <zn/mat.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <string>
#include <vector>

#include "shape_edit_fixture.h"

namespace {

using sketch_test::Sketch;

// The extrusion "ex" of the unit square "sq": V (0,0,0), H (0,0,3), A (2,0,0), B (0,2,0).
class ExtrudeEditor : public ShapeEditDb {
  protected:
    // Lets the type's own make function build the record, overwrites it with round numbers, stores
    // it and opens it from the database, so the tests edit a record that was read back. The sketch
    // "sq" is stored whatever name is passed; the argument sets only the name the extrusion refers
    // to.
    rt_edit *extrusion_ctx(const char *sketch = "sq") {
        Sketch sk;
        sk.square();
        put_sketch("sq", sk);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        OBJ[ID_EXTRUDE].ft_make(&OBJ[ID_EXTRUDE], &ip, 0.0);
        auto *e = static_cast<rt_extrude_internal *>(ip.idb_ptr);
        VSET(e->V, 0, 0, 0);
        VSET(e->H, 0, 0, 3);
        VSET(e->u_vec, 2, 0, 0);
        VSET(e->v_vec, 0, 2, 0);
        // The name belongs to the record, so one that the make function set is released before it
        // is replaced. The new one must be a heap copy too, as it is released the same way.
        if (e->sketch_name) zu_free(e->sketch_name, "name");
        e->sketch_name = zu_strdup(sketch);
        put("ex", e, ID_EXTRUDE);
        return open("ex");
    }
    // The cast checks nothing: it holds only for a context opened on an extrusion. The tests call
    // it anew for each look instead of keeping the pointer across edits.
    static rt_extrude_internal *rec(rt_edit *s) {
        return static_cast<rt_extrude_internal *>(s->internal.idb_ptr);
    }
};

TEST_F(ExtrudeEditor, SettingLengths) {
    rt_edit *s = extrusion_ctx();
    ASSERT_NE(s, nullptr);
    s->local2base = 10.0;  // centimetres
    // The typed length is in local units: 50 * 10 = 500 in base units. H had length 3, so the
    // factor left in es_scale is 500 / 3, and H keeps its direction.
    EXPECT_EQ(edit(s, ECMD_EXTR_SET_H, {50}), 0);
    EXPECT_NEAR(MAGNITUDE(rec(s)->H), 500.0, 1e-9);
    EXPECT_VEC(rec(s)->H, 0, 0, 500);
    EXPECT_DOUBLE_EQ(s->es_scale, 500.0 / 3.0);

    // A pending factor from the mouse or the knobs, used once.
    s->es_scale = 1.5;
    // No value is given, so the pending factor applies: B goes from length 2 to 2 * 1.5 = 3. The
    // factor is then zero, which keeps a later command from applying it again.
    EXPECT_EQ(edit(s, ECMD_EXTR_SET_B), 0);
    EXPECT_VEC(rec(s)->v_vec, 0, 3, 0);
    EXPECT_EQ(s->es_scale, 0.0);

    // The cases share one context and run in order. The first relies on es_scale being 0 after the
    // edit above: with a factor pending, a command without values would scale instead of asking
    // for an argument. The NaN case matters because a plain "<= 0" comparison is false for NaN.
    struct Case {
        int flag;
        std::vector<double> vals;
        const char *msg;
    } refused[] = {
        {ECMD_EXTR_SET_A, {}, "ERROR: one argument needed\n"},
        {ECMD_EXTR_SET_A, {1, 2}, "ERROR: only one argument needed\n"},
        {ECMD_EXTR_SET_B, {0}, "ERROR: SCALE FACTOR <= 0\n"},
        {ECMD_EXTR_SET_H, {NAN}, "ERROR: SCALE FACTOR <= 0\n"},
        {ECMD_EXTR_MOVE_H_END, {1, 2}, "ERROR: three arguments needed\n"},
        {ECMD_EXTR_ROTATE_A, {1}, "ERROR: three arguments needed\n"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(edit(s, c.flag, c.vals), 1);
        EXPECT_EQ(take_msgs(s), c.msg);
        // A refusal also uses up the typed values, so the next command cannot pick them up. The
        // vectors must come through all the refusals unchanged.
        EXPECT_EQ(s->e_inpara, 0);
        EXPECT_VEC(rec(s)->u_vec, 2, 0, 0);
        EXPECT_VEC(rec(s)->H, 0, 0, 500);
    }
}

// A zero vector has no direction to take a length along.
TEST_F(ExtrudeEditor, ZeroVectorsAreNotScaled) {
    rt_edit *s = extrusion_ctx();
    ASSERT_NE(s, nullptr);
    VSETALL(rec(s)->u_vec, 0.0);
    EXPECT_EQ(edit(s, ECMD_EXTR_SET_A, {4}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: zero-length vector cannot be scaled\n");
    EXPECT_EQ(s->e_inpara, 0);
    EXPECT_VEC(rec(s)->u_vec, 0, 0, 0);
    // Dividing the wanted length 4 by the old length 0 would give infinity; the factor must not be
    // left like that for a later edit.
    EXPECT_TRUE(std::isfinite(s->es_scale));
}

TEST_F(ExtrudeEditor, MovingTheEndOfH) {
    ASSERT_NE(extrusion_ctx(), nullptr);
    // The matrix moves by 10 along Z, so model and local coordinates differ. The context opened
    // before this line serves only to store the extrusion that the combination refers to.
    db_.comb("up", "l ex {1 0 0 0 0 1 0 0 0 0 1 10 0 0 0 1}");
    rt_edit *s = open("up/ex");
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // Without model_coords the point is taken in the object's own coordinates, and H becomes the
    // point minus V.
    EXPECT_EQ(edit(s, ECMD_EXTR_MOVE_H_END, {1, 0, 5}), 0);
    EXPECT_VEC(rec(s)->H, 1, 0, 5);
    s->model_coords = 1;  // the point is a model point: the path lifts the object by 10
    // The model point (0,0,14) goes back through the path to (0,0,4); minus V at the origin this
    // gives H (0,0,4).
    EXPECT_EQ(edit(s, ECMD_EXTR_MOVE_H_END, {0, 0, 14}), 0);
    EXPECT_VEC(rec(s)->H, 0, 0, 4);
    // The edit axes sit at the end of H while it is moved, at the keypoint otherwise.
    EDOBJ[ID_EXTRUDE].ft_edit_axes_pos(s, &s->internal);
    // In model space: the end of H at 4 plus the lift of 10. With another command set, the axes
    // drop to V, which lies at 10.
    EXPECT_VEC(s->axes_pos, 0, 0, 14);
    rt_edit_set_edflag(s, ECMD_EXTR_SET_H);
    EDOBJ[ID_EXTRUDE].ft_edit_axes_pos(s, &s->internal);
    EXPECT_VEC(s->axes_pos, 0, 0, 10);

    log.clear();
    // Model height 10 is local height 0, which is V itself, so H would vanish. The edit reports
    // failure but still changes the record: H becomes the unit Z vector. Unlike the refusals in
    // the lengths test, the three values stay in e_inpara.
    EXPECT_EQ(edit(s, ECMD_EXTR_MOVE_H_END, {0, 0, 10}), 1);  // onto V
    EXPECT_EQ(take_msgs(s), "Zero H vector not allowed, resetting to +Z\n");
    EXPECT_EQ(log.keys, std::vector<int>{RT_EDIT_KEY_REFUSED});
    EXPECT_VEC(rec(s)->H, 0, 0, 1);
    EXPECT_EQ(s->e_inpara, 3);
}

TEST_F(ExtrudeEditor, RotationsAreAbsolute) {
    rt_edit *s = extrusion_ctx();
    ASSERT_NE(s, nullptr);
    // A quarter turn about Z takes B from (0,2,0) to (-2,0,0).
    EXPECT_EQ(edit(s, ECMD_EXTR_ROTATE_B, {0, 0, 90}), 0);
    EXPECT_VEC(rec(s)->v_vec, -2, 0, 0);
    // The same angles again change nothing; a relative turn would have gone on to (0,-2,0). The
    // identity matrices below show that no rotation is left behind in the context, and A and H do
    // not turn along with B.
    EXPECT_EQ(edit(s, ECMD_EXTR_ROTATE_B, {0, 0, 90}), 0);
    EXPECT_VEC(rec(s)->v_vec, -2, 0, 0);
    EXPECT_TRUE(zn_mat_is_identity(s->object_mat));
    EXPECT_TRUE(zn_mat_is_identity(s->rot_step));
    EXPECT_VEC(rec(s)->u_vec, 2, 0, 0);
    EXPECT_VEC(rec(s)->H, 0, 0, 3);
}

TEST_F(ExtrudeEditor, ReferencedSketchIsLeftToTheCaller) {
    rt_edit *s = extrusion_ctx();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(rec(s)->sketch, nullptr);
    point_t kp;
    // The answer depends on whether a sketch is loaded and not on the name asked for: "V" gives
    // "V1" here, and "V1" gives "V" once the sketch is gone.
    EXPECT_STREQ(EDOBJ[ID_EXTRUDE].ft_edit_keypoint(&kp, "V", zn_mat_identity, s, nullptr), "V1");

    struct Seen {
        rt_edit *ctx = nullptr;
        int calls = 0;
    } seen;
    // The lambda captures nothing, so it can serve as a plain function pointer; its results go out
    // through the data pointer. The context arrives as the extra argument, with no argument list.
    auto on_sketch = [](int argc, const char **argv, void *data, void *extra) {
        auto *w = static_cast<Seen *>(data);
        w->calls++;
        w->ctx = static_cast<rt_edit *>(extra);
        EXPECT_EQ(argc, 0);
        EXPECT_EQ(argv, nullptr);
        return 0;
    };
    rt_edit_map_clbk_set(s->callbacks, ECMD_EXTR_SET_SKETCH, 0, on_sketch, &seen);
    // The command only drops the loaded sketch and calls back once; choosing another one is up to
    // the callback.
    EXPECT_EQ(edit(s, ECMD_EXTR_SET_SKETCH), 0);
    EXPECT_EQ(rec(s)->sketch, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.ctx, s);
    EXPECT_STREQ(EDOBJ[ID_EXTRUDE].ft_edit_keypoint(&kp, "V1", zn_mat_identity, s, nullptr), "V");
}

TEST_F(ExtrudeEditor, ModeSelectorRunsTheCommand) {
    rt_edit *s = extrusion_ctx();
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    struct Case {
        int code, edmode;
    } modes[] = {{ECMD_EXTR_SET_H, 2},    {ECMD_EXTR_MOVE_H_END, 1}, {ECMD_EXTR_ROTATE_A, 3},
                 {ECMD_EXTR_SET_SKETCH, -1}, {ECMD_EXTR_SET_B, 2}};
    const edit_menu_row *menu = EDOBJ[ID_EXTRUDE].ft_menu_item(nullptr);
    EXPECT_STREQ(menu[0].menu_string, "EXTRUSION MENU");
    for (const Case &c : modes) {
        log.clear();
        give(s, {});
        // Set again for each mode because a command that uses the factor clears it. H is scaled by
        // the first case alone, 3 * 2 = 6, and B by the last, 2 * 2 = 4; the modes between them
        // get no values and leave H as it is.
        s->es_scale = 2;
        EDOBJ[ID_EXTRUDE].ft_set_edit_mode(s, c.code);
        EXPECT_EQ(s->edmode, c.edmode);
        EXPECT_TRUE(log.fired(RT_EDIT_KEY_REDRAW));
    }
    EXPECT_VEC(rec(s)->v_vec, 0, 4, 0);  // Set B with the pending factor 2
    EXPECT_VEC(rec(s)->H, 0, 0, 6);
}

TEST_F(ExtrudeEditor, AnotherRecordIsFatal) {
    rt_edit *s = extrusion_ctx();
    ASSERT_NE(s, nullptr);
    rec(s)->magic = RT_GRIP_INTERNAL_MAGIC;
    // The statement runs in a child process, so the test goes on with its own record untouched.
    // The magic number is put back afterwards to leave a valid record behind.
    EXPECT_DEATH(edit(s, ECMD_EXTR_SET_H, {1}), "rt_extrude_internal");
    rec(s)->magic = RT_EXTRUDE_INTERNAL_MAGIC;
}

class GripEditor : public ShapeEditDb {
  protected:
    rt_edit *grip_ctx() {
        // Zeroed memory, so fields that are not set below start at zero.
        auto *g = static_cast<rt_grip_internal *>(zu_calloc(1, sizeof(rt_grip_internal), "grip"));
        g->magic = RT_GRIP_INTERNAL_MAGIC;
        VSET(g->V, 4, 5, 6);
        VSET(g->N, 1, 0, 0);
        g->L = 2;
        put("g", g, ID_GRIP);
        return open("g");
    }
    static rt_grip_internal *rec(rt_edit *s) {
        return static_cast<rt_grip_internal *>(s->internal.idb_ptr);
    }
};

TEST_F(GripEditor, ParameterText) {
    rt_edit *s = grip_ctx();
    ASSERT_NE(s, nullptr);
    const rt_edit_functab &row = EDOBJ[ID_GRIP];
    // Carriage returns before the line ends are accepted, and the short labels further down show
    // that the label's wording does not matter.
    EXPECT_EQ(row.ft_edit_read_params(&s->internal,
                                      "Center: 1 2 3\r\nNormal: 0 0 1\r\nMagnitude: 5\r\n", nullptr,
                                      1.0),
              0);
    EXPECT_VEC(rec(s)->V, 1, 2, 3);
    EXPECT_VEC(rec(s)->N, 0, 0, 1);
    EXPECT_EQ(rec(s)->L, 5.0);

    // Too few lines give 1, but the centre read so far is kept, scaled by 10. A failed read is
    // therefore no sign of an unchanged record.
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, "Center: 7 8 9\n", nullptr, 10.0), 1);
    EXPECT_VEC(rec(s)->V, 70, 80, 90);
    EXPECT_VEC(rec(s)->N, 0, 0, 1);
    // A line without numbers keeps the values of the line before.
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, "C: 1 1 1\nN:\nM: 3\n", nullptr, 1.0), 0);
    EXPECT_VEC(rec(s)->N, 1, 1, 1);
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, nullptr, nullptr, 1.0), 1);

    struct zu_vls text = ZU_VLS_EMPTY;
    // The factor reaches all three lines: the ones of V and N become 0.5, and L becomes 3 * 0.5 =
    // 1.5.
    row.ft_edit_write_params(&text, &s->internal, nullptr, 0.5);
    EXPECT_STREQ(zu_vls_cstr(&text),
                 "Center: 0.500000000 0.500000000 0.500000000\n"
                 "Normal: 0.500000000 0.500000000 0.500000000\n"
                 "Magnitude: 1.500000000\n");
    zu_vls_free(&text);
}

TEST_F(GripEditor, KeypointIsTheCentre) {
    rt_edit *s = grip_ctx();
    ASSERT_NE(s, nullptr);
    point_t kp;
    // An unknown name falls back to the centre, and the context records the name that was really
    // used.
    EXPECT_STREQ(EDOBJ[ID_GRIP].ft_edit_keypoint(&kp, "nonsense", zn_mat_identity, s, nullptr), "C");
    EXPECT_VEC(kp, 4, 5, 6);
    EXPECT_STREQ(s->keypoint_name, "C");
    // The generic operations move it.
    EXPECT_EQ(edit(s, RT_EDIT_PRIM_TRANSLATE, {0, 0, 0}), 0);
    // The typed values are the target of the keypoint; as an offset, zeros would have left V at
    // (4,5,6).
    EXPECT_VEC(rec(s)->V, 0, 0, 0);
}

}  // namespace
