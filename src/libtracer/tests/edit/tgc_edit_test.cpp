// The cone and cylinder editors: typed edits of H and the axes, rotations, moving the end of H,
// mouse edits, mode selection, the parameter text, the cylinder's own commands and the standard
// form classifier.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/edit.h>
#include <tracer/prim/tgc_edit.h>
#include <zn/mat.h>

#include "edit_fixture.h"

namespace {

using TgcEditor = EditDb;

// The cone and cylinder commands are driven through the editor table: a test opens an object, sets
// the command flag and the typed values, calls ft_edit, and compares the vectors V, H, A, B, C and
// D with numbers worked out beforehand. The flag is needed first, since neither ft_edit nor
// ft_edit_xy is given a command. Refusals show as a return of 1, mostly with a message in msgs,
// and a KeyLog keeps the callbacks that fired.
TEST_F(TgcEditor, SettingLengths) {
    // The frustum has height 4, base radius 2 and top radius 1. Moving V keeps the top at z = 4,
    // so H = 2 puts V at z = 2. Adjusting follows the slope of the side, 2 - h / 4: height 6 gives
    // a top radius of 0.5, and height 2 with V moved gives a base radius of 1.5. Height 12 would
    // give -1, past the apex at 8, so nothing changes.
    struct Case {
        const char *name;
        int flag;
        std::vector<double> vals;
        Cone expect;  // V, H, A, B, C, D after the edit
    } cases[] = {
        {"Set H", ECMD_TGC_SET_H, {2},
         {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"Set H (move V)", ECMD_TGC_SET_H_MOVE_V, {2},
         {{0, 0, 2}, {0, 0, 2}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"Set H (adj C,D)", ECMD_TGC_SET_H_ADJ_CD, {6},
         {{0, 0, 0}, {0, 0, 6}, {2, 0, 0}, {0, 2, 0}, {0.5, 0, 0}, {0, 0.5, 0}}},
        {"Set H (adj C,D) through the apex", ECMD_TGC_SET_H_ADJ_CD, {12}, frustum_cone()},
        {"Set H (move V, adj A,B)", ECMD_TGC_SET_H_MOVE_V_ADJ_AB, {2},
         {{0, 0, 2}, {0, 0, 2}, {1.5, 0, 0}, {0, 1.5, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"Set A,B,C,D", ECMD_TGC_SET_ABCD, {5},
         {{0, 0, 0}, {0, 0, 4}, {5, 0, 0}, {0, 5, 0}, {5, 0, 0}, {0, 5, 0}}},
        {"Set A,B", ECMD_TGC_SET_AB, {3},
         {{0, 0, 0}, {0, 0, 4}, {3, 0, 0}, {0, 3, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"Set C,D", ECMD_TGC_SET_CD, {3},
         {{0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 2, 0}, {3, 0, 0}, {0, 3, 0}}},
        {"Set D", ECMD_TGC_SET_D, {0.5},
         {{0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 0.5, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_edit *s = open("frustum");
        ASSERT_NE(s, nullptr);
        KeyLog log;
        log.attach(s);
        EXPECT_EQ(EDOBJ[ID_TGC].ft_edit != nullptr, true);
        rt_edit_set_edflag(s, c.flag);
        s->e_para[0] = c.vals[0];
        s->e_inpara = 1;
        EXPECT_EQ(EDOBJ[ID_TGC].ft_edit(s), 0);
        EXPECT_EQ(log.keys, (std::vector<int>{40}));
        rt_tgc_internal *t = cone(s);
        const fastf_t *got[6] = {t->V, t->H, t->A, t->B, t->C, t->D};
        for (int i = 0; i < 6; i++) EXPECT_VEC(got[i], c.expect[i][0], c.expect[i][1], c.expect[i][2]);
    }
}

TEST_F(TgcEditor, LengthsFollowUnitsAndPathScale) {
    // A path that doubles the object: typed lengths are model lengths.
    db_.comb("big", "l frustum {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0.5}");
    rt_edit *s = open("big/frustum");
    ASSERT_NE(s, nullptr);
    s->local2base = 10.0;  // centimetres
    // The matrix ends in 0.5, which doubles the object. One centimetre is 10 in model units and so
    // 5 in stored ones; against the old length of 2 that is a factor of 2.5.
    run(s, ECMD_TGC_SET_A, {1});
    EXPECT_VEC(cone(s)->A, 5, 0, 0);
    EXPECT_DOUBLE_EQ(s->es_scale, 2.5);
}

TEST_F(TgcEditor, RefusedLengthCommands) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    // B is cleared for the whole table. For SET_AB this means that A could be scaled but B could
    // not, and A must still be 2 afterwards, so the pair changes together or not at all.
    cone(s)->B[1] = 0;  // a zero-length B
    // NaN compares false with every number, so a plain test for <= 0 would let it through; the
    // condition has to ask for a positive length instead.
    struct Case {
        const char *name;
        int flag;
        std::vector<double> vals;
        const char *msg;
    } cases[] = {
        {"two numbers", ECMD_TGC_SET_A, {1, 2}, "ERROR: only one argument needed\n"},
        {"zero", ECMD_TGC_SET_A, {0}, "ERROR: SCALE FACTOR <= 0\n"},
        {"negative", ECMD_TGC_SET_H, {-1}, "ERROR: SCALE FACTOR <= 0\n"},
        {"nan", ECMD_TGC_SET_H, {NAN}, "ERROR: SCALE FACTOR <= 0\n"},
        {"zero-length B", ECMD_TGC_SET_B, {1}, "ERROR: zero-length vector cannot be scaled\n"},
        {"B follows A", ECMD_TGC_SET_AB, {1}, "ERROR: zero-length vector cannot be scaled\n"},
        {"rotation count", ECMD_TGC_ROTATE_H, {1, 2}, "ERROR: three arguments needed\n"},
        {"move count", ECMD_TGC_MOVE_END_H, {1}, "ERROR: three arguments needed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(s->msgs, 0);
        rt_edit_set_edflag(s, c.flag);
        for (size_t i = 0; i < c.vals.size(); i++) s->e_para[i] = c.vals[i];
        s->e_inpara = static_cast<int>(c.vals.size());
        EXPECT_EQ(EDOBJ[ID_TGC].ft_edit(s), 1);
        EXPECT_STREQ(zu_vls_cstr(s->msgs), c.msg);
        EXPECT_EQ(s->e_inpara, 0);
        EXPECT_VEC(cone(s)->A, 2, 0, 0);
        EXPECT_VEC(cone(s)->H, 0, 0, 4);
        EXPECT_VEC(cone(s)->B, 0, 0, 0);
    }
    // No typed number and no pending factor: nothing happens.
    s->es_scale = 0;
    s->e_inpara = 0;
    rt_edit_set_edflag(s, ECMD_TGC_SET_A);
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit(s), 0);
    EXPECT_VEC(cone(s)->A, 2, 0, 0);
    // A pending factor from the mouse scales.
    s->es_scale = 1.5;
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit(s), 0);
    EXPECT_VEC(cone(s)->A, 3, 0, 0);
}

TEST_F(TgcEditor, RotationsTurnOnlyTheirVectors) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    run(s, ECMD_TGC_ROTATE_H, {0, 90, 0});
    EXPECT_NEAR(fabs(cone(s)->H[0]), 4.0, 1e-9);
    EXPECT_NEAR(cone(s)->H[2], 0.0, 1e-9);
    EXPECT_VEC(cone(s)->A, 2, 0, 0);
    EXPECT_TRUE(zn_mat_is_identity(s->rot_step));
    // The rotation is absolute: the same angles for the axes turn them by nothing more.
    run(s, ECMD_TGC_ROTATE_AXB, {0, 90, 0});
    EXPECT_VEC(cone(s)->A, 2, 0, 0);
    // The H command and the axes command share one accumulated rotation, so going back to 0 turns
    // A by a quarter turn from x to z. D lies on the turning axis and stays as it is.
    run(s, ECMD_TGC_ROTATE_AXB, {0, 0, 0});
    EXPECT_NEAR(fabs(cone(s)->A[2]), 2.0, 1e-9);
    EXPECT_NEAR(fabs(cone(s)->D[1]), 1.0, 1e-9);
}

TEST_F(TgcEditor, MovingTheEndOfH) {
    rt_edit *s = open("moved/frustum");
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    // A typed point is in stored coordinates unless model_coords is set.
    run(s, ECMD_TGC_MOVE_END_H, {0, 0, 6});
    EXPECT_VEC(cone(s)->H, 0, 0, 6);
    s->model_coords = 1;
    // The path moves the object by 10 in x, so the model point (10, 0, 5) is (0, 0, 5) in stored
    // coordinates, and H is that point minus V.
    run(s, ECMD_TGC_MOVE_END_H, {10, 0, 5});
    EXPECT_VEC(cone(s)->H, 0, 0, 5);

    // Onto V: refused, H reset to +Z, and the cone's key 40 still fires.
    log.clear();
    rt_edit_set_edflag(s, ECMD_TGC_MOVE_END_H);
    // model_coords is still 1, so this point is V itself and H would have no length. The command
    // returns 1 but still changes H, to length 1.
    VSET(s->e_para, 10, 0, 0);
    s->e_inpara = 3;
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit(s), 1);
    EXPECT_STREQ(zu_vls_cstr(s->msgs), "Zero H vector not allowed, resetting to +Z\n");
    EXPECT_EQ(log.keys, (std::vector<int>{20, 40}));
    EXPECT_VEC(cone(s)->H, 0, 0, 1);

    // "Move End H(rt)": the axes become perpendicular to H with their lengths (to float).
    rt_tgc_internal *t = cone(s);
    // A is tilted so that it is not perpendicular to the coming H and has a length of sqrt(5),
    // which a float cannot hold exactly. The other lengths, 2, 1 and 1, survive the narrowing
    // unchanged, so just the first expected value needs the cast.
    VSET(t->A, 2, 0, 1);
    VSET(t->C, 1, 0, 0);
    s->model_coords = 0;
    run(s, ECMD_TGC_MOVE_END_H_RT, {0, 3, 3});
    const fastf_t *axes[4] = {t->A, t->B, t->C, t->D};
    const double lens[4] = {static_cast<float>(sqrt(5.0)), 2, 1, 1};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(VDOT(axes[i], t->H), 0.0, 1e-9);
        EXPECT_DOUBLE_EQ(MAGNITUDE(axes[i]), lens[i]);
    }
    vect_t ac, bd;
    VCROSS(ac, t->A, t->C);
    VCROSS(bd, t->B, t->D);
    EXPECT_NEAR(MAGNITUDE(ac), 0.0, 1e-9);
    EXPECT_NEAR(MAGNITUDE(bd), 0.0, 1e-9);
    EXPECT_GT(VDOT(t->A, t->C), 0.0);
}

TEST_F(TgcEditor, MouseEdits) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    const vect_t m = {0.002, 0.004, 0};

    // The end of H follows the mouse at the depth of the axes position.
    EDOBJ[ID_TGC].ft_set_edit_mode(s, ECMD_TGC_MOVE_END_H);
    // The mode has to be set first: the axes position depends on it, the tip of H here but V for
    // SET_A below. Its z of 4 is the depth the mouse edit keeps.
    EDOBJ[ID_TGC].ft_edit_axes_pos(s, &s->internal);
    EXPECT_VEC(s->axes_pos, 0, 0, 4);
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_xy(s, m), 0);
    EXPECT_VEC(cone(s)->H, 0.002 * view_.gv_scale, 0.004 * view_.gv_scale, 4);

    // Length commands scale like the generic scale.
    EDOBJ[ID_TGC].ft_set_edit_mode(s, ECMD_TGC_SET_A);
    EDOBJ[ID_TGC].ft_edit_axes_pos(s, &s->internal);
    EXPECT_VEC(s->axes_pos, 0, 0, 0);
    const vect_t up = {0, 2, 0};
    // The mouse call leaves the factor in es_scale, and rt_edit_process then scales A from 2 to 3.
    // The flag must still name SET_A by then, or the factor would go to another edit.
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_xy(s, up), 0);
    EXPECT_DOUBLE_EQ(s->es_scale, 1.5);
    EXPECT_EQ(s->edflag, ECMD_TGC_SET_A);
    rt_edit_process(s);
    EXPECT_VEC(cone(s)->A, 3, 0, 0);

    // Rotations have no mouse form; the label is the object's row.
    log.clear();
    EDOBJ[ID_TGC].ft_set_edit_mode(s, ECMD_TGC_ROTATE_AXB);
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_xy(s, m), 1);
    EXPECT_STREQ(zu_vls_cstr(s->msgs), "tgc: XY edit undefined in solid edit mode 2008\n");
    EXPECT_EQ(log.keys, (std::vector<int>{30, 20}));
    rt_edit *c = open("cyl");
    ASSERT_NE(c, nullptr);
    rt_edit_set_edflag(c, ECMD_TGC_ROTATE_H);
    // The same kind of refusal has another prefix here because the label is taken from the
    // object's table row. The radius command is the cylinder's own and is refused with a different
    // message.
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_xy(c, m), 1);
    EXPECT_STREQ(zu_vls_cstr(c->msgs), "rec: XY edit undefined in solid edit mode 2007\n");
    zu_vls_trunc(c->msgs, 0);
    rt_edit_set_edflag(c, ECMD_REC_SET_RADIUS);
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_xy(c, m), 1);
    EXPECT_STREQ(zu_vls_cstr(c->msgs), "rec: (XY) edit ID is not a generic edit: 7005\n");

    // Without a view the end of H cannot follow the mouse.
    rt_edit *n = open("frustum", false);
    ASSERT_NE(n, nullptr);
    rt_edit_set_edflag(n, ECMD_TGC_MOVE_END_H);
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_xy(n, m), 1);
    EXPECT_VEC(cone(n)->H, 0, 0, 4);
}

