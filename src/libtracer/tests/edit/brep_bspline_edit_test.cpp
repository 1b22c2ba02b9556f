// The B-rep and spline editors: control-vertex selection and moves, the spline's index and
// view picks on non-square meshes, knots, the menu's pick entry and the labels.

#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <tracer/prim/brep_bspline_edit.h>
#include <tracer/prim/bspline.h>
#include <zu/malloc.h>

#include "../prim/brep_fixture.h"
#include "bound_fixture.h"

namespace {

rt_brep_internal *new_brep(ON_Brep *b) {
    auto *r = static_cast<rt_brep_internal *>(zu_calloc(1, sizeof(rt_brep_internal), "test brep"));
    r->magic = RT_BREP_INTERNAL_MAGIC;
    r->brep = b;
    return r;
}

// One surface of `rows` x `cols` control points (x, y, z) = (column, row, 0), 3 coordinates.
rt_nurb_internal *new_spline(int rows, int cols) {
    auto *sip = static_cast<rt_nurb_internal *>(zu_calloc(1, sizeof(rt_nurb_internal), "test nurb"));
    sip->magic = RT_NURB_INTERNAL_MAGIC;
    sip->nsrf = 1;
    sip->srfs = static_cast<face_g_snurb **>(zu_calloc(1, sizeof(face_g_snurb *), "test srfs"));
    face_g_snurb *s = nmg_nurb_new_snurb(2, 2, 2 + rows, 2 + cols, rows, cols,
                                         RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0));
    for (int i = 0; i < 2 + rows; i++) s->u.knots[i] = i;
    for (int i = 0; i < 2 + cols; i++) s->v.knots[i] = i;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            fastf_t *p = s->ctl_points + (static_cast<size_t>(r) * cols + c) * 3;
            VSET(p, c, r, 0);
        }
    sip->srfs[0] = s;
    return sip;
}

}  // namespace

class BrepBsplineEdit : public BoundEdit {
  protected:
    static rt_brep_edit *brep_st(rt_edit *s) { return static_cast<rt_brep_edit *>(s->prim_state); }
    static rt_bspline_edit *spl_st(rt_edit *s) { return static_cast<rt_bspline_edit *>(s->prim_state); }
};

