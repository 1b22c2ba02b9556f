// The metaball editor: adding, deleting and stepping control points, the value commands, the
// mode selection, the parameter text and the keypoint.

#include <gtest/gtest.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/metaball_edit.h>

#include <string>
#include <vector>

#include "shape_edit_fixture.h"

namespace {

class MetaballEditor : public ShapeEditDb {
  protected:
    // A metaball of method 1, threshold 1 and points A (1,0,0), B (2,0,0), C (3,0,0) of strength
    // 1, 2, 3 and blobbiness 0.5.
    rt_edit *metaball_ctx(int npoints = 3) {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_metaball_make(&OBJ[ID_METABALL], &ip, 0.0);
        auto *mb = static_cast<rt_metaball_internal *>(ip.idb_ptr);
        mb->method = 1;
        mb->threshold = 1.0;
        // Counting from 1 gives each point an x equal to its strength, so a list of x values shows
        // which points are left and in what order. With npoints 0 the loop adds none.
        for (int i = 1; i <= npoints; i++) {
            const point_t p = {static_cast<fastf_t>(i), 0, 0};
            rt_metaball_add_point(mb, &p, i, 0.5);
        }
        put("mb", mb, ID_METABALL);
        return open("mb");
    }
    static rt_metaball_internal *rec(rt_edit *s) {
        return static_cast<rt_metaball_internal *>(s->internal.idb_ptr);
    }
    // Returns the selection pointer itself by reference, so a test can assign a selection, or
    // clear it, without going through the select command.
    static wdb_metaball_pnt *&sel(rt_edit *s) {
        return static_cast<rt_metaball_edit *>(s->prim_state)->es_metaball_pnt;
    }
    // Counts from 0, so index 0 is the point with x = 1. Past the end it gives null, which is what
    // ends the loop in xs.
    static wdb_metaball_pnt *point(rt_edit *s, int i) { return rt_metaball_get_pt_i(rec(s), i); }
    // The x coordinates of the points in list order.
    static std::vector<double> xs(rt_edit *s) {
        std::vector<double> out;
        for (int i = 0; point(s, i); i++) out.push_back(point(s, i)->position[0]);
        return out;
    }
};

TEST_F(MetaballEditor, AddingAndDeletingPoints) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    DbLogCapture logged;
    // With nothing selected yet, the new point lands behind the first one and not at the end. It
    // becomes the selection and starts with strength 1 and blobbiness 0.
    EXPECT_EQ(edit(s, ECMD_METABALL_ADD_POINT, {9, 0, 0}), 0);
    EXPECT_EQ(xs(s), (std::vector<double>{1, 9, 2, 3}));
    EXPECT_EQ(sel(s), point(s, 1));
    EXPECT_DOUBLE_EQ(sel(s)->field_strength, 1.0);
    EXPECT_DOUBLE_EQ(sel(s)->blobbiness, 0.0);

    // The first point has no previous one, so deleting it selects the point that follows, here the
    // one with x = 9.
    sel(s) = point(s, 0);
    EXPECT_EQ(edit(s, ECMD_METABALL_DELETE_POINT), 0);
    EXPECT_EQ(xs(s), (std::vector<double>{9, 2, 3}));
    EXPECT_EQ(sel(s), point(s, 0));
    sel(s) = point(s, 2);
    EXPECT_EQ(edit(s, ECMD_METABALL_DELETE_POINT), 0);  // the previous point is selected
    EXPECT_EQ(sel(s), point(s, 1));
    EXPECT_EQ(logged.text(), "");

    // Too few values still return 0; only the database log tells of it. The exact comparison below
    // needs the log to be empty up to here.
    EXPECT_EQ(edit(s, ECMD_METABALL_ADD_POINT, {1, 2}), 0);
    EXPECT_EQ(logged.text(), "Must provide x y z");
}

TEST_F(MetaballEditor, DeletingTheOnlyPointWarns) {
    rt_edit *s = metaball_ctx(1);
    ASSERT_NE(s, nullptr);
    DbLogCapture logged;
    // Deleting the only point is allowed: the list ends up empty, the selection null, and the edit
    // returns 0 with a warning.
    sel(s) = point(s, 0);
    EXPECT_EQ(edit(s, ECMD_METABALL_DELETE_POINT), 0);
    EXPECT_EQ(logged.text(), "WARNING: Last point of this metaball has been deleted.");
    EXPECT_EQ(sel(s), nullptr);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&rec(s)->points));
    // With nothing selected a further delete does no more than log, and it too returns 0, so
    // callers cannot tell it from a deletion by the return value.
    EXPECT_EQ(edit(s, ECMD_METABALL_DELETE_POINT), 0);
    EXPECT_TRUE(logged.has("No point selected"));
}