TEST_F(TgcEditor, ModeSelectionAndMenu) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    const int modes[][2] = {{ECMD_TGC_SET_H, 2},           {ECMD_TGC_MOVE_END_H_RT, 1},
                            {ECMD_TGC_MOVE_END_H_ADJ_CD, 1}, {ECMD_TGC_ROTATE_H, 3},
                            {ECMD_TGC_ROTATE_AXB, 3},      {1, 2}};
    for (const auto &m : modes) {
        EDOBJ[ID_TGC].ft_set_edit_mode(s, m[0]);
        EXPECT_EQ(s->edflag, m[0]);
        EXPECT_EQ(s->edmode, m[1]) << m[0];
    }
    EXPECT_EQ(log.state_extra, std::vector<int>(6, 1));

    // The menu rows select like the mode selection.
    edit_menu_row *menu = EDOBJ[ID_REC].ft_menu_item(&tol_);
    EXPECT_STREQ(menu[0].menu_string, "TGC MENU");
    EXPECT_EQ(menu[0].menu_func, nullptr);
    int n = 1;
    while (menu[n].menu_func) n++;
    EXPECT_EQ(n, 16);
    EXPECT_STREQ(menu[n].menu_string, "");
    EXPECT_EQ(menu[14].menu_arg, ECMD_TGC_MOVE_END_H_RT);
    menu[3].menu_func(s, menu[3].menu_arg);
    EXPECT_EQ(s->edflag, ECMD_TGC_SET_H_ADJ_CD);

    // The cylinder's selection: its own classes, no callback.
    rt_edit *c = open("cyl");
    ASSERT_NE(c, nullptr);
    KeyLog clog;
    clog.attach(c);
    const int rec_modes[][2] = {{ECMD_REC_SET_V, 1}, {ECMD_REC_SET_RADIUS, 2}, {3, 3}, {2027, -1}};
    for (const auto &m : rec_modes) {
        EDOBJ[ID_REC].ft_set_edit_mode(c, m[0]);
        EXPECT_EQ(c->edmode, m[1]) << m[0];
    }
    EXPECT_TRUE(clog.keys.empty());
}

