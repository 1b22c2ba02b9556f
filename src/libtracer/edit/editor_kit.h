#pragma once
// Small pieces shared by the primitive editors: refusals, the mouse scale and translation, the
// mode selection of the generic table and a mouse point taken to stored coordinates.

#include <tracer/edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "edit/edit_private.h"

namespace rt_edit_kit {

// Appends `text` to msgs, clears e_inpara and refuses with 1.
inline int refuse(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    s->e_inpara = 0;
    return 1;
}

// Appends `text` to msgs and fires key 20; the command still answers `result`.
inline int report(rt_edit *s, const char *text, int result = 0) {
    zu_vls_strcat(s->msgs, text);
    rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
    return result;
}

// The mouse scale of the generic mouse edit, whatever command is selected.
inline int mouse_scale(rt_edit *s, const vect_t m) {
    const int saved = s->edflag;
    s->edflag = RT_EDIT_PRIM_SCALE;
    const int ret = rt_edit_generic_xy(s, m);
    s->edflag = saved;
    return ret;
}

// The mouse translation of the whole primitive with the knob readout following it.
inline int mouse_translate(rt_edit *s, const vect_t m) {
    vect_t pos_view;
    rt_edit_prim_translate_xy(pos_view, s, m);
    rt_edit_update_knob_tran(s, pos_view);
    return 0;
}

// The view point (m.x, m.y, view depth of axes_pos) in `view_pt` and, through view2model and
// path_inv, in stored coordinates in `stored`; false without a view.
inline bool mouse_to_stored(rt_edit *s, const vect_t m, point_t stored, point_t view_pt) {
    if (!s->edit_view) return false;
    const zview *v = s->edit_view;
    point_t axes_view, model;
    MAT4X3PNT(axes_view, v->gv_model2view, s->axes_pos);
    VSET(view_pt, m[0], m[1], axes_view[2]);
    MAT4X3PNT(model, v->gv_view2model, view_pt);
    MAT4X3PNT(stored, s->path_inv, model);
    return true;
}

// edflag = code and edmode from the generic table.
inline void select_generic(rt_edit *s, int code) {
    s->edflag = code;
    s->edmode = rt_edit_impl::generic_edmode(code);
}

// Key 30 with an int 1.
inline void fire_selected(rt_edit *s) {
    int selected = 1;
    rt_edit_impl::fire(s, RT_EDIT_KEY_STATE, &selected);
}

// Codes 1, 2, 3 to the generic translation, scale and rotation; 0 for the other codes, which
// the caller then handles. `handled` tells which.
inline int generic_prim_edit(rt_edit *s, bool *handled) {
    *handled = true;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            rt_edit_generic_translate(s);
            return 0;
        case RT_EDIT_PRIM_SCALE:
            return rt_edit_generic_scale(s);
        case RT_EDIT_PRIM_ROTATE:
            rt_edit_generic_rotate(s);
            return 0;
        default:
            *handled = false;
            return 0;
    }
}

// A parameter descriptor; bounds default to none.
constexpr rt_edit_param_desc param(const char *name, const char *label, int type, int index,
                                   double min = RT_EDIT_PARAM_NO_LIMIT,
                                   double max = RT_EDIT_PARAM_NO_LIMIT,
                                   const char *units = nullptr,
                                   const char *prim_field = nullptr) {
    return {name, label, type, index, min, max, units, 0, nullptr, nullptr, prim_field};
}

template <typename T, int N>
constexpr int count_of(const T (&)[N]) {
    return N;
}

}  // namespace rt_edit_kit
