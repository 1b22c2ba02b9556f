// Editing of the truncated general cone and the right elliptical cylinder: mode selection and
// menu, typed edits of the height and the four semi-axes, rotation of H and of the axes, moving
// the end of H, mouse edits, the parameter text, the cylinder's own commands and the classifier
// of a cone's standard form.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tgc_edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <string>

#include "edit/edit_private.h"

using namespace rt_edit_impl;

namespace {

// Lengths below this cannot be scaled (and axes below it count as degenerate).
constexpr fastf_t kZeroLength = SMALL_FASTF;

// Returns the record held by the edit state itself, not a copy: what the commands write through
// this pointer changes the edited cone at once.
rt_tgc_internal *cone_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *tgc = static_cast<rt_tgc_internal *>(s->internal.idb_ptr);
    RT_TGC_CK_MAGIC(tgc);
    return tgc;
}

// Appends `text` to msgs, clears e_inpara and refuses.
int refuse(rt_edit *s, const char *text) {
    // Clearing e_inpara drops the rejected numbers, so that a later edit does not take them up as
    // its own input.
    zu_vls_strcat(s->msgs, text);
    s->e_inpara = 0;
    return 1;
}

// The one-number prelude of the length commands; 1 when the command is refused.
int one_number_prelude(rt_edit *s) {
    // Accepts no number (mouse or knobs) or one positive finite number. The negated comparison in
    // the check also catches NaN.
    if (s->e_inpara >= 2) return refuse(s, "ERROR: only one argument needed\n");
    if (s->e_inpara == 1) {
        // NaN and infinite values would leave the cone unusable: they count as bad factors.
        if (!(s->e_para[0] > 0.0) || !isfinite(s->e_para[0]))
            return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
        // Converted in place: after the prelude, e_para is in base units and length_factor uses it
        // without converting again.
        VSCALE(s->e_para, s->e_para, s->local2base);
    }
    return 0;
}

// The factor that gives `v` the typed length (times the path scale), stored in es_scale; with no
// typed number the es_scale that the mouse or the knobs left.
fastf_t length_factor(rt_edit *s, const vect_t v) {
    // Example: typed 50 with |v| = 20 and a path scale of 1 gives a factor of 2.5. v must be
    // non-zero when a number was typed, which set_length checks, and it must still have its old
    // length, so the factor is taken before the vector is scaled.
    if (s->e_inpara == 1) s->es_scale = s->e_para[0] * s->path_mat[15] / MAGNITUDE(v);
    return s->es_scale;
}

// v <- v x |to| / |v|.
void scale_to_length_of(vect_t v, const vect_t to) {
    // Keeps the direction of v. It divides by |v|, so a zero v has to be refused beforehand.
    const fastf_t f = MAGNITUDE(to) / MAGNITUDE(v);
    VSCALE(v, v, f);
}

bool zero_length(const vect_t v) {
    return MAGNITUDE(v) < kZeroLength;
}

// The rotation of convention 5 into `m`; 1 when the command is refused.
int rotation_matrix(rt_edit *s, mat_t m) {
    // Three typed angles are turned into a rotation by absolute_rotation; with none typed, the
    // step already in rot_step is used. Other counts are refused.
    if (s->e_inpara == 3) {
        absolute_rotation(s);
    } else if (s->e_inpara != 0) {
        return refuse(s, "ERROR: three arguments needed\n");
    }
    // For a rotation given in model coordinates the matrix goes from the stored space to the
    // model, rotates about the keypoint and comes back, reading the product from right to left.
    // The callers apply it to vectors, so its translation has no effect. Otherwise the step acts
    // directly in the stored space.
    if (s->model_coords) {
        mat_t about, tmp;
        zn_mat_xform_about_pnt(about, s->rot_step, s->keypoint_pos);
        zn_mat_mul(tmp, about, s->path_mat);
        zn_mat_mul(m, s->path_inv, tmp);
    } else {
        MAT_COPY(m, s->rot_step);
    }
    return 0;
}

void rotate_vec(vect_t v, const mat_t m) {
    // MAT4X3VEC writes one component at a time while still reading the input, so rotating in place
    // would mix old and new values.
    vect_t out;
    MAT4X3VEC(out, m, v);
    VMOVE(v, out);
}

// Unit vector by the library's normalisation rule.
void unit_of(vect_t out, const vect_t in) {
    VMOVE(out, in);
    VUNITIZE(out);
}

