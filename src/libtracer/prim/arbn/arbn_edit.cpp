// Editing of the ARBN plane by plane: selecting a plane by index, setting its distance, setting
// or rotating its normal, appending and deleting planes, the mouse edit and the parameter values.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/arbn_edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "edit/edit_private.h"

using namespace rt_edit_impl;

namespace {

// Carries out the edit commands on an ARBN's plane list, which sits in the edit's rt_db_internal,
// together with a selected plane index kept in separate state. rt_edit_arbn_edit offers the edit
// to the generic handler first and then switches on edflag to one plane command. Selecting stores
// an index, and the distance, normal, rotate and delete commands work on that plane, so a
// selection has to come before them; adding selects the new plane and deleting clears the
// selection. Typed distances are in local units and are stored in base units, and
// rt_edit_arbn_get_params reads the selected plane back.
rt_arbn_internal *arbn_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *arbn = static_cast<rt_arbn_internal *>(s->internal.idb_ptr);
    RT_ARBN_CK_MAGIC(arbn);
    return arbn;
}

// The result can be null when prim_state has not been set; select_plane and add_plane then still
// work but remember no selection.
rt_arbn_edit *state_of(rt_edit *s) {
    return static_cast<rt_arbn_edit *>(s->prim_state);
}

// The selected plane, or null. A selection past the end (the record replaced underneath the
// state) counts as none.
fastf_t *selected(rt_edit *s, rt_arbn_internal *arbn) {
    // The sign is tested first, because the cast would turn -1 into a huge index.
    rt_arbn_edit *st = state_of(s);
    if (!st || st->selected_plane < 0 || static_cast<size_t>(st->selected_plane) >= arbn->neqn)
        return nullptr;
    return arbn->eqn[st->selected_plane];
}

// Every plane command ends in the same way, failures included: the text goes to msgs, key 20
// fires and the result is 0.
int report(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    fire(s, RT_EDIT_KEY_REFUSED);
    return 0;
}

int select_plane(rt_edit *s, rt_arbn_internal *arbn) {
    if (s->e_inpara != 1) return report(s, "ECMD_ARBN_PLANE_SELECT: plane_index required\n");
    const int k = rt_edit_para_to_int(s->e_para[0]);
    // The index counts from 0, so with six planes 0 to 5 are accepted; a refused index leaves the
    // former selection in place.
    if (k < 0 || static_cast<size_t>(k) >= arbn->neqn) {
        zu_vls_printf(s->msgs, "ECMD_ARBN_PLANE_SELECT: index %d out of range [0,%zu)\n", k,
                      arbn->neqn);
        fire(s, RT_EDIT_KEY_REFUSED);
        return 0;
    }
    if (state_of(s)) state_of(s)->selected_plane = k;
    const fastf_t *p = arbn->eqn[k];
    zu_vls_printf(s->msgs, "Selected arbn plane %d: N=(%.6f,%.6f,%.6f) d=%.6f\n", k, p[0], p[1],
                  p[2], p[3]);
    fire(s, RT_EDIT_KEY_REFUSED);
    return 0;
}

int set_distance(rt_edit *s, rt_arbn_internal *arbn) {
    fastf_t *p = selected(s, arbn);
    if (!p) return report(s, "ECMD_ARBN_PLANE_SET_DIST: no plane selected\n");
    if (s->e_inpara != 1) return report(s, "ECMD_ARBN_PLANE_SET_DIST: distance required\n");
    // With local2base at 25.4, a typed 2 is stored as 50.8. The normal is untouched, so the plane
    // slides along it.
    p[3] = s->e_para[0] * s->local2base;
    return 0;
}

int set_normal(rt_edit *s, rt_arbn_internal *arbn) {
    fastf_t *p = selected(s, arbn);
    if (!p) return report(s, "ECMD_ARBN_PLANE_SET_NORM: no plane selected\n");
    if (s->e_inpara != 3) return report(s, "ECMD_ARBN_PLANE_SET_NORM: nx ny nz required\n");
    const fastf_t len = MAGNITUDE(s->e_para);
    // A NaN length fails this test too: such a normal is no direction.
    if (!(len >= SMALL_FASTF))
        return report(s, "ECMD_ARBN_PLANE_SET_NORM: zero-length normal rejected\n");
    // The distance is divided by the same length, so the plane keeps its place only for a unit
    // normal; the values are directions and take no unit factor.
    VSCALE(p, s->e_para, 1.0 / len);
    p[3] /= len;
    return 0;
}

