// The generic operations of the editing table: keypoints, menu text, the generic edit flags
// (primitive translate, scale and rotate; object rotation, translation and scale) and their
// mouse forms.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "edit/edit_private.h"

namespace rt_edit_impl {
void edit_rotation_point(point_t out, const zview *v, char about, const point_t kp);
}

using namespace rt_edit_impl;

namespace {

// Keypad values are divided by 2048 before they reach the functions that the mouse forms also use:
// 1024 becomes 0.5.
constexpr fastf_t kKeypadScale = 1.0 / 2048.0;

// Falls back to an empty label when the context has no row, so messages can be printed in any
// state.
const char *label_of(const rt_edit *s) {
    const rt_edit_functab *row = row_of(s);
    return row ? row->ft_label : "";
}

// object_view_mat = model2view x object_mat.
void update_object_view(rt_edit *s) {
    // Reads the view unchecked; callers must have made sure that edit_view is set.
    zn_mat_mul(s->object_view_mat, s->edit_view->gv_model2view, s->object_mat);
}

// Pre-multiplies object_mat by `m` taken about the point `p`.
void object_about(rt_edit *s, const mat_t m, const point_t p) {
    mat_t about;
    zn_mat_xform_about_pnt(about, m, p);
    zn_mat_mul2(about, s->object_mat);
}

// The keypoint as the accumulated object edit places it.
void object_keypoint(point_t out, const rt_edit *s) {
    MAT4X3PNT(out, s->object_mat, s->keypoint_pos);
}

// Applies a pure translation by `d` to the primitive.
void translate_prim(rt_edit *s, const vect_t d) {
    // The offset must already be in the primitive's own frame, below the path matrix, because
    // apply_mat gets it without conversion.
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS_VEC(m, d);
    apply_mat(s, m);
}

// Object rotation to the absolute angles of e_para (flag 6); 1 without a view.
int object_rotate(rt_edit *s) {
    if (s->e_inpara == 0) return 0;
    if (!s->edit_view) return 1;
    point_t p;
    object_keypoint(p, s);
    // Element 15 holds the overall object scale set by mscale_xy, so it survives while the rest
    // returns to identity and the typed angles act as absolute.
    const fastf_t w = s->object_mat[15];
    MAT_IDN(s->object_mat);
    s->object_mat[15] = w;
    // These deltas keep the keypoint at p after the division by w. With w 0.5, keypoint x 2 and p
    // x 10, the delta is 3, and (2 + 3) / 0.5 is 10 again.
    MAT_DELTAS(s->object_mat, w * p[0] - s->keypoint_pos[0], w * p[1] - s->keypoint_pos[1],
               w * p[2] - s->keypoint_pos[2]);
    mat_t r;
    zn_mat_angles(r, s->e_para[0], s->e_para[1], s->e_para[2]);
    MAT_COPY(s->prim_rot, r);
    // Turning about p leaves the keypoint where it was, so only the orientation changes.
    object_about(s, r, p);
    update_object_view(s);
    return 0;
}

// Object translation of the keypoint to e_para (flag 14); 1 without a view.
int object_translate_to(rt_edit *s) {
    if (s->e_inpara == 0) return 0;
    if (!s->edit_view) return 1;
    point_t kp;
    object_keypoint(kp, s);
    vect_t d;
    // Typed values are in local units and the matrices in base units. The result goes into `d`, so
    // e_para keeps the typed numbers and a repeated call converts them afresh.
    VSCALE(d, s->e_para, s->local2base);
    VSUB2(d, d, kp);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS_VEC(m, d);
    // The move is multiplied on the left, so it acts after the edits already accumulated: a
    // keypoint at x 4 with target 10 moves by 6.
    zn_mat_mul2(m, s->object_mat);
    update_object_view(s);
    return 0;
}

// Object translation to the view point `q` (flags 7 to 9), recorded in the knobs; 1 without a
// view.
int object_translate_view(rt_edit *s, const vect_t q) {
    if (!s->edit_view) return 1;
    vect_t p;
    rt_edit_object_translate_xy(p, s, q);
    // The knobs are given the point returned by the translation, whose depth and locked axis come
    // from the keypoint, not from `q`.
    rt_edit_update_knob_tran(s, p);
    return 0;
}

}  // namespace