TEST_F(TgcEditor, CylinderCommands) {
    rt_edit *c = open("cyl");
    ASSERT_NE(c, nullptr);
    // The second radius changes B and D together and leaves A, so the cylinder becomes elliptical,
    // 1 by 3.
    run(c, ECMD_REC_SET_RADIUS_2, {3});
    EXPECT_VEC(cone(c)->B, 0, 3, 0);
    EXPECT_VEC(cone(c)->D, 0, 3, 0);
    EXPECT_VEC(cone(c)->A, 1, 0, 0);

    // Unlike the cone's move of the tip, a zero height is refused with H left as it was.
    rt_edit_set_edflag(c, ECMD_REC_SET_H);
    VSET(c->e_para, 0, 0, 0);
    c->e_inpara = 3;
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit(c), 1);
    EXPECT_STREQ(zu_vls_cstr(c->msgs), "ERROR: H vector must have non-zero length\n");
    EXPECT_VEC(cone(c)->H, 0, 0, 2);
    zu_vls_trunc(c->msgs, 0);

    // A new height rebuilds the axes perpendicular to it, keeping their lengths.
    run(c, ECMD_REC_SET_H, {0, 5, 0});
    // The pointer is used to the end of the test, which works because the commands change the
    // record in place.
    rt_tgc_internal *t = cone(c);
    EXPECT_VEC(t->H, 0, 5, 0);
    EXPECT_NEAR(VDOT(t->A, t->H), 0.0, 1e-12);
    EXPECT_NEAR(VDOT(t->B, t->H), 0.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t->A), 1.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t->B), 3.0, 1e-12);
    // C and D are copies of A and B, which keeps the top equal to the base.
    EXPECT_VEC(t->C, t->A[0], t->A[1], t->A[2]);
    EXPECT_VEC(t->D, t->B[0], t->B[1], t->B[2]);

    run(c, ECMD_REC_SET_V, {1, 2, 3});
    EXPECT_VEC(t->V, 1, 2, 3);
    run(c, ECMD_REC_SET_V, {1, 2});  // other counts change nothing
    EXPECT_VEC(t->V, 1, 2, 3);

    rt_edit_set_edflag(c, ECMD_REC_SET_RADIUS);
    c->e_para[0] = 0;
    c->e_inpara = 1;
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit(c), 1);
    EXPECT_STREQ(zu_vls_cstr(c->msgs), "ERROR: radius must be positive\n");
    run(c, ECMD_REC_SET_RADIUS, {2});
    EXPECT_NEAR(MAGNITUDE(t->A), 2.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t->D), 2.0, 1e-12);

    // Parameter query, in local units.
    c->base2local = 0.5;
    fastf_t vals[3];
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_get_params(c, ECMD_REC_SET_V, vals), 0);
    EXPECT_VEC(vals, 0.5, 1, 1.5);
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_get_params(c, ECMD_REC_SET_RADIUS, vals), 0);
    EXPECT_NEAR(vals[0], 1.0, 1e-12);
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_get_params(c, ECMD_TGC_SET_H, vals), 1);
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_get_params(c, ECMD_REC_SET_V, nullptr), 1);

    // The cone's commands reach the cylinder through its edit.
    run(c, ECMD_TGC_SET_H, {10});
    EXPECT_NEAR(MAGNITUDE(t->H), 10.0, 1e-12);
}

