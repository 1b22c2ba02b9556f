// The cline editor: the length commands typed and from the pending factor, moving the end of H,
// the edit axes and the zero-length H.

#include <tracer/prim/cline.h>
#include <tracer/prim/cline_edit.h>
#include <zu/malloc.h>

#include "bound_fixture.h"

namespace {

rt_cline_internal *new_cline(std::vector<double> v, std::vector<double> h, double r, double t) {
    auto *c = static_cast<rt_cline_internal *>(zu_calloc(1, sizeof(rt_cline_internal), "test cline"));
    c->magic = RT_CLINE_INTERNAL_MAGIC;
    VSET(c->V, v[0], v[1], v[2]);
    VSET(c->H, h[0], h[1], h[2]);
    c->r = r;
    c->t = t;
    return c;
}

}  // namespace

class ClineEdit : public BoundEdit {
  protected:
    rt_edit *s_ = nullptr;
    rt_cline_internal *c_ = nullptr;
    void SetUp() override {
        BoundEdit::SetUp();
        s_ = bind(ID_CLINE, new_cline({1, 2, 3}, {0, 0, 4}, 1, 0.5));
        c_ = static_cast<rt_cline_internal *>(s_->internal.idb_ptr);
    }
};

TEST_F(ClineEdit, SetHGivesTheTypedLengthExactly) {
    EXPECT_EQ(edit(s_, ECMD_CLINE_SET_H, {10}), 0);
    EXPECT_EQ(MAGNITUDE(c_->H), 10.0);
    EXPECT_EQ(s_->es_scale, 2.5);
}

TEST_F(ClineEdit, SetHOnAZeroHChangesNothing) {
    VSETALL(c_->H, 0.0);
    EXPECT_EQ(edit(s_, ECMD_CLINE_SET_H, {10}), 1);
    EXPECT_EQ(msgs(s_), "ERROR: zero-length vector cannot be scaled\n");
    EXPECT_VEC(c_->H, 0, 0, 0);
    EXPECT_EQ(s_->e_inpara, 0);
}

TEST_F(ClineEdit, LengthArgumentRules) {
    struct Case {
        int flag;
        std::vector<double> vals;
        double es_scale;
        const char *msg;
    };
    const Case cases[] = {
        {ECMD_CLINE_SET_R, {}, 0.0, "ERROR: one argument needed\n"},
        {ECMD_CLINE_SET_R, {1, 2}, 0.0, "ERROR: only one argument needed\n"},
        {ECMD_CLINE_SET_T, {0}, 0.0, "ERROR: SCALE FACTOR <= 0\n"},
        {ECMD_CLINE_SET_H, {-1}, 0.0, "ERROR: SCALE FACTOR <= 0\n"},
    };
    for (const Case &c : cases) {
        s_->es_scale = c.es_scale;
        EXPECT_EQ(edit(s_, c.flag, c.vals), 1);
        EXPECT_EQ(msgs(s_), c.msg);
        EXPECT_EQ(s_->e_inpara, 0);
    }
    EXPECT_EQ(c_->r, 1.0);
    EXPECT_EQ(c_->t, 0.5);
    EXPECT_VEC(c_->H, 0, 0, 4);

    // The pending factor scales and is used up.
    s_->es_scale = 3.0;
    EXPECT_EQ(edit(s_, ECMD_CLINE_SET_R, {}), 0);
    EXPECT_EQ(c_->r, 3.0);
    EXPECT_EQ(s_->es_scale, 0.0);

    s_->local2base = 10.0;
    EXPECT_EQ(edit(s_, ECMD_CLINE_SET_T, {0.2}), 0);
    EXPECT_DOUBLE_EQ(c_->t, 2.0);
}

TEST_F(ClineEdit, MoveEndHToVResetsHToPlusZ) {
    KeyLog log;
    log.attach(s_);
    EXPECT_EQ(edit(s_, ECMD_CLINE_MOVE_END_H, {1, 2, 3}), 1);
    EXPECT_EQ(msgs(s_), "Zero H vector not allowed, resetting to +Z\n");
    EXPECT_VEC(c_->H, 0, 0, 1);
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));

    EXPECT_EQ(edit(s_, ECMD_CLINE_MOVE_END_H, {1, 2, 13}), 0);
    EXPECT_VEC(c_->H, 0, 0, 10);
    EXPECT_EQ(edit(s_, ECMD_CLINE_MOVE_END_H, {1, 2}), 1);
    EXPECT_EQ(msgs(s_), "ERROR: three arguments needed\n");
}

TEST_F(ClineEdit, MenuSelectionProcessesAndPlacesTheAxesAtTheEndOfH) {
    edit_menu_row *menu = EDOBJ[ID_CLINE].ft_menu_item(&tol_);
    EXPECT_STREQ(menu[0].menu_string, "CLINE MENU");
    EXPECT_EQ(menu[2].menu_arg, ECMD_CLINE_MOVE_END_H);
    KeyLog log;
    log.attach(s_);
    menu[2].menu_func(s_, menu[2].menu_arg);
    EXPECT_EQ(s_->edmode, 1);
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REDRAW));  // processed at once
    EDOBJ[ID_CLINE].ft_edit_axes_pos(s_, &s_->internal);
    EXPECT_VEC(s_->axes_pos, 1, 2, 7);
    s_->edflag = ECMD_CLINE_SET_R;
    EDOBJ[ID_CLINE].ft_edit_axes_pos(s_, &s_->internal);
    EXPECT_VEC(s_->axes_pos, s_->keypoint_pos[0], s_->keypoint_pos[1], s_->keypoint_pos[2]);
}

TEST_F(ClineEdit, CorruptRecordIsFatal) {
    c_->magic = 0x12345678u;
    EXPECT_DEATH(edit(s_, ECMD_CLINE_SET_R, {2}), "s/b rt_cline_internal");
    c_->magic = RT_CLINE_INTERNAL_MAGIC;
}
