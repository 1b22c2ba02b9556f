// The editing table and its generic operations: rows, keypoints, menu text, primitive translate,
// scale and rotate, object edits and mouse edits.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <zn/mat.h>

#include <algorithm>

#include "edit_fixture.h"

namespace {

TEST(EditTable, RowsFollowThePrimitiveTable) {
    int rows = 0;
    for (const rt_edit_functab *r = EDOBJ; r->magic == RT_FUNCTAB_MAGIC; ++r) {
        EXPECT_STREQ(r->ft_name, OBJ[rows].ft_name);
        ++rows;
    }
    EXPECT_EQ(rows, ID_MAXIMUM + 1);
    EXPECT_STREQ(EDOBJ[ID_MAXIMUM + 1].ft_name, ">ID_MAXIMUM");
    EXPECT_STREQ(EDOBJ[ID_MAXIMUM + 1].ft_label, ">id_max");
    EXPECT_STREQ(EDOBJ[ID_TGC].ft_label, "tgc");
    EXPECT_STREQ(EDOBJ[ID_PARTICLE].ft_label, "part");
    EXPECT_STREQ(EDOBJ[ID_CONSTRAINT].ft_label, "constrnt");
    // Wholly generic rows.
    for (int id : {ID_POLY, ID_JOINT, ID_HF}) {
        EXPECT_EQ(EDOBJ[id].ft_edit, rt_edit_generic_edit);
        EXPECT_EQ(EDOBJ[id].ft_edit_xy, rt_edit_generic_xy);
        EXPECT_EQ(EDOBJ[id].ft_edit_keypoint, rt_edit_generic_keypoint);
    }
    // The cylinder shares the cone's menu and mouse edit but has its own edit.
    EXPECT_EQ(EDOBJ[ID_REC].ft_menu_item, EDOBJ[ID_TGC].ft_menu_item);
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_xy, EDOBJ[ID_TGC].ft_edit_xy);
    EXPECT_NE(EDOBJ[ID_REC].ft_edit, EDOBJ[ID_TGC].ft_edit);
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_get_params, nullptr);
    EXPECT_NE(EDOBJ[ID_REC].ft_edit_get_params, nullptr);
}

using EditGeneric = EditDb;

TEST_F(EditGeneric, KeypointFallsBackToV) {
    rt_edit *s = open("moved/frustum");
    ASSERT_NE(s, nullptr);
    point_t p;
    EXPECT_STREQ(rt_edit_generic_keypoint(&p, "H", s->path_mat, s, &tol_), "H");
    EXPECT_VEC(p, 10, 0, 4);
    EXPECT_STREQ(rt_edit_generic_keypoint(&p, "nonsense", s->path_mat, s, &tol_), "V");
    EXPECT_VEC(p, 10, 0, 0);
}

TEST_F(EditGeneric, MenuText) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    zu_vls m = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_edit_generic_menu_str(&m, &s->internal, &tol_), 0);
    const std::string text = zu_vls_cstr(&m);
    EXPECT_EQ(text.rfind(" {{TGC MENU} {}} {{Set H} {}} {{Set H (move V)} {}}", 0), 0u) << text;
    EXPECT_NE(text.find("{{Move End H} {}}"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '{'), 16 * 3);
    EXPECT_EQ(rt_edit_generic_menu_str(nullptr, &s->internal, &tol_), 1);
    EXPECT_EQ(rt_edit_generic_menu_str(&m, nullptr, &tol_), 1);
    // A type without a menu writes nothing.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_minor_type = ID_POLY;
    zu_vls_trunc(&m, 0);
    EXPECT_EQ(rt_edit_generic_menu_str(&m, &ip, &tol_), 0);
    EXPECT_EQ(zu_vls_strlen(&m), 0u);
    zu_vls_free(&m);
}

TEST_F(EditGeneric, TranslateInStoredAndModelCoordinates) {
    rt_edit *s = open("moved/frustum");
    ASSERT_NE(s, nullptr);
    // Without model_coords the target is taken in the object's stored coordinates.
    run(s, RT_EDIT_PRIM_TRANSLATE, {5, 0, 0});
    EXPECT_VEC(cone(s)->V, 5, 0, 0);
    EXPECT_VEC(s->keypoint_pos, 15, 0, 0);
    s->model_coords = 1;
    run(s, RT_EDIT_PRIM_TRANSLATE, {5, 0, 0});
    EXPECT_VEC(cone(s)->V, -5, 0, 0);
    EXPECT_VEC(s->keypoint_pos, 5, 0, 0);
    // No values: nothing happens.
    run(s, RT_EDIT_PRIM_TRANSLATE, {});
    EXPECT_VEC(cone(s)->V, -5, 0, 0);
}