TEST_F(BrepBsplineEdit, BrepMoveNeedsASelection) {
    rt_edit *s = bind(ID_BREP, new_brep(brep_test::patch()));
    KeyLog log;
    log.attach(s);
    EXPECT_EQ(brep_st(s)->face, -1);
    EXPECT_EQ(edit(s, ECMD_BREP_SRF_CV_MOVE, {1, 0, 0}), 0);
    EXPECT_EQ(msgs(s), "ECMD_BREP_SRF_CV_MOVE: no CV selected (use select_surface_cv first)\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));

    log.clear();
    EXPECT_EQ(edit(s, ECMD_BREP_SRF_SELECT, {0, 1, 1}), 0);
    EXPECT_EQ(msgs(s), "Selected brep face 0 CV (1,1) at (1.000000000, 1.000000000, 0.000000000)\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));

    log.clear();
    EXPECT_EQ(edit(s, ECMD_BREP_SRF_CV_MOVE, {0, 0, 2}), 0);
    EXPECT_FALSE(log.fired(RT_EDIT_KEY_REFUSED));
    fastf_t vals[3];
    EXPECT_EQ(EDOBJ[ID_BREP].ft_edit_get_params(s, ECMD_BREP_SRF_CV_MOVE, vals), 3);
    EXPECT_VEC(vals, 1, 1, 2);
    EXPECT_EQ(edit(s, ECMD_BREP_SRF_CV_SET, {3, 3, 3}), 0);
    EXPECT_EQ(EDOBJ[ID_BREP].ft_edit_get_params(s, ECMD_BREP_SRF_CV_SET, vals), 3);
    EXPECT_VEC(vals, 3, 3, 3);
}

TEST_F(BrepBsplineEdit, BrepSelectRefusals) {
    rt_edit *s = bind(ID_BREP, new_brep(brep_test::patch()));
    const std::pair<std::vector<double>, const char *> cases[] = {
        {{0, 1}, "ECMD_BREP_SRF_SELECT: face_index cv_i cv_j required\n"},
        {{1, 0, 0}, "ECMD_BREP_SRF_SELECT: face_index 1 out of range [0,1)\n"},
        {{0, 2, 0}, "ECMD_BREP_SRF_SELECT: cv (2,0) out of range; face 0 has 2x2 CVs\n"},
    };
    for (const auto &[vals, msg] : cases) {
        EXPECT_EQ(edit(s, ECMD_BREP_SRF_SELECT, vals), 0);
        EXPECT_EQ(msgs(s), msg);
    }
    EXPECT_EQ(brep_st(s)->face, -1);

    rt_edit *cyl = bind(ID_BREP, new_brep(brep_test::cylinder()));
    EXPECT_EQ(edit(cyl, ECMD_BREP_SRF_SELECT, {0, 0, 0}), 0);
    EXPECT_EQ(msgs(cyl), "ECMD_BREP_SRF_SELECT: face 0 does not have a NURBS surface\n");
}

TEST_F(BrepBsplineEdit, SplineIndexPickOnANonSquareMesh) {
    // 2 rows of 3 columns: u runs over the columns, v over the rows.
    rt_edit *s = bind(ID_BSPLINE, new_spline(2, 3));
    EXPECT_EQ(spl_st(s)->u, 1);
    EXPECT_EQ(spl_st(s)->v, 1);
    EXPECT_EQ(edit(s, ECMD_BSPLINE_PICK_CP, {0, 3, 0}), 1);
    EXPECT_EQ(msgs(s), "ERROR: CP index (3,0) out of range u=[0,3) v=[0,2)\n");
    EXPECT_EQ(edit(s, ECMD_BSPLINE_PICK_CP, {0, 2, 1}), 0);
    point_t kp;
    mat_t idn;
    MAT_IDN(idn);
    EXPECT_STREQ(EDOBJ[ID_BSPLINE].ft_edit_keypoint(&kp, nullptr, idn, s, &tol_), "Surf 0, index 2,1");
    EXPECT_VEC(kp, 2, 1, 0);

    // Moving the picked point writes that entry and no other.
    EXPECT_EQ(edit(s, ECMD_BSPLINE_MOVE_CP, {7, 8, 9}), 0);
    const fastf_t *pts = static_cast<rt_nurb_internal *>(s->internal.idb_ptr)->srfs[0]->ctl_points;
    EXPECT_VEC(pts + 5 * 3, 7, 8, 9);
    EXPECT_VEC(pts + 4 * 3, 1, 1, 0);

    rt_point_labels pl[6];
    EDOBJ[ID_BSPLINE].ft_edit_labels(nullptr, nullptr, pl, 6, idn, s, &tol_);
    EXPECT_STREQ(pl[2].str, " 0,u");
    EXPECT_VEC(pl[2].pt, 0, 1, 0);  // first point of the last row
    EXPECT_STREQ(pl[3].str, " v,0");
    EXPECT_VEC(pl[3].pt, 2, 0, 0);  // last point of the first row
    EXPECT_STREQ(pl[4].str, " u,v");
    EXPECT_STREQ(pl[5].str, "");
}

TEST_F(BrepBsplineEdit, SplineViewPickTakesTheFirstOfEqualDistances) {
    rt_edit *s = bind(ID_BSPLINE, new_spline(2, 3));
    // A pick half-way between (0,0) and (1,0) in view x, y.
    point_t model = {0.5, 0, 0}, view;
    MAT4X3PNT(view, view_.gv_model2view, model);
    const vect_t mouse = {view[0], view[1], 0};
    s->edflag = ECMD_SPLINE_VPICK;
    EXPECT_EQ(EDOBJ[ID_BSPLINE].ft_edit_xy(s, mouse), 0);
    EXPECT_EQ(edit(s, ECMD_SPLINE_VPICK, {}), 0);
    EXPECT_EQ(spl_st(s)->u, 0);
    EXPECT_EQ(spl_st(s)->v, 0);
    EXPECT_STREQ(s->keypoint_name, "Surf 0, index 0,0");
}

TEST_F(BrepBsplineEdit, SplineKnotsAndMenu) {
    rt_edit *s = bind(ID_BSPLINE, new_spline(2, 3));
    EXPECT_EQ(edit(s, ECMD_BSPLINE_PICK_KNOT, {0, 2, 0}), 1);
    EXPECT_EQ(msgs(s), "ERROR: direction must be 0 (U) or 1 (V), got 2\n");
    EXPECT_EQ(edit(s, ECMD_BSPLINE_PICK_KNOT, {0, 1, 5}), 1);
    EXPECT_EQ(msgs(s), "ERROR: knot index 5 out of range [0, 5) for direction V\n");
    EXPECT_EQ(edit(s, ECMD_BSPLINE_PICK_KNOT, {0, 1, 4}), 0);
    EXPECT_EQ(edit(s, ECMD_BSPLINE_SET_KNOT, {4.5}), 0);
    EXPECT_EQ(static_cast<rt_nurb_internal *>(s->internal.idb_ptr)->srfs[0]->v.knots[4], 4.5);

    KeyLog log;
    log.attach(s);
    edit_menu_row *menu = EDOBJ[ID_BSPLINE].ft_menu_item(&tol_);
    EXPECT_STREQ(menu[1].menu_string, "Pick Vertex");
    menu[1].menu_func(s, menu[1].menu_arg);
    EXPECT_EQ(s->edflag, ECMD_SPLINE_VPICK);
    EXPECT_EQ(s->edmode, 5);
    EXPECT_TRUE(log.keys.empty());  // selected, not processed
}

TEST_F(BrepBsplineEdit, SplineSelectionOutsideTheSurfacesIsFatal) {
    rt_edit *s = bind(ID_BSPLINE, new_spline(2, 3));
    spl_st(s)->surface = 3;
    mat_t idn;
    MAT_IDN(idn);
    point_t kp;
    EXPECT_DEATH(EDOBJ[ID_BSPLINE].ft_edit_keypoint(&kp, nullptr, idn, s, &tol_), "selection outside");
}