int rotate_normal(rt_edit *s, rt_arbn_internal *arbn) {
    fastf_t *p = selected(s, arbn);
    if (!p) return report(s, "ECMD_ARBN_PLANE_ROTATE: no plane selected\n");
    if (s->e_inpara != 3)
        return report(s, "ECMD_ARBN_PLANE_ROTATE: rx ry rz (degrees) required\n");
    mat_t r;
    zn_mat_angles(r, s->e_para[0], s->e_para[1], s->e_para[2]);
    // The product goes to n first, because each of its components needs all three of the old
    // normal, which p still holds.
    vect_t n;
    MAT4X3VEC(n, r, p);
    VUNITIZE(n);
    // p[3] stays as it is, so a plane with a unit normal turns about the origin and keeps its
    // distance from it: 5 units away before, 5 units away after.
    VMOVE(p, n);
    return 0;
}

int add_plane(rt_edit *s, rt_arbn_internal *arbn) {
    if (s->e_inpara != 4) return report(s, "ECMD_ARBN_PLANE_ADD: nx ny nz d required\n");
    const size_t n = arbn->neqn;
    // The block may move, so p is taken only after this call. neqn keeps the old count until the
    // new plane has been accepted.
    arbn->eqn = static_cast<plane_t *>(
        zu_realloc(arbn->eqn, (n + 1) * sizeof(plane_t), "arbn eqn[] grow"));
    fastf_t *p = arbn->eqn[n];
    VMOVE(p, s->e_para);
    p[3] = s->e_para[3] * s->local2base;
    const fastf_t len = MAGNITUDE(p);
    if (!(len >= SMALL_FASTF)) {
        // An empty plane list keeps one slot: the allocator has no zero-sized blocks.
        arbn->eqn = static_cast<plane_t *>(
            zu_realloc(arbn->eqn, (n > 0 ? n : 1) * sizeof(plane_t), "arbn eqn[] rollback"));
        return report(s, "ECMD_ARBN_PLANE_ADD: zero-length normal rejected\n");
    }
    // Dividing all four terms keeps the plane in place: (0, 0, 2) with d = 10 becomes (0, 0, 1)
    // with d = 5, and both describe z = 5.
    for (int i = 0; i < 4; i++) p[i] /= len;
    if (state_of(s)) state_of(s)->selected_plane = static_cast<int>(n);
    arbn->neqn = n + 1;
    return 0;
}

int delete_plane(rt_edit *s, rt_arbn_internal *arbn) {
    // A selection found here also proves that the state is not null, which the lines below rely
    // on.
    if (!selected(s, arbn)) return report(s, "ECMD_ARBN_PLANE_DEL: no plane selected\n");
    if (arbn->neqn <= 4) return report(s, "ECMD_ARBN_PLANE_DEL: cannot reduce below 4 planes\n");
    const size_t k = static_cast<size_t>(state_of(s)->selected_plane);
    // Closes the gap by moving the later planes down one place. With six planes and k = 2, three
    // are moved; for the last plane the size is zero.
    memmove(arbn->eqn[k], arbn->eqn[k + 1], (arbn->neqn - k - 1) * sizeof(plane_t));
    arbn->neqn--;
    arbn->eqn = static_cast<plane_t *>(
        zu_realloc(arbn->eqn, arbn->neqn * sizeof(plane_t), "arbn eqn[] shrink"));
    // The old index would now name the plane that followed the deleted one, or lie past the end.
    state_of(s)->selected_plane = -1;
    return 0;
}

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;

