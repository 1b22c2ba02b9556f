// Editing of the ARS point by point and curve by curve: picking and stepping the selected point,
// moving the point, its curve or its column, scaling a curve or a column about its centroid,
// duplicating, inserting and deleting curves and columns, the two menus and the mouse edits.
//
// Every curve keeps its closing copy of its first point after each edit, as the record requires.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/ars_edit.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ars_private.h"
#include "edit/edit_private.h"

using namespace rt_edit_impl;

namespace {

rt_ars_internal *ars_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *ars = static_cast<rt_ars_internal *>(s->internal.idb_ptr);
    RT_ARS_CK_MAGIC(ars);
    return ars;
}

rt_ars_edit *state_of(rt_edit *s) {
    return static_cast<rt_ars_edit *>(s->prim_state);
}

bool curve_fits(const rt_ars_edit *st, const rt_ars_internal *ars) {
    return st && st->selected_curve >= 0 &&
           static_cast<size_t>(st->selected_curve) < ars->ncurves &&
           ars->curves[st->selected_curve];
}

bool column_fits(const rt_ars_edit *st, const rt_ars_internal *ars) {
    return st && st->selected_column >= 0 &&
           static_cast<size_t>(st->selected_column) < ars->pts_per_curve;
}

// A point is selected when both indices name a point of the record. The row has no reset slot,
// so a checkpoint revert can leave indices past the end of the restored record: a selection that
// no longer fits counts as none.
bool point_selected(const rt_ars_edit *st, const rt_ars_internal *ars) {
    return curve_fits(st, ars) && column_fits(st, ars);
}

fastf_t *sel_point(const rt_ars_edit *st, const rt_ars_internal *ars) {
    return ars::point(ars, st->selected_curve, st->selected_column);
}

// A text for the caller: appended to msgs, then key 20.
void report(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    fire(s, RT_EDIT_KEY_REFUSED);
}

// The selection changed: the point is copied and the selection message logged and reported.
void selection_changed(rt_edit *s, rt_ars_edit *st, const rt_ars_internal *ars) {
    const fastf_t *p = sel_point(st, ars);
    VMOVE(st->selected_point, p);
    struct zu_vls msg = ZU_VLS_EMPTY;
    zu_vls_printf(&msg, "Selected point #%d from curve #%d (%f %f %f)\n", st->selected_column,
                  st->selected_curve, p[0] * s->base2local, p[1] * s->base2local,
                  p[2] * s->base2local);
    zu_log("%s", zu_vls_cstr(&msg));
    report(s, zu_vls_cstr(&msg));
    zu_vls_free(&msg);
}

// The view's z axis in model space.
void view_direction(vect_t dir, const zview *v) {
    const vect_t z = {0.0, 0.0, 1.0};
    MAT4X3VEC(dir, v->gv_view2model, z);
}

fastf_t *new_curve(size_t ppc, const char *label) {
    return static_cast<fastf_t *>(zu_calloc((ppc + 1) * 3, sizeof(fastf_t), label));
}

fastf_t **new_curve_array(size_t n, const char *label) {
    // One slot more than the curves, left null, as the record's readers make it.
    return static_cast<fastf_t **>(zu_calloc(n + 1, sizeof(fastf_t *), label));
}

void free_curves(rt_ars_internal *ars, const char *curve_label, const char *array_label) {
    for (size_t i = 0; i < ars->ncurves; i++)
        if (ars->curves[i]) zu_free(ars->curves[i], curve_label);
    zu_free(ars->curves, array_label);
}

// Replaces the curves by `curves` (n of them) and closes them.
void take_curves(rt_ars_internal *ars, fastf_t **curves, size_t n, const char *curve_label,
                 const char *array_label) {
    free_curves(ars, curve_label, array_label);
    ars->curves = curves;
    ars->ncurves = n;
    ars::close_curves(ars);
}