// Setting the height with the top axes following the sides (adj_cd) or the base axes following
// them while the top stays (the other). Nothing changes when an axis would reverse or vanish.
void set_h_keep_sides(rt_edit *s, rt_tgc_internal *tgc, bool adj_cd) {
    // Slides each moving axis along the line through both ends of the side, so the slope is kept.
    // With |A| = 4, |C| = 2 and height 10, a new height of 15 gives f = 1.5 and t = -0.5, and C
    // becomes 2 - 0.5 * (4 - 2) = 1. At height 20 C would reach 0, and the cone is left alone.
    const fastf_t f = length_factor(s, tgc->H);
    const fastf_t t = 1.0 - f;
    vect_t p, q, diff;
    // end1 and end2 are the axes that change, other1 and other2 those of the end that stays.
    const fastf_t *end1 = adj_cd ? tgc->C : tgc->A;
    const fastf_t *end2 = adj_cd ? tgc->D : tgc->B;
    const fastf_t *other1 = adj_cd ? tgc->A : tgc->C;
    const fastf_t *other2 = adj_cd ? tgc->B : tgc->D;
    VSUB2(diff, other1, end1);
    VJOIN1(p, end1, t, diff);
    VSUB2(diff, other2, end2);
    VJOIN1(q, end2, t, diff);
    // A negative dot product means the axis passed through zero and points the other way. Both new
    // axes are computed before anything is stored, so this return leaves the cone whole;
    // set_length still reports 0.
    if (VDOT(end1, p) < 0.0 || VDOT(end2, q) < 0.0 || MAGNITUDE(p) < kZeroLength ||
        MAGNITUDE(q) < kZeroLength)
        return;
    if (adj_cd) {
        VMOVE(tgc->C, p);
        VMOVE(tgc->D, q);
        VSCALE(tgc->H, tgc->H, f);
    } else {
        VMOVE(tgc->A, p);
        VMOVE(tgc->B, q);
        vect_t h2;
        VSCALE(h2, tgc->H, f);
        // V + H is the top centre, so taking the new height off it keeps the top in place while V
        // moves. With V at z = 0 and H going from 10 to 15, V ends at z = -5. Both the old and the
        // new H are needed, which is why H is stored last.
        VADD2(tgc->V, tgc->V, tgc->H);
        VSUB2(tgc->V, tgc->V, h2);
        VMOVE(tgc->H, h2);
    }
}

// The length commands: 2027-2035, 2111, 2112.
int set_length(rt_edit *s, rt_tgc_internal *tgc) {
    // Runs in a fixed order: check and convert the number, pick the vectors, refuse those that
    // cannot be scaled, then change the cone. A refusal therefore comes before any vector is
    // altered.
    if (one_number_prelude(s)) return 1;
    // Without a typed number the mouse or the knobs leave the factor; none pending, nothing to do.
    if (s->e_inpara == 0 && s->es_scale < SMALL_FASTF) return 0;

    // The vector whose length is set, and those scaled to its length, must not be zero.
    const fastf_t *set = nullptr;
    // Vectors that take on the new length of `set`; null entries are unused.
    const fastf_t *follow[3] = {nullptr, nullptr, nullptr};
    switch (s->edflag) {
        case ECMD_TGC_SET_H: case ECMD_TGC_SET_H_MOVE_V:
        case ECMD_TGC_SET_H_ADJ_CD: case ECMD_TGC_SET_H_MOVE_V_ADJ_AB: set = tgc->H; break;
        case ECMD_TGC_SET_A: set = tgc->A; break;
        case ECMD_TGC_SET_B: set = tgc->B; break;
        case ECMD_TGC_SET_C: set = tgc->C; break;
        case ECMD_TGC_SET_D: set = tgc->D; break;
        case ECMD_TGC_SET_AB: set = tgc->A; follow[0] = tgc->B; break;
        case ECMD_TGC_SET_CD: set = tgc->C; follow[0] = tgc->D; break;
        // Safe as a default only because tgc_edit sends nothing but the length commands here; a
        // new one needs its own case, or it would set all four axes.
        default:  // ECMD_TGC_SET_ABCD
            set = tgc->A;
            follow[0] = tgc->B;
            follow[1] = tgc->C;
            follow[2] = tgc->D;
            break;
    }
    // The main vector matters only with a typed number, since only then is its length a divisor.
    // The followers are divided by their own length in scale_to_length_of either way, so they are
    // checked in both cases.
    bool degenerate = s->e_inpara == 1 && zero_length(set);
    for (const fastf_t *f : follow) degenerate = degenerate || (f && zero_length(f));
    if (degenerate) return refuse(s, "ERROR: zero-length vector cannot be scaled\n");

    switch (s->edflag) {
        case ECMD_TGC_SET_H_ADJ_CD:
            set_h_keep_sides(s, tgc, true);
            return 0;
        case ECMD_TGC_SET_H_MOVE_V_ADJ_AB:
            set_h_keep_sides(s, tgc, false);
            return 0;
        // Same step as in set_h_keep_sides: the top centre stays and V moves, but the four axes
        // keep their values.
        case ECMD_TGC_SET_H_MOVE_V: {
            vect_t h2;
            VSCALE(h2, tgc->H, length_factor(s, tgc->H));
            VADD2(tgc->V, tgc->V, tgc->H);
            VSUB2(tgc->V, tgc->V, h2);
            VMOVE(tgc->H, h2);
            return 0;
        }
        // Plain scaling, which also serves ECMD_TGC_SET_H with V fixed. The casts are allowed
        // because `set` and `follow` point into the editable record. Followers are matched after v
        // has its new length: with |A| = 4 and |B| = 2, typing 8 for A,B makes both 8.
        default: {
            fastf_t *v = const_cast<fastf_t *>(set);
            const fastf_t f = length_factor(s, v);
            VSCALE(v, v, f);
            for (const fastf_t *fv : follow)
                if (fv) scale_to_length_of(const_cast<fastf_t *>(fv), v);
            return 0;
        }
    }
}

