// Editing of the extrusion: the lengths and directions of its height vector H and of its sketch
// axes A and B, the end point of H, dropping the referenced sketch for the caller to reload, the
// mode selection and menu, the mouse edits, the keypoint and the edit axes.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/extrude_edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../swept_private.h"
#include "edit/edit_private.h"

using namespace rt_edit_impl;

namespace {

rt_extrude_internal *extrusion_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_extrude_internal *>(ip->idb_ptr);
    RT_EXTRUDE_CK_MAGIC(eip);
    return eip;
}

// Discards the typed arguments so that the next pass does not read them again, and returns 1 for
// the caller to pass on as its own result.
int refuse(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    s->e_inpara = 0;
    return 1;
}

// Set H, Set A and Set B on the vector v.
int set_length(rt_edit *s, fastf_t *v) {
    if (s->e_inpara == 0) {
        if (s->es_scale <= 0.0) return refuse(s, "ERROR: one argument needed\n");
        // The factor that a mouse or knob scale left.
        VSCALE(v, v, s->es_scale);
        // The factor is used up here; left in place, it would be applied again on the next pass.
        s->es_scale = 0.0;
        return 0;
    }
    if (s->e_inpara > 1) return refuse(s, "ERROR: only one argument needed\n");
    // Written as a negated comparison so that a NaN is refused too.
    if (!(s->e_para[0] > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
    // A zero vector has no direction to give the new length: it is refused unchanged, as the
    // other editors refuse it.
    if (MAGNITUDE(v) < SMALL_FASTF) return refuse(s, "ERROR: zero-length vector cannot be scaled\n");
    s->e_para[0] *= s->local2base * s->path_mat[15];
    // The typed length becomes a ratio: a vector of length 4 with 10 entered, after conversion to
    // base units, is scaled by 2.5.
    s->es_scale = s->e_para[0] / MAGNITUDE(v);
    VSCALE(v, v, s->es_scale);
    return 0;
}

// With three arguments it recomputes H. With none it leaves H as it is and just makes the
// zero-length test below.
int move_end_h(rt_edit *s, rt_extrude_internal *eip) {
    if (s->e_inpara == 3) {
        VSCALE(s->e_para, s->e_para, s->local2base);
        point_t p;
        // A point typed in model coordinates goes back through path_inv into the solid's own
        // coordinates, where V is stored; otherwise it is taken to be there already.
        if (s->model_coords)
            MAT4X3PNT(p, s->path_inv, s->e_para);
        else
            VMOVE(p, s->e_para);
        // The typed point is the tip, not the vector: with V = (1, 0, 0) and the point (1, 0, 5),
        // H becomes (0, 0, 5).
        VSUB2(eip->H, p, eip->V);
    } else if (s->e_inpara != 0) {
        return refuse(s, "ERROR: three arguments needed\n");
    }
    // A zero H would leave the extrusion without a direction. The former H is already overwritten,
    // so +Z replaces it and the call returns 1 although the solid has changed.
    if (MAGNITUDE(eip->H) <= SQRT_SMALL_FASTF) {
        zu_vls_strcat(s->msgs, "Zero H vector not allowed, resetting to +Z\n");
        fire(s, RT_EDIT_KEY_REFUSED);
        VSET(eip->H, 0.0, 0.0, 1.0);
        return 1;
    }
    return 0;
}

int rotate(rt_edit *s, fastf_t *v) {
    if (s->e_inpara == 3)
        absolute_rotation(s);
    else if (s->e_inpara != 0)
        return refuse(s, "ERROR: three arguments needed\n");
    vect_t out;
    if (s->model_coords) {
        mat_t about, tmp, m;
        zn_mat_xform_about_pnt(about, s->rot_step, s->keypoint_pos);
        zn_mat_mul(tmp, about, s->path_mat);
        // Takes v out to model space, turns it there and brings it back. MAT4X3VEC ignores
        // translation, so the choice of keypoint does not shift the vector.
        zn_mat_mul(m, s->path_inv, tmp);
        MAT4X3VEC(out, m, v);
    } else {
        MAT4X3VEC(out, s->rot_step, v);
    }
    // The result is built in out because the product reads all of v for each component.
    VMOVE(v, out);
    // The step has been applied; the identity keeps the next pass from turning v a second time.
    MAT_IDN(s->rot_step);
    return 0;
}

// Drops the loaded sketch and leaves naming and reloading the new one to the caller's callback.
int set_sketch(rt_edit *s, rt_extrude_internal *eip) {
    if (eip->sketch) {
        swept::free_sketch(eip->sketch);
        // Cleared before the callback runs, so that it finds no pointer to the freed sketch.
        eip->sketch = nullptr;
    }
    fire(s, ECMD_EXTR_SET_SKETCH, s);
    return 0;
}

int extrude_edit(rt_edit *s) {
    int ret;
    // The edits common to all primitives come first; when one of them handles the mode, its result
    // is in ret.
    if (prim_generic_edit(s, &ret)) return ret;
    // The test relies on the extrusion's codes forming one range from ECMD_EXTR_SET_H to
    // ECMD_EXTR_ROTATE_B. A new code inside it needs its own case below, or the default would drop
    // the sketch.
    if (s->edflag < ECMD_EXTR_SET_H || s->edflag > ECMD_EXTR_ROTATE_B)
        return rt_edit_generic_edit(s);
    rt_extrude_internal *eip = extrusion_of(&s->internal);
    switch (s->edflag) {
        case ECMD_EXTR_SET_H: return set_length(s, eip->H);
        case ECMD_EXTR_SET_A: return set_length(s, eip->u_vec);
        case ECMD_EXTR_SET_B: return set_length(s, eip->v_vec);
        case ECMD_EXTR_MOVE_H_END: return move_end_h(s, eip);
        case ECMD_EXTR_ROTATE_H: return rotate(s, eip->H);
        case ECMD_EXTR_ROTATE_A: return rotate(s, eip->u_vec);
        case ECMD_EXTR_ROTATE_B: return rotate(s, eip->v_vec);
        default: return set_sketch(s, eip);
    }
}

void extrude_mode(rt_edit *s, int code) {
    if (!s) return;
    s->edflag = code;
    // The generic value is the starting point, and it stands for codes without a case below, such
    // as ECMD_EXTR_SET_SKETCH. Lengths then get 2, the end point 1 and rotations 3.
    s->edmode = generic_edmode(code);
    switch (code) {
        case ECMD_EXTR_SET_H: case ECMD_EXTR_SET_A: case ECMD_EXTR_SET_B:
            s->edmode = 2;
            break;
        case ECMD_EXTR_MOVE_H_END:
            s->edmode = 1;
            break;
        case ECMD_EXTR_ROTATE_H: case ECMD_EXTR_ROTATE_A: case ECMD_EXTR_ROTATE_B:
            s->edmode = 3;
            break;
        default:
            break;
    }
    // Selecting a mode also processes the edit straight away, with whatever arguments are pending.
    rt_edit_process(s);
}

// The first row is the title and the empty one closes the table. Each row between them hands its
// code to extrude_mode, so a new mode needs a row here and one in kExtrudeCmds.
edit_menu_row extrude_menu[] = {
    {"EXTRUSION MENU", nullptr, 0},
    {"Set H", extrude_mode, ECMD_EXTR_SET_H},
    {"Move End H", extrude_mode, ECMD_EXTR_MOVE_H_END},
    {"Rotate H", extrude_mode, ECMD_EXTR_ROTATE_H},
    {"Set A", extrude_mode, ECMD_EXTR_SET_A},
    {"Rotate A", extrude_mode, ECMD_EXTR_ROTATE_A},
    {"Set B", extrude_mode, ECMD_EXTR_SET_B},
    {"Rotate B", extrude_mode, ECMD_EXTR_ROTATE_B},
    {"Referenced Sketch", extrude_mode, ECMD_EXTR_SET_SKETCH},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
// The lower bound for a length is above zero because set_length refuses anything that is not
// positive.
constexpr double kMinLength = 1e-10;

#define EX_SCALAR(n, l) {n, l, RT_EDIT_PARAM_SCALAR, 0, kMinLength, kNoLimit, "length", 0, nullptr, nullptr, nullptr}
const rt_edit_param_desc kH[] = {EX_SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kA[] = {EX_SCALAR("a", "A (u_vec) magnitude")};
const rt_edit_param_desc kB[] = {EX_SCALAR("b", "B (v_vec) magnitude")};
#undef EX_SCALAR
// Coordinates can have either sign, so neither end of the range is limited; the same holds for the
// angles below.
const rt_edit_param_desc kEnd[] = {{"endpoint", "New Endpoint (X Y Z)", RT_EDIT_PARAM_POINT, 0,
                                    kNoLimit, kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kRot[] = {{"rot_xyz", "Rotation X Y Z (deg)", RT_EDIT_PARAM_VECTOR, 0,
                                    kNoLimit, kNoLimit, "degrees", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kSketch[] = {{"sketch", "Referenced Sketch Name", RT_EDIT_PARAM_STRING, 0,
                                       kNoLimit, kNoLimit, "", 0, nullptr, nullptr, nullptr}};

const rt_edit_cmd_desc kExtrudeCmds[] = {
    {ECMD_EXTR_SET_H, "Set H", "geometry", 1, kH, 1, 10, nullptr},
    {ECMD_EXTR_MOVE_H_END, "Move End H", "move", 1, kEnd, 1, 20, nullptr},
    {ECMD_EXTR_ROTATE_H, "Rotate H", "rotation", 1, kRot, 1, 30, nullptr},
    {ECMD_EXTR_SET_A, "Set A", "geometry", 1, kA, 1, 40, nullptr},
    {ECMD_EXTR_ROTATE_A, "Rotate A", "rotation", 1, kRot, 1, 50, nullptr},
    {ECMD_EXTR_SET_B, "Set B", "geometry", 1, kB, 1, 60, nullptr},
    {ECMD_EXTR_ROTATE_B, "Rotate B", "rotation", 1, kRot, 1, 70, nullptr},
    {ECMD_EXTR_SET_SKETCH, "Referenced Sketch", "reference", 1, kSketch, 1, 80, nullptr},
};
// The number of commands is computed from the table, so an added row is counted without a change
// here.
const rt_edit_prim_desc kExtrudeDesc = {
    "extrude", "Extrusion", static_cast<int>(sizeof(kExtrudeCmds) / sizeof(kExtrudeCmds[0])),
    kExtrudeCmds};

}  // namespace

extern "C" {

const char *rt_edit_extrude_keypoint(point_t *pt, const char *, const mat_t mat, struct rt_edit *s,
                                     const struct zn_tol *tol) {
    if (!s || !pt) return nullptr;
    const rt_extrude_internal *eip = extrusion_of(&s->internal);
    // The key name passed in is ignored. While the sketch's vertices are loaded the edit hangs on
    // V1; a null name makes rt_extrude_keypoint fall back to V, which needs no sketch.
    const char *name = (eip->sketch && eip->sketch->verts) ? "V1" : nullptr;
    const rt_functab *ft = s->internal.idb_functab;
    if (!ft || !ft->ft_keypoint) return nullptr;
    return ft->ft_keypoint(pt, name, mat, &s->internal, tol);
}

void rt_edit_extrude_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip) {
    if (!s || !ip) return;
    // While the end of H is being moved the axes sit at the tip; in other modes they sit at the
    // keypoint.
    if (s->edflag != ECMD_EXTR_MOVE_H_END) {
        VMOVE(s->axes_pos, s->keypoint_pos);
        return;
    }
    const rt_extrude_internal *eip = extrusion_of(ip);
    point_t v;
    vect_t h;
    MAT4X3PNT(v, s->path_mat, eip->V);
    // H is transformed as a vector and V as a point, so the path's translation enters their sum
    // once.
    MAT4X3VEC(h, s->path_mat, eip->H);
    VADD2(s->axes_pos, v, h);
}

int rt_edit_extrude_edit(struct rt_edit *s) {
    if (!s) return 1;
    return extrude_edit(s);
}

int rt_edit_extrude_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            return prim_mouse_translate(s, mousevec);
        case RT_EDIT_PRIM_SCALE:
        case ECMD_EXTR_SET_H: case ECMD_EXTR_ROTATE_H: case ECMD_EXTR_SET_SKETCH:
        case ECMD_EXTR_SET_A: case ECMD_EXTR_SET_B:
        case ECMD_EXTR_ROTATE_A: case ECMD_EXTR_ROTATE_B:
            return prim_mouse_scale(s, mousevec);
        case ECMD_EXTR_MOVE_H_END: {
            point_t view_pt, stored;
            // When the mouse position cannot be turned into a point, H stays as it was.
            if (!prim_mouse_point(s, mousevec, view_pt, stored)) return 1;
            rt_extrude_internal *eip = extrusion_of(&s->internal);
            // stored is in the same coordinates as V, so the difference is the new H directly.
            VSUB2(eip->H, stored, eip->V);
            // The readouts stay at the view centre, as for the cone's end of H.
            const vect_t origin = {0.0, 0.0, 0.0};
            rt_edit_update_knob_tran(s, origin);
            return 0;
        }
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

// Goes through the same function as the menu, so both ways of choosing a mode have the same
// effect.
void rt_edit_extrude_set_edit_mode(struct rt_edit *s, int mode) {
    extrude_mode(s, mode);
}

struct edit_menu_row *rt_edit_extrude_menu_item(const struct zn_tol *) {
    return extrude_menu;
}

const struct rt_edit_prim_desc *rt_edit_extrude_edit_desc(void) {
    return &kExtrudeDesc;
}

}  // extern "C"