int pick(rt_edit *s, rt_ars_internal *ars, rt_ars_edit *st) {
    VSCALE(s->e_para, s->e_para, s->local2base);
    point_t pick_pt;
    if (s->e_mvalid) {
        VMOVE(pick_pt, s->e_mpoint);
    } else if (s->e_inpara == 0) {
        return 0;
    } else if (s->e_inpara != 3) {
        report(s, "x y z coordinates required for 'pick point'\n");
        return 0;
    } else if (s->model_coords) {
        MAT4X3PNT(pick_pt, s->path_inv, s->e_para);
    } else {
        VMOVE(pick_pt, s->e_para);
    }
    // The line of sight is the view's: without a view nothing can be picked.
    if (!s->edit_view) return 1;
    vect_t dir;
    view_direction(dir, s->edit_view);
    fastf_t best = 1e73;
    int best_curve = -1, best_col = -1;
    for (size_t i = 0; i < ars->ncurves; i++) {
        if (!ars->curves[i]) continue;
        for (size_t j = 0; j < ars->pts_per_curve; j++) {
            const fastf_t d = zg_distsq_line3_pnt3(pick_pt, dir, ars::point(ars, i, j));
            if (d < best) {
                best = d;
                best_curve = static_cast<int>(i);
                best_col = static_cast<int>(j);
            }
        }
    }
    if (best_curve < 0 || !st) return 0;
    st->selected_curve = best_curve;
    st->selected_column = best_col;
    selection_changed(s, st, ars);
    return 0;
}

int step(rt_edit *s, rt_ars_internal *ars, rt_ars_edit *st) {
    if (!point_selected(st, ars)) return 0;
    const int ncurves = static_cast<int>(ars->ncurves);
    const int ncols = static_cast<int>(ars->pts_per_curve);
    switch (s->edflag) {
        case ECMD_ARS_NEXT_PT:
            st->selected_column = (st->selected_column + 1 >= ncols) ? 0 : st->selected_column + 1;
            break;
        case ECMD_ARS_PREV_PT:
            st->selected_column = (st->selected_column == 0) ? ncols - 1 : st->selected_column - 1;
            break;
        case ECMD_ARS_NEXT_CRV:
            st->selected_curve = (st->selected_curve + 1 >= ncurves) ? 0 : st->selected_curve + 1;
            break;
        default:  // ECMD_ARS_PREV_CRV
            st->selected_curve = (st->selected_curve == 0) ? ncurves - 1 : st->selected_curve - 1;
            break;
    }
    if (!point_selected(st, ars)) return 0;  // a curve without its point array
    selection_changed(s, st, ars);
    return 0;
}

constexpr const char *kNoPoint = "No ARS point selected\n";

int move(rt_edit *s, rt_ars_internal *ars, rt_ars_edit *st) {
    VSCALE(s->e_para, s->e_para, s->local2base);
    if (!point_selected(st, ars)) {
        zu_log("%s", kNoPoint);
        return 0;
    }
    const fastf_t *p = sel_point(st, ars);
    point_t target;
    if (s->e_mvalid) {
        // The point follows the mouse at its own depth along the line of sight.
        if (!s->edit_view) return 1;
        vect_t dir, diff;
        view_direction(dir, s->edit_view);
        VUNITIZE(dir);
        VSUB2(diff, p, s->e_mpoint);
        VJOIN1(target, s->e_mpoint, VDOT(diff, dir), dir);
    } else if (s->e_inpara == 0) {
        return 0;
    } else if (s->e_inpara != 3) {
        report(s, "x y z coordinates required for point movement\n");
        return 0;
    } else if (s->model_coords) {
        MAT4X3PNT(target, s->path_inv, s->e_para);
    } else {
        VMOVE(target, s->e_para);
    }
    vect_t delta;
    VSUB2(delta, target, p);
    switch (s->edflag) {
        case ECMD_ARS_MOVE_PT:
            VMOVE(sel_point(st, ars), target);
            break;
        case ECMD_ARS_MOVE_CRV: {
            fastf_t *c = ars->curves[st->selected_curve];
            for (size_t j = 0; j < ars->pts_per_curve; j++) VADD2(&c[3 * j], &c[3 * j], delta);
            break;
        }
        default:  // ECMD_ARS_MOVE_COL
            for (size_t i = 0; i < ars->ncurves; i++) {
                if (!ars->curves[i]) continue;
                fastf_t *q = ars::point(ars, i, st->selected_column);
                VADD2(q, q, delta);
            }
            break;
    }
    ars::close_curves(ars);
    return 0;
}

int delete_curve(rt_ars_internal *ars, rt_ars_edit *st) {
    if (!point_selected(st, ars)) {
        zu_log("%s", kNoPoint);
        return 0;
    }
    const size_t k = static_cast<size_t>(st->selected_curve);
    if (k == 0 || k + 1 == ars->ncurves) {
        zu_log("Cannot delete first or last curve\n");
        return 0;
    }
    const size_t n = ars->ncurves - 1;
    const size_t bytes = (ars->pts_per_curve + 1) * 3 * sizeof(fastf_t);
    fastf_t **curves = new_curve_array(n, "new curves");
    for (size_t i = 0, l = 0; i < ars->ncurves; i++) {
        if (i == k) continue;
        curves[l] = new_curve(ars->pts_per_curve, "new curves[k]");
        if (ars->curves[i]) memcpy(curves[l], ars->curves[i], bytes);
        l++;
    }
    // The selection keeps its indices: it names the curve that followed.
    take_curves(ars, curves, n, "ars->curves[i]", "ars->curves");
    return 0;
}