// Moving the end of H (2005, 2006).
int move_end_h(rt_edit *s, rt_tgc_internal *tgc) {
    // Three typed numbers are the new end point, and H is that point minus V. With none typed, H
    // is taken as it stands, as rt_edit_tgc_edit_xy leaves it after a mouse move, and only the
    // check and the rebuilding of the axes are done.
    if (s->e_inpara == 3) {
        point_t p, stored;
        VSCALE(p, s->e_para, s->local2base);
        // A point in model coordinates is brought into the stored space first, because V and H are
        // stored there.
        if (s->model_coords) {
            MAT4X3PNT(stored, s->path_inv, p);
            VMOVE(p, stored);
        }
        VSUB2(tgc->H, p, tgc->V);
    } else if (s->e_inpara != 0) {
        return refuse(s, "ERROR: three arguments needed\n");
    }
    // A vanishing H would leave no direction to build the axes from. It is replaced by a unit
    // vector along +Z, and the call still returns 1, with the axes untouched.
    if (MAGNITUDE(tgc->H) <= SQRT_SMALL_FASTF) {
        zu_vls_strcat(s->msgs, "Zero H vector not allowed, resetting to +Z\n");
        fire(s, RT_EDIT_KEY_REFUSED);
        VSET(tgc->H, 0.0, 0.0, 1.0);
        return 1;
    }
    // This command changes H alone and may leave the cone oblique; the (rt) command goes on to
    // make the axes perpendicular again.
    if (s->edflag == ECMD_TGC_MOVE_END_H) return 0;

    // Rebuild the four axes perpendicular to the new H, keeping their lengths.
    const fastf_t la = static_cast<float>(MAGNITUDE(tgc->A));
    // The lengths are read before B is overwritten below. They pass through float, so they keep
    // about seven significant digits.
    const fastf_t lb = static_cast<float>(MAGNITUDE(tgc->B));
    const fastf_t lc = static_cast<float>(MAGNITUDE(tgc->C));
    const fastf_t ld = static_cast<float>(MAGNITUDE(tgc->D));
    // Takes some direction perpendicular to H, not the one nearest the old B, so the ellipses may
    // turn about H. A follows from B x H, and C and D get the directions of A and B, which leaves
    // both ends aligned.
    zn_vec_perp(tgc->B, tgc->H);
    vect_t cross, ua, ub;
    VCROSS(cross, tgc->B, tgc->H);
    unit_of(ua, cross);
    unit_of(ub, tgc->B);
    VSCALE(tgc->C, ua, lc);
    VSCALE(tgc->D, ub, ld);
    VSCALE(tgc->A, ua, la);
    VSCALE(tgc->B, ub, lb);
    return 0;
}

// Chooses the handler from edflag and returns 0, or 1 when the command is refused. A mode without
// a case here goes to the generic editor.
int tgc_edit(rt_edit *s) {
    rt_tgc_internal *tgc = cone_of(s);
    switch (s->edflag) {
        case ECMD_TGC_SET_H: case ECMD_TGC_SET_H_MOVE_V:
        case ECMD_TGC_SET_A: case ECMD_TGC_SET_B: case ECMD_TGC_SET_C: case ECMD_TGC_SET_D:
        case ECMD_TGC_SET_AB: case ECMD_TGC_SET_CD: case ECMD_TGC_SET_ABCD:
        case ECMD_TGC_SET_H_ADJ_CD: case ECMD_TGC_SET_H_MOVE_V_ADJ_AB:
            return set_length(s, tgc);
        case ECMD_TGC_ROTATE_H:
        case ECMD_TGC_ROTATE_AXB: {
            mat_t m;
            if (rotation_matrix(s, m)) return 1;
            // Rotating H leaves the axes where they are, and rotating the axes leaves H; V stays
            // fixed in both.
            if (s->edflag == ECMD_TGC_ROTATE_H) {
                rotate_vec(tgc->H, m);
            } else {
                rotate_vec(tgc->A, m);
                rotate_vec(tgc->B, m);
                rotate_vec(tgc->C, m);
                rotate_vec(tgc->D, m);
            }
            // The step has been used up; left in place, the next edit would apply it again.
            MAT_IDN(s->rot_step);
            return 0;
        }
        case ECMD_TGC_MOVE_END_H_RT:
        case ECMD_TGC_MOVE_END_H:
            return move_end_h(s, tgc);
        default:
            return rt_edit_generic_edit(s);
    }
}

