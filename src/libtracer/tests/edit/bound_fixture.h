#pragma once
// Contexts bound straight to records that the tests build, beside the editing tests' database.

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

// The editing tests' database, view and tolerance, plus contexts bound to records built in memory.
class BoundEdit : public EditDb {
  protected:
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

    // Gives the values and calls the row's ft_edit alone; its result.
    static int edit(rt_edit *s, int flag, std::vector<double> vals) {
        rt_edit_set_edflag(s, flag);
        for (size_t i = 0; i < vals.size(); i++) s->e_para[i] = vals[i];
        s->e_inpara = static_cast<int>(vals.size());
        zu_vls_trunc(s->msgs, 0);
        const int type = s->internal.idb_minor_type;
        EXPECT_GE(type, 0) << "the context holds no object";
        return type >= 0 ? EDOBJ[type].ft_edit(s) : -1;
    }
    static std::string msgs(rt_edit *s) { return zu_vls_cstr(s->msgs); }
};
