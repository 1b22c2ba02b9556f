// The spline editor: a control point of one of the spline's surfaces picked by index or nearest
// to a view point and moved; a knot picked and set.

#include <stdio.h>
#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/brep_bspline_edit.h>
#include <tracer/prim/bspline.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// The record comes back writable even from a const rt_edit, and changes made through it go
// straight into the spline being edited.
rt_nurb_internal *spline_of(const rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *n = static_cast<rt_nurb_internal *>(s->internal.idb_ptr);
    RT_NURB_CK_MAGIC(n);
    return n;
}

rt_bspline_edit *state_of(rt_edit *s) {
    return static_cast<rt_bspline_edit *>(s->prim_state);
}

// Does not check i against nsrf; callers do that first or loop within it.
face_g_snurb *surface(const rt_nurb_internal *n, int i) {
    face_g_snurb *srf = n->srfs[i];
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "face_g_snurb");
    return srf;
}

int stride(const face_g_snurb *srf) {
    return RT_NURB_EXTRACT_COORDS(srf->pt_type);
}

// Control point (u, v): row v, column u of the row-major mesh.
fastf_t *ctl_point(face_g_snurb *srf, int u, int v) {
    // s_size[0] counts rows and s_size[1] columns. With 4 columns and a stride of 3, point (u 2, v
    // 1) is entry 1 * 4 + 2 = 6 and starts at value 18. Neither index is checked here.
    const size_t entry = static_cast<size_t>(v) * srf->s_size[1] + u;
    return srf->ctl_points + entry * stride(srf);
}

// The selected surface; a selection outside the spline is fatal.
face_g_snurb *selected_surface(rt_edit *s) {
    // A spline without surfaces fails the first test whatever the selection, because surface 0 is
    // already not below nsrf.
    const rt_nurb_internal *n = spline_of(s);
    const rt_bspline_edit *st = state_of(s);
    if (!st || st->surface < 0 || st->surface >= n->nsrf)
        zu_bomb("rt_edit_bspline: selection outside the spline's surfaces\n");
    face_g_snurb *srf = surface(n, st->surface);
    if (st->u < 0 || st->v < 0 || st->u >= srf->s_size[1] || st->v >= srf->s_size[0])
        zu_bomb("rt_edit_bspline: selection outside the surface's control mesh\n");
    return srf;
}

// One buffer serves all editors: each new keypoint name overwrites the last, and s->keypoint_name
// may point into it.
char keypoint_text[1024];

const char *keypoint_name_of(const rt_bspline_edit *st) {
    snprintf(keypoint_text, sizeof(keypoint_text), "Surf %d, index %d,%d", st->surface, st->u,
             st->v);
    return keypoint_text;
}

int move_cp(rt_edit *s) {
    // Typed values are in local units, so with local2base 25.4 an entered 2 becomes 50.8. This
    // comes before the mouse test because e_mpoint replaces e_para and must not be scaled.
    VSCALE(s->e_para, s->e_para, s->local2base);
    if (s->e_mvalid) {
        VMOVE(s->e_para, s->e_mpoint);
        s->e_inpara = 1;
    }
    // With neither typed values nor a mouse point there is nothing to move, and that counts as
    // success.
    if (s->e_inpara == 0) return 0;
    rt_bspline_edit *st = state_of(s);
    fastf_t *cp = ctl_point(selected_surface(s), st->u, st->v);
    // Model coordinates go back through path_inv into the spline's own space; other values are
    // already there. Both branches write three coordinates, so a fourth one, the weight, keeps its
    // value.
    if (s->model_coords) {
        MAT4X3PNT(cp, s->path_inv, s->e_para);
    } else {
        VMOVE(cp, s->e_para);
    }
    return 0;
}