// Rebuilds every curve with `ppc` points, point m taken from old point src(m) (-1: none).
template <typename Src>
void rebuild_columns(rt_ars_internal *ars, size_t ppc, Src src) {
    fastf_t **curves = new_curve_array(ars->ncurves, "new curves");
    for (size_t i = 0; i < ars->ncurves; i++) {
        curves[i] = new_curve(ppc, "new curves[i]");
        if (!ars->curves[i]) continue;
        for (size_t m = 0; m < ppc; m++) VMOVE(&curves[i][3 * m], ars::point(ars, i, src(m)));
    }
    const size_t n = ars->ncurves;
    ars->pts_per_curve = ppc;
    take_curves(ars, curves, n, "ars->curves[i]", "ars->curves");
}

int delete_column(rt_ars_internal *ars, rt_ars_edit *st) {
    if (!point_selected(st, ars)) {
        zu_log("%s", kNoPoint);
        return 0;
    }
    const size_t k = static_cast<size_t>(st->selected_column);
    if (k == 0 || k + 1 == ars->pts_per_curve) {
        zu_log("Cannot delete first or last column\n");
        return 0;
    }
    rebuild_columns(ars, ars->pts_per_curve - 1, [k](size_t m) { return m < k ? m : m + 1; });
    return 0;
}

int duplicate_curve(rt_ars_internal *ars, rt_ars_edit *st) {
    if (!point_selected(st, ars)) {
        zu_log("%s", kNoPoint);
        return 0;
    }
    const size_t k = static_cast<size_t>(st->selected_curve);
    const size_t n = ars->ncurves + 1;
    const size_t bytes = (ars->pts_per_curve + 1) * 3 * sizeof(fastf_t);
    fastf_t **curves = new_curve_array(n, "new curves");
    for (size_t l = 0; l < n; l++) {
        const size_t from = (l <= k) ? l : l - 1;
        curves[l] = new_curve(ars->pts_per_curve, "new curves[i]");
        if (ars->curves[from]) memcpy(curves[l], ars->curves[from], bytes);
    }
    take_curves(ars, curves, n, "ars->curves[i]", "ars->curves");
    return 0;
}

int duplicate_column(rt_ars_internal *ars, rt_ars_edit *st) {
    if (!point_selected(st, ars)) {
        zu_log("%s", kNoPoint);
        return 0;
    }
    const size_t k = static_cast<size_t>(st->selected_column);
    rebuild_columns(ars, ars->pts_per_curve + 1, [k](size_t m) { return m <= k ? m : m - 1; });
    return 0;
}

int insert_curve(rt_ars_internal *ars, rt_ars_edit *st) {
    if (!point_selected(st, ars)) {
        zu_log("%s", kNoPoint);
        return 0;
    }
    const size_t k = static_cast<size_t>(st->selected_curve);
    const size_t n = ars->ncurves + 1;
    const size_t ppc = ars->pts_per_curve;
    const size_t bytes = (ppc + 1) * 3 * sizeof(fastf_t);
    fastf_t **curves = new_curve_array(n, "ars insert curves");
    for (size_t l = 0; l < n; l++) {
        curves[l] = new_curve(ppc, "ars insert curves[i]");
        if (l <= k) {
            if (ars->curves[l]) memcpy(curves[l], ars->curves[l], bytes);
        } else if (l > k + 1) {
            if (ars->curves[l - 1]) memcpy(curves[l], ars->curves[l - 1], bytes);
        } else if (k + 1 < ars->ncurves && ars->curves[k + 1]) {
            for (size_t j = 0; j < ppc; j++) {
                VADD2(&curves[l][3 * j], ars::point(ars, k, j), ars::point(ars, k + 1, j));
                VSCALE(&curves[l][3 * j], &curves[l][3 * j], 0.5);
            }
        } else if (ars->curves[k]) {
            memcpy(curves[l], ars->curves[k], bytes);
        }
    }
    take_curves(ars, curves, n, "ars->curves[i]", "ars->curves");
    st->selected_curve = static_cast<int>(k + 1);
    return 0;
}

