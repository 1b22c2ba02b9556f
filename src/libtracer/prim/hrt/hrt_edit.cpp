// Editing of hearts: the centre, the three axes and the cusp distance, each validated after it is
// set; the key point and the parameter query.

#include <math.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// The returned pointer is the solid held inside the edit state, not a copy, so writes through it
// change the heart being edited. Both magic checks run before anything is read from it.
rt_hrt_internal *hrt_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *hrt = static_cast<rt_hrt_internal *>(s->internal.idb_ptr);
    RT_HRT_CK_MAGIC(hrt);
    return hrt;
}

// Commands taking three coordinates carry 1 and the scalar one carries 2. hrt_mode passes the row
// count as a literal 5, so a row added here needs that number raised as well.
const CodeMode kModes[] = {{ECMD_HRT_SET_CENTER, 1},
                           {ECMD_HRT_SET_X_DIR, 1},
                           {ECMD_HRT_SET_Y_DIR, 1},
                           {ECMD_HRT_SET_Z_DIR, 1},
                           {ECMD_HRT_SET_CUSP_DISTANCE, 2}};

void hrt_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 5, false);
}

// The mode is selected before processing because rt_edit_hrt_edit picks its case from the edit
// flag in the state.
void hrt_menu_handler(rt_edit *s, int code) {
    hrt_mode(s, code);
    rt_edit_process(s);
}

