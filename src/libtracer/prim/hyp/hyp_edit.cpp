// Editing of hyperboloids of one sheet: scaling H, A, the semi-minor length and the neck ratio by
// a factor, rotating H, mouse scaling and the parameter text.

#include <math.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// The cast is followed by a magic check, so a caller that gets a pointer back holds a hyperboloid
// record. The pointer reaches into the edit state, and changes made through it alter the shape
// being edited.
rt_hyp_internal *hyp_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *hyp = static_cast<rt_hyp_internal *>(s->internal.idb_ptr);
    RT_HYP_CK_MAGIC(hyp);
    return hyp;
}

const CodeMode kModes[] = {{ECMD_HYP_SET_H, 2}, {ECMD_HYP_SET_A, 2},    {ECMD_HYP_SET_B, 2},
                           {ECMD_HYP_SET_C, 2}, {ECMD_HYP_ROTATE_H, 3}, {ECMD_HYP_ROTATE_H_ALT, 3}};
// Codes for which rt_edit_hyp_edit_xy sends mouse motion to mouse_scale. The call there passes the
// length 7 by hand, so a new entry needs that count raised too.
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_HYP_ROTATE_H, ECMD_HYP_ROTATE_H_ALT,
                        ECMD_HYP_SET_H,     ECMD_HYP_SET_A,    ECMD_HYP_SET_B,
                        ECMD_HYP_SET_C};

void hyp_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 6, true);
}

// Each selectable row carries hyp_mode as its callback and the command code that callback
// receives. The empty last row ends the table.
edit_menu_row hyp_menu[] = {
    {"HYP MENU", nullptr, 0},
    {"Set H", hyp_mode, ECMD_HYP_SET_H},
    {"Set A", hyp_mode, ECMD_HYP_SET_A},
    {"Set B", hyp_mode, ECMD_HYP_SET_B},
    {"Set c", hyp_mode, ECMD_HYP_SET_C},
    {"Rotate H", hyp_mode, ECMD_HYP_ROTATE_H},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
// Shared by the three lengths: 1e-10 keeps zero and negative values out of range, and there is no
// upper limit.
#define SCALAR(n, l) \
    { n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, kNoLimit, "length", 0, nullptr, nullptr, nullptr }
const rt_edit_param_desc kH[] = {SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kA[] = {SCALAR("a", "Semi-Axis A")};
const rt_edit_param_desc kB[] = {SCALAR("b", "Semi-Axis B")};
#undef SCALAR
const rt_edit_param_desc kC[] = {{"c", "Neck Ratio c (0..1)", RT_EDIT_PARAM_SCALAR, 0, 1e-10, 1.0,
                                  "fraction", 0, nullptr, nullptr, nullptr}};
// Angles may have either sign and any size, hence no limit at either end.
const rt_edit_param_desc kRot[] = {{"rot_xyz", "Rotation X Y Z (deg)", RT_EDIT_PARAM_VECTOR, 0,
                                    kNoLimit, kNoLimit, "degrees", 0, nullptr, nullptr, nullptr}};
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_HYP_SET_H, "Set H", "geometry", 1, kH, 1, 10, nullptr},
    {ECMD_HYP_SET_A, "Set A", "geometry", 1, kA, 1, 20, nullptr},
    {ECMD_HYP_SET_B, "Set B", "geometry", 1, kB, 1, 30, nullptr},
    {ECMD_HYP_SET_C, "Set c", "geometry", 1, kC, 1, 40, nullptr},
    {ECMD_HYP_ROTATE_H, "Rotate H", "rotation", 1, kRot, 1, 50, nullptr},
};
// The 5 is the number of rows in kCmds and must follow it.
const rt_edit_prim_desc kDesc = {"hyp", "Hyperboloid of One Sheet", 5, kCmds};