// The six vectors of the parameter text, in order.
fastf_t *param_vec(rt_tgc_internal *tgc, int i) {
    // Sets the line order for both the writer and the reader of the parameter text. i must be 0 to
    // 5; it is not checked.
    fastf_t *const vecs[6] = {tgc->V, tgc->H, tgc->A, tgc->B, tgc->C, tgc->D};
    return vecs[i];
}

// Must stay in the order of param_vec, since both are indexed by the same line number.
const char *const kParamLabels[6] = {"Vertex", "Height", "A", "B", "C", "D"};

// Stores the command and the kind of edit that goes with it: 1 for moving the end of H, 3 for
// rotations and 2 for the rest, which are the length commands. The state callback runs last, so it
// sees both fields set.
void tgc_mode(rt_edit *s, int mode) {
    s->edflag = mode;
    s->edmode = 2;
    switch (mode) {
        case ECMD_TGC_MOVE_END_H_RT: case ECMD_TGC_MOVE_END_H:
        case ECMD_TGC_MOVE_END_H_ADJ_CD: case ECMD_TGC_MOVE_END_H_MOVE_V_ADJ_AB:
            s->edmode = 1;
            break;
        case ECMD_TGC_ROTATE_H: case ECMD_TGC_ROTATE_AXB:
            s->edmode = 3;
            break;
        default:
            break;
    }
    // The callback gets the address of a local, which is valid only during the call.
    int selected = 1;
    fire(s, RT_EDIT_KEY_STATE, &selected);
}

// Each command row pairs tgc_mode with the mode it selects; the first and last rows have no
// handler. The table is shared and not const, as rt_edit_tgc_menu_item hands out a pointer to it.
edit_menu_row tgc_menu[] = {
    {"TGC MENU", nullptr, 0},
    {"Set H", tgc_mode, ECMD_TGC_SET_H},
    {"Set H (move V)", tgc_mode, ECMD_TGC_SET_H_MOVE_V},
    {"Set H (adj C,D)", tgc_mode, ECMD_TGC_SET_H_ADJ_CD},
    {"Set H (move V, adj A,B)", tgc_mode, ECMD_TGC_SET_H_MOVE_V_ADJ_AB},
    {"Set A", tgc_mode, ECMD_TGC_SET_A},
    {"Set B", tgc_mode, ECMD_TGC_SET_B},
    {"Set C", tgc_mode, ECMD_TGC_SET_C},
    {"Set D", tgc_mode, ECMD_TGC_SET_D},
    {"Set A,B", tgc_mode, ECMD_TGC_SET_AB},
    {"Set C,D", tgc_mode, ECMD_TGC_SET_CD},
    {"Set A,B,C,D", tgc_mode, ECMD_TGC_SET_ABCD},
    {"Rotate H", tgc_mode, ECMD_TGC_ROTATE_H},
    {"Rotate AxB", tgc_mode, ECMD_TGC_ROTATE_AXB},
    {"Move End H(rt)", tgc_mode, ECMD_TGC_MOVE_END_H_RT},
    {"Move End H", tgc_mode, ECMD_TGC_MOVE_END_H},
    {"", nullptr, 0},
};

// Descriptors -------------------------------------------------------------------------------------

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
// Lower bound stated in the descriptors only; the commands do their own checks and do not read it.
constexpr double kMinLength = 1e-10;