TEST_F(EditGeneric, ScaleAboutTheKeypoint) {
    rt_edit *s = open("moved/frustum");
    ASSERT_NE(s, nullptr);
    run(s, RT_EDIT_PRIM_SCALE, {2});
    EXPECT_VEC(cone(s)->A, 4, 0, 0);
    EXPECT_VEC(cone(s)->H, 0, 0, 8);
    EXPECT_VEC(cone(s)->V, 0, 0, 0);
    EXPECT_DOUBLE_EQ(s->prim_scale, 2.0);
    EXPECT_DOUBLE_EQ(s->es_scale, 1.0);

    // No value and no pending factor: nothing, result 0.
    s->es_scale = 0;
    s->e_inpara = 0;
    EXPECT_EQ(rt_edit_generic_scale(s), 0);
    EXPECT_VEC(cone(s)->A, 4, 0, 0);

    struct Case {
        const char *name;
        std::vector<double> vals;
        const char *msg;
    } refused[] = {
        {"two values", {2, 3}, "ERROR: only one argument needed\n"},
        {"zero", {0}, "ERROR: SCALE FACTOR <= 0\n"},
        {"negative", {-2}, "ERROR: SCALE FACTOR <= 0\n"},
        {"nan", {NAN}, "ERROR: SCALE FACTOR <= 0\n"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(s->msgs, 0);
        s->e_inpara = static_cast<int>(c.vals.size());
        for (size_t i = 0; i < c.vals.size(); i++) s->e_para[i] = c.vals[i];
        EXPECT_EQ(rt_edit_generic_scale(s), 1);
        EXPECT_STREQ(zu_vls_cstr(s->msgs), c.msg);
        EXPECT_EQ(s->e_inpara, 0);
        EXPECT_VEC(cone(s)->A, 4, 0, 0);
        EXPECT_DOUBLE_EQ(s->prim_scale, 2.0);
    }
}

TEST_F(EditGeneric, RotateAboutKeypointOrViewPoint) {
    // Without a view the rotation turns about the keypoint.
    rt_edit *n = open("moved/frustum", false);
    ASSERT_NE(n, nullptr);
    run(n, RT_EDIT_PRIM_ROTATE, {0, 0, 90});
    EXPECT_VEC(cone(n)->A, 0, 2, 0);
    EXPECT_VEC(cone(n)->V, 0, 0, 0);
    // prim_rot holds the absolute rotation, object_mat is left the identity.
    EXPECT_TRUE(zn_mat_is_identity(n->object_mat));
    EXPECT_NEAR(n->prim_rot[4], 1.0, 1e-12);

    // About the model origin, in model coordinates.
    rt_edit *s = open("moved/frustum");
    ASSERT_NE(s, nullptr);
    view_.gv_rotate_about = 'm';
    s->model_coords = 1;
    run(s, RT_EDIT_PRIM_ROTATE, {0, 0, 90});
    EXPECT_VEC(cone(s)->V, -10, 10, 0);
    EXPECT_VEC(s->keypoint_pos, 0, 10, 0);
    // A second absolute rotation to the same angles turns by nothing.
    run(s, RT_EDIT_PRIM_ROTATE, {0, 0, 90});
    EXPECT_VEC(cone(s)->V, -10, 10, 0);
}

TEST_F(EditGeneric, ObjectEdits) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);

    // Keypad translation in the view's y.
    run(s, RT_EDIT_OBJ_TRANSLATE_Y, {1024});
    EXPECT_NEAR(s->object_mat[7], view_.gv_scale * 0.5, 1e-9);
    EXPECT_NEAR(s->object_mat[3], 0.0, 1e-9);
    EXPECT_VEC(cone(s)->V, 0, 0, 0);

    // Translation of the keypoint to a model point.
    run(s, RT_EDIT_OBJ_TRANSLATE_TO, {3, 4, 5});
    EXPECT_NEAR(s->object_mat[3], 3.0, 1e-9);
    EXPECT_NEAR(s->object_mat[7], 4.0, 1e-9);
    EXPECT_NEAR(s->object_mat[11], 5.0, 1e-9);

    // Object scale: -1 halves, 1 doubles.
    rt_edit_set_edflag(s, RT_EDIT_OBJ_SCALE);
    mscale_xy(s, -1);
    EXPECT_DOUBLE_EQ(s->object_scale_all, 0.5);
    EXPECT_DOUBLE_EQ(s->knobs.abs_scale, -0.5);
    mscale_xy(s, 1);
    EXPECT_DOUBLE_EQ(s->object_scale_all, 1.0);
    rt_edit_set_edflag(s, RT_EDIT_OBJ_SCALE_Z);
    mscale_xy(s, 1);
    EXPECT_DOUBLE_EQ(s->object_scale_z, 2.0);
    EXPECT_DOUBLE_EQ(s->knobs.abs_scale, 1.0 / 3.0);

    // Absolute rotation about the moved keypoint.
    run(s, RT_EDIT_OBJ_ROTATE, {0, 0, 90});
    point_t kp;
    MAT4X3PNT(kp, s->object_mat, s->keypoint_pos);
    EXPECT_VEC(kp, 3, 4, 5);
    EXPECT_NEAR(s->prim_rot[4], 1.0, 1e-12);
}