TEST(TgcStdType, ClassifiesByAxisLengths) {
    // Both 0.25 and 1.25 are exact in binary, so 1.25 - 1 equals the tolerance exactly. A
    // difference equal to the tolerance already counts as different; 0.2 does not.
    zn_tol tol = {ZN_TOL_MAGIC, 0.25, 0.0625, 1e-6, 1 - 1e-6};
    struct Case {
        const char *name;
        Cone c;
        int type;
    } cases[] = {
        {"cylinder", cylinder_cone(), RT_TGC_STD_RCC},
        {"circular cone", {{0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0.5, 0, 0}, {0, 0.5, 0}},
         RT_TGC_STD_TRC},
        {"elliptical cylinder", {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 1, 0}},
         RT_TGC_STD_REC},
        {"difference at the tolerance",
         {{0, 0, 0}, {0, 0, 2}, {1.25, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
         RT_TGC_STD_OTHER},
        {"within the tolerance",
         {{0, 0, 0}, {0, 0, 2}, {1.2, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}}, RT_TGC_STD_RCC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_TGC;
        ip.idb_functab = &OBJ[ID_TGC];
        ip.idb_ptr = new_cone(c.c);
        EXPECT_EQ(rt_tgc_std_type(&ip, &tol), c.type);
        rt_db_free_internal(&ip);
    }
}

TEST_F(TgcEditor, ParameterText) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    zu_vls text = ZU_VLS_EMPTY;
    // The factor 0.1 is applied to the numbers written: height 4 becomes 0.4. Reading back with 10
    // undoes it.
    EDOBJ[ID_TGC].ft_edit_write_params(&text, &s->internal, &tol_, 0.1);
    EXPECT_STREQ(zu_vls_cstr(&text),
                 "Vertex: 0.000000000 0.000000000 0.000000000\n"
                 "Height: 0.000000000 0.000000000 0.400000000\n"
                 "A: 0.200000000 0.000000000 0.000000000\n"
                 "B: 0.000000000 0.200000000 0.000000000\n"
                 "C: 0.100000000 0.000000000 0.000000000\n"
                 "D: 0.000000000 0.100000000 0.000000000\n");

    // Six lines read back: 0; lengths times local2base.
    rt_edit *c = open("cyl");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(EDOBJ[ID_REC].ft_edit_read_params(&c->internal, zu_vls_cstr(&text), &tol_, 10.0),
              0);
    EXPECT_VEC(cone(c)->H, 0, 0, 4);
    EXPECT_VEC(cone(c)->D, 0, 1, 0);

    // Four CRLF lines: V, H, A, B change and the result is 1.
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_read_params(
                  &c->internal, "V: 1 1 1\r\nH: 0 0 9\r\n7 0 0\r\nB: x: 0 8 0\r\n", &tol_, 1.0),
              1);
    // Labels are optional: the third line has none, and the numbers of the fourth follow its last
    // colon. With lines for C and D absent, C stays as the first read left it.
    EXPECT_VEC(cone(c)->V, 1, 1, 1);
    EXPECT_VEC(cone(c)->H, 0, 0, 9);
    EXPECT_VEC(cone(c)->A, 7, 0, 0);
    EXPECT_VEC(cone(c)->B, 0, 8, 0);
    EXPECT_VEC(cone(c)->C, 1, 0, 0);

    // The last line needs no terminator; a line with fewer numbers keeps the rest.
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_read_params(&c->internal, "\n\n\n\n\nD: 0 2", &tol_, 1.0), 0);
    // Empty lines count, so five of them pass over V to C and the sixth is D. Its x and y become 0
    // and 2, and z keeps 0.
    EXPECT_VEC(cone(c)->D, 0, 2, 0);
    EXPECT_VEC(cone(c)->V, 1, 1, 1);
    EXPECT_EQ(EDOBJ[ID_TGC].ft_edit_read_params(&c->internal, nullptr, &tol_, 1.0), 1);
    zu_vls_free(&text);
}

TEST_F(TgcEditor, WrongRecordIsFatal) {
    rt_edit *s = open("frustum");
    ASSERT_NE(s, nullptr);
    // The magic is cleared in the child process only, so the record here stays valid for the
    // fixture.
    EXPECT_EXIT(
        {
            cone(s)->magic = 0;
            rt_edit_set_edflag(s, ECMD_TGC_SET_A);
            EDOBJ[ID_TGC].ft_edit(s);
        },
        testing::ExitedWithCode(12), "rt_tgc_internal");
}

}  // namespace