int scale(rt_edit *s, rt_ars_internal *ars, rt_ars_edit *st) {
    const bool curve = s->edflag == ECMD_ARS_SCALE_CRV;
    if (curve ? !curve_fits(st, ars) : !column_fits(st, ars)) {
        zu_log(curve ? "No ARS curve selected\n" : "No ARS column selected\n");
        return 0;
    }
    if (s->e_inpara < 1) {
        zu_log(curve ? "ECMD_ARS_SCALE_CRV: scale factor required in e_para[0]\n"
                     : "ECMD_ARS_SCALE_COL: scale factor required in e_para[0]\n");
        return 0;
    }
    const fastf_t f = s->e_para[0];
    if (!(f > 0.0)) {
        zu_log(curve ? "ECMD_ARS_SCALE_CRV: scale factor must be > 0\n"
                     : "ECMD_ARS_SCALE_COL: scale factor must be > 0\n");
        return 0;
    }
    // The points scaled: every point of the curve, or the column's point of every curve.
    const size_t count = curve ? ars->pts_per_curve : ars->ncurves;
    auto point_at = [&](size_t i) -> fastf_t * {
        if (curve) return ars::point(ars, st->selected_curve, i);
        return ars->curves[i] ? ars::point(ars, i, st->selected_column) : nullptr;
    };
    point_t c = {0.0, 0.0, 0.0};
    size_t used = 0;
    for (size_t i = 0; i < count; i++) {
        const fastf_t *p = point_at(i);
        if (!p) continue;
        VADD2(c, c, p);
        used++;
    }
    if (used > 0) VSCALE(c, c, 1.0 / static_cast<fastf_t>(used));
    for (size_t i = 0; i < count; i++) {
        fastf_t *p = point_at(i);
        if (!p) continue;
        vect_t d;
        VSUB2(d, p, c);
        VJOIN1(p, c, f, d);
    }
    ars::close_curves(ars);
    s->e_inpara = 0;
    return 0;
}

void ars_ed(rt_edit *s, int code);

edit_menu_row ars_pick_menu[] = {
    {"ARS PICK MENU", nullptr, 0},
    {"Pick Vertex", ars_ed, ECMD_ARS_PICK},
    {"Next Vertex", ars_ed, ECMD_ARS_NEXT_PT},
    {"Prev Vertex", ars_ed, ECMD_ARS_PREV_PT},
    {"Next Curve", ars_ed, ECMD_ARS_NEXT_CRV},
    {"Prev Curve", ars_ed, ECMD_ARS_PREV_CRV},
    {"", nullptr, 0},
};

edit_menu_row ars_menu[] = {
    {"ARS MENU", nullptr, 0},
    {"Pick Vertex", ars_ed, ECMD_ARS_PICK_MENU},
    {"Move Point", ars_ed, ECMD_ARS_MOVE_PT},
    {"Delete Curve", ars_ed, ECMD_ARS_DEL_CRV},
    {"Delete Column", ars_ed, ECMD_ARS_DEL_COL},
    {"Dup Curve", ars_ed, ECMD_ARS_DUP_CRV},
    {"Dup Column", ars_ed, ECMD_ARS_DUP_COL},
    {"Insert Curve", ars_ed, ECMD_ARS_INSERT_CRV},
    {"Scale Curve", ars_ed, ECMD_ARS_SCALE_CRV},
    {"Scale Column", ars_ed, ECMD_ARS_SCALE_COL},
    {"Move Curve", ars_ed, ECMD_ARS_MOVE_CRV},
    {"Move Column", ars_ed, ECMD_ARS_MOVE_COL},
    {"", nullptr, 0},
};

void select_mode(rt_edit *s, int code) {
    s->edflag = code;
    s->edmode = generic_edmode(code);
    switch (code) {
        case ECMD_ARS_MOVE_PT: case ECMD_ARS_MOVE_CRV: case ECMD_ARS_MOVE_COL:
            s->edmode = 1;
            break;
        case ECMD_ARS_SCALE_CRV: case ECMD_ARS_SCALE_COL:
            s->edmode = 2;
            break;
        case ECMD_ARS_PICK:
            s->edmode = 5;
            break;
        default:
            break;
    }
}

void ars_ed(rt_edit *s, int code) {
    if (!s) return;
    select_mode(s, code);
    rt_edit_process(s);
}

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;