// Searches every control point of every surface for the one nearest to st->pick, which
// rt_edit_bspline_edit_xy stored, and makes it the selection.
int vpick(rt_edit *s) {
    if (!s->edit_view) {
        zu_vls_strcat(s->msgs, "ERROR: ECMD_SPLINE_VPICK: no view attached\n");
        return 0;
    }
    rt_bspline_edit *st = state_of(s);
    const rt_nurb_internal *n = spline_of(s);
    mat_t m;
    // The product applies object_mat first and the view second, so stored points land directly in
    // view space, where the pick was made.
    zn_mat_mul(m, s->edit_view->gv_model2view, s->object_mat);
    fastf_t best = 1e73;
    bool found = false;
    for (int i = 0; i < n->nsrf; i++) {
        face_g_snurb *srf = surface(n, i);
        for (int v = 0; v < srf->s_size[0]; v++) {
            for (int u = 0; u < srf->s_size[1]; u++) {
                point_t view;
                MAT4X3PNT(view, m, ctl_point(srf, u, v));
                const fastf_t dx = view[0] - st->pick[0];
                const fastf_t dy = view[1] - st->pick[1];
                // Squared distance in the view plane; depth is ignored. A pick at (0.5, 0) and a
                // point at (0.2, 0.4) give 0.09 + 0.16 = 0.25.
                const fastf_t d = dx * dx + dy * dy;
                // The strict comparison keeps the first of equally near points, in order of
                // surface, row and column, so of two points that coincide on screen the earlier
                // one wins.
                if (d < best) {
                    best = d;
                    found = true;
                    st->surface = i;
                    st->u = u;
                    st->v = v;
                }
            }
        }
    }
    // Without any control point the old selection and keypoint stay as they were.
    if (found) {
        s->keypoint_name = keypoint_name_of(st);
        MAT4X3PNT(s->keypoint_pos, s->path_mat, ctl_point(surface(n, st->surface), st->u, st->v));
    }
    int redraw = 1;
    rt_edit_impl::fire(s, 60, &redraw);
    return 0;
}

// On failure this also reports the error and drops the pending parameters, so callers need only
// return.
bool surface_in_range(rt_edit *s, int sf) {
    const int count = spline_of(s)->nsrf;
    if (sf >= 0 && sf < count) return true;
    zu_vls_printf(s->msgs, "ERROR: surface index %d out of range [0, %d)\n", sf, count);
    s->e_inpara = 0;
    return false;
}

// Reads surface, u and v from e_para, in that order. The selection is written only after all three
// pass, so a refused pick leaves the previous one whole.
int pick_cp(rt_edit *s) {
    if (s->e_inpara < 3) return refuse(s, "ERROR: three indices required (surfno u v)\n");
    const int sf = rt_edit_para_to_int(s->e_para[0]);
    const int u = rt_edit_para_to_int(s->e_para[1]);
    const int v = rt_edit_para_to_int(s->e_para[2]);
    if (!surface_in_range(s, sf)) return 1;
    const face_g_snurb *srf = surface(spline_of(s), sf);
    // u runs along the columns and v along the rows: a mesh of 3 rows and 4 columns takes u from 0
    // to 3 and v from 0 to 2.
    if (u < 0 || u >= srf->s_size[1] || v < 0 || v >= srf->s_size[0]) {
        zu_vls_printf(s->msgs, "ERROR: CP index (%d,%d) out of range u=[0,%d) v=[0,%d)\n", u, v,
                      srf->s_size[1], srf->s_size[0]);
        s->e_inpara = 0;
        return 1;
    }
    rt_bspline_edit *st = state_of(s);
    st->surface = sf;
    st->u = u;
    st->v = v;
    s->e_inpara = 0;
    return 0;
}

int pick_knot(rt_edit *s) {
    if (s->e_inpara < 3) return refuse(s, "ERROR: three values required (surfno direction knot_index)\n");
    const int sf = rt_edit_para_to_int(s->e_para[0]);
    const int dir = rt_edit_para_to_int(s->e_para[1]);
    const int k = rt_edit_para_to_int(s->e_para[2]);
    if (!surface_in_range(s, sf)) return 1;
    if (dir != 0 && dir != 1) {
        zu_vls_printf(s->msgs, "ERROR: direction must be 0 (U) or 1 (V), got %d\n", dir);
        s->e_inpara = 0;
        return 1;
    }
    const face_g_snurb *srf = surface(spline_of(s), sf);
    // The two directions have separate knot vectors that can differ in length, so the limit
    // depends on dir.
    const int count = dir == 0 ? srf->u.k_size : srf->v.k_size;
    if (k < 0 || k >= count) {
        zu_vls_printf(s->msgs, "ERROR: knot index %d out of range [0, %d) for direction %s\n", k,
                      count, dir == 0 ? "U" : "V");
        s->e_inpara = 0;
        return 1;
    }
    rt_bspline_edit *st = state_of(s);
    // This is the same surface field that the control point picks set.
    st->surface = sf;
    st->knot_dir = dir;
    st->knot_index = k;
    s->e_inpara = 0;
    return 0;
}

