#pragma once
// A context bound straight to a record that the test builds (no database), with the view and
// tolerance of the editing tests and a recorder of callback keys.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <string>
#include <vector>

#include "edit_fixture.h"

class BoundEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        tol_.magic = ZN_TOL_MAGIC;
        tol_.dist = 0.0005;
        tol_.dist_sq = tol_.dist * tol_.dist;
        tol_.perp = 1e-6;
        tol_.para = 1 - 1e-6;
        memset(&view_, 0, sizeof(view_));
        zv_init(&view_, nullptr);
        view_.gv_coord = 'm';
        zv_update(&view_);
    }
    void TearDown() override {
        for (rt_edit *s : open_) rt_edit_destroy(s);
        zv_free(&view_);
    }

    // A context holding `rec` (owned by the context from now on) as an object of `type`, with
    // the editor's per-context state and its keypoint, as binding from a database makes them.
    rt_edit *bind(int type, void *rec, bool with_view = true) {
        rt_edit *s = rt_edit_create(nullptr, nullptr, &tol_, with_view ? &view_ : nullptr);
        s->internal.idb_major_type = 1;
        s->internal.idb_minor_type = type;
        s->internal.idb_functab = &OBJ[type];
        s->internal.idb_ptr = rec;
        if (EDOBJ[type].ft_prim_edit_create) {
            s->prim_state = EDOBJ[type].ft_prim_edit_create(s);
            s->prim_state_type = type;
        }
        s->keypoint_name = "";
        rt_get_solid_keypoint(s, &s->keypoint_pos, &s->keypoint_name, s->path_mat);
        open_.push_back(s);
        return s;
    }

    // Selects `flag`, gives it the values and processes it.
    static void run(rt_edit *s, int flag, std::vector<double> vals) {
        rt_edit_set_edflag(s, flag);
        give(s, vals);
        rt_edit_process(s);
    }
    // Gives the values and calls the row's ft_edit alone; its result.
    static int edit(rt_edit *s, int flag, std::vector<double> vals) {
        rt_edit_set_edflag(s, flag);
        give(s, vals);
        zu_vls_trunc(s->msgs, 0);
        return EDOBJ[s->internal.idb_minor_type].ft_edit(s);
    }
    static void give(rt_edit *s, const std::vector<double> &vals) {
        for (size_t i = 0; i < vals.size(); i++) s->e_para[i] = vals[i];
        s->e_inpara = static_cast<int>(vals.size());
    }
    static std::string msgs(rt_edit *s) { return zu_vls_cstr(s->msgs); }

    zn_tol tol_;
    zview view_;
    std::vector<rt_edit *> open_;
};