TEST_F(MetaballEditor, SteppingAndModeSelection) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    const edit_menu_row *menu = EDOBJ[ID_METABALL].ft_menu_item(nullptr);
    ASSERT_STREQ(menu[4].menu_string, "Next Point");

    // Without a selection the step shows its message and stops there: no redraw or refusal key is
    // fired.
    menu[4].menu_func(s, ECMD_METABALL_NEXT_POINT);
    EXPECT_EQ(take_msgs(s), "No Metaball Point selected\n");
    EXPECT_TRUE(log.keys.empty());

    // Stepping does not wrap round. At either end the selection stays on its point and a message
    // says why.
    sel(s) = point(s, 2);
    menu[4].menu_func(s, ECMD_METABALL_NEXT_POINT);
    EXPECT_EQ(take_msgs(s), "Current point is the last\n");
    EXPECT_EQ(sel(s), point(s, 2));
    sel(s) = point(s, 0);
    EDOBJ[ID_METABALL].ft_set_edit_mode(s, ECMD_METABALL_PREV_POINT);
    EXPECT_EQ(take_msgs(s), "Current point is the first\n");

    struct Case {
        int code, edmode;
    } modes[] = {{ECMD_METABALL_SET_THRESHOLD, 2}, {ECMD_METABALL_SELECT_POINT, 5},
                 {ECMD_METABALL_SCALE_STRENGTH, 2}, {ECMD_METABALL_ADD_POINT, -1}};
    // Point 0 is still selected from the steps above, which the strength mode needs. Each code
    // becomes the current command as it stands.
    for (const Case &c : modes) {
        EDOBJ[ID_METABALL].ft_set_edit_mode(s, c.code);
        EXPECT_EQ(s->edflag, c.code);
        EXPECT_EQ(s->edmode, c.edmode);
    }
    // A mode that works on a point is not entered without one: the flag falls back to 0 and the
    // edit mode to -1, instead of keeping the add command of the last case.
    sel(s) = nullptr;
    EDOBJ[ID_METABALL].ft_set_edit_mode(s, ECMD_METABALL_SET_BLOBBINESS);
    EXPECT_EQ(take_msgs(s), "No Metaball Point selected\n");
    EXPECT_EQ(s->edflag, 0);
    EXPECT_EQ(s->edmode, -1);
}

// A step leaves no command selected and processes the context: that edit is no refusal (the
// generic operations know no flag 0) and it redraws.
TEST_F(MetaballEditor, ASuccessfulStepIsNotRefused) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    sel(s) = point(s, 0);
    const edit_menu_row *menu = EDOBJ[ID_METABALL].ft_menu_item(nullptr);
    // The list has a next point, so the selection moves from index 0 to index 1, and the step is
    // finished within this one call.
    menu[4].menu_func(s, ECMD_METABALL_NEXT_POINT);
    EXPECT_EQ(sel(s), point(s, 1));
    EXPECT_EQ(s->edflag, 0);
    EXPECT_EQ(log.messages, "");
    EXPECT_FALSE(log.fired(RT_EDIT_KEY_REFUSED));
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REDRAW));
    EXPECT_EQ(log.state_extra, (std::vector<int>{0, 1}));
}