namespace rt_edit_impl {

// Turns the typed absolute angles into the step from the last recorded rotation, leaving it in
// rot_step. After a turn of 30 about one axis, typing 45 gives a step of 15. The object matrix
// serves as scratch space and ends as identity.
void absolute_rotation(rt_edit *s) {
    mat_t inv;
    // Without an inverse the step is the whole typed rotation.
    if (!zn_mat_inverse(inv, s->prim_rot)) MAT_IDN(inv);
    MAT_IDN(s->object_mat);
    zn_mat_angles(s->object_mat, s->e_para[0], s->e_para[1], s->e_para[2]);
    zn_mat_mul(s->rot_step, s->object_mat, inv);
    MAT_COPY(s->prim_rot, s->object_mat);
    MAT_IDN(s->object_mat);
}

}  // namespace rt_edit_impl

extern "C" {

// Finds the keypoint through the object type's own function and returns the name of the point
// used.
const char *rt_edit_generic_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                     struct rt_edit *s, const struct zn_tol *tol) {
    if (!pt || !s) return nullptr;
    const rt_db_internal *ip = &s->internal;
    const rt_functab *ft = ip->idb_functab;
    if (!ft || !ft->ft_keypoint || !ip->idb_ptr) {
        // A type without key points keeps its keypoint at the origin.
        VSETALL(*pt, 0.0);
        return "(origin)";
    }
    const char *used = ft->ft_keypoint(pt, keystr, mat, ip, tol);
    if (used) return used;
    // An unrecognised key string falls back to the point "V"; the result can still be null if the
    // type rejects that as well.
    return ft->ft_keypoint(pt, "V", mat, ip, tol);
}

// Appends the menu as a Tcl-style list of entries. Types without a menu add nothing and still
// count as success.
int rt_edit_generic_menu_str(struct zu_vls *m, const struct rt_db_internal *ip,
                             const struct zn_tol *tol) {
    if (!m || !ip) return 1;
    const int t = ip->idb_minor_type;
    if (t < 0 || t > ID_MAXIMUM || !EDOBJ[t].ft_menu_item) return 0;
    const edit_menu_row *rows = EDOBJ[t].ft_menu_item(tol);
    if (!rows) return 0;
    // The first row is printed without testing its menu_func; from the second on, a null menu_func
    // ends the table, so every table needs such a closing row.
    zu_vls_printf(m, " {{%s} {}}", rows[0].menu_string);
    for (const edit_menu_row *r = rows + 1; r->menu_func; ++r)
        zu_vls_printf(m, " {{%s} {}}", r->menu_string);
    return 0;
}

// Applies the edit chosen by edflag to the values in e_para or to a pending mouse step. Primitive
// edits return 0 even when a scale factor is refused, with the reason left in msgs, while object
// rotation and translation return 1 without a view.
int rt_edit_generic_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            rt_edit_generic_translate(s);
            return 0;
        case RT_EDIT_PRIM_SCALE:
            (void)rt_edit_generic_scale(s);
            return 0;
        case RT_EDIT_PRIM_ROTATE:
            rt_edit_generic_rotate(s);
            return 0;
        case RT_EDIT_OBJ_ROTATE:
            return object_rotate(s);
        case RT_EDIT_OBJ_TRANSLATE_XY:
        case RT_EDIT_OBJ_TRANSLATE_X:
        case RT_EDIT_OBJ_TRANSLATE_Y: {
            // The single-axis forms both read their value from e_para[0]; the other component
            // stays zero and is ignored later because of the flag.
            vect_t q = {0.0, 0.0, 0.0};
            if (s->edflag == RT_EDIT_OBJ_TRANSLATE_XY) {
                q[0] = s->e_para[0] * kKeypadScale;
                q[1] = s->e_para[1] * kKeypadScale;
            } else if (s->edflag == RT_EDIT_OBJ_TRANSLATE_X) {
                q[0] = s->e_para[0] * kKeypadScale;
            } else {
                q[1] = s->e_para[0] * kKeypadScale;
            }
            return object_translate_view(s, q);
        }
        case RT_EDIT_OBJ_SCALE:
        case RT_EDIT_OBJ_SCALE_X:
        case RT_EDIT_OBJ_SCALE_Y:
        case RT_EDIT_OBJ_SCALE_Z:
            mscale_xy(s, s->e_para[0] * kKeypadScale);
            return 0;
        case RT_EDIT_OBJ_TRANSLATE_TO:
            return object_translate_to(s);
        default:
            zu_vls_printf(s->msgs, "%s: edit ID is not a generic edit: %d\n", label_of(s),
                          s->edflag);
            fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
    }
}