// One scalar length descriptor with a lower bound and no upper one. It is also used for the
// cylinder's radii and undefined after them.
#define TGC_SCALAR(n, l) {n, l, RT_EDIT_PARAM_SCALAR, 0, kMinLength, kNoLimit, "length", 0, nullptr, nullptr, nullptr}
const rt_edit_param_desc kH[] = {TGC_SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kA[] = {TGC_SCALAR("a", "Semi-Axis A")};
const rt_edit_param_desc kB[] = {TGC_SCALAR("b", "Semi-Axis B")};
const rt_edit_param_desc kC[] = {TGC_SCALAR("c", "Semi-Axis C (top)")};
const rt_edit_param_desc kD[] = {TGC_SCALAR("d", "Semi-Axis D (top)")};
const rt_edit_param_desc kAB[] = {TGC_SCALAR("ab", "A = B")};
const rt_edit_param_desc kCD[] = {TGC_SCALAR("cd", "C = D")};
const rt_edit_param_desc kABCD[] = {TGC_SCALAR("abcd", "A = B = C = D")};
// Coordinates may be negative, so neither bound is set here or for the rotation.
const rt_edit_param_desc kEnd[] = {{"endpoint", "New Endpoint (X Y Z)", RT_EDIT_PARAM_POINT, 0,
                                    kNoLimit, kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kRot[] = {{"rot_xyz", "Rotation X Y Z (deg)", RT_EDIT_PARAM_VECTOR, 0,
                                    kNoLimit, kNoLimit, "degrees", 0, nullptr, nullptr, nullptr}};

// Names every cone form used in the command table. Commands that do not apply to all of them carry
// a shorter list instead.
constexpr const char *kAll = "tgc,trc,tec,rec,rcc";

const rt_edit_cmd_desc kTgcCmds[] = {
    {ECMD_TGC_SET_H, "Set H", "geometry", 1, kH, 1, 10, kAll},
    {ECMD_TGC_SET_H_MOVE_V, "Set H (move V)", "geometry", 1, kH, 1, 20, kAll},
    {ECMD_TGC_SET_H_ADJ_CD, "Set H (adj C,D)", "geometry", 1, kH, 1, 30, kAll},
    {ECMD_TGC_SET_H_MOVE_V_ADJ_AB, "Set H (move V, adj A,B)", "geometry", 1, kH, 1, 40, kAll},
    {ECMD_TGC_SET_A, "Set A", "geometry", 1, kA, 1, 50, "tgc,tec,rec"},
    {ECMD_TGC_SET_B, "Set B", "geometry", 1, kB, 1, 60, "tgc,tec,rec"},
    {ECMD_TGC_SET_C, "Set C", "geometry", 1, kC, 1, 70, "tgc,tec"},
    {ECMD_TGC_SET_D, "Set D", "geometry", 1, kD, 1, 80, "tgc,tec"},
    {ECMD_TGC_SET_AB, "Set A,B", "geometry", 1, kAB, 1, 90, kAll},
    {ECMD_TGC_SET_CD, "Set C,D", "geometry", 1, kCD, 1, 100, "tgc,trc,tec"},
    {ECMD_TGC_SET_ABCD, "Set A,B,C,D", "geometry", 1, kABCD, 1, 110, kAll},
    {ECMD_TGC_MOVE_END_H_RT, "Move End H(rt)", "move", 1, kEnd, 1, 120, kAll},
    {ECMD_TGC_MOVE_END_H, "Move End H", "move", 1, kEnd, 1, 130, kAll},
    {ECMD_TGC_MOVE_END_H_ADJ_CD, "Move End H (adj C,D)", "move", 1, kEnd, 1, 140, kAll},
    {ECMD_TGC_MOVE_END_H_MOVE_V_ADJ_AB, "Move End H (move V, adj A,B)", "move", 1, kEnd, 1, 150,
     kAll},
    {ECMD_TGC_ROTATE_H, "Rotate H", "rotation", 1, kRot, 1, 160, kAll},
    {ECMD_TGC_ROTATE_AXB, "Rotate AxB", "rotation", 1, kRot, 1, 170, kAll},
};
// The count comes from the size of the table, so a row added to kTgcCmds is picked up without
// another change.
const rt_edit_prim_desc kTgcDesc = {"tgc", "Truncated General Cone",
                                    static_cast<int>(sizeof(kTgcCmds) / sizeof(kTgcCmds[0])),
                                    kTgcCmds};

const rt_edit_param_desc kRecV[] = {{"v", "Base Center (X Y Z)", RT_EDIT_PARAM_POINT, 0, kNoLimit,
                                     kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kRecH[] = {{"h", "Height Vector (X Y Z)", RT_EDIT_PARAM_VECTOR, 0,
                                     kNoLimit, kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kRecR1[] = {TGC_SCALAR("r1", "Radius 1")};
const rt_edit_param_desc kRecR2[] = {TGC_SCALAR("r2", "Radius 2")};
const rt_edit_param_desc kRecR[] = {TGC_SCALAR("r", "Radius (R1=R2)")};
#undef TGC_SCALAR

const rt_edit_cmd_desc kRecCmds[] = {
    {ECMD_REC_SET_V, "Set V", "geometry", 1, kRecV, 0, 10, nullptr},
    {ECMD_REC_SET_H, "Set H", "geometry", 1, kRecH, 0, 20, nullptr},
    {ECMD_REC_SET_RADIUS_1, "Set Radius 1", "geometry", 1, kRecR1, 0, 30, nullptr},
    {ECMD_REC_SET_RADIUS_2, "Set Radius 2", "geometry", 1, kRecR2, 0, 40, nullptr},
    {ECMD_REC_SET_RADIUS, "Set Radius", "geometry", 1, kRecR, 0, 50, nullptr},
};
const rt_edit_prim_desc kRecDesc = {"rec", "Right Elliptic Cylinder",
                                    static_cast<int>(sizeof(kRecCmds) / sizeof(kRecCmds[0])),
                                    kRecCmds};

// The cylinder's commands --------------------------------------------------------------------------

// v <- v x r / |v|, with |v| taken as 1 when it is below 1e-77.
void scale_to_radius(vect_t v, fastf_t r) {
    // A zero vector has no direction to scale: dividing by 1 instead of its length leaves it zero
    // rather than NaN.
    fastf_t len = MAGNITUDE(v);
    if (len < SMALL_FASTF) len = 1.0;
    VSCALE(v, v, r / len);
}

// Unit vector in double precision (plain division by the length).
void exact_unit(vect_t out, const vect_t in) {
    // Has no guard against a zero input; rec_set_h makes sure of the length before each call.
    const fastf_t len = MAGNITUDE(in);
    VSCALE(out, in, 1.0 / len);
}

// Sets H and rebuilds the axes around it so that the shape remains a right cylinder with its two
// radii. Without exactly three numbers it does nothing and returns 0.
int rec_set_h(rt_edit *s, rt_tgc_internal *tgc) {
    if (s->e_inpara != 3) return 0;
    vect_t h;
    VSCALE(h, s->e_para, s->local2base);
    // The negated form refuses NaN as well as a vanishing vector, before the cone is touched.
    if (!(MAGNITUDE(h) >= SMALL_FASTF)) {
        zu_vls_strcat(s->msgs, "ERROR: H vector must have non-zero length\n");
        return 1;
    }
    // The radii are saved here because the axes are rebuilt from unit vectors and must get their
    // lengths back.
    const fastf_t la = MAGNITUDE(tgc->A);
    const fastf_t lb = MAGNITUDE(tgc->B);
    VMOVE(tgc->H, h);
    vect_t uh, a, ua, cross, ub;
    exact_unit(uh, h);
    // Removes from A its part along the new H, so A turns as little as possible. For A = (3,0,0)
    // and H along (1,0,1) this leaves (1.5,0,-1.5), which is then stretched back to length 3.
    VJOIN1(a, tgc->A, -VDOT(tgc->A, uh), uh);
    // When the new H runs along the old A nothing is left over, and a perpendicular direction is
    // taken instead.
    if (MAGNITUDE(a) < SMALL_FASTF) zn_vec_perp(a, uh);
    exact_unit(ua, a);
    // H x A in this order makes A x B point along H, whichever hand the axes had before.
    VCROSS(cross, uh, ua);
    exact_unit(ub, cross);
    VSCALE(tgc->A, ua, la);
    VSCALE(tgc->B, ub, lb);
    // The top ellipse is copied from the base, which is what makes the cone a cylinder.
    VMOVE(tgc->C, tgc->A);
    VMOVE(tgc->D, tgc->B);
    return 0;
}

int rec_set_radius(rt_edit *s, rt_tgc_internal *tgc) {
    if (s->e_inpara != 1) return 0;
    // Converted into a local; e_para keeps the typed value, unlike in one_number_prelude.
    const fastf_t r = s->e_para[0] * s->local2base;
    // Refuses zero, negative, NaN and infinite radii before the cone is changed.
    if (!(r >= SMALL_FASTF) || !isfinite(r)) {
        zu_vls_strcat(s->msgs, "ERROR: radius must be positive\n");
        return 1;
    }
    // Each test excludes the other radius's command, so ECMD_REC_SET_RADIUS passes both and gives
    // A and B the same length. C and D are copied along so that the top stays equal to the base.
    if (s->edflag != ECMD_REC_SET_RADIUS_2) {
        scale_to_radius(tgc->A, r);
        VMOVE(tgc->C, tgc->A);
    }
    if (s->edflag != ECMD_REC_SET_RADIUS_1) {
        scale_to_radius(tgc->B, r);
        VMOVE(tgc->D, tgc->B);
    }
    return 0;
}

}  // namespace

extern "C" {

void rt_edit_tgc_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    tgc_mode(s, mode);
}

struct edit_menu_row *rt_edit_tgc_menu_item(const struct zn_tol *) {
    return tgc_menu;
}

const struct rt_edit_prim_desc *rt_edit_tgc_edit_desc(void) {
    return &kTgcDesc;
}

const struct rt_edit_prim_desc *rt_edit_rec_edit_desc(void) {
    return &kRecDesc;
}

// The redraw callback fires after a refused command too; the return value tells the two apart.
int rt_edit_tgc_edit(struct rt_edit *s) {
    if (!s) return 1;
    const int ret = tgc_edit(s);
    fire(s, RT_EDIT_KEY_REDRAW);
    return ret;
}

// Turns a mouse position into an edit. End-of-H moves write H here, lengths leave a scale factor
// for the edit that follows, and rotations are refused.
int rt_edit_tgc_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case ECMD_TGC_MOVE_END_H_RT: case ECMD_TGC_MOVE_END_H:
        case ECMD_TGC_MOVE_END_H_ADJ_CD: case ECMD_TGC_MOVE_END_H_MOVE_V_ADJ_AB: {
            if (!s->edit_view) return 1;
            rt_tgc_internal *tgc = cone_of(s);
            const zview *v = s->edit_view;
            point_t axes_view, view_pt, model, stored;
            // The mouse supplies only x and y, so the depth is borrowed from axes_pos, which
            // rt_edit_tgc_axes_pos puts at the end of H in the two basic move modes. The end then
            // moves parallel to the screen instead of jumping in depth.
            MAT4X3PNT(axes_view, v->gv_model2view, s->axes_pos);
            VSET(view_pt, mousevec[0], mousevec[1], axes_view[2]);
            MAT4X3PNT(model, v->gv_view2model, view_pt);
            // From view to model to the stored space, where V lives; subtracting V before the last
            // step would mix two spaces.
            MAT4X3PNT(stored, s->path_inv, model);
            VSUB2(tgc->H, stored, tgc->V);
            const vect_t origin = {0.0, 0.0, 0.0};
            rt_edit_update_knob_tran(s, origin);
            return 0;
        }
        case ECMD_TGC_ROTATE_H:
        case ECMD_TGC_ROTATE_AXB: {
            const rt_edit_functab *row = row_of(s);
            zu_vls_printf(s->msgs, "%s: XY edit undefined in solid edit mode %d\n",
                          row ? row->ft_label : "", s->edflag);
            fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
        }
        case ECMD_TGC_SET_H: case ECMD_TGC_SET_H_MOVE_V:
        case ECMD_TGC_SET_A: case ECMD_TGC_SET_B: case ECMD_TGC_SET_C: case ECMD_TGC_SET_D:
        case ECMD_TGC_SET_AB: case ECMD_TGC_SET_CD: case ECMD_TGC_SET_ABCD:
        case ECMD_TGC_SET_H_ADJ_CD: case ECMD_TGC_SET_H_MOVE_V_ADJ_AB: {
            // The mouse scaling of the generic scale command, for the length commands.
            const int saved = s->edflag;
            // The generic handler goes by edflag, so the scale mode is lent to it for this call.
            // Without putting the old value back, the next edit would no longer reach the length
            // command.
            s->edflag = RT_EDIT_PRIM_SCALE;
            const int ret = rt_edit_generic_xy(s, mousevec);
            s->edflag = saved;
            return ret;
        }
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

void rt_edit_tgc_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip) {
    if (!s || !ip) return;
    // While the end of H is being moved the axes sit on that end; in the other modes they sit on
    // the keypoint.
    if (s->edflag == ECMD_TGC_MOVE_END_H_RT || s->edflag == ECMD_TGC_MOVE_END_H) {
        RT_CK_DB_INTERNAL(ip);
        const auto *tgc = static_cast<const rt_tgc_internal *>(ip->idb_ptr);
        RT_TGC_CK_MAGIC(tgc);
        point_t v;
        vect_t h;
        // V is transformed as a point and H as a vector, since only the point takes the
        // translation of the path.
        MAT4X3PNT(v, s->path_mat, tgc->V);
        MAT4X3VEC(h, s->path_mat, tgc->H);
        VADD2(s->axes_pos, v, h);
        return;
    }
    VMOVE(s->axes_pos, s->keypoint_pos);
}

// Writes six lines of label and three numbers in local units, in the order rt_edit_tgc_read_params
// expects.
void rt_edit_tgc_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    RT_CK_DB_INTERNAL(ip);
    auto *tgc = static_cast<rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tgc);
    for (int i = 0; i < 6; i++) {
        const fastf_t *v = param_vec(tgc, i);
        zu_vls_printf(p, "%s: %.9f %.9f %.9f\n", kParamLabels[i], v[0] * base2local,
                      v[1] * base2local, v[2] * base2local);
    }
}

// Lines are matched by position, not by label. Returns 1 if the text ends before the sixth line;
// values from lines already read have been stored by then, so a failed read can leave the cone
// partly changed.
int rt_edit_tgc_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *tgc = static_cast<rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tgc);

    // Lines end at carriage returns when the first one is followed by a line feed.
    std::string text(fc);
    // Only the first carriage return decides, and the choice then holds for the whole text.
    const char *first_cr = strchr(fc, '\r');
    const bool crlf = first_cr && first_cr[1] == '\n';
    const char term = crlf ? '\r' : '\n';
    const size_t step = crlf ? 2 : 1;

    size_t pos = 0;
    for (int i = 0; i < 6; i++) {
        if (pos >= text.size()) return 1;
        const size_t end = text.find(term, pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // The numbers start after the last colon, or at the start of the line when there is none,
        // so the label can be missing or changed.
        const size_t colon = line.rfind(':');
        const char *nums = line.c_str() + (colon == std::string::npos ? 0 : colon + 1);
        fastf_t *v = param_vec(tgc, i);
        // Components that the line does not give keep their values.
        double vals[3] = {0.0, 0.0, 0.0};
        // On a line without numbers sscanf returns 0 or a negative value; the loop then does not
        // run and the vector keeps its value. "Height: 0 0 5" with local2base 25.4 stores (0, 0,
        // 127).
        const int n = sscanf(nums, "%lf %lf %lf", &vals[0], &vals[1], &vals[2]);
        for (int k = 0; k < n && k < 3; k++) v[k] = vals[k] * local2base;
        // The sixth line may end without a terminator; running out earlier is an error.
        if (end == std::string::npos) return (i == 5) ? 0 : 1;
        pos = end + step;
    }
    return 0;
}

void rt_edit_rec_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    s->edflag = mode;
    // The generic choice comes first and is then replaced for the cylinder's own commands, so
    // inherited modes keep it.
    s->edmode = generic_edmode(mode);
    if (mode == ECMD_REC_SET_V)
        s->edmode = 1;
    else if (mode >= ECMD_REC_SET_H && mode <= ECMD_REC_SET_RADIUS)
        s->edmode = 2;
}

// Handles the five cylinder commands itself and passes other modes to the cone's editor, so the
// cone commands work on a cylinder too.
int rt_edit_rec_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_REC_SET_V: {
            rt_tgc_internal *tgc = cone_of(s);
            // Without exactly three numbers V stays as it is and the call still returns 0.
            if (s->e_inpara == 3) VSCALE(tgc->V, s->e_para, s->local2base);
            return 0;
        }
        case ECMD_REC_SET_H:
            return rec_set_h(s, cone_of(s));
        case ECMD_REC_SET_RADIUS_1:
        case ECMD_REC_SET_RADIUS_2:
        case ECMD_REC_SET_RADIUS:
            return rec_set_radius(s, cone_of(s));
        default:
            return rt_edit_tgc_edit(s);
    }
}