const rt_edit_param_desc kPoint[] = {{"point", "Point", RT_EDIT_PARAM_POINT, 0, kNoLimit, kNoLimit,
                                      "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kDelta[] = {{"delta", "Delta", RT_EDIT_PARAM_VECTOR, 0, kNoLimit,
                                      kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kScale[] = {{"scale", "Scale", RT_EDIT_PARAM_SCALAR, 0, 0.0, kNoLimit,
                                      "none", 0, nullptr, nullptr, nullptr}};

const rt_edit_cmd_desc kArsCmds[] = {
    {ECMD_ARS_PICK, "Pick Vertex", "selection", 1, kPoint, 1, 10, nullptr},
    {ECMD_ARS_NEXT_PT, "Next Vertex", "selection", 0, nullptr, 0, 20, nullptr},
    {ECMD_ARS_PREV_PT, "Prev Vertex", "selection", 0, nullptr, 0, 30, nullptr},
    {ECMD_ARS_NEXT_CRV, "Next Curve", "selection", 0, nullptr, 0, 40, nullptr},
    {ECMD_ARS_PREV_CRV, "Prev Curve", "selection", 0, nullptr, 0, 50, nullptr},
    {ECMD_ARS_MOVE_PT, "Move Point", "movement", 1, kDelta, 1, 60, nullptr},
    {ECMD_ARS_MOVE_CRV, "Move Curve", "movement", 1, kDelta, 1, 70, nullptr},
    {ECMD_ARS_MOVE_COL, "Move Column", "movement", 1, kDelta, 1, 80, nullptr},
    {ECMD_ARS_SCALE_CRV, "Scale Curve", "topology", 1, kScale, 1, 90, nullptr},
    {ECMD_ARS_SCALE_COL, "Scale Column", "topology", 1, kScale, 1, 100, nullptr},
    {ECMD_ARS_INSERT_CRV, "Insert Curve", "topology", 0, nullptr, 0, 110, nullptr},
    {ECMD_ARS_DEL_CRV, "Delete Curve", "topology", 0, nullptr, 0, 120, nullptr},
    {ECMD_ARS_DEL_COL, "Delete Column", "topology", 0, nullptr, 0, 130, nullptr},
    {ECMD_ARS_DUP_CRV, "Dup Curve", "topology", 0, nullptr, 0, 140, nullptr},
    {ECMD_ARS_DUP_COL, "Dup Column", "topology", 0, nullptr, 0, 150, nullptr},
};
const rt_edit_prim_desc kArsDesc = {"ars", "ARS",
                                    static_cast<int>(sizeof(kArsCmds) / sizeof(kArsCmds[0])),
                                    kArsCmds};

}  // namespace

extern "C" {

void rt_edit_ars_labels(int *, point_t *, struct rt_point_labels *pl, int max_pl,
                        const mat_t xform, struct rt_edit *s, const struct zn_tol *tol) {
    if (!s || !pl || max_pl < 1) return;
    rt_ars_internal *ars = ars_of(s);
    int n = rt_ars_labels(pl, max_pl, xform, &s->internal, tol);
    const rt_ars_edit *st = state_of(s);
    if (point_selected(st, ars) && n >= 0 && n < max_pl - 1) {
        MAT4X3PNT(pl[n].pt, xform ? xform : zn_mat_identity, sel_point(st, ars));
        strncpy(pl[n].str, "pt", sizeof(pl[n].str));
        n++;
    }
    pl[(n < max_pl) ? n : max_pl - 1].str[0] = '\0';
}

const char *rt_edit_ars_keypoint(point_t *pt, const char *, const mat_t mat, struct rt_edit *s,
                                 const struct zn_tol *) {
    static const char kV[] = "V";
    if (!s || !pt) return kV;
    rt_ars_internal *ars = ars_of(s);
    rt_ars_edit *st = state_of(s);
    point_t p = {0.0, 0.0, 0.0};
    if (st) {
        if (!curve_fits(st, ars)) st->selected_curve = -1;
        if (!column_fits(st, ars)) st->selected_column = -1;
        VMOVE(p, st->selected_point);
    }
    if (point_selected(st, ars))
        VMOVE(p, sel_point(st, ars));
    else if (ars->ncurves > 0 && ars->pts_per_curve > 0 && ars->curves[0])
        VMOVE(p, ars::point(ars, 0, 0));
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, p);
    return kV;
}

int rt_edit_ars_edit(struct rt_edit *s) {
    if (!s) return 1;
    int ret;
    if (prim_generic_edit(s, &ret)) return ret;
    switch (s->edflag) {
        case ECMD_ARS_PICK:
            return pick(s, ars_of(s), state_of(s));
        case ECMD_ARS_NEXT_PT: case ECMD_ARS_PREV_PT:
        case ECMD_ARS_NEXT_CRV: case ECMD_ARS_PREV_CRV:
            return step(s, ars_of(s), state_of(s));
        case ECMD_ARS_MOVE_PT: case ECMD_ARS_MOVE_CRV: case ECMD_ARS_MOVE_COL:
            return move(s, ars_of(s), state_of(s));
        case ECMD_ARS_DEL_CRV:
            return delete_curve(ars_of(s), state_of(s));
        case ECMD_ARS_DEL_COL:
            return delete_column(ars_of(s), state_of(s));
        case ECMD_ARS_DUP_CRV:
            return duplicate_curve(ars_of(s), state_of(s));
        case ECMD_ARS_DUP_COL:
            return duplicate_column(ars_of(s), state_of(s));
        case ECMD_ARS_INSERT_CRV:
            return insert_curve(ars_of(s), state_of(s));
        case ECMD_ARS_SCALE_CRV: case ECMD_ARS_SCALE_COL:
            return scale(s, ars_of(s), state_of(s));
        case ECMD_ARS_PICK_MENU:
            ars_of(s);
            s->edflag = ECMD_ARS_PICK;
            s->edmode = 5;
            fire(s, RT_EDIT_KEY_MENU, ars_pick_menu);
            return 0;
        case ECMD_ARS_EDIT_MENU:
            ars_of(s);
            s->edflag = 0;
            s->edmode = -1;
            fire(s, RT_EDIT_KEY_MENU, ars_menu);
            return 0;
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_ars_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            return prim_mouse_translate(s, mousevec);
        case RT_EDIT_PRIM_SCALE:
        case ECMD_ARS_NEXT_PT: case ECMD_ARS_PREV_PT:
        case ECMD_ARS_NEXT_CRV: case ECMD_ARS_PREV_CRV:
        case ECMD_ARS_DEL_CRV: case ECMD_ARS_DEL_COL:
        case ECMD_ARS_DUP_CRV: case ECMD_ARS_DUP_COL:
        case ECMD_ARS_PICK_MENU: case ECMD_ARS_EDIT_MENU:
        case ECMD_ARS_SCALE_CRV: case ECMD_ARS_SCALE_COL: case ECMD_ARS_INSERT_CRV:
            return prim_mouse_scale(s, mousevec);
        case ECMD_ARS_PICK:
        case ECMD_ARS_MOVE_PT: case ECMD_ARS_MOVE_CRV: case ECMD_ARS_MOVE_COL: {
            point_t view_pt;
            if (!prim_mouse_point(s, mousevec, view_pt, s->e_mpoint)) return 1;
            s->e_mvalid = 1;
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

void *rt_edit_ars_prim_edit_create(struct rt_edit *) {
    auto *st = static_cast<rt_ars_edit *>(zu_calloc(1, sizeof(rt_ars_edit), "struct rt_ars_edit"));
    st->selected_curve = -1;
    st->selected_column = -1;
    return st;
}

void rt_edit_ars_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "struct rt_ars_edit");
}

int rt_edit_ars_menu_str(struct zu_vls *out, const struct rt_db_internal *ip,
                         const struct zn_tol *) {
    if (!out || !ip) return 1;
    struct zu_vls pick_items = ZU_VLS_EMPTY;
    for (const edit_menu_row *r = ars_pick_menu; r->menu_string[0]; r++)
        zu_vls_printf(&pick_items, " {{%s} {}}", r->menu_string);
    zu_vls_printf(out, " {{%s} {}}", ars_menu[0].menu_string);
    zu_vls_printf(out, " {{%s} {%s}}", ars_menu[1].menu_string, zu_vls_cstr(&pick_items));
    for (const edit_menu_row *r = ars_menu + 2; r->menu_func; r++)
        zu_vls_printf(out, " {{%s} {}}", r->menu_string);
    zu_vls_free(&pick_items);
    return 0;
}

void rt_edit_ars_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    select_mode(s, mode);
}

struct edit_menu_row *rt_edit_ars_menu_item(const struct zn_tol *) {
    return ars_menu;
}

const struct rt_edit_prim_desc *rt_edit_ars_edit_desc(void) {
    return &kArsDesc;
}

}  // extern "C"
