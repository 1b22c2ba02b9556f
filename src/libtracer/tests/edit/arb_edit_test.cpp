// The ARB editor: the ARB menu and its submenus, edge, point and face moves, face rotation, the
// point text, the menu text and the two context operations.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zu/vls.h>

#include "prim_edit_fixture.h"

namespace {

class ArbEditor : public PrimEditDb {
  protected:
    void SetUp() override {
        PrimEditDb::SetUp();
        const fastf_t arb6[18] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0, 1, 0.5, 1, 1};
        ASSERT_EQ(mk_arb6(wdb_, "wedge", arb6), 0);
        // The box with its top face 4378 tilted to z = 1 + x.
        const fastf_t tilted[24] = {1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 0, 2,
                                    0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1};
        ASSERT_EQ(mk_arb8(wdb_, "tilted", tilted), 0);
    }

    static rt_arb_internal *arb(rt_edit *s) {
        return static_cast<rt_arb_internal *>(s->internal.idb_ptr);
    }
    static rt_arb8_edit *state(rt_edit *s) { return static_cast<rt_arb8_edit *>(s->prim_state); }

    // Records the menu handed to key 70.
    static int on_menu(int, const char **, void *data, void *extra) {
        *static_cast<edit_menu_row **>(data) = static_cast<edit_menu_row *>(extra);
        return 0;
    }

    static const edit_menu_row *row_labelled(const edit_menu_row *menu, const char *label) {
        for (const edit_menu_row *m = menu + 1; m->menu_string[0]; m++)
            if (strcmp(m->menu_string, label) == 0) return m;
        return nullptr;
    }
};

TEST_F(ArbEditor, ArbMenuHandsTheTypesSubmenuToTheHost) {
    rt_edit *s = edit("wedge");
    ASSERT_NE(s, nullptr);
    edit_menu_row *shown = nullptr;
    rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_ARB_MENU, 0, on_menu, &shown);
    const edit_menu_row *menu = EDOBJ[ID_ARB8].ft_menu_item(nullptr);
    ASSERT_STREQ(menu[0].menu_string, "ARB MENU");
    const edit_menu_row *faces = row_labelled(menu, "Move Faces");
    ASSERT_NE(faces, nullptr);
    faces->menu_func(s, faces->menu_arg);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown[0].menu_string, "ARB6 FACES");
    EXPECT_EQ(s->edflag, 0);

    // A face item selects the face move; its code less one is the face.
    const edit_menu_row *item = row_labelled(shown, "Move Face 125");
    ASSERT_NE(item, nullptr);
    item->menu_func(s, item->menu_arg);
    EXPECT_EQ(s->edflag, ECMD_ARB_MOVE_FACE);
    EXPECT_EQ(s->edmode, 1);
    EXPECT_EQ(state(s)->edit_index, 3);

    // RETURN shows the ARB menu again.
    const edit_menu_row *ret = row_labelled(shown, "RETURN");
    ret->menu_func(s, ret->menu_arg);
    EXPECT_EQ(shown, menu);
    EXPECT_EQ(s->edflag, 0);

    // Without a host for key 70 the choice fails.
    rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_ARB_MENU, 0, nullptr, nullptr);
    rt_edit_set_edflag(s, ECMD_ARB_MENU_CHOICE);
    state(s)->edit_index = ECMD_ARB_MENU_MOVE_EDGES;
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_edit(s), -1);
    state(s)->edit_index = 1;
    rt_edit_set_edflag(s, ECMD_ARB_MENU_CHOICE);
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_edit(s), -1);
    EXPECT_EQ(msgs(s), "Bad menu item.\n");
}

TEST_F(ArbEditor, EdgeMenusKeepTheStoredIndexOfAMovePoint) {
    rt_edit *s = edit("wedge");
    ASSERT_NE(s, nullptr);
    edit_menu_row *shown = nullptr;
    rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_ARB_MENU, 0, on_menu, &shown);
    const edit_menu_row *menu = EDOBJ[ID_ARB8].ft_menu_item(nullptr);
    const edit_menu_row *edges = row_labelled(menu, "Move Edges");
    edges->menu_func(s, edges->menu_arg);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown[0].menu_string, "ARB6 EDGES");
    const edit_menu_row *p6 = row_labelled(shown, "Move Point 6");
    p6->menu_func(s, p6->menu_arg);
    EXPECT_EQ(s->edflag, ECMD_ARB_MOVE_VERTEX);
    EXPECT_EQ(s->edmode, -1);
    EXPECT_EQ(state(s)->edit_index, 6);

    // The point move of stored vertex 6 is the table's row 9: point 6 and its repeat move.
    s->e_para[0] = 0.5;
    s->e_para[1] = 1;
    s->e_para[2] = 2;
    s->e_inpara = 3;
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_edit(s), 0) << msgs(s);
    EXPECT_VEC(arb(s)->pt[6], 0.5, 1, 2);
    EXPECT_VEC(arb(s)->pt[7], 0.5, 1, 2);
}

