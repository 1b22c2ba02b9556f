// Editing of elliptical tori: the radius of revolution, the semi-minor length and the length and
// direction of C, each refused silently when the solid would cut itself; mouse scaling and the
// parameter text.

#include <math.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Edits an elliptical torus in place and converts its parameters to and from text. A menu row or a
// caller selects a mode, and the edit call then acts on edflag to change r, r_d or C, comparing
// new lengths with the reach of the section ellipse in the torus plane. Codes it does not handle
// itself go to the generic editing routines. One field table that points into the record serves
// both directions of the text.
rt_eto_internal *eto_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *eto = static_cast<rt_eto_internal *>(s->internal.idb_ptr);
    RT_ETO_CK_MAGIC(eto);
    return eto;
}

// select_mode gets the row count 4 as a separate argument, so a new row needs that number changed
// as well.
const CodeMode kModes[] = {
    {ECMD_ETO_SET_R, 2}, {ECMD_ETO_SET_D, 2}, {ECMD_ETO_SET_C, 2}, {ECMD_ETO_ROTATE_C, 3}};
// Under these codes rt_edit_eto_edit_xy sends mouse movement to mouse_scale; its call repeats the
// length 5.
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_ETO_ROTATE_C, ECMD_ETO_SET_R, ECMD_ETO_SET_D,
                        ECMD_ETO_SET_C};

void eto_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 4, true);
}

edit_menu_row eto_menu[] = {
    {"ELL-TORUS MENU", nullptr, 0},
    {"Set r", eto_mode, ECMD_ETO_SET_R},
    {"Set D", eto_mode, ECMD_ETO_SET_D},
    {"Set C", eto_mode, ECMD_ETO_SET_C},
    {"Rotate C", eto_mode, ECMD_ETO_ROTATE_C},
    {"", nullptr, 0},
};

// Holds what the three lengths share: a minimum of 1e-10, which puts zero and negative values out
// of range, and no upper limit.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kR[] = {SCALAR("r", "Major Radius")};
const rt_edit_param_desc kD[] = {SCALAR("rd", "Tube Radius D")};
const rt_edit_param_desc kC[] = {SCALAR("c", "Semi-Minor Axis C")};
#undef SCALAR
const rt_edit_param_desc kRot[] = {{"rot_xyz", "Rotation X Y Z (deg)", RT_EDIT_PARAM_VECTOR, 0,
                                    RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT, "degrees", 0,
                                    nullptr, nullptr, nullptr}};
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_ETO_SET_R, "Set r", "geometry", 1, kR, 1, 10, nullptr},
    {ECMD_ETO_SET_D, "Set D", "geometry", 1, kD, 1, 20, nullptr},
    {ECMD_ETO_SET_C, "Set C", "geometry", 1, kC, 1, 30, nullptr},
    {ECMD_ETO_ROTATE_C, "Rotate C", "rotation", 1, kRot, 1, 40, nullptr},
};
const rt_edit_prim_desc kDesc = {"eto", "Elliptical Torus", 4, kCmds};

// The fields point into the record instead of holding copies, so eto must outlive f.
void fields_of(rt_eto_internal *eto, Field f[5]) {
    f[0] = {"Vertex", eto->V, 3, Conv::Length};
    f[1] = {"Normal", eto->N, 3, Conv::Normal};
    f[2] = {"Semi-major axis", eto->C, 3, Conv::Length};
    f[3] = {"Semi-minor length", &eto->r_d, 1, Conv::Length};
    f[4] = {"Radius of rotation", &eto->r, 1, Conv::Length};
}

// The parts of x along the torus normal and in the torus plane.
void split(const rt_eto_internal *eto, const vect_t x, fastf_t *along, fastf_t *in_plane) {
    vect_t n;
    VMOVE(n, eto->N);
    VUNITIZE(n);
    *along = VDOT(x, n);
    // For x = (3, 0, 4) and a normal along z, along is 4 and in_plane is sqrt(25 - 16) = 3.
    // Rounding can make the difference slightly negative, hence the floor of zero.
    const fastf_t sq = MAGSQ(x) - *along * *along;
    *in_plane = sq > 0.0 ? sqrt(sq) : 0.0;
}

