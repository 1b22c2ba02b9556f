// Editing of elliptical paraboloids: the length of H and the two semi-axis lengths (the
// semi-minor never longer than the semi-major), mouse scaling and the parameter
// text.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Turns a chosen edit command or typed parameter text into changes of the paraboloid's record
// inside the edit state. A menu callback or a direct call selects the mode. The edit routine then
// checks the record, runs the shared prelude for one number and hands H or a semi-axis to the
// shared setters, while mouse motion goes to the shared scaling. The parameter text is written and
// read through one common table of fields, so both directions agree.
rt_epa_internal *epa_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *r = static_cast<rt_epa_internal *>(s->internal.idb_ptr);
    RT_EPA_CK_MAGIC(r);
    return r;
}

// The counts 3 and 4 passed along with these tables are written by hand, so a new command must
// change them too.
const CodeMode kModes[] = {{ECMD_EPA_SET_H, 2}, {ECMD_EPA_SET_A, 2}, {ECMD_EPA_SET_B, 2}};
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_EPA_SET_H, ECMD_EPA_SET_A, ECMD_EPA_SET_B};

void epa_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 3, true);
}

// The first row is the title and has no callback; the row with the empty label ends the table.
edit_menu_row epa_menu[] = {
    {"EPA MENU", nullptr, 0},
    {"Set H", epa_mode, ECMD_EPA_SET_H},
    {"Set A", epa_mode, ECMD_EPA_SET_A},
    {"Set B", epa_mode, ECMD_EPA_SET_B},
    {"", nullptr, 0},
};

// Each command takes a single length, at least 1e-10 and with no upper limit, so zero is outside
// the stated range.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kP0[] = {SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kP1[] = {SCALAR("r1", "Semi-Axis A")};
const rt_edit_param_desc kP2[] = {SCALAR("r2", "Semi-Axis B")};
#undef SCALAR
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_EPA_SET_H, "Set H", "geometry", 1, kP0, 1, 10, nullptr},
    {ECMD_EPA_SET_A, "Set A", "geometry", 1, kP1, 1, 20, nullptr},
    {ECMD_EPA_SET_B, "Set B", "geometry", 1, kP2, 1, 30, nullptr},
};
const rt_edit_prim_desc kDesc = {"epa", "Elliptical Paraboloid", 3, kCmds};

// The entries point into the record itself, not at copies. Their order is the order of the text,
// and A has its own conversion because it is a direction, not a length.
void fields_of(rt_epa_internal *r, Field f[5]) {
    f[0] = {"Vertex", r->V, 3, Conv::Length};
    f[1] = {"Height", r->H, 3, Conv::Length};
    f[2] = {"Semi-major axis", r->A, 3, Conv::UnitAxis};
    f[3] = {"Semi-major length", &r->r_1, 1, Conv::Length};
    f[4] = {"Semi-minor length", &r->r_2, 1, Conv::Length};
}

}  // namespace

extern "C" {

void rt_edit_epa_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) epa_mode(s, mode);
}

struct edit_menu_row *rt_edit_epa_menu_item(const struct zn_tol *) {
    return epa_menu;
}

const struct rt_edit_prim_desc *rt_edit_epa_edit_desc(void) {
    return &kDesc;
}

int rt_edit_epa_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_EPA_SET_H: {
            rt_epa_internal *r = epa_of(s);
            if (one_number_prelude(s)) return 1;
            return set_vector_length(s, r->H);
        }
        case ECMD_EPA_SET_A: {
            rt_epa_internal *r = epa_of(s);
            if (one_number_prelude(s)) return 1;
            // The other semi-axis goes along as the bound; the flag is true for the semi-major r_1
            // and false for the semi-minor r_2.
            return set_semi_axis(s, &r->r_1, r->r_2, true);
        }
        case ECMD_EPA_SET_B: {
            rt_epa_internal *r = epa_of(s);
            if (one_number_prelude(s)) return 1;
            return set_semi_axis(s, &r->r_2, r->r_1, false);
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_epa_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    // RT_EDIT_PRIM_SCALE is scaled here too, though rt_edit_epa_edit leaves it to the generic
    // edit.
    if (one_of(s->edflag, kScaling, 4)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

void rt_edit_epa_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *r = static_cast<rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(r);
    Field f[5];
    fields_of(r, f);
    write_fields(p, f, 5, base2local);
}

int rt_edit_epa_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *r = static_cast<rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(r);
    Field f[5];
    fields_of(r, f);
    return read_fields(fc, f, 5, local2base);
}

}  // extern "C"
