// Editing of clines: the length of H, the end point of H, the radius and the plate thickness,
// typed or from the pending scale factor, and their mouse forms.

#include <math.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/cline_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// The const of ip covers only the wrapper, so the record returned can be written; the editing
// functions change the cline in place through it.
rt_cline_internal *cline_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *c = static_cast<rt_cline_internal *>(ip->idb_ptr);
    RT_CLINE_CK_MAGIC(c);
    return c;
}

// Moving the end point gets mode 1 and the other cline commands get mode 2. cline_mode calls this
// only for codes in the cline range.
int cline_edmode(int code) {
    return code == ECMD_CLINE_MOVE_END_H ? 1 : 2;
}

// The length commands 29077, 29079, 29080.
int set_length(rt_edit *s, rt_cline_internal *c) {
    // e_inpara counts the typed values. One value sets a size outright, while none means that the
    // pending factor in es_scale is applied to the present size.
    if (s->e_inpara > 1) return refuse(s, "ERROR: only one argument needed\n");
    if (s->e_inpara == 0) {
        // Written as a negated test so that NaN is refused along with zero and negative factors.
        if (!(s->es_scale > 0.0)) return refuse(s, "ERROR: one argument needed\n");
        switch (s->edflag) {
            case ECMD_CLINE_SET_H: VSCALE(c->H, c->H, s->es_scale); break;
            case ECMD_CLINE_SET_R: c->r *= s->es_scale; break;
            default: c->t *= s->es_scale; break;
        }
        // The factor is used up here. Without this reset, processing the edit again with nothing
        // typed would scale the cline a second time.
        s->es_scale = 0.0;
        return 0;
    }
    switch (s->edflag) {
        case ECMD_CLINE_SET_H: {
            if (!(s->e_para[0] > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
            // An H of no length cannot be scaled to a length: the command changes nothing.
            const fastf_t len = MAGNITUDE(c->H);
            if (len < SMALL_FASTF) return refuse(s, "ERROR: zero-length vector cannot be scaled\n");
            // The typed length goes from local to base units, and then by path_mat[15], because
            // the path matrix divides by that element. With local2base 25.4, element 15 equal to 1
            // and 2 typed, the target is 50.8; an H of length 25.4 is then scaled by 2 and keeps
            // its direction.
            s->e_para[0] = s->local2base * s->e_para[0] * s->path_mat[15];
            s->es_scale = s->e_para[0] / len;
            VSCALE(c->H, c->H, s->es_scale);
            return 0;
        }
        case ECMD_CLINE_SET_R: {
            const fastf_t r = s->local2base * s->e_para[0];
            // The test comes before the store, so a refused value leaves the old radius in place.
            if (!(r > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
            c->r = r;
            return 0;
        }
        default:
            if (!(s->e_para[0] > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
            c->t = s->local2base * s->e_para[0];
            return 0;
    }
}

// Sets H so that V + H lands on the typed point; V stays put. With V (1,0,0) and (1,0,5) typed, H
// becomes (0,0,5). With nothing typed, the present H is only checked for length.
int move_end_h(rt_edit *s, rt_cline_internal *c) {
    if (s->e_inpara == 3) {
        VSCALE(s->e_para, s->e_para, s->local2base);
        point_t target;
        if (s->model_coords) {
            // A point typed in model coordinates is taken back through the inverse path into the
            // space in which V and H are stored. Otherwise it is already in that space and only
            // needs its units converted.
            MAT4X3PNT(target, s->path_inv, s->e_para);
        } else {
            VMOVE(target, s->e_para);
        }
        VSUB2(c->H, target, c->V);
    } else if (s->e_inpara != 0) {
        return refuse(s, "ERROR: three arguments needed\n");
    }
    if (MAGNITUDE(c->H) <= SQRT_SMALL_FASTF) {
        zu_vls_strcat(s->msgs, "Zero H vector not allowed, resetting to +Z\n");
        rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
        // H has been replaced by a unit vector along +Z by the time 1 is returned, so a failure
        // here does not mean that the cline is unchanged.
        VSET(c->H, 0.0, 0.0, 1.0);
        return 1;
    }
    return 0;
}

void cline_mode(rt_edit *s, int code) {
    select_generic(s, code);
    // This comes after select_generic so that the cline's own edit mode is the one that stands
    // when the edit is processed. The range test relies on the numeric order of the command codes:
    // a new cline command must lie between these two to get its mode here.
    if (code >= ECMD_CLINE_SET_H && code <= ECMD_CLINE_SET_T) s->edmode = cline_edmode(code);
    rt_edit_process(s);
}

// The first row is the title, with no callback, and the row with an empty label closes the table.
edit_menu_row cline_menu[] = {
    {"CLINE MENU", nullptr, 0},
    {"Set H", cline_mode, ECMD_CLINE_SET_H},
    {"Move End H", cline_mode, ECMD_CLINE_MOVE_END_H},
    {"Set R", cline_mode, ECMD_CLINE_SET_R},
    {"Set plate thickness", cline_mode, ECMD_CLINE_SET_T},
    {"", nullptr, 0},
};

// This limit is only published in the descriptors. The editing functions above make their own
// test, which is for a value greater than zero.
constexpr double kMinLength = 1e-10;
constexpr rt_edit_param_desc kH[] = {param("h", "Height (magnitude)", RT_EDIT_PARAM_SCALAR, 0,
                                           kMinLength, RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_param_desc kR[] = {param("r", "Radius", RT_EDIT_PARAM_SCALAR, 0, kMinLength,
                                           RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_param_desc kT[] = {param("t", "Plate Thickness", RT_EDIT_PARAM_SCALAR, 0,
                                           kMinLength, RT_EDIT_PARAM_NO_LIMIT, "length")};
// Coordinates may be negative, so the end point has no limit on either side.
constexpr rt_edit_param_desc kEnd[] = {param("endpoint", "New Endpoint (X Y Z)",
                                             RT_EDIT_PARAM_POINT, 0, RT_EDIT_PARAM_NO_LIMIT,
                                             RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_CLINE_SET_H, "Set H", "geometry", 1, kH, 1, 10, nullptr},
    {ECMD_CLINE_SET_R, "Set R", "geometry", 1, kR, 1, 20, nullptr},
    {ECMD_CLINE_SET_T, "Set plate thickness", "geometry", 1, kT, 1, 30, nullptr},
    {ECMD_CLINE_MOVE_END_H, "Move End H", "move", 1, kEnd, 1, 40, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"cline", "CLINE", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

void rt_edit_cline_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    cline_mode(s, mode);
}

struct edit_menu_row *rt_edit_cline_menu_item(const struct zn_tol *) {
    return cline_menu;
}

const struct rt_edit_prim_desc *rt_edit_cline_edit_desc(void) {
    return &kDesc;
}

void rt_edit_cline_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip) {
    if (!s || !ip) return;
    // The axes sit at the key point except while the end of H is being moved, when they follow
    // that end. The record is fetched only in that case.
    if (s->edflag != ECMD_CLINE_MOVE_END_H) {
        VMOVE(s->axes_pos, s->keypoint_pos);
        return;
    }
    const rt_cline_internal *c = cline_of(ip);
    point_t v;
    vect_t h;
    MAT4X3PNT(v, s->path_mat, c->V);
    MAT4X3VEC(h, s->path_mat, c->H);
    VJOIN1(s->axes_pos, v, 1.0 / s->path_mat[15], h);
}

int rt_edit_cline_edit(struct rt_edit *s) {
    if (!s) return 1;
    // handled has no initial value: generic_prim_edit must set it on every path, because it
    // decides whether the cline's own commands are looked at.
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    if (handled) return ret;
    switch (s->edflag) {
        case ECMD_CLINE_SET_H:
        case ECMD_CLINE_SET_R:
        case ECMD_CLINE_SET_T:
            return set_length(s, cline_of(&s->internal));
        case ECMD_CLINE_MOVE_END_H:
            return move_end_h(s, cline_of(&s->internal));
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_cline_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            return mouse_translate(s, mousevec);
        case RT_EDIT_PRIM_SCALE:
        // The three sizes share the mouse path of whole-solid scaling. Which of them a pending
        // factor changes is decided by edflag in set_length.
        case ECMD_CLINE_SET_H:
        case ECMD_CLINE_SET_R:
        case ECMD_CLINE_SET_T:
            return mouse_scale(s, mousevec);
        case ECMD_CLINE_MOVE_END_H: {
            point_t stored, view_pt;
            // When the mouse position gives no stored point, H is left as it was. Otherwise H is
            // measured from the unchanged V, as for a typed end point.
            if (!mouse_to_stored(s, mousevec, stored, view_pt)) return 1;
            rt_cline_internal *c = cline_of(&s->internal);
            VSUB2(c->H, stored, c->V);
            const vect_t origin = {0.0, 0.0, 0.0};
            rt_edit_update_knob_tran(s, origin);
            return 0;
        }
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

}  // extern "C"