// Both the writer and the reader of the parameter text use this table, so the two agree on order
// and labels. The entries point into the record and hold only while it lives. The neck ratio is
// Plain because a ratio has no unit to convert.
void fields_of(rt_hyp_internal *hyp, Field f[5]) {
    f[0] = {"Vertex", hyp->V, 3, Conv::Length};
    f[1] = {"Height", hyp->H, 3, Conv::Length};
    f[2] = {"Semi-major axis", hyp->A, 3, Conv::Length};
    f[3] = {"Semi-minor length", &hyp->b, 1, Conv::Length};
    f[4] = {"Ratio of Neck to Base", &hyp->bnr, 1, Conv::Plain};
}

// The factor of a scaling command: one typed number times the path scale (kept in e_para[0] and
// es_scale), or the pending es_scale. The number is a ratio, so it is not converted from local
// units. 1 when refused.
int hyp_factor(rt_edit *s, fastf_t *f) {
    if (s->e_inpara >= 2) return refuse(s, "ERROR: only one argument needed\n");
    if (s->e_inpara == 1) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // numbers; the second test catches infinity.
        if (!(s->e_para[0] > 0.0) || !isfinite(s->e_para[0]))
            return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
        s->e_para[0] *= s->path_mat[15];
        s->es_scale = s->e_para[0];
    }
    *f = s->es_scale;
    // A pending es_scale arrives here unchecked, which is why hyp_edit tests the factor again.
    return 0;
}

// Returns 1 when the typed input is refused, and 0 when the edit was made or there was nothing to
// do.
int hyp_edit(rt_edit *s) {
    switch (s->edflag) {
        case ECMD_HYP_SET_H:
        case ECMD_HYP_SET_A:
        case ECMD_HYP_SET_B:
        case ECMD_HYP_SET_C: {
            rt_hyp_internal *hyp = hyp_of(s);
            fastf_t f;
            if (hyp_factor(s, &f)) return 1;
            if (!(f > 0.0)) return 0;  // no factor pending
            switch (s->edflag) {
                case ECMD_HYP_SET_H:
                    // V stays fixed, so the cap at V + H is the one that moves.
                    VSCALE(hyp->H, hyp->H, f);
                    break;
                case ECMD_HYP_SET_A:
                    VSCALE(hyp->A, hyp->A, f);
                    break;
                case ECMD_HYP_SET_B:
                    hyp->b *= f;
                    break;
                default:
                    // A product above 1 leaves the ratio as it was, still returning 0: 0.4 with
                    // factor 2 becomes 0.8, but 0.8 with factor 2 would be 1.6 and is ignored.
                    // hyp::prepare takes the square root of 1 - bnr^2, which needs bnr no larger
                    // than 1.
                    if (hyp->bnr * f <= 1.0) hyp->bnr *= f;
                    break;
            }
            return 0;
        }
        case ECMD_HYP_ROTATE_H: {
            rt_hyp_internal *hyp = hyp_of(s);
            mat_t m;
            if (rotation_matrix(s, m)) return 1;
            rotate_vec(hyp->H, m);
            // The step has gone into H by now; back at identity, it is not applied a second time.
            MAT_IDN(s->rot_step);
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

}  // namespace

extern "C" {

void rt_edit_hyp_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) hyp_mode(s, mode);
}

struct edit_menu_row *rt_edit_hyp_menu_item(const struct zn_tol *) {
    return hyp_menu;
}

const struct rt_edit_prim_desc *rt_edit_hyp_edit_desc(void) {
    return &kDesc;
}

int rt_edit_hyp_edit(struct rt_edit *s) {
    return s ? hyp_edit(s) : 1;
}

// Returns 1 when the state or the mouse vector is null. Codes outside kScaling take the generic
// mouse handling.
int rt_edit_hyp_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 7)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

void rt_edit_hyp_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *hyp = static_cast<rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hyp);
    Field f[5];
    fields_of(hyp, f);
    write_fields(p, f, 5, base2local);
}

// Null text is refused before the record is looked at. local2base has to be the inverse of the
// base2local used for writing if the text is to give back the same lengths.
int rt_edit_hyp_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *hyp = static_cast<rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hyp);
    Field f[5];
    fields_of(hyp, f);
    return read_fields(fc, f, 5, local2base);
}

}  // extern "C"