// Writes the value into the knot chosen by pick_knot. The stored selection is tested again here,
// because it may have been made against a different state of the spline or never made at all.
int set_knot(rt_edit *s) {
    if (s->e_inpara < 1) return refuse(s, "ERROR: knot value required (e_inpara must be 1)\n");
    rt_bspline_edit *st = state_of(s);
    const rt_nurb_internal *n = spline_of(s);
    if (st->surface < 0 || st->surface >= n->nsrf)
        return refuse(s, "ERROR: no valid surface selected (use ECMD_BSPLINE_PICK_KNOT first)\n");
    face_g_snurb *srf = surface(n, st->surface);
    // A reference, so the assignment below changes the surface itself. A freshly created state is
    // zeroed and means knot 0 of the u vector.
    knot_vector &kv = st->knot_dir == 0 ? srf->u : srf->v;
    if (st->knot_index < 0 || st->knot_index >= kv.k_size) {
        zu_vls_printf(s->msgs, "ERROR: stored knot index %d out of range [0, %d)\n",
                      st->knot_index, kv.k_size);
        s->e_inpara = 0;
        return 1;
    }
    // The value is stored without the local2base scaling of move_cp, since a knot is a parameter
    // value and not a length.
    kv.knots[st->knot_index] = s->e_para[0];
    s->e_inpara = 0;
    return 0;
}

void spline_mode(rt_edit *s, int code, bool process) {
    // The menu's "Pick Vertex" row sends -1. This path only sets the mode: it returns before any
    // processing or selection event, as the pick has to wait for a mouse position.
    if (code < 0) {
        s->edflag = ECMD_SPLINE_VPICK;
        s->edmode = 5;
        return;
    }
    select_generic(s, code);
    // Codes not listed keep the edmode that select_generic left.
    switch (code) {
        case ECMD_BSPLINE_MOVE_CP: case ECMD_BSPLINE_SET_KNOT: s->edmode = 1; break;
        case ECMD_BSPLINE_PICK_CP: case ECMD_BSPLINE_PICK_KNOT: s->edmode = 5; break;
        default: break;
    }
    // The menu asks for the edit to run at once; rt_edit_bspline_set_edit_mode passes false and
    // only selects the mode.
    if (process) rt_edit_process(s);
    fire_selected(s);
}

void spline_menu_mode(rt_edit *s, int code) {
    spline_mode(s, code, true);
}

// The third column is the code handed to spline_menu_mode. The heading row has no callback.
edit_menu_row spline_menu[] = {
    {"SPLINE MENU", nullptr, 0},
    {"Pick Vertex", spline_menu_mode, -1},
    {"Pick CP by Index", spline_menu_mode, ECMD_BSPLINE_PICK_CP},
    {"Move Vertex", spline_menu_mode, ECMD_BSPLINE_MOVE_CP},
    {"Pick Knot", spline_menu_mode, ECMD_BSPLINE_PICK_KNOT},
    {"Set Knot Value", spline_menu_mode, ECMD_BSPLINE_SET_KNOT},
    {"", nullptr, 0},
};

constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
// The lower limit is 0 but no upper one is given, as it depends on the spline in hand; the pick
// functions check it when they run.
constexpr rt_edit_param_desc kIndex[] = {
    param("index", "Index", RT_EDIT_PARAM_INTEGER, 0, 0, kNL, "count")};
constexpr rt_edit_param_desc kPoint[] = {
    param("point", "Point", RT_EDIT_PARAM_POINT, 0, kNL, kNL, "length")};
constexpr rt_edit_param_desc kKnot[] = {
    param("knot", "Knot", RT_EDIT_PARAM_SCALAR, 0, kNL, kNL, "none")};
// A command added here also needs a case in rt_edit_bspline_edit, or it falls through to the
// generic edit.
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_SPLINE_VPICK, "Pick Vertex", "selection", 1, kIndex, 1, 10, nullptr},
    {ECMD_BSPLINE_PICK_CP, "Pick CP by Index", "selection", 1, kIndex, 1, 20, nullptr},
    {ECMD_BSPLINE_MOVE_CP, "Move Vertex", "movement", 1, kPoint, 1, 30, nullptr},
    {ECMD_BSPLINE_PICK_KNOT, "Pick Knot", "selection", 1, kIndex, 1, 40, nullptr},
    {ECMD_BSPLINE_SET_KNOT, "Set Knot Value", "topology", 1, kKnot, 1, 50, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"bspline", "B-Spline", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

// Starts with the middle control point of the middle surface: with 5 surfaces and a mesh of 4
// columns, surface 2 and u 2. Without an editor the state stays all zero. Release it with
// rt_edit_bspline_prim_edit_destroy.
void *rt_edit_bspline_prim_edit_create(struct rt_edit *s) {
    auto *st = static_cast<rt_bspline_edit *>(zu_calloc(1, sizeof(rt_bspline_edit), "rt_bspline_edit"));
    if (!s) return st;
    const rt_nurb_internal *n = spline_of(s);
    st->surface = n->nsrf / 2;
    // An empty spline has no srfs[0] to read, so the selection stays at zero.
    if (n->nsrf > 0) {
        const face_g_snurb *srf = surface(n, st->surface);
        st->u = srf->s_size[1] / 2;
        st->v = srf->s_size[0] / 2;
    }
    return st;
}

void rt_edit_bspline_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "rt_bspline_edit");
}