// The title row has no handler, and the row with an empty label and null handler closes the table.
edit_menu_row hrt_menu[] = {
    {"HRT MENU", nullptr, 0},
    {"Set Center", hrt_menu_handler, ECMD_HRT_SET_CENTER},
    {"Set X Dir", hrt_menu_handler, ECMD_HRT_SET_X_DIR},
    {"Set Y Dir", hrt_menu_handler, ECMD_HRT_SET_Y_DIR},
    {"Set Z Dir", hrt_menu_handler, ECMD_HRT_SET_Z_DIR},
    {"Set Cusp Distance", hrt_menu_handler, ECMD_HRT_SET_CUSP_DISTANCE},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
const rt_edit_param_desc kPoint[] = {{"point", "Point", RT_EDIT_PARAM_POINT, 0, kNoLimit, kNoLimit,
                                      "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kVector[] = {{"vector", "Vector", RT_EDIT_PARAM_VECTOR, 0, kNoLimit,
                                       kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
// The tiny lower limit keeps zero and negative distances out of the advertised range; validate
// still makes its own test on whatever value was stored.
const rt_edit_param_desc kD[] = {{"d", "Cusp Distance", RT_EDIT_PARAM_SCALAR, 0, 1e-77, kNoLimit,
                                  "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_HRT_SET_CENTER, "Set Center", "geometry", 1, kPoint, 1, 10, nullptr},
    {ECMD_HRT_SET_X_DIR, "Set X Direction", "axes", 1, kVector, 1, 20, nullptr},
    {ECMD_HRT_SET_Y_DIR, "Set Y Direction", "axes", 1, kVector, 1, 30, nullptr},
    {ECMD_HRT_SET_Z_DIR, "Set Z Direction", "axes", 1, kVector, 1, 40, nullptr},
    {ECMD_HRT_SET_CUSP_DISTANCE, "Set Cusp Distance", "shape", 1, kD, 1, 50, nullptr},
};
// The 5 has to match the number of rows in kCmds.
const rt_edit_prim_desc kDesc = {"hrt", "Heart", 5, kCmds};

// Returns 0 for a usable heart, or 1 after appending a message for the first rule that fails.
// Squared lengths are compared with the squared tolerance: with a distance of 0.0005 the limit is
// 2.5e-7, so an axis of length 0.0004 (1.6e-7) is rejected. This test comes first because the
// unitizing below needs non-zero vectors.
int validate(rt_edit *s, const rt_hrt_internal *hrt) {
    const fastf_t t = s->tolerance ? s->tolerance->dist : SMALL_FASTF;
    if (MAGSQ(hrt->X) <= t * t || MAGSQ(hrt->Y) <= t * t || MAGSQ(hrt->Z) <= t * t) {
        zu_vls_strcat(s->msgs, "HRT axes must be non-zero vectors\n");
        return 1;
    }
    // Unit copies leave the heart's own axes unscaled and turn each dot product into the cosine of
    // the angle, so the limit does not depend on axis length. Axes along (1, 0, 0) and (0.001, 1,
    // 0) give about 0.001 and fail.
    vect_t x, y, z;
    VMOVE(x, hrt->X);
    VMOVE(y, hrt->Y);
    VMOVE(z, hrt->Z);
    VUNITIZE(x);
    VUNITIZE(y);
    VUNITIZE(z);
    if (fabs(VDOT(x, y)) >= 1e-6 || fabs(VDOT(x, z)) >= 1e-6 || fabs(VDOT(y, z)) >= 1e-6) {
        zu_vls_strcat(s->msgs, "HRT axes must be mutually perpendicular\n");
        return 1;
    }
    // Written as a negated comparison so that a NaN distance fails too.
    if (!(hrt->d > SMALL_FASTF)) {
        zu_vls_strcat(s->msgs, "HRT cusp distance 'd' must be positive\n");
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {

// The centre is the sole key point, so the requested name is ignored and "V" is returned whatever
// was asked for.
const char *rt_edit_hrt_keypoint(point_t *pt, const char *, const mat_t mat, struct rt_edit *s,
                                 const struct zn_tol *) {
    if (!pt || !s) return nullptr;
    const rt_hrt_internal *hrt = hrt_of(s);
    MAT4X3PNT(*pt, mat, hrt->V);
    return "V";
}

void rt_edit_hrt_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) hrt_mode(s, mode);
}

struct edit_menu_row *rt_edit_hrt_menu_item(const struct zn_tol *) {
    return hrt_menu;
}

const struct rt_edit_prim_desc *rt_edit_hrt_edit_desc(void) {
    return &kDesc;
}

// The switch both chooses the complaint for missing parameters and hands every other edit flag to
// the generic editor. Axes are set one per command, so turning the whole frame passes through
// invalid states: moving X from (1, 0, 0) to (0, 1, 0) returns 1 until Y has moved as well.
int rt_edit_hrt_edit(struct rt_edit *s) {
    if (!s) return 1;
    const char *need = nullptr;
    switch (s->edflag) {
        case ECMD_HRT_SET_CENTER:
            need = "set_center requires x y z\n";
            break;
        case ECMD_HRT_SET_X_DIR:
            need = "set_xdir requires x y z\n";
            break;
        case ECMD_HRT_SET_Y_DIR:
            need = "set_ydir requires x y z\n";
            break;
        case ECMD_HRT_SET_Z_DIR:
            need = "set_zdir requires x y z\n";
            break;
        case ECMD_HRT_SET_CUSP_DISTANCE:
            need = "set_d requires a scalar value\n";
            break;
        default:
            return rt_edit_generic_edit(s);
    }
    rt_hrt_internal *hrt = hrt_of(s);
    if (s->edflag == ECMD_HRT_SET_CUSP_DISTANCE) {
        // The count is checked before the store, so a missing parameter leaves the heart
        // unchanged.
        if (s->e_inpara < 1) {
            zu_vls_strcat(s->msgs, need);
            return 1;
        }
        hrt->d = s->e_para[0] * s->local2base;
    } else {
        if (s->e_inpara < 3) {
            zu_vls_strcat(s->msgs, need);
            return 1;
        }
        // The switch has already turned away other flags, so the last branch can only mean the Z
        // axis.
        fastf_t *dst = (s->edflag == ECMD_HRT_SET_CENTER)  ? hrt->V
                       : (s->edflag == ECMD_HRT_SET_X_DIR) ? hrt->X
                       : (s->edflag == ECMD_HRT_SET_Y_DIR) ? hrt->Y
                                                           : hrt->Z;
        VSCALE(dst, s->e_para, s->local2base);
    }
    // The new value stays even when the heart it makes is not valid.
    return validate(s, hrt);
}

// Undoes the scaling applied on entry and returns how many values were written, 0 for an unknown
// command. The caller's array needs room for three.
int rt_edit_hrt_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    const rt_hrt_internal *hrt = hrt_of(s);
    const fastf_t k = s->base2local;
    switch (cmd_id) {
        case ECMD_HRT_SET_CENTER:
            VSCALE(vals, hrt->V, k);
            return 3;
        case ECMD_HRT_SET_X_DIR:
            VSCALE(vals, hrt->X, k);
            return 3;
        case ECMD_HRT_SET_Y_DIR:
            VSCALE(vals, hrt->Y, k);
            return 3;
        case ECMD_HRT_SET_Z_DIR:
            VSCALE(vals, hrt->Z, k);
            return 3;
        case ECMD_HRT_SET_CUSP_DISTANCE:
            vals[0] = hrt->d * k;
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"