// A value refused by the limits returns 0, just like a stored one, and leaves the record as it
// was; 1 means the edit could not run.
int eto_edit(rt_edit *s) {
    rt_eto_internal *eto = eto_of(s);
    fastf_t c_along, c_plane;
    split(eto, eto->C, &c_along, &c_plane);
    const fastf_t lc = MAGNITUDE(eto->C);
    switch (s->edflag) {
        case ECMD_ETO_SET_R: {
            if (one_number_prelude(s)) return 1;
            fastf_t v;
            if (!torus_radius(s, eto->r, &v)) return 0;
            // r is held against the in-plane reach of C and of the other semi-axis, which is r_d
            // long and perpendicular to C. With C = (3, 0, 4), N along z and r_d = 2 the bounds
            // are 3 and 4 * 2 / 5 = 1.6, so 2.5 is refused and 3 accepted.
            if (v >= c_plane && (lc < SMALL_FASTF || v >= c_along * eto->r_d / lc)) eto->r = v;
            return 0;
        }
        case ECMD_ETO_SET_D: {
            if (one_number_prelude(s)) return 1;
            fastf_t v;
            if (!torus_radius(s, eto->r_d, &v)) return 0;
            // r_d may not exceed the length of C; the SET_C case keeps the same rule from the
            // other side.
            if (v > lc) return 0;
            if (lc < SMALL_FASTF || v * c_along / lc <= eto->r) eto->r_d = v;
            return 0;
        }
        case ECMD_ETO_SET_C: {
            if (one_number_prelude(s)) return 1;
            if (nothing_pending(s)) return 0;
            // C is resized by a factor, which cannot give a zero vector a length, so that case is
            // an error.
            if (refuse_zero(s, lc)) return 1;
            const fastf_t f = length_factor(s, lc);
            if (f * lc < eto->r_d) return 0;
            vect_t c2;
            VSCALE(c2, eto->C, f);
            fastf_t a2, p2;
            split(eto, c2, &a2, &p2);
            // The test runs on a scaled copy, so a refused length leaves C alone. With an in-plane
            // part of 3 and r = 10, f = 3 gives 9 and passes, while f = 4 gives 12 and is dropped.
            if (p2 <= eto->r) VMOVE(eto->C, c2);
            return 0;
        }
        case ECMD_ETO_ROTATE_C: {
            mat_t m;
            if (rotation_matrix(s, m)) return 1;
            rotate_vec(eto->C, m);
            // Clears the step just applied, so that the next edit does not turn C by it again.
            MAT_IDN(s->rot_step);
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

}  // namespace

extern "C" {

void rt_edit_eto_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) eto_mode(s, mode);
}

struct edit_menu_row *rt_edit_eto_menu_item(const struct zn_tol *) {
    return eto_menu;
}

const struct rt_edit_prim_desc *rt_edit_eto_edit_desc(void) {
    return &kDesc;
}

int rt_edit_eto_edit(struct rt_edit *s) {
    return s ? eto_edit(s) : 1;
}

int rt_edit_eto_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 5)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

void rt_edit_eto_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *eto = static_cast<rt_eto_internal *>(ip->idb_ptr);
    RT_ETO_CK_MAGIC(eto);
    Field f[5];
    fields_of(eto, f);
    write_fields(p, f, 5, base2local);
}

int rt_edit_eto_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *eto = static_cast<rt_eto_internal *>(ip->idb_ptr);
    RT_ETO_CK_MAGIC(eto);
    Field f[5];
    fields_of(eto, f);
    return read_fields(fc, f, 5, local2base);
}

}  // extern "C"