int rt_edit_rec_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    // The range test relies on the ids running without gaps from ECMD_REC_SET_V to
    // ECMD_REC_SET_RADIUS, and so does the default case below. vals needs room for three numbers
    // for V and H, one for the radii.
    if (!s || !vals || cmd_id < ECMD_REC_SET_V || cmd_id > ECMD_REC_SET_RADIUS) return 1;
    const rt_tgc_internal *tgc = cone_of(s);
    const fastf_t f = s->base2local;
    switch (cmd_id) {
        case ECMD_REC_SET_V:
            VSCALE(vals, tgc->V, f);
            break;
        case ECMD_REC_SET_H:
            VSCALE(vals, tgc->H, f);
            break;
        case ECMD_REC_SET_RADIUS_1:
            vals[0] = MAGNITUDE(tgc->A) * f;
            break;
        case ECMD_REC_SET_RADIUS_2:
            vals[0] = MAGNITUDE(tgc->B) * f;
            break;
        default:
            // A single radius for a cylinder that may be elliptical is reported as the mean:
            // lengths 2 and 4 give 3.
            vals[0] = 0.5 * (MAGNITUDE(tgc->A) + MAGNITUDE(tgc->B)) * f;
            break;
    }
    return 0;
}

// Goes by the lengths of the four axes alone; neither their directions nor the angle to H are
// looked at.
int rt_tgc_std_type(const struct rt_db_internal *ip, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    const auto *tgc = static_cast<const rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tgc);
    ZN_CK_TOL(tol);
    const fastf_t a = MAGNITUDE(tgc->A), b = MAGNITUDE(tgc->B);
    const fastf_t c = MAGNITUDE(tgc->C), d = MAGNITUDE(tgc->D);
    const fastf_t t = tol->dist;
    // Both comparisons are strict, so with a tolerance of 0 even identical lengths count as
    // different and the result is RT_TGC_STD_OTHER.
    auto eq = [t](fastf_t x, fastf_t y) { return -t < x - y && x - y < t; };
    // The order matters, because a circular cylinder would also pass the elliptical test below.
    // Lengths A, B, C, D of 5,5,5,5 give RCC, 5,5,3,3 TRC, 5,3,5,3 REC and 5,3,4,2 OTHER, with a
    // tolerance well below 1.
    if (eq(a, b) && eq(c, d)) return eq(a, c) ? RT_TGC_STD_RCC : RT_TGC_STD_TRC;
    if (eq(a, c) && eq(b, d)) return RT_TGC_STD_REC;
    return RT_TGC_STD_OTHER;
}

}  // extern "C"