// Moves the keypoint to the typed position by taking the difference between both points in the
// primitive's own frame. With a path that shifts x by 10, a keypoint at model x 12 is 2 there; the
// model target 15 is 5, so the primitive moves by 3.
void rt_edit_generic_translate(struct rt_edit *s) {
    if (!s || s->e_inpara == 0) return;
    VSCALE(s->e_para, s->e_para, s->local2base);
    point_t kp, target;
    MAT4X3PNT(kp, s->path_inv, s->keypoint_pos);
    // With model_coords off the typed point is taken to be in the primitive's frame already.
    if (s->model_coords)
        MAT4X3PNT(target, s->path_inv, s->e_para);
    else
        VMOVE(target, s->e_para);
    vect_t d;
    VSUB2(d, target, kp);
    translate_prim(s, d);
}

// Scales about the keypoint, either to a typed absolute factor or by the step that
// rt_edit_generic_xy left in es_scale.
int rt_edit_generic_scale(struct rt_edit *s) {
    if (!s) return 1;
    if (s->e_inpara > 1) {
        zu_vls_strcat(s->msgs, "ERROR: only one argument needed\n");
        s->e_inpara = 0;
        return 1;
    }
    if (s->e_inpara == 1) {
        // A factor that is not positive would collapse or mirror the primitive and leave the
        // accumulated scale unusable.
        if (!(s->e_para[0] > 0.0) || !isfinite(s->e_para[0])) {
            zu_vls_strcat(s->msgs, "ERROR: SCALE FACTOR <= 0\n");
            s->e_inpara = 0;
            return 1;
        }
        // The typed factor is absolute and the step relative: going from 2 to 3 applies 1.5 and
        // records 3. The division must come before prim_scale is overwritten.
        s->es_scale = s->e_para[0] / s->prim_scale;
        s->prim_scale = s->e_para[0];
    } else if (s->es_scale < SMALL_FASTF) {
        return 0;
    }
    mat_t scale, m;
    // The keypoint is in model space, so the scale is built there and then wrapped between
    // path_mat and its inverse to act on the stored primitive.
    zn_mat_scale_about_pnt(scale, s->keypoint_pos, s->es_scale);
    zn_mat_mul3(m, s->path_inv, scale, s->path_mat);
    apply_mat(s, m);
    // A neutral step keeps a repeated call from scaling again.
    s->es_scale = 1.0;
    return 0;
}

// Applies rot_step once, about the point chosen by the view. Typed angles first replace the step
// with the one from absolute_rotation.
void rt_edit_generic_rotate(struct rt_edit *s) {
    if (!s) return;
    if (s->e_inpara) absolute_rotation(s);

    // Without a view the rotation turns about the keypoint.
    point_t pt;
    if (s->edit_view)
        edit_rotation_point(pt, s->edit_view, s->edit_view->gv_rotate_about, s->keypoint_pos);
    else
        VMOVE(pt, s->keypoint_pos);

    mat_t m;
    // In model coordinates the turn uses model axes and is carried into the primitive's frame;
    // otherwise the same point is converted and the turn uses the primitive's own axes.
    if (s->model_coords) {
        mat_t about;
        zn_mat_xform_about_pnt(about, s->rot_step, pt);
        zn_mat_mul3(m, s->path_inv, about, s->path_mat);
    } else {
        point_t stored;
        MAT4X3PNT(stored, s->path_inv, pt);
        zn_mat_xform_about_pnt(m, s->rot_step, stored);
    }
    apply_mat(s, m);
    // The step is consumed here; leaving it would turn the primitive again on the next call.
    MAT_IDN(s->rot_step);
}