TEST_F(EditGeneric, WithoutAViewObjectEditsChangeNothing) {
    rt_edit *s = open("frustum", false);
    ASSERT_NE(s, nullptr);
    for (int flag : {RT_EDIT_OBJ_ROTATE, RT_EDIT_OBJ_TRANSLATE_XY, RT_EDIT_OBJ_TRANSLATE_TO}) {
        SCOPED_TRACE(flag);
        rt_edit_set_edflag(s, flag);
        s->e_inpara = 3;
        VSET(s->e_para, 1, 2, 3);
        EXPECT_EQ(rt_edit_generic_edit(s), 1);
        EXPECT_TRUE(zn_mat_is_identity(s->object_mat));
    }
    const vect_t m = {0.5, 0.5, 0};
    for (int flag : {RT_EDIT_PRIM_TRANSLATE, RT_EDIT_PRIM_ROTATE, RT_EDIT_OBJ_ROTATE,
                     RT_EDIT_OBJ_TRANSLATE_X}) {
        SCOPED_TRACE(flag);
        rt_edit_set_edflag(s, flag);
        EXPECT_EQ(rt_edit_generic_xy(s, m), 1);
    }
    EXPECT_VEC(cone(s)->V, 0, 0, 0);
    EXPECT_TRUE(zn_mat_is_identity(s->object_mat));
}

TEST_F(EditGeneric, MouseEdits) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);

    // Scaling: up with y > 0, down otherwise; applied when the context is processed.
    rt_edit_set_edflag(s, RT_EDIT_PRIM_SCALE);
    const vect_t up = {0, 1, 0}, down = {0, -1, 0};
    EXPECT_EQ(rt_edit_generic_xy(s, up), 0);
    EXPECT_DOUBLE_EQ(s->es_scale, 1.25);
    EXPECT_DOUBLE_EQ(s->knobs.abs_scale, 0.25 / 3.0);
    EXPECT_EQ(rt_edit_generic_xy(s, down), 0);
    EXPECT_DOUBLE_EQ(s->es_scale, 0.8);
    EXPECT_DOUBLE_EQ(s->prim_scale, 1.0);
    EXPECT_VEC(cone(s)->A, 2, 0, 0);
    rt_edit_process(s);
    EXPECT_VEC(cone(s)->A, 1.6, 0, 0);

    // Translation follows the mouse in the view plane.
    rt_edit_set_edflag(s, RT_EDIT_PRIM_TRANSLATE);
    const vect_t at = {0.01, 0.02, 0};
    EXPECT_EQ(rt_edit_generic_xy(s, at), 0);
    EXPECT_VEC(cone(s)->V, 0.01 * view_.gv_scale, 0.02 * view_.gv_scale, 0);
    EXPECT_NEAR(s->knobs.abs_tran_view[0], 0.01, 1e-12);

    // Rotation by mouse: x turns about y.
    rt_edit_set_edflag(s, RT_EDIT_PRIM_ROTATE);
    view_.gv_rotate_about = 'k';
    const vect_t turn = {90.0 / 2048.0, 0, 0};
    EXPECT_EQ(rt_edit_generic_xy(s, turn), 0);
    EXPECT_NEAR(fabs(cone(s)->H[0]), 3.2, 1e-9);  // H was scaled by 0.8 above

    // Codes without a mouse operation.
    log.clear();
    rt_edit_set_edflag(s, 4);
    EXPECT_EQ(rt_edit_generic_xy(s, at), 1);
    EXPECT_STREQ(zu_vls_cstr(s->msgs), "tgc: (XY) edit ID is not a generic edit: 4\n");
    EXPECT_EQ(log.keys, (std::vector<int>{20}));
}

}  // namespace