TEST_F(ArbEditor, VertexWithoutAPointMoveIsRefused) {
    rt_edit *s = edit("box");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_MOVE_VERTEX, {0, 2, 2, 2}), 0);
    EXPECT_EQ(msgs(s), "rt_arb_edit: arb8 has no point move for vertex 0\n");
    EXPECT_EQ(s->edflag, 0);
    EXPECT_VEC(arb(s)->pt[0], 1, 0, 0);
}

TEST_F(ArbEditor, IndicesFromValuesOutsideTheTable) {
    rt_edit *s = edit("box");
    ASSERT_NE(s, nullptr);
    struct Case {
        const char *name;
        int flag;
        std::vector<double> vals;
        const char *msg;
    } cases[] = {
        {"edge", ECMD_ARB_MOVE_EDGE, {12, 0, 0, 0}, "ERROR: index 12 out of range\n"},
        {"vertex", ECMD_ARB_MOVE_VERTEX, {8, 0, 0, 0}, "ERROR: index 8 out of range\n"},
        {"face", ECMD_ARB_MOVE_FACE, {6, 0, 0, 0}, "ERROR: index 6 out of range\n"},
        {"rotated face", ECMD_ARB_ROTATE_FACE, {-1, 0, 0, 0, 0}, "ERROR: index -1 out of range\n"},
        {"fixed vertex", ECMD_ARB_ROTATE_FACE, {1, 8, 0, 0, 0}, "ERROR: index 8 out of range\n"},
        {"fixed vertex label", ECMD_ARB_SETUP_ROTFACE, {9}, "ERROR: index 9 out of range\n"},
        {"one value", ECMD_ARB_MOVE_EDGE, {1}, "ERROR: three arguments needed\n"},
    };
    rt_arb_internal before = *arb(s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(s->msgs, 0);
        EXPECT_EQ(apply(s, ID_ARB8, c.flag, c.vals), 1);
        EXPECT_EQ(msgs(s), c.msg);
        EXPECT_EQ(s->e_inpara, 0);
        EXPECT_EQ(memcmp(arb(s)->pt, before.pt, sizeof(before.pt)), 0);
    }
}

TEST_F(ArbEditor, MoveFaceKeepsItsNormal) {
    rt_edit *s = edit("box");
    ASSERT_NE(s, nullptr);
    // Face 2 is 1584, the plane y = 0, which already holds (10, 0, 0).
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_MOVE_FACE, {2, 10, 0, 0}), 0);
    const fastf_t *pl = state(s)->planes[2];
    EXPECT_NEAR(fabs(pl[Y]), 1.0, 1e-9);
    EXPECT_NEAR(pl[Y] * 0.0 - pl[W], 0.0, 1e-9);
    EXPECT_VEC(arb(s)->pt[0], 1, 0, 0);
    // Through (0, -1, 0) the face moves out to y = -1.
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_MOVE_FACE, {2, 0, -1, 0}), 0);
    for (int k : {0, 4, 7, 3}) EXPECT_NEAR(arb(s)->pt[k][Y], -1.0, 1e-9);
    EXPECT_VEC(arb(s)->pt[1], 1, 1, 0);
    EXPECT_EQ(state(s)->edit_index, 2);
}