void rt_edit_bspline_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    spline_mode(s, mode, false);
}

struct edit_menu_row *rt_edit_bspline_menu_item(const struct zn_tol *) {
    return spline_menu;
}

const struct rt_edit_prim_desc *rt_edit_bspline_edit_desc(void) {
    return &kDesc;
}

// Puts the selected control point, transformed by mat, into pt. The returned name lies in the
// shared buffer and lasts until the next keypoint is named. A selection outside the spline is
// fatal.
const char *rt_edit_bspline_keypoint(point_t *pt, const char *, const mat_t mat,
                                     struct rt_edit *s, const struct zn_tol *) {
    if (!s || !pt || !mat) return nullptr;
    const rt_bspline_edit *st = state_of(s);
    MAT4X3PNT(*pt, mat, ctl_point(selected_surface(s), st->u, st->v));
    return keypoint_name_of(st);
}

// Labels the selected point and the four corners of its surface's mesh. pl needs room for six
// entries: five labels and the terminator.
void rt_edit_bspline_labels(int *num_lines, point_t *, struct rt_point_labels *pl, int,
                            const mat_t xform, struct rt_edit *s, const struct zn_tol *) {
    if (num_lines) *num_lines = 0;
    if (!pl || !s) return;
    const rt_bspline_edit *st = state_of(s);
    face_g_snurb *srf = selected_surface(s);
    const int rows = srf->s_size[0];
    const int cols = srf->s_size[1];
    struct Label {
        const char *text;
        int u, v;
    };
    // With 3 rows and 4 columns, " 0,u" sits at (u 0, v 2), " v,0" at (3, 0) and " u,v" at (3, 2).
    const Label labels[] = {
        {"V", st->u, st->v},
        {" 0,0", 0, 0},
        {" 0,u", 0, rows - 1},     // first point of the last row
        {" v,0", cols - 1, 0},     // last point of the first row
        {" u,v", cols - 1, rows - 1},
    };
    int n = 0;
    for (const Label &l : labels) {
        MAT4X3PNT(pl[n].pt, xform, ctl_point(srf, l.u, l.v));
        snprintf(pl[n].str, sizeof(pl[n].str), "%s", l.text);
        n++;
    }
    // An empty text marks the end of the list, since no count is returned.
    pl[n].str[0] = '\0';
}

int rt_edit_bspline_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    // The generic edits get the first chance and report through handled whether they took the
    // flag; only then is it matched against the spline's own commands.
    const int ret = generic_prim_edit(s, &handled);
    if (handled) return ret;
    switch (s->edflag) {
        case ECMD_BSPLINE_MOVE_CP: return move_cp(s);
        case ECMD_SPLINE_VPICK: return vpick(s);
        case ECMD_BSPLINE_PICK_CP: return pick_cp(s);
        case ECMD_BSPLINE_PICK_KNOT: return pick_knot(s);
        case ECMD_BSPLINE_SET_KNOT: return set_knot(s);
        default: return rt_edit_generic_edit(s);
    }
}

// For a vertex move or pick this only records the mouse position; the change itself happens when
// rt_edit_bspline_edit runs with the same edflag.
int rt_edit_bspline_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            return mouse_translate(s, mousevec);
        case RT_EDIT_PRIM_SCALE: case ECMD_BSPLINE_PICK_CP: case ECMD_BSPLINE_PICK_KNOT:
            return mouse_scale(s, mousevec);
        case ECMD_BSPLINE_MOVE_CP: {
            point_t stored, view_pt;
            if (!mouse_to_stored(s, mousevec, stored, view_pt)) return 1;
            VMOVE(s->e_mpoint, stored);
            // The flag makes move_cp use e_mpoint in place of typed values. It is set only after
            // the conversion succeeded, so a failed one leaves no half-made point behind.
            s->e_mvalid = 1;
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        case ECMD_SPLINE_VPICK:
            // vpick reads only x and y. Without a state the position is dropped and the call still
            // succeeds.
            if (rt_bspline_edit *st = state_of(s)) VSET(st->pick, mousevec[0], mousevec[1], 0.0);
            return 0;
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

}  // extern "C"