// The table gives no upper limit, since the number of planes changes; select_plane checks it.
const rt_edit_param_desc kIndex[] = {{"plane_index", "Plane Index", RT_EDIT_PARAM_SCALAR, 0, 0.0,
                                      kNoLimit, "count", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kDist[] = {{"d", "Distance", RT_EDIT_PARAM_SCALAR, 0, kNoLimit, kNoLimit,
                                     "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kNorm[] = {{"normal", "Unit Normal", RT_EDIT_PARAM_VECTOR, 0, kNoLimit,
                                     kNoLimit, "unitless", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kAngles[] = {{"angles", "Euler Angles (deg)", RT_EDIT_PARAM_VECTOR, 0,
                                       kNoLimit, kNoLimit, "degrees", 0, nullptr, nullptr,
                                       nullptr}};
// The slots 0 to 3 match the order in which add_plane reads e_para, normal first and d last.
const rt_edit_param_desc kAdd[] = {
    {"nx", "Normal X", RT_EDIT_PARAM_SCALAR, 0, kNoLimit, kNoLimit, "unitless", 0, nullptr,
     nullptr, nullptr},
    {"ny", "Normal Y", RT_EDIT_PARAM_SCALAR, 1, kNoLimit, kNoLimit, "unitless", 0, nullptr,
     nullptr, nullptr},
    {"nz", "Normal Z", RT_EDIT_PARAM_SCALAR, 2, kNoLimit, kNoLimit, "unitless", 0, nullptr,
     nullptr, nullptr},
    {"d", "Distance", RT_EDIT_PARAM_SCALAR, 3, kNoLimit, kNoLimit, "length", 0, nullptr, nullptr,
     nullptr},
};

// The number before each parameter table is the count of its entries and has to change with it;
// deleting takes no parameters and so has a null table.
const rt_edit_cmd_desc kArbnCmds[] = {
    {ECMD_ARBN_PLANE_SELECT, "Select Plane", "plane", 1, kIndex, 0, 10, nullptr},
    {ECMD_ARBN_PLANE_SET_DIST, "Set Plane Distance", "plane", 1, kDist, 1, 20, nullptr},
    {ECMD_ARBN_PLANE_SET_NORM, "Set Plane Normal", "plane", 1, kNorm, 1, 30, nullptr},
    {ECMD_ARBN_PLANE_ROTATE, "Rotate Plane Normal", "plane", 1, kAngles, 1, 40, nullptr},
    {ECMD_ARBN_PLANE_ADD, "Add Plane", "plane", 4, kAdd, 1, 50, nullptr},
    {ECMD_ARBN_PLANE_DEL, "Delete Plane", "plane", 0, nullptr, 0, 60, nullptr},
};
const rt_edit_prim_desc kArbnDesc = {"arbn", "ARBN",
                                     static_cast<int>(sizeof(kArbnCmds) / sizeof(kArbnCmds[0])),
                                     kArbnCmds};

}  // namespace

extern "C" {

int rt_edit_arbn_edit(struct rt_edit *s) {
    if (!s) return 1;
    int ret;
    if (prim_generic_edit(s, &ret)) return ret;
    switch (s->edflag) {
        case ECMD_ARBN_PLANE_SELECT:
            return select_plane(s, arbn_of(s));
        case ECMD_ARBN_PLANE_SET_DIST:
            return set_distance(s, arbn_of(s));
        case ECMD_ARBN_PLANE_SET_NORM:
            return set_normal(s, arbn_of(s));
        case ECMD_ARBN_PLANE_ROTATE:
            return rotate_normal(s, arbn_of(s));
        case ECMD_ARBN_PLANE_ADD:
            return add_plane(s, arbn_of(s));
        case ECMD_ARBN_PLANE_DEL:
            return delete_plane(s, arbn_of(s));
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_arbn_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (s->edflag == ECMD_ARBN_PLANE_SELECT || s->edflag == RT_EDIT_PRIM_SCALE)
        return prim_mouse_scale(s, mousevec);
    // Every other flag moves the whole primitive with the mouse.
    return prim_mouse_translate(s, mousevec);
}

void *rt_edit_arbn_prim_edit_create(struct rt_edit *) {
    auto *st = static_cast<rt_arbn_edit *>(zu_calloc(1, sizeof(rt_arbn_edit), "struct rt_arbn_edit"));
    // The zero-filled block would select plane 0, so having no selection must be set explicitly.
    st->selected_plane = -1;
    return st;
}

void rt_edit_arbn_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "struct rt_arbn_edit");
}

void rt_edit_arbn_prim_edit_reset(struct rt_edit *s) {
    if (s && state_of(s)) state_of(s)->selected_plane = -1;
}

void rt_edit_arbn_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    s->edflag = mode;
    s->edmode = (mode == ECMD_ARBN_PLANE_SELECT) ? 5 : 1;
    int selected_cmd = 1;
    // The callback gets the address of a local variable, which is valid only until this function
    // returns.
    fire(s, RT_EDIT_KEY_STATE, &selected_cmd);
}

const struct rt_edit_prim_desc *rt_edit_arbn_edit_desc(void) {
    return &kArbnDesc;
}

// Writes the current values for cmd_id and returns how many were written, 0 meaning none; vals
// needs room for three.
int rt_edit_arbn_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    rt_arbn_internal *arbn = arbn_of(s);
    const fastf_t *p = selected(s, arbn);
    switch (cmd_id) {
        case ECMD_ARBN_PLANE_SET_NORM:
        case ECMD_ARBN_PLANE_ROTATE:
            if (!p) return 0;
            VMOVE(vals, p);
            return 3;
        case ECMD_ARBN_PLANE_SET_DIST:
            if (!p) return 0;
            vals[0] = p[3] * s->base2local;
            return 1;
        case ECMD_ARBN_PLANE_SELECT:
            // Without a selection this still gives one value, -1, whereas the distance, normal and
            // rotate commands give none.
            vals[0] = state_of(s) ? state_of(s)->selected_plane : -1;
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"