TEST_F(ArbEditor, RotateFaceByTwoAngles) {
    rt_edit *s = edit("tilted");
    ASSERT_NE(s, nullptr);
    state(s)->edit_index = 5;    // 4378
    state(s)->fixed_vertex = 7;  // point 8 at (0, 0, 1)
    KeyLog log;
    log.attach(s);
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_ROTATE_FACE, {0, 90}), 1);
    const fastf_t *n = state(s)->planes[5];
    EXPECT_NEAR(n[X], 0.0, 1e-7);
    EXPECT_NEAR(n[Y], 0.0, 1e-7);
    EXPECT_NEAR(n[Z], 1.0, 1e-7);
    EXPECT_NEAR(arb(s)->pt[2][Z], 1.0, 1e-6);
    EXPECT_NEAR(arb(s)->pt[3][Z], 1.0, 1e-6);
    EXPECT_EQ(log.keys, (std::vector<int>{40}));
    EXPECT_EQ(s->e_inpara, 0);

    zu_vls_trunc(s->msgs, 0);
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_ROTATE_FACE, {1, 2, 3, 4}), 1);
    EXPECT_EQ(msgs(s), "Must be < rot fb | xdeg ydeg zdeg >\n");
}

TEST_F(ArbEditor, SetupRotfaceTakesTheFixedVertex) {
    rt_edit *s = edit("box");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_SETUP_ROTFACE, {}), 0);
    EXPECT_EQ(msgs(s), "ERROR: ECMD_ARB_SETUP_ROTFACE: no callback and no e_para fixv\n");
    EXPECT_EQ(s->edflag, ECMD_ARB_SETUP_ROTFACE);
    EXPECT_EQ(apply(s, ID_ARB8, ECMD_ARB_SETUP_ROTFACE, {3}), 0);
    EXPECT_EQ(s->edflag, ECMD_ARB_ROTATE_FACE);
    EXPECT_EQ(s->edmode, 3);
    EXPECT_EQ(state(s)->fixed_vertex, 2);
}

TEST_F(ArbEditor, ContextOperations) {
    rt_edit *s = edit("box");
    ASSERT_NE(s, nullptr);
    const char *eqn[] = {"eqn", "0", "0", "1"};
    rt_edit_set_edflag(s, ECMD_ARB_MOVE_FACE);
    EXPECT_EQ(rt_arb_f_eqn(s, 4, eqn), 1);
    EXPECT_EQ(msgs(s), "Eqn: must be rotating a face\n");

    zu_vls_trunc(s->msgs, 0);
    const char *zero[] = {"edgedir", "0", "0", "0"};
    rt_edit_set_edflag(s, ECMD_ARB_MOVE_EDGE);
    EXPECT_EQ(rt_arb_edgedir(s, 4, zero), 1);
    EXPECT_EQ(msgs(s), "BAD slope\n");

    zu_vls_trunc(s->msgs, 0);
    rt_edit_set_edflag(s, ECMD_ARB_MOVE_FACE);
    EXPECT_EQ(rt_arb_edgedir(s, 4, zero), 1);
    EXPECT_EQ(msgs(s), "Not moving an ARB edge\n");
}

TEST_F(ArbEditor, PointTextRoundTrips) {
    rt_edit *s = edit("wedge");
    ASSERT_NE(s, nullptr);
    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_ARB8].ft_edit_write_params(&text, &s->internal, &tol_, 1.0);
    EXPECT_EQ(std::string(zu_vls_cstr(&text)),
              "pt[1]: 0.000000000 0.000000000 0.000000000\n"
              "pt[2]: 1.000000000 0.000000000 0.000000000\n"
              "pt[3]: 1.000000000 1.000000000 0.000000000\n"
              "pt[4]: 0.000000000 1.000000000 0.000000000\n"
              "pt[5]: 0.500000000 0.000000000 1.000000000\n"
              "pt[6]: 0.500000000 1.000000000 1.000000000\n");
    rt_arb_internal before = *arb(s);
    VSET(arb(s)->pt[5], 9, 9, 9);
    VSET(arb(s)->pt[7], 8, 8, 8);
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), &tol_, 1.0),
              1);  // stored 5 no longer coincides with 4, so a seventh line is wanted
    rt_arb_internal *a = arb(s);
    *a = before;
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), &tol_, 1.0), 0);
    EXPECT_EQ(memcmp(a->pt, before.pt, sizeof(before.pt)), 0);
    // Changed points come back with their repeats.
    zu_vls_trunc(&text, 0);
    zu_vls_strcat(&text, "a:0 0 0\r\nb:1 0 0\r\nc:1 1 0\r\nd:0 1 0\r\ne:0.5 0 2\r\nf:0.5 1 2");
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), &tol_, 1.0), 0);
    EXPECT_VEC(a->pt[5], 0.5, 0, 2);
    EXPECT_VEC(a->pt[7], 0.5, 1, 2);
    zu_vls_free(&text);
}