void mscale_xy(struct rt_edit *s, fastf_t val) {
    if (!s) return;
    // Opposite inputs cancel and the factor is always positive: 0.5 gives 1.5, -0.5 gives 1 / 1.5,
    // and 0 gives 1.
    const fastf_t f = (val > 0.0) ? 1.0 + val : 1.0 / (1.0 + fabs(val));
    mat_t scale;
    MAT_IDN(scale);
    fastf_t updated;
    switch (s->edflag) {
        case RT_EDIT_OBJ_SCALE:
            // Overall scaling goes through the homogeneous element, which divides the coordinates:
            // a factor of 2 stores 0.5.
            scale[15] = 1.0 / f;
            updated = (s->object_scale_all *= f);
            break;
        case RT_EDIT_OBJ_SCALE_X:
            scale[0] = f;
            updated = (s->object_scale_x *= f);
            break;
        case RT_EDIT_OBJ_SCALE_Y:
            scale[5] = f;
            updated = (s->object_scale_y *= f);
            break;
        case RT_EDIT_OBJ_SCALE_Z:
            scale[10] = f;
            updated = (s->object_scale_z *= f);
            break;
        default:
            zu_log("mscale_xy: incorrect matrix edit flag supplied: %d\n", s->edflag);
            return;
    }
    // The knob reads 0 at scale 1. Growth is compressed by three and shrinking is not: scale 4
    // gives 1 and scale 0.5 gives -0.5.
    s->knobs.abs_scale = updated - 1.0;
    if (s->knobs.abs_scale > 0.0) s->knobs.abs_scale /= 3.0;
    point_t kp;
    // Scaling about the keypoint's current place, not its original one, keeps it fixed under
    // earlier object edits.
    object_keypoint(kp, s);
    object_about(s, scale, kp);
}

// Moves the object so that its keypoint lands on the given view position, and returns the view
// point actually used. Without a view it only passes the position through.
void rt_edit_object_translate_xy(vect_t pos, struct rt_edit *s, const vect_t pos_view) {
    if (!s || !pos || !pos_view) return;
    if (!s->edit_view) {
        VMOVE(pos, pos_view);
        return;
    }
    point_t p;
    MAT4X3PNT(p, s->object_view_mat, s->keypoint_pos);
    // The X flag keeps the current view y and the Y flag keeps the current view x. The depth is
    // never replaced, so the move stays in the view plane.
    if (s->edflag != RT_EDIT_OBJ_TRANSLATE_Y) p[0] = pos_view[0];
    if (s->edflag != RT_EDIT_OBJ_TRANSLATE_X) p[1] = pos_view[1];
    point_t model, kp;
    MAT4X3PNT(model, s->edit_view->gv_view2model, p);
    object_keypoint(kp, s);
    vect_t d;
    VSUB2(d, model, kp);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS_VEC(m, d);
    zn_mat_mul2(m, s->object_mat);
    VMOVE(pos, p);
}

// Moves the primitive so that axes_pos follows the mouse at constant view depth. Both ends go
// through path_inv before the subtraction, which cancels the path's own translation.
void rt_edit_prim_translate_xy(vect_t pos_view, struct rt_edit *s, const vect_t mousevec) {
    if (!s || !pos_view || !mousevec || !s->edit_view) return;
    point_t p, q, a, b;
    MAT4X3PNT(p, s->edit_view->gv_model2view, s->axes_pos);
    p[0] = mousevec[0];
    p[1] = mousevec[1];
    MAT4X3PNT(q, s->edit_view->gv_view2model, p);
    MAT4X3PNT(a, s->path_inv, q);
    MAT4X3PNT(b, s->path_inv, s->axes_pos);
    vect_t d;
    VSUB2(d, a, b);
    translate_prim(s, d);
    VMOVE(pos_view, p);
}

