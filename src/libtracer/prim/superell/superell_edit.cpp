// Editing of superellipsoids: the lengths of the three semi-axes (the exponents are kept),
// mouse scaling and the parameter text.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/quadric_edit.h>
#include <tracer/prim/superell.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <initializer_list>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Hands out the record held in the edit state itself, not a copy, so whatever the caller writes
// through the pointer changes the solid being edited.
rt_superell_internal *superell_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *sup = static_cast<rt_superell_internal *>(s->internal.idb_ptr);
    RT_SUPERELL_CK_MAGIC(sup);
    return sup;
}

// The entry count is passed by hand in superell_mode, as is that of kScaling in
// rt_edit_superell_edit_xy. A new command needs a row here, in kScaling, in the menu and in kCmds,
// a case in rt_edit_superell_edit, and the counts raised to match.
const CodeMode kModes[] = {{ECMD_SUPERELL_SET_A, 2},
                           {ECMD_SUPERELL_SET_B, 2},
                           {ECMD_SUPERELL_SET_C, 2},
                           {ECMD_SUPERELL_SET_ABC, 2}};
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_SUPERELL_SET_A, ECMD_SUPERELL_SET_B,
                        ECMD_SUPERELL_SET_C, ECMD_SUPERELL_SET_ABC};

void superell_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 4, true);
}

// The title row and the closing empty row carry no callback. The other rows share one callback and
// differ in the code they hand to it.
edit_menu_row superell_menu[] = {
    {"SUPERELLIPSOID MENU", nullptr, 0},
    {"Set A", superell_mode, ECMD_SUPERELL_SET_A},
    {"Set B", superell_mode, ECMD_SUPERELL_SET_B},
    {"Set C", superell_mode, ECMD_SUPERELL_SET_C},
    {"Set A,B,C", superell_mode, ECMD_SUPERELL_SET_ABC},
    {"", nullptr, 0},
};

// Fills one scalar length parameter, so the four descriptors below differ only in key and label.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kA[] = {SCALAR("a", "Semi-Axis A")};
const rt_edit_param_desc kB[] = {SCALAR("b", "Semi-Axis B")};
const rt_edit_param_desc kC[] = {SCALAR("c", "Semi-Axis C")};
const rt_edit_param_desc kABC[] = {SCALAR("abc", "Uniform Radius")};
#undef SCALAR
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_SUPERELL_SET_A, "Set A", "geometry", 1, kA, 1, 10, nullptr},
    {ECMD_SUPERELL_SET_B, "Set B", "geometry", 1, kB, 1, 20, nullptr},
    {ECMD_SUPERELL_SET_C, "Set C", "geometry", 1, kC, 1, 30, nullptr},
    {ECMD_SUPERELL_SET_ABC, "Set A,B,C", "geometry", 1, kABC, 1, 40, nullptr},
};
const rt_edit_prim_desc kDesc = {"superell", "Super-Ellipsoid", 4, kCmds};

// The fields point into the record, so one table serves both writing and reading, and it is valid
// only while the record lives. The exponents go in the order n, then e; e is reached through a
// pointer of its own, so the pair does not depend on how the two members are laid out. Their
// separate conversion kind keeps them apart from the lengths.
void fields_of(rt_superell_internal *sup, Field f[5]) {
    f[0] = {"Vertex", sup->V, 3, Conv::Length};
    f[1] = {"A", sup->A, 3, Conv::Length};
    f[2] = {"B", sup->B, 3, Conv::Length};
    f[3] = {"C", sup->C, 3, Conv::Length};
    f[4] = {"<n, e>", &sup->n, 2, Conv::Exponents, &sup->e};
}

}  // namespace

extern "C" {

// Takes the same path as a menu pick, so both ways of choosing a mode have the same effect.
void rt_edit_superell_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) superell_mode(s, mode);
}

struct edit_menu_row *rt_edit_superell_menu_item(const struct zn_tol *) {
    return superell_menu;
}

const struct rt_edit_prim_desc *rt_edit_superell_edit_desc(void) {
    return &kDesc;
}

// Returns 0 on success and 1 when the state is null or a length command fails. Translation and
// rotation report 0 whatever happens, while scaling and the default case pass on the generic
// result.
int rt_edit_superell_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_SUPERELL_SET_A:
        case ECMD_SUPERELL_SET_B:
        case ECMD_SUPERELL_SET_C:
        case ECMD_SUPERELL_SET_ABC: {
            rt_superell_internal *sup = superell_of(s);
            if (one_number_prelude(s)) return 1;
            // The combined command falls through to A, which is set first and then serves as the
            // measure for B and C.
            fastf_t *v = (s->edflag == ECMD_SUPERELL_SET_B)   ? sup->B
                         : (s->edflag == ECMD_SUPERELL_SET_C) ? sup->C
                                                              : sup->A;
            if (set_vector_length(s, v)) return 1;
            if (s->edflag == ECMD_SUPERELL_SET_ABC) {
                // Brings B and C to the new length of A while keeping their directions. If A was
                // set to 5 and B has length 2, B is multiplied by 2.5. An axis shorter than
                // SMALL_FASTF is left alone, since dividing by its length would blow up or give no
                // number.
                for (fastf_t *w : {sup->B, sup->C}) {
                    const fastf_t len = MAGNITUDE(w);
                    if (len >= SMALL_FASTF) VSCALE(w, w, MAGNITUDE(sup->A) / len);
                }
            }
            return 0;
        }
        case RT_EDIT_PRIM_TRANSLATE:
            rt_edit_generic_translate(s);
            return 0;
        case RT_EDIT_PRIM_SCALE:
            return rt_edit_generic_scale(s);
        case RT_EDIT_PRIM_ROTATE:
            rt_edit_generic_rotate(s);
            return 0;
        default:
            return rt_edit_generic_edit(s);
    }
}

// Plain scaling and the four length commands go to the mouse scaling shared by the quadrics; any
// other mode gets the generic handling.
int rt_edit_superell_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 5)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

// base2local turns the stored lengths into the user's units. A null string or internal writes
// nothing.
void rt_edit_superell_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                                   const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *sup = static_cast<rt_superell_internal *>(ip->idb_ptr);
    RT_SUPERELL_CK_MAGIC(sup);
    Field f[5];
    fields_of(sup, f);
    write_fields(p, f, 5, base2local);
}

// Expects the same five fields in the order the writer gives them, with local2base as the inverse
// factor. Values are stored straight into the record of ip, and the result of read_fields is
// handed back unchanged.
int rt_edit_superell_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                                 fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *sup = static_cast<rt_superell_internal *>(ip->idb_ptr);
    RT_SUPERELL_CK_MAGIC(sup);
    Field f[5];
    fields_of(sup, f);
    return read_fields(fc, f, 5, local2base);
}

}  // extern "C"