TEST_F(MetaballEditor, ValueCommands) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    // All the cases act on this point, which starts with strength 2 and blobbiness 0.5.
    sel(s) = point(s, 1);
    // The cases run in order on one context, and the sums after the loop depend on it: strength 2
    // * 2 = 4, blobbiness 0.5 * 3 = 1.5. Method 0 is refused by the check for positive values that
    // these commands share, although the parameter text in a later test accepts it.
    struct Case {
        const char *name;
        int flag;
        std::vector<double> vals;
        int ret;
        const char *msg;
    } cases[] = {
        {"strength", ECMD_METABALL_SCALE_STRENGTH, {2}, 0, ""},
        {"blobbiness scale", ECMD_METABALL_SCALE_BLOBBINESS, {3}, 0, ""},
        {"method 0", ECMD_METABALL_SET_METHOD, {0}, 1, "ERROR: SCALE FACTOR <= 0\n"},
        {"two values", ECMD_METABALL_SET_THRESHOLD, {1, 2}, 1, "ERROR: only one argument needed\n"},
        {"method 2", ECMD_METABALL_SET_METHOD, {2}, 0, ""},
        {"threshold", ECMD_METABALL_SET_THRESHOLD, {0.25}, 0, ""},
    };
    // Would turn the threshold 0.25 into 2.5 if the value were treated as a length.
    s->local2base = 10.0;  // centimetres: the values have no unit
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit(s, c.flag, c.vals), c.ret);
        EXPECT_EQ(take_msgs(s), c.msg);
        // Only a refused command has to discard its input, so the count is not checked after the
        // others.
        if (c.ret) {
            EXPECT_EQ(s->e_inpara, 0);
        }
    }
    EXPECT_DOUBLE_EQ(point(s, 1)->field_strength, 4.0);
    EXPECT_DOUBLE_EQ(point(s, 1)->blobbiness, 1.5);
    EXPECT_EQ(rec(s)->method, 2);
    EXPECT_DOUBLE_EQ(rec(s)->threshold, 0.25);
    // The stored parameter is left in the typed form as well, without the unit factor.
    EXPECT_DOUBLE_EQ(s->e_para[0], 0.25);

    // Sets where the scale command multiplies: 7 replaces 1.5.
    EXPECT_EQ(edit(s, ECMD_METABALL_SET_BLOBBINESS, {7}), 0);
    EXPECT_DOUBLE_EQ(point(s, 1)->blobbiness, 7.0);
    sel(s) = nullptr;
    // Unlike adding or deleting, the value commands return 1 when no point is selected.
    EXPECT_EQ(edit(s, ECMD_METABALL_SCALE_STRENGTH, {2}), 1);
    EXPECT_EQ(take_msgs(s), "pscale: no metaball point selected for scaling strength\n");
    EXPECT_EQ(edit(s, ECMD_METABALL_SET_BLOBBINESS, {2}), 1);
    EXPECT_EQ(take_msgs(s), "no metaball point selected for setting blobbiness\n");
}

TEST_F(MetaballEditor, SelectingAndMovingByTypedPoints) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // The nearest point is taken, with no limit on how far away it is: in x, B is 0.2 off, C 0.8
    // and A 1.2, while the 50 in z is the same for all three.
    EXPECT_EQ(edit(s, ECMD_METABALL_SELECT_POINT, {2.2, 0, 50}), 0);
    EXPECT_EQ(sel(s), point(s, 1));
    // The values are an offset here: (2,0,0) plus (0,1,0) gives (2,1,0).
    EXPECT_EQ(edit(s, ECMD_METABALL_MOVE_POINT, {0, 1, 0}), 0);
    EXPECT_VEC(point(s, 1)->position, 2, 1, 0);
    fastf_t vals[3];
    // Reports three values, the point's present position and not the offset typed last.
    EXPECT_EQ(EDOBJ[ID_METABALL].ft_edit_get_params(s, ECMD_METABALL_MOVE_POINT, vals), 3);
    EXPECT_VEC(vals, 2, 1, 0);
    // A select with too few values returns 0; the message and the refused key are the only signs
    // of the failure.
    EXPECT_EQ(edit(s, ECMD_METABALL_SELECT_POINT, {1, 2}), 0);
    EXPECT_EQ(take_msgs(s), "x y z coordinates required for control point selection\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
    // A generic edit clears the selection.
    EXPECT_EQ(edit(s, RT_EDIT_PRIM_TRANSLATE, {0, 0, 0}), 0);
    EXPECT_EQ(sel(s), nullptr);
}

TEST_F(MetaballEditor, SelectingOnAnEmptyMetaball) {
    rt_edit *s = metaball_ctx(0);
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // Any position would select something if there were points. On an empty list the refusal again
    // shows only in the keys, not in the return value.
    EXPECT_EQ(edit(s, ECMD_METABALL_SELECT_POINT, {0, 0, 0}), 0);
    EXPECT_EQ(take_msgs(s), "No METABALL control point selected\n");
    EXPECT_EQ(log.keys, std::vector<int>{RT_EDIT_KEY_REFUSED});
}