// Records the position as offsets from axes_pos_now in model and view terms. The model offset is
// divided by the view scale, so 50 at scale 100 is stored as 0.5, and the last values are set
// equal so no difference is pending.
void rt_edit_update_knob_tran(struct rt_edit *s, const vect_t pos_view) {
    if (!s || !pos_view || !s->edit_view) return;
    const zview *v = s->edit_view;
    point_t model, now_view;
    MAT4X3PNT(model, v->gv_view2model, pos_view);
    VSUB2(s->knobs.abs_tran_model, model, s->axes_pos_now);
    VSCALE(s->knobs.abs_tran_model, s->knobs.abs_tran_model, 1.0 / v->gv_scale);
    VMOVE(s->knobs.abs_tran_model_last, s->knobs.abs_tran_model);
    MAT4X3PNT(now_view, v->gv_model2view, s->axes_pos_now);
    VSUB2(s->knobs.abs_tran_view, pos_view, now_view);
    VMOVE(s->knobs.abs_tran_view_last, s->knobs.abs_tran_view);
}

// Converts mouse movement to knob commands, horizontal to "ay" and vertical to "ax", then applies
// the resulting angles as one rotation.
void rt_edit_mouse_rotate(struct rt_edit *s, const vect_t mousevec, int matrix_edit) {
    if (!s || !mousevec || !s->edit_view) return;
    zview *v = s->edit_view;
    // Starting from zero matters because an axis without movement is skipped and must contribute
    // no angle.
    vect_t rvec = {0.0, 0.0, 0.0}, tvec = {0.0, 0.0, 0.0};
    int do_rot = 0, do_tran = 0, do_sca = 0;
    if (fabs(mousevec[0]) >= SMALL_FASTF)
        rt_edit_knob_cmd_process(s, &rvec, &do_rot, &tvec, &do_tran, &do_sca, v, "ay",
                                 mousevec[0] * 2048.0, v->gv_rotate_about, 1, 0);
    if (fabs(mousevec[1]) >= SMALL_FASTF)
        rt_edit_knob_cmd_process(s, &rvec, &do_rot, &tvec, &do_tran, &do_sca, v, "ax",
                                 mousevec[1] * 2048.0, v->gv_rotate_about, 1, 0);
    if (!do_rot) return;
    mat_t r;
    zn_mat_angles(r, rvec[0], rvec[1], rvec[2]);
    rt_knob_edit_rot(s, v->gv_coord, v->gv_rotate_about, matrix_edit, r);
}

// Handles the mouse form of each generic flag. Scaling a primitive only prepares the step here; a
// later rt_edit_generic_scale without typed input applies it.
int rt_edit_generic_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE: {
            if (!s->edit_view) return 1;
            vect_t p;
            rt_edit_prim_translate_xy(p, s, mousevec);
            rt_edit_update_knob_tran(s, p);
            return 0;
        }
        case RT_EDIT_PRIM_SCALE: {
            const fastf_t y = mousevec[1];
            // A mouse y of 1 gives 1.25 and -1 gives 0.8, so equal moves up and down cancel.
            fastf_t f = 1.0 + 0.25 * fabs(y);
            if (y <= 0.0) f = 1.0 / f;
            s->es_scale = f;
            s->prim_scale *= f;
            const fastf_t k = s->prim_scale - 1.0;
            s->knobs.abs_scale = (k > 0.0) ? k / 3.0 : k;
            return 0;
        }
        case RT_EDIT_PRIM_ROTATE:
        case RT_EDIT_OBJ_ROTATE:
            if (!s->edit_view) return 1;
            rt_edit_mouse_rotate(s, mousevec, s->edflag == RT_EDIT_OBJ_ROTATE);
            return 0;
        case RT_EDIT_OBJ_TRANSLATE_XY:
        case RT_EDIT_OBJ_TRANSLATE_X:
        case RT_EDIT_OBJ_TRANSLATE_Y:
            // Mouse values are already view coordinates and need no keypad scaling.
            return object_translate_view(s, mousevec);
        case RT_EDIT_OBJ_SCALE:
        case RT_EDIT_OBJ_SCALE_X:
        case RT_EDIT_OBJ_SCALE_Y:
        case RT_EDIT_OBJ_SCALE_Z:
            mscale_xy(s, mousevec[1]);
            return 0;
        default:
            zu_vls_printf(s->msgs, "%s: (XY) edit ID is not a generic edit: %d\n", label_of(s),
                          s->edflag);
            fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
    }
}

}  // extern "C"