// Found by fuzzing: a translation to an infinite point left points that the repair cannot take,
// and the process ended inside it; one to 1e300 flattened the box (its unit extent is lost at
// that size) and left the flat, unrepairable record in place, which every later command then
// tried to repair again. Both are refused and the box stays where it was.
TEST_F(ArbEditor, TranslationThatLeavesNoSolidIsRefused) {
    const std::vector<double> moves[] = {{INFINITY, 0, 0}, {0, 0, 1e300}, {-1e300, 1e300, 1e300}};
    for (const auto &by : moves) {
        SCOPED_TRACE(by[2]);
        rt_edit *s = edit("box");
        ASSERT_NE(s, nullptr);
        rt_arb_internal before = *arb(s);
        EXPECT_EQ(apply(s, ID_ARB8, RT_EDIT_PRIM_TRANSLATE, by), 1);
        EXPECT_EQ(msgs(s), "Error: edit produced an invalid ARB that could not be repaired.\n");
        EXPECT_EQ(memcmp(arb(s)->pt, before.pt, sizeof(before.pt)), 0);
    }
}

// Found by fuzzing: moves that take points far out (the box's edge 12 and face 1234 moved to
// 1e200 and beyond) left planes whose normals could not be measured, and validating the result
// ended the process. Each move is either refused, leaving a finite record, or leaves a valid ARB.
TEST_F(ArbEditor, FarMovesNeverEndTheSession) {
    struct Case {
        const char *name;
        int flag;
        std::vector<double> vals;
    } cases[] = {
        {"edge 12 to 1e100", ECMD_ARB_MOVE_EDGE, {0, 1e100, 0, 0}},
        {"edge 12 to 1e200", ECMD_ARB_MOVE_EDGE, {0, 1e200, 0, 1e200}},
        {"edge 12 to -1e300", ECMD_ARB_MOVE_EDGE, {0, -1e300, 0, 1e300}},
        {"edge 15 to 1e300", ECMD_ARB_MOVE_EDGE, {4, 1e300, 1e300, 0}},
        {"face 1234 to 1e200", ECMD_ARB_MOVE_FACE, {0, 1e200, 0, 0}},
        {"face 1234 to 1e308", ECMD_ARB_MOVE_FACE, {0, 1e308, 0, 0}},
        {"face 1234 to NaN", ECMD_ARB_MOVE_FACE, {0, NAN, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_edit *s = edit("box");
        ASSERT_NE(s, nullptr);
        rt_edit_set_edflag(s, c.flag);
        for (size_t i = 0; i < c.vals.size(); i++) s->e_para[i] = c.vals[i];
        s->e_inpara = static_cast<int>(c.vals.size());
        rt_edit_process(s);
        const std::string m = msgs(s);
        if (m.find("could not be repaired") == std::string::npos) {
            EXPECT_EQ(rt_arb_validate(nullptr, arb(s), &tol_, nullptr), 0) << m;
        }
        for (const auto &p : arb(s)->pt)
            EXPECT_TRUE(isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]));
    }
}

TEST_F(ArbEditor, MenuText) {
    rt_edit *s = edit("wedge");
    ASSERT_NE(s, nullptr);
    zu_vls text = ZU_VLS_EMPTY;
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_menu_str(&text, &s->internal, &tol_), 0);
    const std::string got = zu_vls_cstr(&text);
    EXPECT_EQ(got.rfind("{{ARB MENU} {}} {{Move Edges} {{{ARB6 EDGES} {}} {{Move Edge 12} {}}", 0),
              0u)
        << got;
    EXPECT_NE(got.find("{{Rotate Faces} {{{ARB6 FACES} {}} {{Rotate Face 1234} {}}"),
              std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 15), "{{RETURN} {}}}}");

    // An ARB whose points fit no form has no menus.
    zu_vls_trunc(&text, 0);
    for (auto &p : arb(s)->pt) VSETALL(p, 0.0);
    EXPECT_EQ(EDOBJ[ID_ARB8].ft_menu_str(&text, &s->internal, &tol_), 1);
    EXPECT_STREQ(zu_vls_cstr(&text), "");
    zu_vls_free(&text);
}

}  // namespace