TEST_F(MetaballEditor, ParameterTextReplacesThePoints) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    const rt_edit_functab &row = EDOBJ[ID_METABALL];
    // Selects a point that the text below is about to release, so that the context is left with a
    // selection that no longer exists.
    sel(s) = point(s, 2);
    // The points in the text replace the whole list, three by one. A point line with nothing but a
    // position gets strength 1 and blobbiness 1.
    ASSERT_EQ(row.ft_edit_read_params(&s->internal,
                                      "method: 1\nthreshold: 0.5\npoint[0]: 1 2 3\n", nullptr, 1.0),
              0);
    EXPECT_EQ(rec(s)->method, 1);
    EXPECT_DOUBLE_EQ(rec(s)->threshold, 0.5);
    ASSERT_NE(point(s, 0), nullptr);
    EXPECT_EQ(point(s, 1), nullptr);
    EXPECT_VEC(point(s, 0)->position, 1, 2, 3);
    EXPECT_DOUBLE_EQ(point(s, 0)->field_strength, 1.0);
    EXPECT_DOUBLE_EQ(point(s, 0)->blobbiness, 1.0);

    // The earlier selection went with its point: it is looked up and found gone.
    point_t kp;
    EXPECT_STREQ(row.ft_edit_keypoint(&kp, nullptr, zn_mat_identity, s, nullptr),
                 "no point selected");
    fastf_t vals[3];
    // A count of 0 says that there is no value to show. The edit that follows is refused and
    // clears the outdated selection.
    EXPECT_EQ(row.ft_edit_get_params(s, ECMD_METABALL_SCALE_STRENGTH, vals), 0);
    EXPECT_EQ(edit(s, ECMD_METABALL_SCALE_STRENGTH, {2}), 1);
    EXPECT_EQ(sel(s), nullptr);

    // One line: only the method; two lines: no points left.
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, "method: 2", nullptr, 1.0), 1);
    EXPECT_EQ(rec(s)->method, 2);
    EXPECT_NE(point(s, 0), nullptr);
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, "method: 0\r\nthreshold: 3\r\n", nullptr, 1.0),
              0);
    EXPECT_DOUBLE_EQ(rec(s)->threshold, 3.0);
    EXPECT_EQ(point(s, 0), nullptr);
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, nullptr, nullptr, 1.0), 1);
}

TEST_F(MetaballEditor, ParameterTextRoundTrips) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    const rt_edit_functab &row = EDOBJ[ID_METABALL];
    struct zu_vls text = ZU_VLS_EMPTY;
    // The factor 0.1 applies to positions: x = 1 is written as 0.1, while the threshold stays 1.
    // Reading with the factor 10 undoes it.
    row.ft_edit_write_params(&text, &s->internal, nullptr, 0.1);
    // Both sides are cut to 70 characters, which ends inside the first point's third coordinate.
    // The strength and blobbiness fields are therefore covered by the read below and not by this
    // comparison.
    EXPECT_EQ(std::string(zu_vls_cstr(&text)).substr(0, 70),
              std::string("method: 1\nthreshold: 1.000000000\n"
                          "point[0]: 0.100000000 0.000000000 0.000000000 fie")
                  .substr(0, 70));
    // Spoils one position first; without that, a read that did nothing would pass as well.
    point(s, 0)->position[0] = 42;
    EXPECT_EQ(row.ft_edit_read_params(&s->internal, zu_vls_cstr(&text), nullptr, 10.0), 0);
    zu_vls_free(&text);
    EXPECT_EQ(xs(s), (std::vector<double>{1, 2, 3}));
    // Strength and blobbiness come back unscaled, though the text was read with the factor 10.
    EXPECT_DOUBLE_EQ(point(s, 2)->field_strength, 3.0);
    EXPECT_DOUBLE_EQ(point(s, 2)->blobbiness, 0.5);
}

TEST_F(MetaballEditor, KeypointAndLabelsFollowTheSelection) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    sel(s) = point(s, 2);
    point_t kp;
    // The requested name is not looked up: with a selection, the keypoint is the selected point's
    // position, and the returned text carries a number from that point.
    EXPECT_STREQ(EDOBJ[ID_METABALL].ft_edit_keypoint(&kp, "V", zn_mat_identity, s, nullptr),
                 "V 3.000000");
    EXPECT_VEC(kp, 3, 0, 0);
    // Two slots are needed for a single label, since an empty string in the slot after it marks
    // the end.
    rt_point_labels pl[2];
    EDOBJ[ID_METABALL].ft_edit_labels(nullptr, nullptr, pl, 2, zn_mat_identity, s, nullptr);
    EXPECT_STREQ(pl[0].str, "pt");
    EXPECT_STREQ(pl[1].str, "");
}

}  // namespace

namespace {

TEST_F(MetaballEditor, ACorruptPointIsFatal) {
    rt_edit *s = metaball_ctx();
    ASSERT_NE(s, nullptr);
    sel(s) = point(s, 1);
    // Spoils the selected point's own marker, which the move has to check before it writes the
    // position. The death check runs in a child process, so this process still has the bad value
    // and must restore it.
    point(s, 1)->l.magic = 0;
    EXPECT_DEATH(edit(s, ECMD_METABALL_MOVE_POINT, {1, 1, 1}), "wdb_metaball_pnt");
    point(s, 1)->l.magic = WDB_METABALLPT_MAGIC;
}

}  // namespace
